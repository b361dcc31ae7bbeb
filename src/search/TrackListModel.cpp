#include "search/TrackListModel.h"

#include <QFile>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "ui/PlainText.h"

// ---------------------------------------------------------------------------------------------
// LineMeasure

LineMeasure::LineMeasure(const QFont& font) : font_(font) {
    const QFontMetricsF metrics(font_);
    for (size_t c = 0; c < ascii_.size(); ++c)
        ascii_[c] = static_cast<float>(metrics.horizontalAdvance(QChar(static_cast<ushort>(c))));
}

float LineMeasure::Width(std::string_view line) {
    if (line.size() > static_cast<size_t>(TrackListModel::kMaxShownChars))
        return WidthOfText(TrackListModel::Shown(line));
    float width = 0;
    for (char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= ascii_.size())
            return WidthOfText(TrackListModel::Display(std::string(line)));
        width += ascii_[byte];
    }
    return width;
}

float LineMeasure::WidthOfText(const QString& text) {
    float width = 0;
    const QList<uint> characters = text.toUcs4();
    for (uint c : characters) {
        if (c < ascii_.size()) {
            width += ascii_[c];
            continue;
        }
        auto [it, added] = others_.try_emplace(static_cast<char32_t>(c), 0.0f);
        if (added) {
            const char32_t one = static_cast<char32_t>(c);
            it->second = static_cast<float>(
                QFontMetricsF(font_).horizontalAdvance(QString::fromUcs4(&one, 1)));
        }
        width += it->second;
    }
    return width;
}

// ---------------------------------------------------------------------------------------------
// TrackListModel

TrackListModel::TrackListModel(QObject* parent) : QAbstractListModel(parent) {}

int TrackListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

QVariant TrackListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count())
        return {};
    const std::string& line = lines_[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return Shown(line);
        case Qt::ToolTipRole:
            return PlainToolTipText(Shown(line));
        default:
            return {};
    }
}

QString TrackListModel::Display(const std::string& line) {
    return QFile::decodeName(
        QByteArray::fromRawData(line.data(), static_cast<qsizetype>(line.size())));
}

QString TrackListModel::Shown(std::string_view line) {
    if (line.size() <= static_cast<size_t>(kMaxShownChars))
        return Display(std::string(line));
    // Only the start is decoded: no character takes more than four bytes. The cut falls where
    // a character starts.
    size_t cut = std::min(line.size(), static_cast<size_t>(4 * kMaxShownChars));
    while (cut < line.size() && cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
        --cut;
    QString text = Display(std::string(line.substr(0, cut)));
    if (cut == line.size() && text.size() <= kMaxShownChars)
        return text;
    qsizetype keep = std::min(text.size(), kMaxShownChars);
    if (keep > 0 && text[keep - 1].isHighSurrogate())
        --keep;
    text.truncate(keep);
    return text + QChar(0x2026);
}

void TrackListModel::SetLines(std::vector<std::string> lines) {
    const int before = WidestLineWidth();
    beginResetModel();
    lines_ = std::move(lines);
    widths_.clear();
    widest_ = 0;
    MeasureFrom(0);
    endResetModel();
    NotifyWidest(before);
}

void TrackListModel::Append(std::vector<std::string>&& lines) {
    if (lines.empty())
        return;
    const int before = WidestLineWidth();
    const int first = Count();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(lines.size()) - 1);
    if (lines_.empty()) {
        lines_ = std::move(lines);
    } else {
        lines_.insert(lines_.end(), std::make_move_iterator(lines.begin()),
                      std::make_move_iterator(lines.end()));
    }
    MeasureFrom(static_cast<size_t>(first));
    endInsertRows();
    lines.clear();
    NotifyWidest(before);
}

void TrackListModel::Insert(int row, std::string line) {
    beginInsertRows(QModelIndex(), row, row);
    const float width = measure_.Width(line);
    lines_.insert(lines_.begin() + row, std::move(line));
    widths_.insert(widths_.begin() + row, width);
    const int before = WidestLineWidth();
    widest_ = std::max(widest_, width);
    endInsertRows();
    NotifyWidest(before);
}

void TrackListModel::Remove(int row) {
    beginRemoveRows(QModelIndex(), row, row);
    const float width = widths_[static_cast<size_t>(row)];
    lines_.erase(lines_.begin() + row);
    widths_.erase(widths_.begin() + row);
    endRemoveRows();
    if (width >= widest_)
        FindWidest();
}

void TrackListModel::Clear() {
    SetLines({});
}

void TrackListModel::SetFont(const QFont& font) {
    const int before = WidestLineWidth();
    measure_ = LineMeasure(font);
    widths_.clear();
    widest_ = 0;
    MeasureFrom(0);
    NotifyWidest(before);
}

int TrackListModel::WidestLineWidth() const {
    return static_cast<int>(std::ceil(widest_));
}

void TrackListModel::MeasureFrom(size_t first) {
    widths_.resize(lines_.size());
    for (size_t row = first; row < lines_.size(); ++row) {
        widths_[row] = measure_.Width(lines_[row]);
        widest_ = std::max(widest_, widths_[row]);
    }
}

void TrackListModel::NotifyWidest(int before) {
    if (WidestLineWidth() != before)
        Q_EMIT WidestLineWidthChanged(WidestLineWidth());
}

void TrackListModel::FindWidest() {
    const int before = WidestLineWidth();
    widest_ = widths_.empty() ? 0 : *std::max_element(widths_.begin(), widths_.end());
    NotifyWidest(before);
}

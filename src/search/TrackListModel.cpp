#include "search/TrackListModel.h"

#include <QFile>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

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
            return WidthOfText(TrackListModel::Display(line));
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

namespace {

// What TrackList takes as a line: no line break in it, and less than 4 GiB.
bool CanBeALine(std::string_view path) {
    return path.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos &&
           path.size() <= std::numeric_limits<uint32_t>::max();
}

}  // namespace

struct TrackListModel::Indexing {
    std::thread Thread;
    TrackList::BuiltIndex Built;
    bool Failed = false;  // the thread could not build it (no memory): it is built once taken
    // The first rows, known to stay as they are: checked before the list is shown, and by the
    // thread as it goes.
    size_t FirstRows = 0;
    std::atomic<size_t> RowsChecked{0};
    std::function<void(size_t)> WhenIndexed;

    bool Shows(size_t row) const {
        return row < FirstRows || row < RowsChecked.load(std::memory_order_acquire);
    }
};

TrackListModel::TrackListModel(QObject* parent)
    : QAbstractListModel(parent), measureTimer_(new QTimer(this)) {
    measureTimer_->setInterval(0);
    connect(measureTimer_, &QTimer::timeout, this, [this] { MeasureStep(kMeasureStep); });
}

TrackListModel::~TrackListModel() {
    if (indexing_)
        indexing_->Thread.join();
}

int TrackListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

QVariant TrackListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count())
        return {};
    // A row after a repeat that the index has not yet left out may yet show another line.
    if (indexing_ && !indexing_->Shows(static_cast<size_t>(index.row())))
        return {};
    const std::string_view line = Line(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return Shown(line);
        case Qt::ToolTipRole:
            return PlainToolTipText(Shown(line));
        default:
            return {};
    }
}

QString TrackListModel::Display(std::string_view line) {
    return QFile::decodeName(
        QByteArray::fromRawData(line.data(), static_cast<qsizetype>(line.size())));
}

QString TrackListModel::Shown(std::string_view line) {
    if (line.size() <= static_cast<size_t>(kMaxShownChars))
        return Display(line);
    // Only the start is decoded: no character takes more than four bytes. The cut falls where
    // a character starts.
    size_t cut = std::min(line.size(), static_cast<size_t>(4 * kMaxShownChars));
    while (cut < line.size() && cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
        --cut;
    QString text = Display(line.substr(0, cut));
    if (cut == line.size() && text.size() <= kMaxShownChars)
        return text;
    qsizetype keep = std::min(text.size(), kMaxShownChars);
    if (keep > 0 && text[keep - 1].isHighSurrogate())
        --keep;
    text.truncate(keep);
    return text + QChar(0x2026);
}

const TrackList& TrackListModel::List() {
    FinishIndex();
    return list_;
}

int TrackListModel::RowOf(std::string_view path) {
    FinishIndex();
    if (!list_.Contains(path))
        return -1;
    for (int row = 0; row < Count(); ++row)
        if (Line(row) == path)
            return row;
    return -1;
}

size_t TrackListModel::Load(const std::string& file) {
    TrackList loaded;
    const size_t repeats = loaded.Load(file);
    SetList(std::move(loaded));
    return repeats;
}

size_t TrackListModel::SetLines(const std::vector<std::string>& lines) {
    TrackList list;
    const TrackList::Added added = list.Append(lines);
    SetList(std::move(list));
    return added.AlreadyThere;
}

void TrackListModel::SetList(TrackList list, std::function<void(size_t leftOut)> whenIndexed) {
    FinishIndex();  // what waits for the list replaced hears of it
    const int before = WidestLineWidth();
    beginResetModel();
    list_ = std::move(list);
    rows_ = static_cast<int>(list_.Count());
    widest_ = 0;
    if (list_.IndexPending())
        StartIndexing(std::move(whenIndexed));
    endResetModel();
    StartMeasuring();
    NotifyWidest(before);
}

// The thread reads the list while this one only shows it (the index goes through a million
// lines in a few tens of milliseconds).
void TrackListModel::StartIndexing(std::function<void(size_t)> whenIndexed) {
    indexing_ = std::make_unique<Indexing>();
    Indexing* job = indexing_.get();
    job->WhenIndexed = std::move(whenIndexed);
    // The first rows, which a screen of them shows, are checked at once.
    job->FirstRows = list_.RowsBeforeARepeat(kFirstRowsChecked);
    const unsigned indexing = ++indexings_;
    job->Thread = std::thread([this, job, indexing] {
        try {
            job->Built = list_.BuildIndex(&job->RowsChecked);
        } catch (const std::exception&) {
            job->Failed = true;
        }
        QMetaObject::invokeMethod(
            this,
            [this, indexing] {
                if (indexing_ && indexings_ == indexing && !indexing_->Failed)
                    FinishIndex();
            },
            Qt::QueuedConnection);
    });
}

void TrackListModel::FinishIndex() {
    if (!indexing_)
        return;
    const std::unique_ptr<Indexing> job = std::move(indexing_);
    job->Thread.join();
    if (job->Failed)
        job->Built = list_.BuildIndex();
    // A measuring pass under way goes on where it was: a repeat is as wide as its first line.
    const std::vector<size_t>& repeats = job->Built.Repeats;
    const size_t repeatsMeasured =
        size_t(std::lower_bound(repeats.begin(), repeats.end(), measured_) - repeats.begin());
    const size_t leftOut = list_.TakeIndex(std::move(job->Built));
    if (list_.Count() != static_cast<size_t>(rows_)) {
        // The repeats are gone, and the rows after the first of them moved up.
        beginResetModel();
        rows_ = static_cast<int>(list_.Count());
        measured_ -= std::min(measured_, repeatsMeasured);
        endResetModel();
    } else if (rows_ > 0) {
        Q_EMIT dataChanged(index(0), index(rows_ - 1));  // rows shown blank meanwhile
    }
    if (job->WhenIndexed)
        job->WhenIndexed(leftOut);
}

TrackList::Added TrackListModel::Append(std::span<const std::string> paths) {
    FinishIndex();
    // The list takes the paths first (only at its end, so the rows the view knows stay as
    // they were); the view then hears of exactly the rows that came.
    const int first = Count();
    const TrackList::Added added = list_.Append(paths);
    if (added.New == 0)
        return added;
    const int before = WidestLineWidth();
    beginInsertRows(QModelIndex(), first, static_cast<int>(list_.Count()) - 1);
    rows_ = static_cast<int>(list_.Count());
    for (size_t row = static_cast<size_t>(first); row < list_.Count(); ++row)
        Measure(row);
    endInsertRows();
    NotifyWidest(before);
    return added;
}

bool TrackListModel::Insert(int row, std::string_view path) {
    FinishIndex();
    if (!CanBeALine(path) || list_.Contains(path))
        return false;
    const int before = WidestLineWidth();
    beginInsertRows(QModelIndex(), row, row);
    list_.Insert(static_cast<size_t>(row), path);
    rows_ = static_cast<int>(list_.Count());
    Measure(static_cast<size_t>(row));
    if (measuring_ && static_cast<size_t>(row) < measured_)
        ++measured_;
    endInsertRows();
    NotifyWidest(before);
    return true;
}

void TrackListModel::Remove(int row) {
    FinishIndex();
    const float width = measure_.Width(Line(row));
    beginRemoveRows(QModelIndex(), row, row);
    list_.Remove(static_cast<size_t>(row));
    rows_ = static_cast<int>(list_.Count());
    if (measuring_ && static_cast<size_t>(row) < measured_)
        --measured_;
    endRemoveRows();
    // The widest line went: the others are measured again to find the new widest.
    if (width >= widest_)
        StartMeasuring();
}

void TrackListModel::RemoveRows(std::vector<int> rows) {
    FinishIndex();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::erase_if(rows, [this](int row) { return row < 0 || row >= Count(); });
    if (rows.empty())
        return;
    // Runs from the last to the first, so that the rows of the runs before stay where they are.
    // A scattered choice of many runs (lines of files gone) is one pass and a reset instead.
    constexpr size_t kMaxRuns = 64;
    std::vector<std::pair<int, int>> runs;  // first, last
    for (int row : rows) {
        if (!runs.empty() && runs.back().second + 1 == row)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    if (runs.size() > kMaxRuns) {
        TrackList kept = list_;
        kept.RemoveRows(std::vector<size_t>(rows.begin(), rows.end()));
        SetList(std::move(kept));
        return;
    }
    const int before = WidestLineWidth();
    float removedWidest = 0;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        std::vector<size_t> gone;
        for (int row = run->first; row <= run->second; ++row) {
            gone.push_back(static_cast<size_t>(row));
            removedWidest = std::max(removedWidest, measure_.Width(Line(row)));
        }
        beginRemoveRows(QModelIndex(), run->first, run->second);
        list_.RemoveRows(std::move(gone));
        rows_ = static_cast<int>(list_.Count());
        // A measuring pass under way keeps its place among the lines that stay.
        if (measuring_ && static_cast<size_t>(run->first) < measured_)
            measured_ -= std::min(measured_, static_cast<size_t>(run->second + 1)) -
                         static_cast<size_t>(run->first);
        endRemoveRows();
    }
    // The widest line went: the others are measured again to find the new widest.
    if (removedWidest >= widest_)
        StartMeasuring();
    NotifyWidest(before);
}

void TrackListModel::Clear() {
    SetList(TrackList());
}

void TrackListModel::SetFont(const QFont& font) {
    const int before = WidestLineWidth();
    measure_ = LineMeasure(font);
    widest_ = 0;
    StartMeasuring();
    NotifyWidest(before);
}

int TrackListModel::WidestLineWidth() const {
    return static_cast<int>(std::ceil(widest_));
}

float TrackListModel::Measure(size_t row) {
    const float width = measure_.Width(list_.Line(row));
    widest_ = std::max(widest_, width);
    passWidest_ = std::max(passWidest_, width);
    return width;
}

// A pass over every line. A small list is measured at once; a big one a step now and the
// rest between the window's events, so that loading a million lines costs the window only
// reading them. The widest line found so far widens the column as the pass goes; at its end the
// pass's widest is the widest (narrower, when the widest line was removed).
void TrackListModel::StartMeasuring() {
    measured_ = 0;
    passWidest_ = 0;
    measuring_ = true;
    // The lines a window shows first at once; a big list's others after its first paint.
    MeasureStep(kFirstMeasureStep);
}

void TrackListModel::MeasureStep(size_t lines) {
    const int before = WidestLineWidth();
    const size_t end = std::min(list_.Count(), measured_ + lines);
    for (; measured_ < end; ++measured_)
        passWidest_ = std::max(passWidest_, measure_.Width(list_.Line(measured_)));
    widest_ = std::max(widest_, passWidest_);
    if (measured_ >= list_.Count()) {
        widest_ = passWidest_;
        measuring_ = false;
        measureTimer_->stop();
    } else if (!measureTimer_->isActive()) {
        measureTimer_->start();
    }
    NotifyWidest(before);
}

void TrackListModel::NotifyWidest(int before) {
    if (WidestLineWidth() != before)
        Q_EMIT WidestLineWidthChanged(WidestLineWidth());
}

#pragma once

#include <QAbstractListModel>
#include <QFont>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The width in pixels of a line as the list shows it, summed from the advance of each
// character, so that a million lines are measured in one quick pass. Kerning is left out; the
// view leaves a little room for it.
class LineMeasure {
public:
    explicit LineMeasure(const QFont& font = QFont());
    float Width(std::string_view line);

private:
    float WidthOfText(const QString& text);

    QFont font_;
    std::array<float, 128> ascii_{};
    std::unordered_map<char32_t, float> others_;
};

// The lines of the search window's track list. Lines are bytes exactly as found or loaded;
// they are decoded only when shown. The model knows the width of its widest line as shown, so
// that the view can be made wide enough for every line to be read to its end.
class TrackListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // A line is shown up to this many characters, followed by "…": in the list's font that is
    // about as wide as the widest screens (7,680 pixels), and it keeps a scroll through lines
    // of a hundred kilobytes as quick as through ordinary ones. The list and every file written
    // keep the whole line.
    static constexpr qsizetype kMaxShownChars = 1024;

    explicit TrackListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const std::vector<std::string>& Lines() const { return lines_; }
    int Count() const { return static_cast<int>(lines_.size()); }

    void SetLines(std::vector<std::string> lines);
    // Appends the lines, taking them over.
    void Append(std::vector<std::string>&& lines);
    void Insert(int row, std::string line);
    void Remove(int row);
    void Clear();

    // The font the lines are shown in; every line is measured again.
    void SetFont(const QFont& font);
    // The width in pixels of the widest line as shown (0 for an empty list).
    int WidestLineWidth() const;

    // A line as shown in full: the bytes decoded as file names are (invalid bytes shown as
    // well as they can be).
    static QString Display(const std::string& line);
    // A line as the list shows it: cut after kMaxShownChars characters with "…" added.
    static QString Shown(std::string_view line);

Q_SIGNALS:
    void WidestLineWidthChanged(int width);

private:
    void MeasureFrom(size_t first);
    void FindWidest();
    void NotifyWidest(int before);

    std::vector<std::string> lines_;
    std::vector<float> widths_;  // of each line as shown, in pixels
    float widest_ = 0;
    LineMeasure measure_;
};

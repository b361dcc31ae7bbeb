#pragma once

#include <QAbstractListModel>
#include <QFont>
#include <QTimer>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "tracklist/TrackList.h"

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

// The search window's track list as its list view sees it: a view over one core TrackList, which
// holds each path once, its lines as bytes exactly as found or loaded (decoded only to be
// shown). Every change of the list goes through here, so that the view hears of it. The model
// knows the width of its widest line as shown, so that the view can be made wide enough for
// every line to be read to its end.
class TrackListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // A line is shown up to this many characters, followed by "…": in the list's font that is
    // about as wide as the widest screens (7,680 pixels), and it keeps a scroll through lines
    // of a hundred kilobytes as quick as through ordinary ones. The list and every file written
    // keep the whole line.
    static constexpr qsizetype kMaxShownChars = 1024;

    explicit TrackListModel(QObject* parent = nullptr);
    ~TrackListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The list, each path once (a pending index is taken first).
    const TrackList& List();
    int Count() const { return rows_; }
    std::string_view Line(int row) const { return list_.Line(static_cast<size_t>(row)); }
    // The row that holds the path, or -1.
    int RowOf(std::string_view path);

    // Replaces the list with the track list file, each path once; returns how many repeated
    // lines were left out. Throws FileError when the file cannot be read; the list then stays.
    size_t Load(const std::string& file);
    // Replaces the list with these lines, each path once; returns how many were left out.
    size_t SetLines(const std::vector<std::string>& lines);
    // Replaces the list. One whose index is pending (TrackList::LoadEveryLine) is shown at once
    // while a thread of its own builds the index, its rows after the first repeat blank until
    // the index is taken; whenIndexed then hears how many lines were left out. Every change,
    // List(), RowOf() and the view's mouse and keys take the index first (FinishIndex).
    void SetList(TrackList list, std::function<void(size_t leftOut)> whenIndexed = {});
    bool IndexPending() const { return indexing_ != nullptr; }
    // Waits for the index being built, if any, and takes it: the list then holds each path
    // once, and the rows after a repeat move up.
    void FinishIndex();
    // Appends each path the list does not hold yet, in their order; says how many it added
    // and how many were there already.
    TrackList::Added Append(std::span<const std::string> paths);
    // Inserts the path before row unless the list holds it; false when nothing was added.
    bool Insert(int row, std::string_view path);
    void Remove(int row);
    // Removes the rows given (any order, each counted once): each run of neighbouring rows at
    // once, so that the view keeps its place and what stays selected.
    void RemoveRows(std::vector<int> rows);
    void Clear();

    // The font the lines are shown in; every line is measured again.
    void SetFont(const QFont& font);
    // The width in pixels of the widest line as shown (0 for an empty list).
    int WidestLineWidth() const;

    // A line as shown in full: the bytes decoded as file names are (invalid bytes shown as
    // well as they can be).
    static QString Display(std::string_view line);
    // A line as the list shows it: cut after kMaxShownChars characters with "…" added.
    static QString Shown(std::string_view line);

    // True while lines of a big list are still being measured in the background.
    bool Measuring() const { return measuring_; }

Q_SIGNALS:
    void WidestLineWidthChanged(int width);

private:
    // Lines measured at once when a pass starts, and in each later step of a pass over a
    // bigger list.
    static constexpr size_t kFirstMeasureStep = 4096;
    static constexpr size_t kMeasureStep = 65536;

    // The rows a pending index has checked before the list is shown: more than any screen
    // shows.
    static constexpr size_t kFirstRowsChecked = 4096;

    struct Indexing;
    void StartIndexing(std::function<void(size_t)> whenIndexed);
    float Measure(size_t row);
    void StartMeasuring();
    void MeasureStep(size_t lines);
    void NotifyWidest(int before);

    TrackList list_;
    // The rows the view knows of: the list may hold more for a moment while an addition is
    // announced.
    int rows_ = 0;
    // The widest line's width as shown, in pixels. No width is kept per line: a list of a
    // million lines is measured in steps between the window's events, and measured again when
    // its widest line goes.
    float widest_ = 0;
    bool measuring_ = false;
    size_t measured_ = 0;   // rows of the pass measured so far
    float passWidest_ = 0;  // the widest of those, and of lines added during the pass
    QTimer* measureTimer_ = nullptr;
    LineMeasure measure_;
    // The index of the list being built by a thread of its own; none once it is taken.
    std::unique_ptr<Indexing> indexing_;
    unsigned indexings_ = 0;  // indexings started, to tell a late word of an earlier one
};

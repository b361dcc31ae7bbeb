#pragma once

#include <QObject>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tracklist/TrackList.h"
#include "tracklist/TrackListSave.h"

class QWidget;
class TrackListModel;
class Worker;

// The search window's track list and what is done with it: its lines (the model the window's
// view shows, each path once), loading and saving it as the track list file, adding, removing
// and replacing lines, and the long work on them (reading or writing a big file, looking for
// the files of a million lines) away from the window's thread. The window asks the questions,
// says what happened and keeps the controls; this holds no text and shows nothing.
// While long work runs the list does not change: the window takes no input (BusyChanged), and
// a search's files wait.
class TrackListEditor : public QObject {
    Q_OBJECT
public:
    // The list of window, which takes the outcomes of its long work (and their errors, shown
    // by the window's guard).
    explicit TrackListEditor(QWidget* window);
    // Waits for long work that runs, which may read the list.
    ~TrackListEditor() override;

    TrackListModel* Model() const { return model_; }
    const TrackList& List() const;
    int Count() const;
    bool Busy() const { return job_ != nullptr; }

    // Replaces the list by the lines of the track list file, then loaded(repeats), the number
    // of repeated lines left out. A small file is read at once, a big one away from the
    // window's thread; a big list is shown before its repeats are known (loaded(0)), and
    // RepeatsCounted follows. When the read fails, the list stays as it was, failed runs, and
    // the error is thrown (FileError, from a small file) or shown by the window's guard.
    void Load(const std::string& file, std::function<void(size_t repeats)> loaded,
              std::function<void()> failed);

    // The question before a save replaces a file of fileLines tracks that holds lines the list
    // never had; true to replace them.
    using AskReplace = std::function<bool(size_t fileLines)>;
    // Writes the list as the track list file, under the track list lock, asking first when the
    // file holds lines this list never had (never read, or written by someone else since);
    // then saved. An empty list is not saved. A big list is written away from the window's
    // thread; a small one at once, and a write that fails throws FileError (the old file stays).
    void Save(const std::string& file, AskReplace askReplace, std::function<void()> saved);
    // Save, at once whatever the list's size; false when the user chose to keep the file.
    bool SaveNow(const std::string& file, const AskReplace& askReplace,
                 const std::function<void()>& saved);

    // Edits; each keeps a path once.
    bool Insert(int row, const std::string& path);
    TrackList::Added Append(std::span<const std::string> paths);
    void Remove(const std::vector<int>& rows);
    void Clear();
    // The lines an update merged (TrackListUpdate.h).
    void Replace(TrackList list);

    // Looks for the file of every line away from the window's thread (a drive may be slow or
    // far away), then found(rows) with the rows whose files no longer exist, in order.
    void FindMissing(std::function<void(std::vector<int> rows)> found);

Q_SIGNALS:
    // Long work on the list starts (true) or has ended (false, before its outcome is handled).
    void BusyChanged(bool busy);
    // The repeated lines a big list just loaded left out, known a moment after it is shown
    // (before any change of the list applies).
    void RepeatsCounted(size_t repeats);

private:
    // Runs work on a thread of its own, then done on the window's thread; when the work threw,
    // failed instead, and the error is shown.
    void RunJob(std::function<void()> work, std::function<void()> done,
                std::function<void()> failed = nullptr);
    // Save of a big list; with replace, without the check.
    void SaveBig(const std::string& file, AskReplace askReplace, std::function<void()> saved,
                 bool replace);

    QWidget* const window_;
    TrackListModel* const model_;
    // What the track list file held when this list last loaded or saved it; nothing before.
    KnownTrackList known_;
    std::unique_ptr<Worker> job_;
};

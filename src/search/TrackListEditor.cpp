/*
 * Loads, saves, edits and searches one track list, on the window's thread when the work is small
 * and through RunJob on a Worker when it is big. The lines live in the model, while known_ tells
 * what the file last held, and a save is checked against it before other lines are replaced. Long
 * work reads the model's list by address, so the list must not change until that work has ended.
 * Results travel in shared blocks, which the work fills and the outcome takes over on the window's
 * thread.
 */
#include "search/TrackListEditor.h"

#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <exception>
#include <utility>

#include "platform/Platform.h"
#include "scan/FolderScanner.h"
#include "search/TrackListModel.h"
#include "ui/ProgramState.h"
#include "ui/Worker.h"

namespace {

// A track list file up to this size is read at once (a few milliseconds); a bigger one away
// from the window's thread. A list of as many lines is written away from it as well.
constexpr qint64 kLoadAtOnceBytes = qint64(1) << 20;
// A list of 16383 lines is still written at once; one of 16384 goes to SaveBig.
constexpr int kSaveAtOnceLines = 16384;

}  // namespace

TrackListEditor::TrackListEditor(QWidget* window)
    : QObject(window), window_(window), model_(new TrackListModel(this)) {}

// Defined here, where Worker is a complete type, as unique_ptr needs to destroy it.
TrackListEditor::~TrackListEditor() = default;

// Takes a pending index first, so the call can wait for the indexing thread and reset the model.
const TrackList& TrackListEditor::List() const {
    return model_->List();
}

// Does not wait for a pending index: until that is taken, repeated lines are counted too.
int TrackListEditor::Count() const {
    return model_->Count();
}

void TrackListEditor::Load(const std::string& file, std::function<void(size_t repeats)> loaded,
                           std::function<void()> failed) {
    // A file that does not exist has size 0, so its error reaches the caller directly.
    if (QFileInfo(QFile::decodeName(file.c_str())).size() <= kLoadAtOnceBytes) {
        size_t repeats = 0;
        try {
            BusyCursor busy(*App().Desktop);
            repeats = model_->Load(file);
        } catch (...) {
            if (failed)
                failed();
            throw;
        }
        known_.Remember(model_->List());
        loaded(repeats);
        return;
    }
    auto read = std::make_shared<TrackList>();
    RunJob([file, read] { read->LoadEveryLine(file); },
           [this, read, loaded = std::move(loaded)] {
               // Shown at once; its repeats are looked for meanwhile, and the list is known as
               // the file's once they are left out.
               model_->SetList(std::move(*read), [this](size_t repeats) {
                   // The model lets go of its indexing before it calls this, so List() returns
                   // without waiting for itself.
                   known_.Remember(model_->List());
                   Q_EMIT RepeatsCounted(repeats);
               });
               loaded(0);
           },
           std::move(failed));
}

void TrackListEditor::Save(const std::string& file, AskReplace askReplace,
                           std::function<void()> saved) {
    if (model_->Count() < kSaveAtOnceLines) {
        SaveNow(file, askReplace, saved);
        return;
    }
    SaveBig(file, std::move(askReplace), std::move(saved), false);
}

bool TrackListEditor::SaveNow(const std::string& file, const AskReplace& askReplace,
                              const std::function<void()>& saved) {
    // Nothing is written and saved does not run, yet the answer is true: the user refused nothing.
    if (model_->Count() == 0)
        return true;
    TrackListSaveCheck check;
    {
        // The block ends the busy cursor before the question is asked.
        BusyCursor busy(*App().Desktop);
        check = SaveTrackListChecked(model_->List(), file, known_);
    }
    if (!check.Saved) {
        if (!askReplace(check.FileLines))
            return false;
        BusyCursor busy(*App().Desktop);
        ReplaceTrackList(model_->List(), file);
    }
    // Reached only after a write that succeeded; one that throws leaves known_ as it was.
    known_.Remember(model_->List());
    saved();
    return true;
}

// Writing tens of megabytes and making them last on a slow drive takes long. A failed write
// leaves the old file.
void TrackListEditor::SaveBig(const std::string& file, AskReplace askReplace,
                              std::function<void()> saved, bool replace) {
    struct Saving {
        TrackListSaveCheck Check;
        KnownTrackList Known;
    };
    auto saving = std::make_shared<Saving>();
    // List() is called here, on the window's thread, so a pending index is taken before the work
    // starts to read.
    RunJob(
        [list = &model_->List(), file, known = &known_, replace, saving] {
            if (replace)
                ReplaceTrackList(*list, file);
            else
                saving->Check = SaveTrackListChecked(*list, file, *known);
            if (replace || saving->Check.Saved)
                saving->Known.Remember(*list);
        },
        [this, file, askReplace = std::move(askReplace), saved = std::move(saved), replace,
         saving] {
            if (replace || saving->Check.Saved) {
                // Built beside the work and moved in only now, so a refused or failed save leaves
                // known_ untouched.
                known_ = std::move(saving->Known);
                saved();
            } else if (askReplace(saving->Check.FileLines)) {
                // RunJob has already let go of the first job, so a second can start from its
                // outcome.
                SaveBig(file, askReplace, saved, true);
            }
        });
}

// This and the edits below leave known_ alone: it stands for the file, not for the list.
bool TrackListEditor::Insert(int row, const std::string& path) {
    return model_->Insert(row, path);
}

TrackList::Added TrackListEditor::Append(std::span<const std::string> paths) {
    return model_->Append(paths);
}

void TrackListEditor::Remove(const std::vector<int>& rows) {
    model_->RemoveRows(rows);
}

void TrackListEditor::Clear() {
    model_->Clear();
}

void TrackListEditor::Replace(TrackList list) {
    model_->SetList(std::move(list));
}

void TrackListEditor::FindMissing(std::function<void(std::vector<int> rows)> found) {
    auto gone = std::make_shared<std::vector<int>>();
    RunJob(
        [list = &model_->List(), gone] {
            // Rows are visited upwards, which gives found its ascending order.
            for (size_t row = 0; row < list->Count(); ++row)
                if (NoLongerExists(std::string(list->Line(row))))
                    gone->push_back(static_cast<int>(row));
        },
        [gone, found = std::move(found)] { found(std::move(*gone)); });
}

// The work may read the list: nothing changes it until the work is done.
void TrackListEditor::RunJob(std::function<void()> work, std::function<void()> done,
                             std::function<void()> failed) {
    job_ = std::make_unique<Worker>();
    job_->Start(
        window_, [work = std::move(work)](Worker&) { work(); },
        [this, done = std::move(done), failed = std::move(failed)](std::exception_ptr error) {
            // Let go before anything is told, so Busy() is false for listeners and done may start
            // new work.
            job_.reset();
            Q_EMIT BusyChanged(false);
            if (error && failed)
                failed();
            if (error)
                std::rethrow_exception(error);  // shown by the window's guard
            done();
        });
    Q_EMIT BusyChanged(true);
}

// The search window's search: where it runs, its start and cancel, and what its worker hands
// over.
#include <QAction>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <iterator>
#include <memory>
#include <span>

#include "files/FileIo.h"
#include "platform/Platform.h"
#include "scan/FolderScanner.h"
#include "scan/SearchText.h"
#include "search/SearchWorker.h"
#include "search/SelectDisky.h"
#include "search/TrackListModel.h"
#include "search/TrackListView.h"
#include "search/USearchFile.h"
#include "search/UZUNRBrowseDirectory.h"
#include "ui/Guard.h"
#include "ui/ProgramState.h"

void TFrmSearchFile::SetSearchControlsEnabled(bool value) {
    std::vector<QWidget*> controls(kindBoxes_.begin(), kindBoxes_.end());
    controls.insert(controls.end(), {ed_DiskSearch, ed_PathSearch, btn_ClearFileList, btn_Save,
                                     btn_LoadList, btn_SearchDir, btn_SelectDrive});
    // The control a search disables while it has the focus (Enter in a place field) hands the
    // focus to the search button, which stops the search now, and has it back at the end.
    QWidget* focused = focusWidget();
    if (!value && std::find(controls.begin(), controls.end(), focused) != controls.end()) {
        focusBeforeSearch_ = focused;
        btn_Search->setFocus();
    }
    for (QWidget* control : controls)
        control->setEnabled(value);
    btn_LoadList->setEnabled(value && FileExists(App().TrackListFileName()));
    pop_Add->setEnabled(value);
    pop_Save->setEnabled(value);
    pop_RemoveMissing->setEnabled(value);
    pop_Update->setEnabled(value && !updatePlaces_.empty());
    txt_CurrentSearchPath->setVisible(!value);
    txt_ProcessSearchDirectory->setVisible(!value);
    pop_Delete->setEnabled(value && list_->Count() > 0);
    if (value && focusBeforeSearch_ && btn_Search->hasFocus())
        focusBeforeSearch_->setFocus();
    if (value)
        focusBeforeSearch_.clear();
}

void TFrmSearchFile::SearchFinished() {
    searching_ = false;
    SetSearchControlsEnabled(true);
    btn_Search->setText(StartSearchText);
}

void TFrmSearchFile::btn_SearchClick() {
    RunGuarded(this, [this] {
        if (Searching()) {
            // A cancel: the worker winds down on its own; what it found up to the stop still
            // comes, and its end still says what was in the list already.
            if (SearchThread)
                SearchThread->RequestStop();
            SearchFinished();
            return;
        }
        // A field of blanks names no place: the walk would pass over it.
        const std::string folder = PathSearchBytes();
        const bool folderGiven = !TrimRoot(folder).empty();
        if ((!folderGiven && TrimRoot(DiskSearchBytes()).empty()) || !AnyKindTicked()) {
            App().Desktop->ShowMessage(this, MessageCaption(), NoSearchText);
            return;
        }
        if (folderGiven)
            StartSearch(folder, std::nullopt);
        else  // the drives that cannot be read are passed over, and named at the end
            StartSearch({}, DriveRoots(DiskSearchBytes()), 0, false);
    });
}

void TFrmSearchFile::pop_UpdateClick() {
    RunGuarded(this, [this] {
        if (Searching() || updatePlaces_.empty())
            return;
        if (!AnyKindTicked()) {
            App().Desktop->ShowMessage(this, MessageCaption(), NoSearchText);
            return;
        }
        if (!EnterSearching(updatePlaces_))
            return;
        // The worker merges into a copy; the list cannot be edited while it runs.
        StartWorker(std::make_unique<TMyThread>(list_->List(), updatePlaces_, TickedKinds()));
    });
}

void TFrmSearchFile::UpdateFinished(TMyThread* worker) {
    const TrackListUpdate& update = worker->UpdateResult();
    // A cancelled update changes nothing, even when its merge had ended: the list may have
    // been edited since.
    if (update.Stopped || worker->StopRequested())
        return;
    if (update.Added > 0 || update.Removed > 0) {
        const int top = lb_FileList->rowAt(0);
        list_->Replace(std::move(worker->UpdatedList()));
        if (top > 0 && list_->Count() > 0)
            lb_FileList->scrollTo(FileList()->index(std::min(top, list_->Count() - 1)),
                                  QAbstractItemView::PositionAtTop);
        ListModified = true;
        pop_Delete->setEnabled(list_->Count() > 0);
    }
    UpdateListCount();
    SetNote(ListNote::Updated, update.Added, update.Removed);
}

bool TFrmSearchFile::PlacesCanBeSearched(const std::vector<std::string>& places) {
    for (const std::string& place : places) {
        const FolderAccess access = CheckSearchPlace(place);
        if (access == FolderAccess::Readable)
            continue;
        QString text = access == FolderAccess::Missing ? FolderMissingText : FolderUnreadableText;
        text.replace(QStringLiteral("%s"), TrackListModel::Display(TrimRoot(place)));
        App().Desktop->ShowError(this, text);
        return false;
    }
    return true;
}

bool TFrmSearchFile::StartSearch(const std::string& folder,
                                 std::optional<std::vector<std::string>> roots,
                                 size_t alreadyInList, bool checkRoots) {
    const std::vector<std::string> given = roots ? *roots : std::vector<std::string>{folder};
    if (checkRoots && !PlacesCanBeSearched(given))
        return false;
    // The places as the scanner takes them (absolute), for Update list.
    std::vector<std::string> places;
    for (const std::string& place : given) {
        std::string root = SearchRoot(place);
        if (!root.empty() && std::find(places.begin(), places.end(), root) == places.end())
            places.push_back(std::move(root));
    }
    if (!EnterSearching(std::move(places)))
        return false;
    alreadyInList_ = alreadyInList;
    StartWorker(std::make_unique<TMyThread>(folder, std::move(roots), TickedKinds()));
    ListModified = true;
    return true;
}

bool TFrmSearchFile::EnterSearching(std::vector<std::string> places) {
    LeaveWorkerBehind();
    alreadyInList_ = 0;
    SetNote(ListNote::None, 0);
    notRead_.clear();
    ShowNotRead();
    // The progress label starts empty: a folder of an earlier search is not this one's.
    txt_ProcessSearchDirectory->clear();
    updatePlaces_ = std::move(places);
    searchedFolder_ = updatePlaces_.empty() ? std::string() : updatePlaces_.front();
    addDialogUsed_ = false;
    searching_ = true;
    SetSearchControlsEnabled(false);
    btn_Search->setText(CancelSearchText);
    QPointer<TFrmSearchFile> self(this);
    App().Desktop->ProcessPendingEvents();
    // The search button may have been pressed again (a cancel) while the new state was
    // painted, or the window closed.
    return self && Searching();
}

void TFrmSearchFile::StartWorker(std::unique_ptr<TMyThread> started) {
    TMyThread* worker = started.get();
    SearchThread = worker;
    workers_.push_back(std::move(started));
    worker->Start(
        this,
        [this, worker](const std::shared_ptr<SearchBatch>& batch) { WorkerBatch(worker, batch); },
        [this, worker](std::exception_ptr error) { SearchTerminated(worker, error); });
}

void TFrmSearchFile::WorkerBatch(TMyThread* worker, const std::shared_ptr<SearchBatch>& batch) {
    if (worker != SearchThread)
        return;
    notRead_.insert(notRead_.end(), std::make_move_iterator(batch->Unreadable.begin()),
                    std::make_move_iterator(batch->Unreadable.end()));
    if (batch->LastFolder) {
        // Shown once the hand-overs already waiting are handled: when the window falls
        // behind, the folders it has no time to show are never shortened and drawn.
        latestFolder_ = std::move(batch->LastFolder);
        if (!latestFolderQueued_) {
            latestFolderQueued_ = true;
            QMetaObject::invokeMethod(this, &TFrmSearchFile::ShowLatestFolder,
                                      Qt::QueuedConnection);
        }
    }
    if (!batch->Files.empty()) {
        found_.push_back(std::move(batch->Files));
        if (!foundTimer_->isActive())
            foundTimer_->start();
    }
}

void TFrmSearchFile::AddFoundFiles() {
    // A cancelled search winding down may still bring files while a thread reads the list
    // (a save, a look for missing files): they wait until it is done.
    if (ListBusy())
        return;
    // A slice at a time: each found path is looked up among a list of maybe a million, and a
    // hand-over may bring tens of thousands, so the window answers between slices.
    constexpr size_t kFilesPerSlice = 1000;
    size_t room = kFilesPerSlice;
    while (room > 0 && !found_.empty()) {
        const std::vector<std::string>& files = found_.front();
        const size_t take = std::min(room, files.size() - foundNext_);
        const std::span<const std::string> slice(files.data() + foundNext_, take);
        const TrackList::Added added = list_->Append(slice);
        alreadyInList_ += added.AlreadyThere;
        // Also after a save while a cancelled search wound down: what came since is unsaved.
        if (added.New > 0)
            ListModified = true;
        foundNext_ += take;
        room -= take;
        if (foundNext_ == files.size()) {
            found_.pop_front();
            foundNext_ = 0;
        }
    }
    UpdateListCount();
    if (!found_.empty())
        foundTimer_->start();
    else if (endWaiting_)
        SearchTerminated(SearchThread, std::exchange(endError_, nullptr));
}

void TFrmSearchFile::SearchTerminated(TMyThread* worker, std::exception_ptr error) {
    const bool current = worker == SearchThread;
    if (current && !found_.empty()) {
        endWaiting_ = true;  // the search ends once what it found is in the list
        endError_ = error;
        return;
    }
    const std::unique_ptr<TMyThread> ended = TakeWorker(worker);
    if (!current)
        return;  // the end of a replaced search changes nothing
    SearchThread = nullptr;
    endWaiting_ = false;
    if (latestFolder_)
        ShowLatestFolder();
    UpdateListCount();
    if (worker->IsUpdate())
        UpdateFinished(worker);
    else
        SetNote(ListNote::AlreadyInList, alreadyInList_);
    ShowNotRead();
    // A cancelled search has left its state already.
    if (Searching())
        SearchFinished();
    // A search that failed (out of memory) keeps what it found, and says why it ended.
    if (error)
        RunGuarded(this, [&error] { std::rethrow_exception(error); });
}

std::unique_ptr<TMyThread> TFrmSearchFile::TakeWorker(TMyThread* worker) {
    auto found = std::find_if(workers_.begin(), workers_.end(),
                              [worker](const auto& held) { return held.get() == worker; });
    if (found == workers_.end())
        return nullptr;
    std::unique_ptr<TMyThread> taken = std::move(*found);
    workers_.erase(found);
    return taken;
}

void TFrmSearchFile::LeaveWorkerBehind() {
    // A cancelled search still winding down: from now on its results and its end go nowhere.
    if (SearchThread) {
        SearchThread->RequestStop();
        if (endWaiting_)
            TakeWorker(SearchThread);  // it has ended; only its found files were still to come
        SearchThread = nullptr;
    }
    found_.clear();
    foundNext_ = 0;
    endWaiting_ = false;
    endError_ = nullptr;
    latestFolder_.reset();
}

void TFrmSearchFile::StopAndWaitForWorkers() {
    // All are asked first, so that they wind down together.
    for (const std::unique_ptr<TMyThread>& worker : workers_)
        worker->RequestStop();
    workers_.clear();
    SearchThread = nullptr;
}

void TFrmSearchFile::ShowLatestFolder() {
    latestFolderQueued_ = false;
    if (latestFolder_)
        ShowCurrentFolder(*latestFolder_);
    latestFolder_.reset();
}

void TFrmSearchFile::ShowCurrentFolder(const std::string& folder) {
    const QFontMetrics metrics(txt_ProcessSearchDirectory->font());
    const int limit = txt_ProcessSearchDirectory->contentsRect().width();
    const std::string shown = ShortenPath(folder, limit, [&metrics](std::string_view text) {
        return metrics.horizontalAdvance(TrackListModel::Display(text));
    });
    txt_ProcessSearchDirectory->setText(TrackListModel::Display(shown));
}

// ---------------------------------------------------------------------------------------------
// Place of the search

void TFrmSearchFile::btn_SearchDirClick() {
    RunGuarded(this, [this] {
        // The picker opens in the folder typed, when there is one.
        const std::string typed = TrimRoot(PathSearchBytes());
        if (!typed.empty() && DirectoryExists(typed))
            BrowseDirectory->InitialDirectory = typed;
        if (!BrowseDirectory->Execute())
            return;
        ed_DiskSearch->clear();
        diskSearchBytes_.clear();
        pathSearchBytes_ = BrowseDirectory->SelectedDirectory;
        ed_PathSearch->setText(TrackListModel::Display(pathSearchBytes_));
        BrowseDirectory->InitialDirectory = BrowseDirectory->SelectedDirectory;
    });
}

void TFrmSearchFile::btn_SelectDriveClick() {
    // The drive window lets pending events through while it probes the drives; a second
    // press meanwhile must not open a second one.
    if (choosingDrives_ || App().FrmSelectDisky)
        return;
    choosingDrives_ = true;
    QPointer<TFrmSearchFile> self(this);
    RunGuarded(this, [this, &self] {
        struct Release {
            QPointer<TFrmSearchFile>& window;
            ~Release() {
                App().FrmSelectDisky = nullptr;
                if (window)
                    window->choosingDrives_ = false;
            }
        } release{self};
        QPointer<TFrmSelectDisky> dialog = new TFrmSelectDisky(this);
        App().FrmSelectDisky = dialog;
        dialog->exec();
        if (!self || !dialog)
            return;
        if (dialog->Accepted) {
            SetDriveText(dialog->DriveText);
            ed_PathSearch->clear();
            pathSearchBytes_.clear();
        }
        delete dialog;
    });
}

// The search window's list: loading, saving, clearing, adding and deleting lines, and paths
// dropped on the window. Every change goes through the list model, which holds a path once.
#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <exception>
#include <memory>
#include <utility>

#include "files/FileIo.h"
#include "platform/Platform.h"
#include "scan/FolderScanner.h"
#include "scan/OpenFilter.h"
#include "search/SearchWorker.h"
#include "search/TrackListModel.h"
#include "search/TrackListView.h"
#include "search/USearchFile.h"
#include "search/UZUNRBrowseDirectory.h"
#include "ui/Guard.h"
#include "ui/ProgramState.h"

namespace {

// A track list file up to this size is read at once (a few milliseconds); a bigger one away
// from the window's thread. A list of as many lines is written away from it as well.
constexpr qint64 kLoadAtOnceBytes = qint64(1) << 20;
constexpr int kSaveAtOnceLines = 16384;

}  // namespace

int TFrmSearchFile::SelectedRow() const {
    const std::vector<int> rows = SelectedRows();
    return rows.empty() ? -1 : rows.front();
}

std::vector<int> TFrmSearchFile::SelectedRows() const {
    std::vector<int> rows;
    for (const QItemSelectionRange& range : lb_FileList->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// The track list file's folder is watched for the file coming and going (a save here, a
// korvalen-cli scan, a file manager), so that Load list is offered exactly while there is a
// file to load.
void TFrmSearchFile::WatchTrackList() {
    watcher_ = new QFileSystemWatcher(this);
    const std::string folder = FolderOf(App().TrackListFileName());
    if (!folder.empty() && DirectoryExists(folder))
        watcher_->addPath(QFile::decodeName(folder.c_str()));
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
            &TFrmSearchFile::UpdateLoadButton);
}

void TFrmSearchFile::UpdateLoadButton() {
    btn_LoadList->setEnabled(!Searching() && FileExists(App().TrackListFileName()));
}

void TFrmSearchFile::UpdateListActions() {
    pop_RemoveMissing->setEnabled(!Searching());
    pop_Update->setEnabled(!Searching() && !updatePlaces_.empty());
}

void TFrmSearchFile::btn_LoadListClick() {
    RunGuarded(this, [this] {
        const std::string file = App().TrackListFileName();
        if (!FileExists(file)) {
            UpdateLoadButton();
            return;
        }
        if (ListModified && !App().Desktop->AskYesNo(this, QuestionCaption(), ReloadFileListText))
            return;
        if (QFileInfo(QFile::decodeName(file.c_str())).size() <= kLoadAtOnceBytes) {
            BusyCursor busy(*App().Desktop);
            const size_t repeats = model_->Load(file);
            knownTrackList_.Remember(model_->List());
            ListLoaded(repeats);
            return;
        }
        // The list being replaced was given up: closing the window meanwhile asks nothing.
        // Should the read fail, the list stays, and so does what was unsaved in it.
        struct Loaded {
            TrackList List;
            KnownTrackList Known;
            size_t Repeats = 0;
            std::exception_ptr Error;
        };
        auto loaded = std::make_shared<Loaded>();
        const bool wasModified = std::exchange(ListModified, false);
        RunListJob(
            [file, loaded] {
                try {
                    loaded->Repeats = loaded->List.Load(file);
                    loaded->Known.Remember(loaded->List);
                } catch (...) {
                    loaded->Error = std::current_exception();
                }
            },
            [this, loaded, wasModified] {
                if (loaded->Error) {
                    ListModified = wasModified;
                    std::rethrow_exception(loaded->Error);  // shown by the window's guard
                }
                model_->SetList(std::move(loaded->List));
                knownTrackList_ = std::move(loaded->Known);
                ListLoaded(loaded->Repeats);
            });
    });
}

void TFrmSearchFile::ListLoaded(size_t repeats) {
    LeaveWorkerBehind();
    notRead_.clear();  // the note was on the list replaced
    ShowNotRead();
    UpdateListCount();
    SetNote(ListNote::RepeatsLeftOut, repeats);
    ListModified = false;
    pop_Delete->setEnabled(true);
    UpdateLoadButton();
}

// The window stays drawn and can be moved or closed, but takes no input until the work is
// done, so that the list stays as the work found it.
void TFrmSearchFile::RunListJob(std::function<void()> work, std::function<void()> done) {
    listJob_ = new ListJob(std::move(work));
    connect(listJob_, &QThread::finished, this, [this, done = std::move(done)]() mutable {
        const std::function<void()> then = std::move(done);
        delete std::exchange(listJob_, nullptr);
        unsetCursor();
        setEnabled(true);
        lb_FileList->setFocus();
        RunGuarded(this, then);
        if (!found_.empty())
            foundTimer_->start();  // what a cancelled search brought meanwhile
    });
    setEnabled(false);
    setCursor(Qt::WaitCursor);
    listJob_->start();
}

bool TFrmSearchFile::SaveList() {
    if (model_->Count() == 0)
        return true;
    const std::string file = App().TrackListFileName();
    TrackListSaveCheck check;
    {
        BusyCursor busy(*App().Desktop);
        check = SaveTrackListChecked(model_->List(), file, knownTrackList_);
    }
    if (!check.Saved) {
        if (!AskReplaceSavedList(check.FileLines))
            return false;
        BusyCursor busy(*App().Desktop);
        ReplaceTrackList(model_->List(), file);
    }
    KnownTrackList known;
    known.Remember(model_->List());
    ListSaved(std::move(known));
    return true;
}

void TFrmSearchFile::ListSaved(KnownTrackList known) {
    knownTrackList_ = std::move(known);
    ListModified = false;
    btn_LoadList->setEnabled(true);
}

void TFrmSearchFile::btn_SaveClick() {
    if (model_->Count() < kSaveAtOnceLines)
        RunGuarded(this, [this] { SaveList(); });
    else
        SaveBigList(false);
}

// Writing tens of megabytes and making them last on a slow drive takes long: a big list is
// written by a thread of its own, as SaveList writes a small one. A failed write leaves the old
// file, and the list keeps its unsaved mark.
void TFrmSearchFile::SaveBigList(bool replace) {
    struct Saving {
        TrackListSaveCheck Check;
        KnownTrackList Known;
        std::exception_ptr Error;
    };
    auto saving = std::make_shared<Saving>();
    RunListJob(
        [list = &model_->List(), file = App().TrackListFileName(), known = &knownTrackList_,
         replace, saving] {
            try {
                if (replace)
                    ReplaceTrackList(*list, file);
                else
                    saving->Check = SaveTrackListChecked(*list, file, *known);
                if (replace || saving->Check.Saved)
                    saving->Known.Remember(*list);
            } catch (...) {
                saving->Error = std::current_exception();
            }
        },
        [this, replace, saving] {
            if (saving->Error)
                std::rethrow_exception(saving->Error);  // shown by the window's guard
            if (replace || saving->Check.Saved)
                ListSaved(std::move(saving->Known));
            else if (AskReplaceSavedList(saving->Check.FileLines))
                SaveBigList(true);
        });
}

void TFrmSearchFile::pop_SaveClick() {
    btn_SaveClick();
}

void TFrmSearchFile::btn_ClearFileListClick() {
    RunGuarded(this, [this] {
        LeaveWorkerBehind();
        model_->Clear();
        UpdateListCount();
        SetNote(ListNote::None, 0);
        notRead_.clear();
        ShowNotRead();
        pop_Delete->setEnabled(false);
    });
}

void TFrmSearchFile::pop_AddClick() {
    RunGuarded(this, [this] {
        const QString filter = QString::fromUtf8(ToQtFilter(KindsOpenFilter(
            TickedKinds(), AllSelectedText.toStdString(),
            [this](const FileKindInfo& info) { return KindName(info).toStdString(); })));
        // After a search the dialog opens where it searched, then where a file was last
        // taken from.
        std::string start = openDialogFolder_.empty() ? DefaultBrowseFolder() : openDialogFolder_;
        if (!addDialogUsed_ && !searchedFolder_.empty() && DirectoryExists(searchedFolder_))
            start = searchedFolder_;
        std::optional<std::string> chosen =
            App().Desktop->ChooseFileToOpen(this, QString(), start, filter);
        if (!chosen)
            return;
        openDialogFolder_ = FolderOf(*chosen);
        addDialogUsed_ = true;
        if (model_->Insert(SelectedRow() + 1, *chosen)) {
            UpdateListCount();
            SetNote(ListNote::None, 0);
            ListModified = true;
            pop_Delete->setEnabled(true);
            return;
        }
        // Already in the list: nothing is added, and the line it has is shown.
        const int row = model_->RowOf(*chosen);
        if (row < 0)
            return;
        lb_FileList->selectionModel()->setCurrentIndex(
            model_->index(row), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        lb_FileList->scrollTo(model_->index(row));
        SetNote(ListNote::AlreadyInList, 1);
    });
}

void TFrmSearchFile::pop_DeleteClick() {
    RunGuarded(this, [this] {
        const std::vector<int> rows = SelectedRows();
        if (rows.empty())
            return;
        RemoveRows(rows);
        SetNote(ListNote::None, 0);
    });
}

void TFrmSearchFile::RemoveRows(const std::vector<int>& rows) {
    if (rows.empty())
        return;
    const int first = rows.front();
    model_->RemoveRows(rows);
    ListModified = true;
    pop_Delete->setEnabled(model_->Count() > 0);
    UpdateListCount();
    // The line that took the place of the first one removed becomes the current one, so
    // that Delete can go on down the list.
    if (model_->Count() > 0) {
        const QModelIndex next = model_->index(std::min(first, model_->Count() - 1));
        lb_FileList->selectionModel()->setCurrentIndex(
            next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void TFrmSearchFile::pop_RemoveMissingClick() {
    if (Searching() || ListBusy())
        return;
    // A file is looked for on its drive, which may be slow or far away: the lines are gone
    // through by a thread of their own, which reads the list while the window takes no input.
    auto gone = std::make_shared<std::vector<int>>();
    RunListJob(
        [list = &model_->List(), gone] {
            for (size_t row = 0; row < list->Count(); ++row)
                if (NoLongerExists(std::string(list->Line(row))))
                    gone->push_back(static_cast<int>(row));
        },
        [this, gone] {
            if (!gone->empty()) {
                const int top = lb_FileList->rowAt(0);
                RemoveRows(*gone);
                if (top > 0)
                    lb_FileList->scrollTo(model_->index(std::min(top, model_->Count() - 1)),
                                          QAbstractItemView::PositionAtTop);
            }
            SetNote(ListNote::MissingRemoved, gone->size());
        });
}

// ---------------------------------------------------------------------------------------------
// Drops

namespace {

// The local paths among dropped addresses, as bytes: the address's own bytes, so that a name
// that is not valid UTF-8 arrives as the file system spells it.
std::vector<std::string> DroppedPaths(const QMimeData* data) {
    std::vector<std::string> paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        std::string path;
        if (kPathSeparator == '/') {
            const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
            path = QByteArray::fromPercentEncoding(encoded).toStdString();
        } else {
            path = QFile::encodeName(QDir::toNativeSeparators(url.toLocalFile())).toStdString();
        }
        // A folder's address may end in a separator; the search adds its own.
        while (path.size() > 1 && path.back() == kPathSeparator)
            path.pop_back();
        if (!path.empty())
            paths.push_back(std::move(path));
    }
    return paths;
}

}  // namespace

void TFrmSearchFile::dragEnterEvent(QDragEnterEvent* event) {
    if (!Searching() && !DroppedPaths(event->mimeData()).empty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFrmSearchFile::dropEvent(QDropEvent* event) {
    if (Searching())
        return event->ignore();
    const std::vector<std::string> paths = DroppedPaths(event->mimeData());
    event->acceptProposedAction();
    // Handled after the drop has returned to the source, which may wait for it.
    QMetaObject::invokeMethod(
        this, [this, paths] { AddDroppedPaths(paths); }, Qt::QueuedConnection);
}

void TFrmSearchFile::AddDroppedPaths(const std::vector<std::string>& paths) {
    RunGuarded(this, [this, &paths] {
        if (Searching())
            return;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        for (const std::string& path : paths) {
            if (DirectoryExists(path))
                folders.push_back(path);
            else if (SearchKinds::All().Matches(path) && FileExists(path))
                files.push_back(path);
        }
        const size_t alreadyInList = AddDroppedFiles(files);
        if (!folders.empty() && !AnyKindTicked())
            App().Desktop->ShowMessage(this, MessageCaption(), NoSearchText);
        else if (!folders.empty() && StartSearch({}, std::move(folders), alreadyInList))
            return;  // the search's end says what was in the list already
        if (!files.empty())
            SetNote(ListNote::AlreadyInList, alreadyInList);
    });
}

// Appends the files the list does not hold yet; returns how many it held already.
size_t TFrmSearchFile::AddDroppedFiles(const std::vector<std::string>& files) {
    if (files.empty())
        return 0;
    const int first = model_->Count();
    const TrackList::Added added = model_->Append(files);
    if (added.New > 0) {
        lb_FileList->scrollTo(model_->index(first));
        UpdateListCount();
        ListModified = true;
        pop_Delete->setEnabled(true);
    }
    return added.AlreadyThere;
}

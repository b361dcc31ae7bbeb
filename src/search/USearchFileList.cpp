// The search window's handlers of its list: load, save, clear, add and delete lines, and paths
// dropped on the window. Every change goes through the list (TrackListEditor), which holds a
// path once.
#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileSystemWatcher>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <utility>

#include "files/FileIo.h"
#include "platform/Platform.h"
#include "scan/OpenFilter.h"
#include "search/TrackListModel.h"
#include "search/TrackListView.h"
#include "search/USearchFile.h"
#include "search/UZUNRBrowseDirectory.h"
#include "ui/Guard.h"
#include "ui/ProgramState.h"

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
        // The list being replaced was given up: closing the window during a long read asks
        // nothing. Should the read fail, the list stays, and so does what was unsaved in it.
        const bool wasModified = std::exchange(ListModified, false);
        list_->Load(
            file, [this](size_t repeats) { ListLoaded(repeats); },
            [this, wasModified] { ListModified = wasModified; });
    });
}

void TFrmSearchFile::ListLoaded(size_t repeats) {
    LeaveWorkerBehind();
    lb_FileList->scrollToTop();  // a list loaded shows its first lines
    notRead_.clear();            // the note was on the list replaced
    ShowNotRead();
    UpdateListCount();
    SetNote(ListNote::RepeatsLeftOut, repeats);
    ListModified = false;
    pop_Delete->setEnabled(true);
    UpdateLoadButton();
}

// A search started meanwhile says what it found instead.
void TFrmSearchFile::RepeatsCounted(size_t repeats) {
    UpdateListCount();
    if (!Searching())
        SetNote(ListNote::RepeatsLeftOut, repeats);
}

// The window stays drawn and can be moved or closed, but takes no input while long work on
// the list runs, so that the list stays as the work found it.
void TFrmSearchFile::ListBusyChanged(bool busy) {
    if (busy) {
        setEnabled(false);
        setCursor(Qt::WaitCursor);
        return;
    }
    unsetCursor();
    setEnabled(true);
    lb_FileList->setFocus();
    if (!found_.empty())
        foundTimer_->start();  // what a cancelled search brought meanwhile
}

TrackListEditor::AskReplace TFrmSearchFile::ReplaceQuestion() {
    return [this](size_t fileLines) { return AskReplaceSavedList(fileLines); };
}

bool TFrmSearchFile::SaveList() {
    return list_->SaveNow(App().TrackListFileName(), ReplaceQuestion(), [this] { ListSaved(); });
}

void TFrmSearchFile::ListSaved() {
    ListModified = false;
    btn_LoadList->setEnabled(true);
}

void TFrmSearchFile::btn_SaveClick() {
    RunGuarded(this, [this] {
        list_->Save(App().TrackListFileName(), ReplaceQuestion(), [this] { ListSaved(); });
    });
}

void TFrmSearchFile::pop_SaveClick() {
    btn_SaveClick();
}

void TFrmSearchFile::btn_ClearFileListClick() {
    RunGuarded(this, [this] {
        LeaveWorkerBehind();
        list_->Clear();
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
        if (list_->Insert(SelectedRow() + 1, *chosen)) {
            UpdateListCount();
            SetNote(ListNote::None, 0);
            ListModified = true;
            pop_Delete->setEnabled(true);
            return;
        }
        // Already in the list: nothing is added, and the line it has is shown.
        const int row = FileList()->RowOf(*chosen);
        if (row < 0)
            return;
        lb_FileList->selectionModel()->setCurrentIndex(
            FileList()->index(row),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        lb_FileList->scrollTo(FileList()->index(row));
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
    list_->Remove(rows);
    ListModified = true;
    pop_Delete->setEnabled(list_->Count() > 0);
    UpdateListCount();
    // The line that took the place of the first one removed becomes the current one, so
    // that Delete can go on down the list.
    if (list_->Count() > 0) {
        const QModelIndex next = FileList()->index(std::min(first, list_->Count() - 1));
        lb_FileList->selectionModel()->setCurrentIndex(
            next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void TFrmSearchFile::pop_RemoveMissingClick() {
    if (Searching() || ListBusy())
        return;
    list_->FindMissing([this](const std::vector<int>& gone) {
        if (!gone.empty()) {
            const int top = lb_FileList->rowAt(0);
            RemoveRows(gone);
            if (top > 0)
                lb_FileList->scrollTo(FileList()->index(std::min(top, list_->Count() - 1)),
                                      QAbstractItemView::PositionAtTop);
        }
        SetNote(ListNote::MissingRemoved, gone.size());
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
    const int first = list_->Count();
    const TrackList::Added added = list_->Append(files);
    if (added.New > 0) {
        lb_FileList->scrollTo(FileList()->index(first));
        UpdateListCount();
        ListModified = true;
        pop_Delete->setEnabled(true);
    }
    return added.AlreadyThere;
}

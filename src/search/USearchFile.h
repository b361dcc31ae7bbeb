#pragma once

#include <QLocale>
#include <QPointer>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "search/TrackListEditor.h"
#include "settings/Settings.h"
#include "ui/LanguageFile.h"
#include "ui/MdiChildForm.h"

class QAction;
class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QFileSystemWatcher;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
struct FileKindInfo;
struct SearchBatch;
class TitledFrame;
class TMyThread;
class TrackListModel;
class TrackListView;
class TZUNRBrowseDirectory;

// The search window: an editable list of track paths (each path once), the search for music
// files on chosen drives or in one folder, and the kinds of file to look for.
class TFrmSearchFile : public MdiChildForm {
    Q_OBJECT
public:
    explicit TFrmSearchFile(QWidget* owner);
    ~TFrmSearchFile() override;

    void ApplyLanguage() override;
    // Offers to save an unsaved list. Keeps the window open only when the user asked to save
    // and the save failed, so that the list is not lost.
    bool FormCloseQuery() override;
    // Writes the kind boxes, the place fields and the add-file dialog's folder, each only when
    // the user changed it in this window.
    void SaveFilterSettings();
    void LoadFilterSettings();

    // Handlers.
    void btn_SearchClick();
    void btn_SelectDriveClick();
    void btn_SearchDirClick();
    void btn_LoadListClick();
    void btn_SaveClick();
    void btn_ClearFileListClick();
    void btn_CloseClick();
    void pop_AddClick();
    void pop_DeleteClick();
    void pop_SaveClick();
    // Removes the lines whose files no longer exist.
    void pop_RemoveMissingClick();
    // Searches the places of the last search again and merges what it finds into the list:
    // new files in their place, files gone removed, nothing doubled.
    void pop_UpdateClick();

    // Dropped paths: files of a music kind become lines at the end of the list; folders are
    // searched with the ticked kinds. Anything else is passed over.
    void AddDroppedPaths(const std::vector<std::string>& paths);

    void SetSearchControlsEnabled(bool value);
    void SearchFinished();
    bool AnyKindTicked() const;
    SearchKinds TickedKinds() const;
    void UpdateListCount();
    void FormResize();
    void FitListButtons();
    // From a search's start to its end or its cancel.
    bool Searching() const { return searching_; }
    // While long work on the list runs away from the window's thread (reading a big track
    // list file, looking for files that are gone); the window takes no input meanwhile.
    bool ListBusy() const { return list_->Busy(); }

    TrackListModel* FileList() const { return list_->Model(); }

    // Texts of the language file.
    QString TitleText;
    QString NoSearchText;
    QString StartSearchText;
    QString CancelSearchText;
    QString DirectoryCaptionText;
    QString NotSaveListText;
    QString ReloadFileListText;
    QString FileListCaption;
    QString FolderMissingText;
    QString FolderUnreadableText;
    QString AlreadyInListText;
    QString RepeatsLeftOutText;
    QString UpdatedText;
    QString MissingRemovedText;
    QString AllSelectedText;  // the add-file dialog's entry of every kind ticked
    QLocale Numbers;          // how the language writes counts
    // The note on places a search could not read.
    CountedText NotReadText;
    // The question before a save replaces lines of the track list file that this window never
    // had, in two sentences, each in its counted forms: how many tracks the file holds, and
    // how many would replace them.
    CountedText SavedListHoldsText;
    CountedText ReplaceSavedListText;

    bool ListModified = false;
    // The worker of the search shown now; empty when none runs.
    TMyThread* SearchThread = nullptr;
    std::unique_ptr<TZUNRBrowseDirectory> BrowseDirectory;

    // The drive text as bytes: what the drive window wrote, while the field still shows it.
    void SetDriveText(const std::string& bytes);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // What the note below the list label says, so that a language change can say it again.
    enum class ListNote { None, AlreadyInList, RepeatsLeftOut, Updated, MissingRemoved };

    static QString QuestionCaption() { return QStringLiteral("Information"); }
    static QString MessageCaption() { return QStringLiteral("Korvalen"); }

    void BuildControls();
    QFrame* BuildListColumn();
    QFrame* BuildSettingColumn();
    TitledFrame* BuildKindFrame();
    TitledFrame* BuildPlaceFrame();
    void BuildMenu();
    void ConnectHandlers();
    void SetTabOrder();
    void FormCreate();
    void ApplyKindTexts(const LanguageFile& lang);
    // A kind's name from the language file, as the add-file dialog shows it.
    QString KindName(const FileKindInfo& info) const;
    SearchSettings CurrentSettings() const;
    // Starts a search of the folder, or of the roots when there are any; false (after a
    // message) when a place cannot be searched. alreadyInList counts what the request that
    // started it left out already (a drop's files).
    bool StartSearch(const std::string& folder, std::optional<std::vector<std::string>> roots,
                     size_t alreadyInList = 0, bool checkRoots = true);
    // Puts the window into its searching state; false when the search was cancelled or the
    // window closed meanwhile.
    bool EnterSearching(std::vector<std::string> places);
    // False, after an error box naming the first, when a place cannot be searched.
    bool PlacesCanBeSearched(const std::vector<std::string>& places);
    void UpdateFinished(TMyThread* worker);
    void ShowLatestFolder();
    void StartWorker(std::unique_ptr<TMyThread> worker);
    void WorkerBatch(TMyThread* worker, const std::shared_ptr<SearchBatch>& batch);
    void AddFoundFiles();
    // The end of a search's worker; error is what the search threw, if it did.
    void SearchTerminated(TMyThread* worker, std::exception_ptr error);
    std::unique_ptr<TMyThread> TakeWorker(TMyThread* worker);
    void ShowCurrentFolder(const std::string& folder);
    // Lets a cancelled worker still winding down end unheard, so that it changes the list no
    // more.
    void LeaveWorkerBehind();
    void StopAndWaitForWorkers();
    void SetNote(ListNote note, size_t count, size_t secondCount = 0);
    void ShowNote();
    // The note on the places the last search could not read (hidden when there are none).
    void ShowNotRead();
    // Load list is enabled only while the track list file exists.
    void WatchTrackList();
    void UpdateLoadButton();
    void UpdateListActions();
    int SelectedRow() const;
    std::vector<int> SelectedRows() const;
    void RemoveRows(const std::vector<int>& rows);
    // Saves the list at once (TrackListEditor::SaveNow) with the window's question; false when
    // the user chose to keep the file. Throws FileError when the file cannot be written.
    bool SaveList();
    // The question before the list replaces a file of fileLines tracks; true for Yes.
    bool AskReplaceSavedList(size_t fileLines);
    TrackListEditor::AskReplace ReplaceQuestion();
    // After a save: the file holds the list now.
    void ListSaved();
    // After the list was replaced by the track list file.
    void ListLoaded(size_t repeats);
    void RepeatsCounted(size_t repeats);
    void ListBusyChanged(bool busy);
    size_t AddDroppedFiles(const std::vector<std::string>& files);
    std::string PathSearchBytes() const;
    std::string DiskSearchBytes() const;

    QFrame* pl_FileList = nullptr;
    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* txt_FileList = nullptr;
    QLabel* txt_ListNote = nullptr;
    QLabel* txt_NotRead = nullptr;
    TrackListView* lb_FileList = nullptr;
    QPushButton* btn_LoadList = nullptr;
    QPushButton* btn_Save = nullptr;
    QPushButton* btn_ClearFileList = nullptr;

    QFrame* pl_SearchSetting = nullptr;
    QLabel* txt_SearchFileSetting = nullptr;
    // cb_MP3, cb_Wav, cb_WMA, cb_MIDI and cb_CDA, in the order of the kind table.
    std::vector<QCheckBox*> kindBoxes_;
    std::vector<QString> kindNames_;  // their names, as the language file gives them
    QLabel* txt_PathSearch = nullptr;
    QLabel* ed_DiskSearchLabel = nullptr;
    QLineEdit* ed_DiskSearch = nullptr;
    QToolButton* btn_SelectDrive = nullptr;
    QLabel* ed_PathSearchLabel = nullptr;
    QLineEdit* ed_PathSearch = nullptr;
    QToolButton* btn_SearchDir = nullptr;
    QPushButton* btn_Search = nullptr;
    QLabel* txt_CurrentSearchPath = nullptr;
    QLabel* txt_ProcessSearchDirectory = nullptr;
    QPushButton* btn_Close = nullptr;

    QMenu* menu_ListFile = nullptr;
    QAction* pop_Add = nullptr;
    QAction* pop_Delete = nullptr;
    QAction* pop_Save = nullptr;
    QAction* pop_RemoveMissing = nullptr;
    QAction* pop_Update = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;

    TrackListEditor* list_ = nullptr;
    bool searching_ = false;
    // Paths the running search found (or its drop brought) that the list held already.
    size_t alreadyInList_ = 0;
    ListNote note_ = ListNote::None;
    size_t noteCount_ = 0;
    size_t noteSecondCount_ = 0;
    // The places the last search could not read, in walk order, each once.
    std::vector<std::string> notRead_;
    // The places of the last search (the scanner's roots), which Update list searches again.
    std::vector<std::string> updatePlaces_;
    // The folder the add-file dialog opens in first: the one searched last in this window;
    // once the dialog has been used, the folder it was last left in.
    std::string searchedFolder_;
    bool addDialogUsed_ = false;
    // Files the search found, in scan order, not yet in the list: they go in a slice at a time
    // (foundTimer_), from foundNext_ of the first hand-over on.
    std::deque<std::vector<std::string>> found_;
    size_t foundNext_ = 0;
    QTimer* foundTimer_ = nullptr;
    // The worker has ended, and its search ends once found_ is in the list (then with the
    // error it ended with, if any).
    bool endWaiting_ = false;
    std::exception_ptr endError_;
    // Every worker not yet ended: the current one and cancelled ones winding down.
    std::vector<std::unique_ptr<TMyThread>> workers_;
    // Bytes behind the two place fields, kept while the field shows them unchanged, so that
    // a name that is not valid UTF-8 reaches the search as it was chosen.
    std::string pathSearchBytes_;
    std::string diskSearchBytes_;
    std::string openDialogFolder_;
    bool choosingDrives_ = false;
    // The newest folder a worker entered, shown once the queued hand-overs are handled.
    std::optional<std::string> latestFolder_;
    bool latestFolderQueued_ = false;
    // The control that had the focus when a search disabled it, to have it back at the end.
    QPointer<QWidget> focusBeforeSearch_;
};

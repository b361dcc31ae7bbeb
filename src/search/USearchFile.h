#pragma once

#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/MdiChildForm.h"
#include "scan/FolderScanner.h"

class QAction;
class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class TrackListModel;
class TrackListView;
class TZUNRBrowseDirectory;

// What a worker found since its last hand-over, in scan order: the files, and the last
// folder it entered (the one the progress label shows).
struct SearchBatch {
    std::vector<std::string> Files;
    std::optional<std::string> LastFolder;
};

// The worker of one search: walks its own copy of the roots (or its one start folder) with
// the kinds it was given, below normal priority, and hands what it finds to the window in
// batches (about every 25 ms and at the end) through queued signals. It never waits on the
// window, so the window may wait for it.
class TMyThread : public QThread {
    Q_OBJECT
public:
    // With roots, each root is scanned in order (an empty list scans nothing); without,
    // startFolder is scanned.
    TMyThread(std::string startFolder, std::optional<std::vector<std::string>> roots,
              SearchKinds kinds);
    ~TMyThread() override;

    // Set by the window to end the walk; read by the walk before each entry.
    std::atomic<bool> StopRequested{false};

    // Matching files found; valid once the thread has finished.
    std::int64_t FoundCount() const { return foundCount_; }

    static constexpr std::chrono::milliseconds kBatchInterval{25};

Q_SIGNALS:
    void BatchReady(std::shared_ptr<SearchBatch> batch);

protected:
    void run() override;

private:
    void HandOverIfDue();
    void HandOver();

    const std::string startFolder_;
    const std::optional<std::vector<std::string>> roots_;
    const SearchKinds kinds_;
    std::int64_t foundCount_ = 0;
    std::shared_ptr<SearchBatch> pending_;
    std::chrono::steady_clock::time_point lastHandOver_;
};

// The search window: an editable list of track paths, the search for music files on chosen
// drives or in one folder, and the kinds of file to look for.
class TFrmSearchFile : public MdiChildForm {
    Q_OBJECT
public:
    explicit TFrmSearchFile(QWidget* owner);
    ~TFrmSearchFile() override;

    void ApplyLanguage() override;
    // Offers to save an unsaved list. Keeps the window open only when the user asked to save
    // and the save failed, so that the list is not lost.
    bool FormCloseQuery() override;
    // Writes the kind boxes, then the place fields and the add-file dialog's folder where
    // they changed.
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

    // Dropped paths: files of a music kind become lines at the end of the list; folders are
    // searched with the ticked kinds. Anything else is passed over.
    void AddDroppedPaths(const std::vector<std::string>& paths);

    void SetSearchControlsEnabled(bool value);
    void SearchFinished();
    bool AnyKindTicked() const;
    SearchKinds TickedKinds() const;
    void UpdateListCount();
    void FormResize();

    TrackListModel* FileList() const { return model_; }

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
    void BuildControls();
    void SetTabOrder();
    void FormCreate();
    void LoadSearchPlaces();
    void SaveSearchPlaces();
    bool Searching() const;
    // Starts a search of the folder, or of the roots when there are any; false (after a
    // message) when a place cannot be searched.
    bool StartSearch(const std::string& folder, std::optional<std::vector<std::string>> roots);
    bool PlacesCanBeRead(const std::string& folder, const std::vector<std::string>& roots);
    void ShowLatestFolder();
    void StartWorker(TMyThread* worker);
    void WorkerBatch(TMyThread* worker, const std::shared_ptr<SearchBatch>& batch);
    void SearchTerminated(TMyThread* worker);
    void ShowCurrentFolder(const std::string& folder);
    void SetListCaptionCount(std::int64_t count);
    int SelectedRow() const;
    void StopAndWaitForWorkers();
    std::string PathSearchBytes() const;
    std::string DiskSearchBytes() const;

    QFrame* pl_FileList = nullptr;
    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* txt_FileList = nullptr;
    TrackListView* lb_FileList = nullptr;
    QPushButton* btn_LoadList = nullptr;
    QPushButton* btn_Save = nullptr;
    QPushButton* btn_ClearFileList = nullptr;

    QFrame* pl_SearchSetting = nullptr;
    QLabel* txt_SearchFileSetting = nullptr;
    QCheckBox* cb_MP3 = nullptr;
    QCheckBox* cb_Wav = nullptr;
    QCheckBox* cb_WMA = nullptr;
    QCheckBox* cb_MIDI = nullptr;
    QCheckBox* cb_CDA = nullptr;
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

    TrackListModel* model_ = nullptr;
    // Every worker not yet ended: the current one and cancelled ones winding down.
    std::vector<TMyThread*> workers_;
    // Bytes behind the two place fields, kept while the field shows them unchanged, so that
    // a name that is not valid UTF-8 reaches the search as it was chosen.
    std::string pathSearchBytes_;
    std::string diskSearchBytes_;
    std::string openDialogFolder_;
    bool choosingDrives_ = false;
    // The newest folder a worker entered, shown once the queued hand-overs are handled.
    std::optional<std::string> latestFolder_;
    bool latestFolderQueued_ = false;
};

#pragma once

#include <QElapsedTimer>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "draw/BuildJob.h"
#include "files/FileStamp.h"
#include "playlist/PlayListWorker.h"
#include "settings/Settings.h"
#include "ui/MdiChildForm.h"

class DrawWorker;
class TrackListCounter;
class TFrmPreviewPlayList;
class QCheckBox;
class QDoubleSpinBox;
class QFileSystemWatcher;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;

// The play list builder: draws tracks at random from the track list file, a number of them
// or until a playing time is reached, writes them to a play list that the user names, and
// opens it in the associated player if asked to. The whole build is the core's build job
// (BuildJob.h), the same that korvalen-cli runs; it runs in a PlayListWorker, so the window
// keeps answering: the bar follows the entries checked, and the Close button (Stop while
// building), Esc or closing the window stop the build.
// The save dialog's type and the typed name choose the play list's format; the Options button
// opens the draw options and the relative paths option. The format last used and the options
// are kept in Korvalen.ini, section CreatePlayList.
class TFrmCreatePlayList : public MdiChildForm {
    Q_OBJECT
public:
    explicit TFrmCreatePlayList(QWidget* owner);
    ~TFrmCreatePlayList() override;

    void ApplyLanguage() override;

    // Event handlers.
    void btn_CloseClick();
    void btn_RandomClick();
    void cb_PlayClick();
    void rb_CountRandomClick();
    void rb_TimeClick();
    void rb_SizeClick();
    void FormResize();
    void btn_OptionsClick();
    void cb_CopyToClick();
    void btn_CopyFolderClick();
    void cb_PreviewListClick();

    // Whether a build is running.
    bool Building() const;
    // Whether the track list found when the window opened is still being counted (a big one
    // is counted away from the window's thread; the build buttons wait for the count).
    bool Counting() const { return counting_; }
    // Stops a running build; nothing is written.
    void StopBuild();

    // The play list file the save dialog proposes (with the extension of the format last used).
    static constexpr const char* kProposedFileName = "winamp.m3u";

Q_SIGNALS:
    // A build has ended (written, stopped, refused or failed) and the window shows its outcome.
    void BuildEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void BuildPanel();
    void BuildButtonStrip();
    void ConnectControls();
    void FormCreate();
    void FormShow();
    void FitTexts();
    void FitButtons();
    void FitResult();
    std::optional<std::string> ChoosePlayListFile();
    void StartBuild(const std::string& path);
    void RunRequest();
    void ShowBuildCaption();
    void ShowCopyChoice();
    void CopyFolderEdited();
    bool AskToReplace(const std::string& path);
    QString CopyProgressText(const CopyProgress& progress);
    void BuildFinished();
    void FinishBuild(const BuildOutcome& outcome);
    void StartDraw();
    void DrawFinished();
    void PreviewClosed();
    void ShowProgress();
    void ShowOutcome();
    QString OutcomeText() const;
    QString CopyText() const;
    std::string CopyPlayListFile() const;
    void ShowSizeChoice();
    void SetSizeTarget();
    int SizeProgress(const BuildProgress& progress) const;
    void SetBuilding(bool building);
    void ShowTrackListState(std::optional<int64_t> count);
    void ShowListCount();
    void KeepTimeAboveZero();
    void WatchTrackList();
    void RecountTrackList();
    QString FilterEntry(PlayListFormat format) const;
    QString Text(const char* key) const;
    QString CountedTextFor(const char* key, int64_t count) const;
    int ResultRoom() const;  // kept below the panel for the outcome of a build

    QFrame* pl_Random = nullptr;
    QFrame* pl_Title = nullptr;
    QLabel* txt_ListCount = nullptr;
    QWidget* pl_Options = nullptr;  // the choices, disabled as one while a build runs
    QFrame* pl_Btn = nullptr;
    QPushButton* btn_Close = nullptr;
    QPushButton* btn_Random = nullptr;
    QPushButton* btn_Options = nullptr;
    QSpinBox* se_Random = nullptr;
    QCheckBox* cb_Play = nullptr;
    QLabel* txt_RandomCountFiles = nullptr;
    QRadioButton* rb_CountRandom = nullptr;
    QRadioButton* rb_Time = nullptr;
    QSpinBox* se_Hour = nullptr;
    QSpinBox* se_Min = nullptr;
    QLabel* txt_TimeRandom = nullptr;
    QLabel* txt_Dvojtecka = nullptr;
    QRadioButton* rb_Size = nullptr;
    QLabel* txt_SizeFiles = nullptr;
    QDoubleSpinBox* se_Size = nullptr;  // megabytes; 0 shows "free space" with a copy folder
    QCheckBox* cb_CopyTo = nullptr;     // copy the tracks and the play list to a stick
    QLineEdit* ed_CopyFolder = nullptr;
    QPushButton* btn_CopyFolder = nullptr;
    QCheckBox* cb_PreviewList = nullptr;  // the tracks drawn are shown before they are saved
    QProgressBar* pb_Prubeh = nullptr;
    QLabel* txt_Result = nullptr;  // what the last build wrote

    // The number of paths in the track list file, or nothing while there is no such file.
    std::optional<int64_t> SourceListCount;

    std::unique_ptr<PlayListWorker> worker_;
    // With the look at the tracks before they are saved: the draw, then the window that
    // shows them and writes them.
    std::unique_ptr<DrawWorker> drawWorker_;
    QPointer<TFrmPreviewPlayList> preview_;
    BuildRequest request_;  // of the build running or last run
    QTimer* progressTimer_ = nullptr;
    QElapsedTimer copyClock_;  // since the copy of the build running began
    // The bar counts in units of progressScale_ when the target does not fit its range.
    int64_t progressScale_ = 1;
    // The last build's outcome and whether opening its play list failed, shown in txt_Result.
    std::optional<BuildOutcome> lastOutcome_;
    bool lastOpenFailed_ = false;

    // The settings of the next build, as Korvalen.ini holds them.
    BuilderSettings settings_;

    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* recountTimer_ = nullptr;
    std::unique_ptr<TrackListCounter> counter_;
    bool recountAgain_ = false;
    bool counting_ = false;  // the list found when the window opened is being counted
    std::optional<FileStamp> trackListStamp_;  // of the file last counted

    // Texts kept from the language file.
    QString FormCaption;
    QString RandomOnly;
    QString RandomPlay;
    QString NoSourceList;
    QString CountFileSourceList;
    QString CountingSourceList;
    QString RealTime;
    QString OverrideAskCaption;
    QString OverrideAskText;
    QString CopyOnly;
    QString CopyPlay;
    QString CloseForm;
    QString StopText;
    QLocale numbers_;  // how the language writes counts
    // The texts of outcomes, options and format names, by language key.
    std::map<std::string, QString> texts_;
};

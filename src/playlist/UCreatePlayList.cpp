#include "playlist/UCreatePlayList.h"

#include <QCheckBox>
#include <QFile>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "draw/PlayingTime.h"
#include "draw/SizeTarget.h"
#include "files/FileIo.h"
#include "platform/Platform.h"
#include "playlist/BuilderLayout.h"
#include "playlist/DrawOptionsDialog.h"
#include "playlist/DrawTexts.h"
#include "playlist/DrawWorker.h"
#include "playlist/TrackListCounter.h"
#include "playlist/UPreviewPlayList.h"
#include "ui/ErrorTexts.h"
#include "ui/Guard.h"
#include "ui/LanguageFile.h"
#include "ui/ProgramState.h"
#include "ui/Widgets.h"

using namespace builder_layout;

namespace {

constexpr int kProgressEveryMs = 40;  // the bar follows the build at this pace
constexpr int kRecountDelayMs = 250;  // a burst of changes to the track list is counted once
// A track list up to this size is counted as the window opens (a few milliseconds); a bigger
// one away from the window's thread, so that the window opens at once.
constexpr qint64 kCountAtOnceBytes = qint64(1) << 20;

}  // namespace

TFrmCreatePlayList::TFrmCreatePlayList(QWidget* owner) : MdiChildForm(owner) {
    setObjectName(QStringLiteral("FrmCreatePlayList"));
    setWindowTitle(QStringLiteral("FrmCreatePlayList"));
    setWindowIcon(ProgramIcon("playlist"));
    BuildControls();
    resize(kDesignWidth, kDesignHeight);
    FormCreate();
}

TFrmCreatePlayList::~TFrmCreatePlayList() {
    // Closing the window, or the program, stops a build: the worker writes nothing then.
    delete preview_.data();
    if (App().FrmCreatePlayList == this)
        App().FrmCreatePlayList = nullptr;
}

void TFrmCreatePlayList::ConnectControls() {
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(kProgressEveryMs);
    connect(progressTimer_, &QTimer::timeout, this, [this] { ShowProgress(); });
    recountTimer_ = new QTimer(this);
    recountTimer_->setSingleShot(true);
    recountTimer_->setInterval(kRecountDelayMs);
    connect(recountTimer_, &QTimer::timeout, this, [this] { RecountTrackList(); });

    connect(btn_Close, &QPushButton::clicked, this, [this] { btn_CloseClick(); });
    connect(btn_Random, &QPushButton::clicked, this, [this] { btn_RandomClick(); });
    connect(cb_Play, &QCheckBox::clicked, this, [this] { cb_PlayClick(); });
    connect(btn_Options, &QPushButton::clicked, this, [this] { btn_OptionsClick(); });
    connect(cb_PreviewList, &QCheckBox::clicked, this, [this] { cb_PreviewListClick(); });
    connect(rb_CountRandom, &QRadioButton::clicked, this, [this] { rb_CountRandomClick(); });
    connect(rb_Time, &QRadioButton::clicked, this, [this] { rb_TimeClick(); });
    connect(rb_Size, &QRadioButton::clicked, this, [this] { rb_SizeClick(); });
    connect(cb_CopyTo, &QCheckBox::clicked, this, [this] { cb_CopyToClick(); });
    connect(btn_CopyFolder, &QPushButton::clicked, this, [this] { btn_CopyFolderClick(); });
    connect(ed_CopyFolder, &QLineEdit::editingFinished, this, [this] { CopyFolderEdited(); });
    connect(se_Hour, &QSpinBox::valueChanged, this, [this] { KeepTimeAboveZero(); });
    KeepTimeAboveZero();
}

// A time of 0:00 is no target: with no hours, the minutes start at 1.
void TFrmCreatePlayList::KeepTimeAboveZero() {
    se_Min->setMinimum(SpinValue(se_Hour) == 0 ? 1 : 0);
}

void TFrmCreatePlayList::FormCreate() {
    settings_ = App().StoredSettings().Builder();
    cb_PreviewList->setChecked(settings_.PreviewList);
    ApplyLanguage();
    ShowCopyChoice();
    const std::string trackList = App().TrackListFileName();
    const std::optional<FileStamp> stamp = StampOf(trackList);
    if (stamp && stamp->Size > kCountAtOnceBytes) {
        counting_ = true;
        ShowTrackListState(std::nullopt);
        SetBackground(pl_Title, kMaroon);
        RecountTrackList();
    } else {
        std::optional<int64_t> count;
        if (FileExists(trackList)) {
            trackListStamp_ = stamp;
            if (int64_t paths = CountTrackList(trackList); paths >= 0)
                count = paths;
            else
                count = 0;
        }
        ShowTrackListState(count);
    }
    WatchTrackList();
    // The smallest size that still shows the panel and the outcome of a build below it.
    setMinimumSize(kPanelWidth + 2 * kPanelMargin, kPanelHeight + ResultRoom() + 2 * kPanelMargin);
}

// Ready with a track list of count paths, or the no-list state without one.
void TFrmCreatePlayList::ShowTrackListState(std::optional<int64_t> count) {
    const bool hadList = SourceListCount.has_value();
    SourceListCount = count;
    ShowListCount();
    if (count) {
        se_Random->setMaximum(int(std::clamp<int64_t>(*count, 1, kMaxTrackCount)));
        if (hadList)
            return;
        SetBackground(pl_Title, kMaroon);
        for (QWidget* control : std::initializer_list<QWidget*>{
                 cb_Play, cb_PreviewList, rb_CountRandom, rb_Time, rb_Size, cb_CopyTo})
            control->setEnabled(true);
        ShowCopyChoice();
        btn_Random->setEnabled(!Building());
        rb_CountRandomClick();
        return;
    }
    SetBackground(pl_Title, kRed);
    // An exclusive radio button cannot be unticked while it is the ticked one.
    for (QRadioButton* radio : {rb_CountRandom, rb_Time, rb_Size}) {
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
    }
    for (QWidget* control : std::initializer_list<QWidget*>{
             txt_RandomCountFiles, se_Random, cb_Play, cb_PreviewList, btn_Random, rb_CountRandom,
             rb_Time, txt_Dvojtecka, txt_TimeRandom, se_Hour, se_Min, rb_Size, txt_SizeFiles,
             se_Size, cb_CopyTo, ed_CopyFolder, btn_CopyFolder})
        control->setEnabled(false);
}

void TFrmCreatePlayList::ShowListCount() {
    txt_ListCount->setText(
        SourceListCount
            ? FormatText(CountFileSourceList, {numbers_.toString(qlonglong(*SourceListCount))})
        : counting_ ? CountingSourceList
                    : NoSourceList);
}

// The count follows the track list file where it lives (beside a portable copy, in the user's
// data folder for an installed one): the folder is watched for the file coming, going or being
// replaced, the file for being written in place.
void TFrmCreatePlayList::WatchTrackList() {
    const std::string file = App().TrackListFileName();
    if (!watcher_) {
        watcher_ = new QFileSystemWatcher(this);
        auto changed = [this] { recountTimer_->start(); };
        connect(watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
        connect(watcher_, &QFileSystemWatcher::fileChanged, this, changed);
        const std::string folder = FolderOf(file);
        if (!folder.empty() && DirectoryExists(folder))
            watcher_->addPath(QFile::decodeName(folder.c_str()));
    }
    const QString name = QFile::decodeName(file.c_str());
    if (FileExists(file) && !watcher_->files().contains(name))
        watcher_->addPath(name);
}

void TFrmCreatePlayList::RecountTrackList() {
    if (counter_) {
        recountAgain_ = true;
        return;
    }
    WatchTrackList();
    const std::string file = App().TrackListFileName();
    if (!FileExists(file)) {
        counting_ = false;
        ShowTrackListState(std::nullopt);
        return;
    }
    // The folder changes with every play list or settings file written beside the list; only
    // a track list file that changed is counted again.
    const std::optional<FileStamp> stamp = StampOf(file);
    if (SourceListCount && stamp == trackListStamp_)
        return;
    trackListStamp_ = stamp;
    counter_ = std::make_unique<TrackListCounter>(file);
    counter_->Start(this, [this] {
        const int64_t count = std::exchange(counter_, nullptr)->Count();
        // The list the window opened with counts as empty when it cannot be read.
        if (count >= 0 || std::exchange(counting_, false))
            ShowTrackListState(std::max<int64_t>(count, 0));
        counting_ = false;
        if (std::exchange(recountAgain_, false))
            RecountTrackList();
    });
}

void TFrmCreatePlayList::ApplyLanguage() {
    LanguageFile lang;
    auto text = [&lang](const char* key, const char* defaultText) {
        return lang.Text("Korvalen", key, QString::fromUtf8(defaultText));
    };
    numbers_ = lang.NumberLocale();
    FormCaption = text("FormCaption", "Sestavení náhodného play listu");
    RandomOnly = text("RandomOnly", "Vy&tvořit");
    RandomPlay = text("RandomPlay", "Vy&tvořit a přehrát");
    NoSourceList = text("NoSourceList", "Není vytvořen seznam dostupných skladeb");
    CountFileSourceList = text("CountFileSourceList", "V seznamu je %d skladeb.");
    CountingSourceList = text("CountingSourceList", "Počítám skladby v seznamu…");
    RealTime = text("RealTime", "Skutečný čas přehrávání bude %d:%s");
    OverrideAskCaption = text("OverrideAskCaption", "Dotaz");
    OverrideAskText = text("OverrideAskText", "Opravdu chcete přepsat tento soubor?");
    CopyOnly = text("CopyOnly", "Zkopírova&t");
    CopyPlay = text("CopyPlay", "Zkopírova&t a přehrát");
    cb_Play->setText(text("IsRunPlayList", "Po vybrání skladeb &okamžitě přehrát"));
    rb_CountRandom->setText(text("OptionCountFiles", "Sestavit podle &počtu skladeb"));
    rb_Time->setText(text("OptionTimeFiles", "Sestavit podle &délky přehrávání"));
    rb_Size->setText(text("OptionSizeFiles", "Sestavit podle &velikosti"));
    txt_SizeFiles->setText(text("SizeFiles", "Velikost play listu v MB"));
    cb_PreviewList->setText(text("PreviewList", "&Ukázat skladby před uložením"));
    txt_RandomCountFiles->setText(text("CountFiles", "Počet skladeb"));
    txt_TimeRandom->setText(text("TimeFiles", "Doba přehrávání play listu"));
    CloseForm = text("CloseForm", "&Konec");
    StopText = text("StopBuild", "&Zastavit");
    texts_["StopBuild"] = StopText;
    for (const DrawText& drawText : kDrawTexts)
        texts_[drawText.Key] = text(drawText.Key, drawText.Default);
    for (const CountedDrawText& counted : kCountedTexts)
        for (CountForm form : kCountForms)
            texts_[CountedKey(counted.Key, form)] = lang.Counted(
                "Korvalen", counted.Key, form, {counted.Other, counted.One, counted.Few});
    texts_[kRelativePathsLanguageKey] = text(kRelativePathsLanguageKey, kRelativePathsDefaultText);
    for (const PlayListFormatInfo& info : PlayListFormats())
        texts_[info.LanguageKey] = text(info.LanguageKey, info.DefaultDescription);
    btn_Options->setText(Text("DrawOptions") + QStringLiteral("…"));
    cb_CopyTo->setText(Text("CopyTo"));
    cb_CopyTo->setToolTip(QString(Text("CopyOut")).remove(QLatin1Char('&')));
    ShowSizeChoice();
    // The build button, the strip and the outcome speak the new language at once too.
    btn_Close->setText(Building() ? StopText : CloseForm);
    ShowBuildCaption();
    if (!txt_ListCount->text().isEmpty())
        ShowListCount();
    ShowOutcome();
    FitTexts();
    if (isVisible())
        setWindowTitle(FormCaption);
}

void TFrmCreatePlayList::showEvent(QShowEvent* event) {
    FormShow();
    MdiChildForm::showEvent(event);
}

void TFrmCreatePlayList::FormShow() {
    setWindowTitle(FormCaption);
}

void TFrmCreatePlayList::resizeEvent(QResizeEvent* event) {
    MdiChildForm::resizeEvent(event);
    FormResize();
}

int TFrmCreatePlayList::ResultRoom() const {
    return kResultGap + fontMetrics().lineSpacing() * kResultLines;
}

// The panel stands in the middle, higher up where that leaves no room for the outcome below it.
void TFrmCreatePlayList::FormResize() {
    const int centred = height() / 2 - pl_Random->height() / 2;
    const int highest = height() - kPanelMargin - ResultRoom() - pl_Random->height();
    pl_Random->move(width() / 2 - pl_Random->width() / 2,
                    std::max(kPanelMargin, std::min(centred, highest)));
    FitResult();
}

void TFrmCreatePlayList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && Building()) {
        StopBuild();
        return;
    }
    // Enter builds, wherever the focus is but on a button (which Enter presses).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier) {
        if (btn_Random->isEnabled() && !Building())
            btn_RandomClick();
        return;
    }
    MdiChildForm::keyPressEvent(event);
}

void TFrmCreatePlayList::btn_CloseClick() {
    if (Building()) {
        StopBuild();
        return;
    }
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

void TFrmCreatePlayList::cb_PlayClick() {
    ShowBuildCaption();
}

void TFrmCreatePlayList::rb_CountRandomClick() {
    rb_CountRandom->setChecked(true);
    txt_RandomCountFiles->setEnabled(true);
    se_Random->setEnabled(true);
    rb_Time->setChecked(false);
    rb_Size->setChecked(false);
    se_Size->setEnabled(false);
    txt_SizeFiles->setEnabled(false);
    for (QWidget* control :
         std::initializer_list<QWidget*>{txt_Dvojtecka, txt_TimeRandom, se_Hour, se_Min})
        control->setEnabled(false);
}

void TFrmCreatePlayList::rb_TimeClick() {
    rb_CountRandom->setChecked(false);
    txt_RandomCountFiles->setEnabled(false);
    se_Random->setEnabled(false);
    rb_Time->setChecked(true);
    rb_Size->setChecked(false);
    se_Size->setEnabled(false);
    txt_SizeFiles->setEnabled(false);
    for (QWidget* control :
         std::initializer_list<QWidget*>{txt_Dvojtecka, txt_TimeRandom, se_Hour, se_Min})
        control->setEnabled(true);
}

// The save dialog, proposing the folder and the format of the last play list; the path
// chosen, with the format and the folder it is to have in settings_, or nothing when the user
// cancelled.
std::optional<std::string> TFrmCreatePlayList::ChoosePlayListFile() {
    QStringList filters;
    for (const PlayListFormatInfo& info : PlayListFormats())
        filters.append(FilterEntry(info.Format));
    QString chosen = FilterEntry(settings_.Format);
    const std::string extension = FormatInfo(settings_.Format).Extension;
    const std::string folder =
        DirectoryExists(settings_.PlayListFolder) ? settings_.PlayListFolder : App().PlayListDir;
    std::string proposed = folder + kProposedFileName;
    proposed.replace(proposed.rfind('.') + 1, std::string::npos, extension);
    std::optional<std::string> path = App().Desktop->ChooseFileToSave(
        this, QString(), proposed, filters.join(QStringLiteral(";;")), Latin(extension), &chosen);
    if (!path)
        return std::nullopt;
    // A known extension typed in the name decides; the type picked decides for any other.
    const qsizetype picked = filters.indexOf(chosen);
    std::optional<PlayListFormat> asked;
    if (picked >= 0)
        asked = PlayListFormats()[size_t(picked)].Format;
    settings_.Format = ChooseFormat(*path, asked);
    // The folder proposed, taken as it was, is no change: a folder kept that is gone for now
    // (a stick not plugged in) stays kept.
    if (FolderOf(*path) != folder)
        settings_.PlayListFolder = FolderOf(*path);
    return path;
}

void TFrmCreatePlayList::btn_RandomClick() {
    if (Building())
        return;
    RunGuarded(this, [this] {
        Platform& desktop = *App().Desktop;
        const BuilderSettings before = settings_;
        // A copy writes the stick's own play list there, and asks about a file in its place
        // only once the space is known to suffice (see BuildFinished).
        const bool copies = settings_.Copies();
        std::optional<std::string> path =
            copies ? std::optional<std::string>(CopyPlayListFile()) : ChoosePlayListFile();
        if (path && !copies && FileExists(*path) && !AskToReplace(*path))
            path.reset();
        if (!path || !FileExists(App().TrackListFileName())) {
            // Nothing is built: nothing is kept of the dialog either.
            settings_ = before;
            if (path)
                desktop.Beep();
            return;
        }
        WriteSettings(this, [this](Settings& settings) { settings.SetBuilder(settings_); });
        StartBuild(*path);
    });
}

void TFrmCreatePlayList::SetBuilding(bool building) {
    pl_Options->setEnabled(!building);
    btn_Random->setEnabled(!building && SourceListCount.has_value());
    btn_Close->setText(building ? StopText : CloseForm);
    FitButtons();
    if (building)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TFrmCreatePlayList::StartBuild(const std::string& path) {
    request_ = BuildRequest();
    request_.TrackListFile = App().TrackListFileName();
    request_.PlayListFile = path;
    request_.ByCount = rb_CountRandom->isChecked();
    request_.Target = request_.ByCount ? SpinValue(se_Random)
                                       : PlayingTimeMs(SpinValue(se_Hour), SpinValue(se_Min));
    request_.Seed = App().DrawSeed ? *App().DrawSeed : ClockSeed();
    request_.Format = {settings_.Format, settings_.RelativePaths};
    request_.Draw = settings_.Draw;
    // The bar's range is an int: a larger target is shown in coarser steps.
    progressScale_ = std::max<int64_t>(1, request_.Target / INT_MAX + 1);
    pb_Prubeh->setRange(0, std::max<int>(1, int(request_.Target / progressScale_)));
    SetSizeTarget();  // by size, and the copy folder
    RunRequest();
}

// Runs request_ (again, after the question a copy asked first).
void TFrmCreatePlayList::RunRequest() {
    pb_Prubeh->setValue(0);
    pb_Prubeh->setVisible(true);
    lastOutcome_.reset();
    ShowOutcome();
    copyClock_.invalidate();

    SetBuilding(true);
    progressTimer_->start();
    if (settings_.PreviewList) {
        StartDraw();  // the tracks are shown before they are written
        return;
    }
    worker_ = std::make_unique<PlayListWorker>(request_);
    worker_->Start(this, [this] { BuildFinished(); });
}

void TFrmCreatePlayList::StopBuild() {
    if (worker_)
        worker_->RequestStop();
    if (drawWorker_)
        drawWorker_->RequestStop();
}

// The bar shows how far the build has come: toward the target, or through the list when its
// entries are skipped, whichever is further.
void TFrmCreatePlayList::ShowProgress() {
    if (!worker_ && !drawWorker_)
        return;
    const BuildProgress& progress = worker_ ? worker_->Progress() : drawWorker_->Progress();
    const int64_t total = progress.EntriesTotal;
    int64_t position = progress.Position;
    if (total > 0) {
        const double throughList = double(progress.EntriesChecked) / double(total);
        position = std::max(position, int64_t(throughList * double(request_.Target)));
    }
    if (request_.BySize)
        position = SizeProgress(progress) * progressScale_;
    pb_Prubeh->setValue(int(std::min<int64_t>(position / progressScale_, pb_Prubeh->maximum())));
    if (progress.Copy.Copying) {
        txt_Result->setText(CopyProgressText(progress.Copy));
        FitResult();
    }
}

void TFrmCreatePlayList::BuildFinished() {
    ShowProgress();
    progressTimer_->stop();
    const BuildOutcome outcome = std::exchange(worker_, nullptr)->Outcome();
    FinishBuild(outcome);
}

QString TFrmCreatePlayList::Text(const char* key) const {
    auto found = texts_.find(key);
    return found != texts_.end() ? found->second : QString();
}

// The save dialog's entry for a format, named by the language file.
QString TFrmCreatePlayList::FilterEntry(PlayListFormat format) const {
    const PlayListFormatInfo& info = FormatInfo(format);
    return QStringLiteral("%1 (%2)").arg(Text(info.LanguageKey), QLatin1String(info.Pattern));
}

void TFrmCreatePlayList::cb_PreviewListClick() {
    settings_.PreviewList = cb_PreviewList->isChecked();
    WriteSettings(this, [this](Settings& settings) { settings.SetBuilder(settings_); });
}

// The draw options and the relative paths option; OK keeps what changed, Cancel nothing.
void TFrmCreatePlayList::btn_OptionsClick() {
    auto* dialog = new TFrmDrawOptions(
        this, settings_, [this](const char* key) { return Text(key); }, App().TrackListFileName(),
        SourceListCount.value_or(-1));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        settings_ = dialog->Chosen();
        ShowCopyChoice();
        WriteSettings(this, [this](Settings& settings) { settings.SetBuilder(settings_); });
    });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

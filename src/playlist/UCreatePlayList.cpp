#include "playlist/UCreatePlayList.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "ui/Guard.h"
#include "ui/ProgramState.h"
#include "files/FileIo.h"
#include "files/IniFile.h"
#include "files/TextLines.h"
#include "ui/LanguageFile.h"
#include "platform/Platform.h"
#include "playlist/DrawTexts.h"
#include "draw/PlayListBuilder.h"

namespace {

constexpr int kDesignWidth = 608;
constexpr int kDesignHeight = 433;
constexpr int kPanelWidth = 361;
constexpr int kPanelHeight = 272;  // the design's 242, and a row for the Options button
constexpr int kPanelMargin = 8;
constexpr int kResultGap = 8;
constexpr int kResultMaxWidth = 600;
constexpr int kResultLines = 5;       // room kept below the panel for the outcome of a build
constexpr int kProgressEveryMs = 40;  // the bar follows the build at this pace
constexpr int kRecountDelayMs = 250;  // a burst of changes to the track list is counted once

const QColor kMaroon(0x80, 0x00, 0x00);
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kYellow(0xFF, 0xFF, 0x00);

const QString kPlayListFilter = QStringLiteral("WinAmp play list (*.m3u)");
const QString kPlayListSuffix = QStringLiteral("m3u");
constexpr const char* kSettingsSection = "CreatePlayList";

template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, Qt::Alignment alignment) {
    auto* label = Named(new QLabel(parent), name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    return label;
}

QSpinBox* MakeSpinEdit(QWidget* parent, const char* name, int minimum, int maximum, int value) {
    auto* spin = Named(new QSpinBox(parent), name);
    // Left emptied or out of range, the field takes the nearest bound when the focus leaves
    // it (an emptied count gives 1, emptied hours or minutes 0), not its previous value.
    spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    return spin;
}

void SetBackground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// The whole number a spin edit shows; its minimum when the text is no number; brought into
// its range as the field itself does when it loses the focus.
int64_t SpinValue(const QSpinBox* spin) {
    bool ok = false;
    qlonglong value = spin->cleanText().trimmed().toLongLong(&ok);
    if (!ok)
        return spin->minimum();
    return std::clamp<qlonglong>(value, spin->minimum(), spin->maximum());
}

// A language text used as a format: each %d or %s takes the next argument in turn, %% gives
// "%"; anything else is left as it stands, so a faulty translation cannot do harm.
QString FormatText(const QString& format, const QStringList& arguments) {
    QString text;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        QChar c = format[i];
        if (c == QLatin1Char('%') && i + 1 < format.size()) {
            QChar kind = format[i + 1];
            if (kind == QLatin1Char('%')) {
                text += c;
                ++i;
                continue;
            }
            if ((kind == QLatin1Char('d') || kind == QLatin1Char('s')) && next < arguments.size()) {
                text += arguments[next++];
                ++i;
                continue;
            }
        }
        text += c;
    }
    return text;
}

// +m:ss or -m:ss
QString SignedMinutesText(int64_t ms) {
    const int64_t seconds = (ms < 0 ? -ms : ms) / 1000;
    return QStringLiteral("%1%2:%3")
        .arg(ms < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// h:mm:ss
QString PlayingTimeText(int64_t ms) {
    int64_t seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Places a control in its design place, widened to the left as far as its content needs
// (never past rightLimit nor the panel's margin) and made as tall as its font needs, centred
// on the design place. Returns the left edge it got.
int FitToTheLeft(QWidget* widget, QRect design, int rightLimit = kPanelWidth,
                 int leftLimit = kPanelMargin) {
    int right = std::min(design.right() + 1, rightLimit);
    QSize hint = widget->sizeHint();
    int width = std::min(std::max(design.width(), hint.width()), right - leftLimit);
    int height = std::max(design.height(), hint.height());
    int top = design.center().y() - height / 2;
    widget->setGeometry(right - width, top, width, height);
    return right - width;
}

// What tells whether the track list file has changed since it was counted.
std::pair<qint64, QDateTime> TrackListStamp(const std::string& file) {
    const QFileInfo info(QFile::decodeName(file.c_str()));
    return {info.size(), info.lastModified()};
}

}  // namespace

TFrmCreatePlayList::TFrmCreatePlayList(QWidget* owner) : MdiChildForm(owner) {
    setObjectName(QStringLiteral("FrmCreatePlayList"));
    setWindowTitle(QStringLiteral("FrmCreatePlayList"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/playlist.svg")));
    BuildControls();
    resize(kDesignWidth, kDesignHeight);
    FormCreate();
}

TFrmCreatePlayList::~TFrmCreatePlayList() {
    // Closing the window, or the program, stops a build: the worker writes nothing then.
    delete worker_;
    delete counter_;
    if (App().FrmCreatePlayList == this)
        App().FrmCreatePlayList = nullptr;
}

void TFrmCreatePlayList::BuildControls() {
    pl_Random = Named(new QFrame(this), "pl_Random");
    pl_Random->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pl_Random->setFixedSize(kPanelWidth, kPanelHeight);
    SetBackground(pl_Random, Qt::white);

    pl_Title = Named(new QFrame(pl_Random), "pl_Title");
    pl_Title->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pl_Title->setGeometry(1, 1, kPanelWidth - 2, 24);
    SetBackground(pl_Title, kMaroon);
    txt_ListCount = MakeLabel(pl_Title, "txt_ListCount", Qt::AlignCenter);
    txt_ListCount->setGeometry(1, 1, kPanelWidth - 4, 22);
    QFont titleFont = txt_ListCount->font();
    titleFont.setPixelSize(13);
    titleFont.setBold(true);
    txt_ListCount->setFont(titleFont);
    QPalette titlePalette = txt_ListCount->palette();
    titlePalette.setColor(QPalette::WindowText, kYellow);
    txt_ListCount->setPalette(titlePalette);

    // The choices sit on one transparent layer over the panel, in the panel's coordinates.
    pl_Options = Named(new QWidget(pl_Random), "pl_Options");
    pl_Options->setGeometry(0, 25, kPanelWidth, kPanelHeight - 25 - 36);
    pl_Options->setContentsMargins(0, 0, 0, 0);
    QWidget* options = new QWidget(pl_Options);
    options->setGeometry(0, -25, kPanelWidth, kPanelHeight);

    rb_CountRandom = Named(new QRadioButton(options), "rb_CountRandom");
    rb_CountRandom->setGeometry(21, 40, 321, 17);
    rb_CountRandom->setChecked(true);
    txt_RandomCountFiles =
        MakeLabel(options, "txt_RandomCountFiles", Qt::AlignRight | Qt::AlignVCenter);
    se_Random = MakeSpinEdit(options, "se_Random", 1, 9999999, 30);

    rb_Time = Named(new QRadioButton(options), "rb_Time");
    rb_Time->setGeometry(21, 112, 321, 17);
    txt_TimeRandom = MakeLabel(options, "txt_TimeRandom", Qt::AlignRight | Qt::AlignVCenter);
    txt_TimeRandom->setEnabled(false);
    se_Hour = MakeSpinEdit(options, "se_Hour", 0, 99999, 1);
    se_Hour->setEnabled(false);
    txt_Dvojtecka = MakeLabel(options, "txt_Dvojtecka", Qt::AlignCenter);
    txt_Dvojtecka->setText(QStringLiteral(":"));
    QFont colonFont = txt_Dvojtecka->font();
    colonFont.setPixelSize(19);
    colonFont.setBold(true);
    txt_Dvojtecka->setFont(colonFont);
    txt_Dvojtecka->setGeometry(276, 135, 9, 24);
    txt_Dvojtecka->setEnabled(false);
    se_Min = MakeSpinEdit(options, "se_Min", 0, 59, 0);
    se_Min->setGeometry(287, 136, 41, 22);
    se_Min->setEnabled(false);

    cb_Play = Named(new QCheckBox(options), "cb_Play");
    cb_Play->setChecked(true);
    btn_Options = Named(new QPushButton(options), "btn_Options");

    pl_Btn = Named(new QFrame(pl_Random), "pl_Btn");
    pl_Btn->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pl_Btn->setGeometry(1, kPanelHeight - 1 - 35, kPanelWidth - 2, 35);
    SetBackground(pl_Btn, palette().color(QPalette::Button));
    pb_Prubeh = Named(new QProgressBar(pl_Btn), "pb_Prubeh");
    pb_Prubeh->setGeometry(8, 9, 113, 17);
    pb_Prubeh->setRange(0, 100);
    pb_Prubeh->setValue(0);
    pb_Prubeh->setTextVisible(false);
    pb_Prubeh->setVisible(false);
    btn_Random = Named(new QPushButton(pl_Btn), "btn_Random");
    btn_Random->setGeometry(128, 5, 115, 25);
    btn_Random->setText(QStringLiteral("btn_Random"));
    btn_Close = Named(new QPushButton(pl_Btn), "btn_Close");
    btn_Close->setGeometry(246, 5, 106, 25);
    btn_Close->setText(QStringLiteral("btn_Close"));

    txt_Result = MakeLabel(this, "txt_Result", Qt::AlignHCenter | Qt::AlignTop);
    txt_Result->setWordWrap(true);

    // Tab goes through the controls as they stand, top to bottom.
    QWidget* order[] = {rb_CountRandom, se_Random,   rb_Time,    se_Hour,  se_Min,
                        cb_Play,        btn_Options, btn_Random, btn_Close};
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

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
    connect(rb_CountRandom, &QRadioButton::clicked, this, [this] { rb_CountRandomClick(); });
    connect(rb_Time, &QRadioButton::clicked, this, [this] { rb_TimeClick(); });
}

void TFrmCreatePlayList::FormCreate() {
    LoadSettings();
    ApplyLanguage();
    btn_Random->setText(RandomPlay);
    FitButtons();
    const std::string trackList = App().TrackListFileName();
    std::optional<int64_t> count;
    if (FileExists(trackList)) {
        trackListStamp_ = TrackListStamp(trackList);
        std::vector<std::string> lines;
        LoadLinesFromFile(trackList, lines);
        count = int64_t(lines.size());
    }
    ShowTrackListState(count);
    WatchTrackList();
    // The smallest size that still shows the panel and the outcome of a build below it.
    const int resultHeight = fontMetrics().lineSpacing() * kResultLines;
    setMinimumSize(kPanelWidth + 2 * kPanelMargin,
                   kPanelHeight + 2 * (kResultGap + resultHeight + kPanelMargin));
}

// Ready with a track list of count entries, or the no-list state without one.
void TFrmCreatePlayList::ShowTrackListState(std::optional<int64_t> count) {
    const bool hadList = SourceListCount.has_value();
    SourceListCount = count;
    ShowListCount();
    if (count) {
        se_Random->setMaximum(int(std::clamp<int64_t>(*count, 1, INT_MAX)));
        if (hadList)
            return;
        SetBackground(pl_Title, kMaroon);
        for (QWidget* control : std::initializer_list<QWidget*>{cb_Play, rb_CountRandom, rb_Time})
            control->setEnabled(true);
        btn_Random->setEnabled(!Building());
        rb_CountRandomClick();
        return;
    }
    SetBackground(pl_Title, kRed);
    // An exclusive radio button cannot be unticked while it is the ticked one.
    for (QRadioButton* radio : {rb_CountRandom, rb_Time}) {
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
    }
    for (QWidget* control : std::initializer_list<QWidget*>{
             txt_RandomCountFiles, se_Random, cb_Play, btn_Random, rb_CountRandom, rb_Time,
             txt_Dvojtecka, txt_TimeRandom, se_Hour, se_Min})
        control->setEnabled(false);
}

void TFrmCreatePlayList::ShowListCount() {
    txt_ListCount->setText(
        SourceListCount ? FormatText(CountFileSourceList, {QString::number(*SourceListCount)})
                        : NoSourceList);
}

// The count follows the track list file: the folder is watched for the file coming, going or
// being replaced, the file for being written in place.
void TFrmCreatePlayList::WatchTrackList() {
    if (!watcher_) {
        watcher_ = new QFileSystemWatcher(this);
        auto changed = [this] { recountTimer_->start(); };
        connect(watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
        connect(watcher_, &QFileSystemWatcher::fileChanged, this, changed);
        const QString folder = QFile::decodeName(App().AppDir.c_str());
        if (!folder.isEmpty() && DirectoryExists(App().AppDir))
            watcher_->addPath(folder);
    }
    const QString file = QFile::decodeName(App().TrackListFileName().c_str());
    if (FileExists(App().TrackListFileName()) && !watcher_->files().contains(file))
        watcher_->addPath(file);
}

void TFrmCreatePlayList::RecountTrackList() {
    if (counter_) {
        recountAgain_ = true;
        return;
    }
    WatchTrackList();
    const std::string file = App().TrackListFileName();
    if (!FileExists(file)) {
        ShowTrackListState(std::nullopt);
        return;
    }
    // The folder changes with every play list or settings file written beside the program;
    // only a track list file that changed is counted again.
    const auto stamp = TrackListStamp(file);
    if (SourceListCount && stamp == trackListStamp_)
        return;
    trackListStamp_ = stamp;
    counter_ = new TrackListCounter(file);
    connect(counter_, &QThread::finished, this, [this] {
        const int64_t count = counter_->Count();
        delete counter_;
        counter_ = nullptr;
        if (count >= 0)
            ShowTrackListState(count);
        if (std::exchange(recountAgain_, false))
            RecountTrackList();
    });
    counter_->start();
}

void TFrmCreatePlayList::ApplyLanguage() {
    LanguageFile lang;
    auto text = [&lang](const char* key, const char* defaultText) {
        return lang.Text("Korvalen", key, QString::fromUtf8(defaultText));
    };
    FormCaption = text("FormCaption", "Sestavení náhodného play listu");
    RandomOnly = text("RandomOnly", "Vytvořit");
    RandomPlay = text("RandomPlay", "Vytvořit a přehrát");
    NoSourceList = text("NoSourceList", "Není vytvořen seznam dostupných skladeb");
    CountFileSourceList = text("CountFileSourceList", "V seznamu je %d skladeb.");
    RealTime = text("RealTime", "Skutečný čas přehrávání bude %d:%s");
    OverrideAskCaption = text("OverrideAskCaption", "Dotaz");
    OverrideAskText = text("OverrideAskText", "Opravdu chcete přepsat tento soubor?");
    cb_Play->setText(text("IsRunPlayList", "Po vybrání skladeb okamžitě přehrát"));
    rb_CountRandom->setText(text("OptionCountFiles", "Sestavit podle počtu skladeb"));
    rb_Time->setText(text("OptionTimeFiles", "Sestavit podle délky přehrávání"));
    txt_RandomCountFiles->setText(text("CountFiles", "Počet skladeb"));
    txt_TimeRandom->setText(text("TimeFiles", "Doba přehrávání play listu"));
    CloseForm = text("CloseForm", "Konec");
    CountNotReached = text("CountNotReached",
                           "Požadovaný počet skladeb nebyl dosažen, seznam už neobsahuje další "
                           "existující soubory. Play list obsahuje %d skladeb.");
    TimeNotReached = text("TimeNotReached",
                          "Požadované doby přehrávání nebylo dosaženo, seznam už neobsahuje další "
                          "soubory se zjistitelnou délkou. Play list obsahuje %d skladeb "
                          "o celkové délce %s.");
    WrittenByCount = text("WrittenByCount", "Play list je uložen: %d skladeb.");
    WrittenByTime = text("WrittenByTime", "Play list je uložen: %d skladeb o celkové délce %s.");
    BuildStopped = text("BuildStopped", "Sestavení bylo zastaveno, play list nebyl uložen.");
    StopText = text("StopBuild", "Zastavit");
    CannotOpen = text("CannotOpen",
                      "Play list nelze otevřít: není zaregistrován žádný program, který by jej "
                      "přehrál.");
    for (const DrawText& drawText : kDrawTexts)
        texts_[drawText.Key] = text(drawText.Key, drawText.Default);
    texts_[kRelativePathsLanguageKey] = text(kRelativePathsLanguageKey, kRelativePathsDefaultText);
    for (const PlayListFormatInfo& info : PlayListFormats())
        if (*info.LanguageKey)
            texts_[info.LanguageKey] = text(info.LanguageKey, info.DefaultDescription);
    btn_Options->setText(Text("DrawOptions") + QStringLiteral("…"));
    // The build button, the strip and the outcome speak the new language at once too.
    btn_Close->setText(Building() ? StopText : CloseForm);
    btn_Random->setText(cb_Play->isChecked() ? RandomPlay : RandomOnly);
    if (!txt_ListCount->text().isEmpty())
        ShowListCount();
    ShowOutcome();
    FitTexts();
    if (isVisible())
        setWindowTitle(FormCaption);
}

// The places of the design, widened where a text or a number needs more room than they give.
void TFrmCreatePlayList::FitTexts() {
    int countLeft = FitToTheLeft(se_Random, QRect(272, 64, 57, 22));
    FitToTheLeft(txt_RandomCountFiles, QRect(114, 68, 150, 13), countLeft - 8);
    int hourLeft = FitToTheLeft(se_Hour, QRect(232, 137, 41, 22));
    FitToTheLeft(txt_TimeRandom, QRect(99, 141, 124, 13), hourLeft - 9);
    int playWidth =
        std::min(std::max(233, cb_Play->sizeHint().width()), kPanelWidth - 2 * kPanelMargin);
    cb_Play->setGeometry(std::min(120, kPanelWidth - kPanelMargin - playWidth), 184, playWidth, 17);
    const int optionsWidth =
        std::min(std::max(120, btn_Options->sizeHint().width()), kPanelWidth - 2 * kPanelMargin);
    btn_Options->setGeometry(std::min(120, kPanelWidth - kPanelMargin - optionsWidth), 207,
                             optionsWidth, 25);
    FitButtons();
}

// The build button's caption changes with cb_Play; a long one takes room from the progress bar.
// The Close button reads Stop while a build runs.
void TFrmCreatePlayList::FitButtons() {
    int closeLeft = FitToTheLeft(btn_Close, QRect(246, 5, 106, 25), kPanelWidth - 9, 160);
    int left = FitToTheLeft(btn_Random, QRect(128, 5, 115, 25), closeLeft - 3, 60);
    pb_Prubeh->setGeometry(8, 9, std::min(113, left - 7 - 8), 17);
}

// The outcome of a build stands centred below the panel.
void TFrmCreatePlayList::FitResult() {
    const int width = std::clamp(this->width() - 2 * kPanelMargin, kPanelWidth, kResultMaxWidth);
    const int top = pl_Random->geometry().bottom() + 1 + kResultGap;
    const int height = std::max(0, txt_Result->heightForWidth(width));
    txt_Result->setGeometry(this->width() / 2 - width / 2, top, width, height);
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

void TFrmCreatePlayList::FormResize() {
    pl_Random->move(width() / 2 - pl_Random->width() / 2, height() / 2 - pl_Random->height() / 2);
    FitResult();
}

void TFrmCreatePlayList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && Building()) {
        StopBuild();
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
    btn_Random->setText(cb_Play->isChecked() ? RandomPlay : RandomOnly);
    FitButtons();
}

void TFrmCreatePlayList::rb_CountRandomClick() {
    rb_CountRandom->setChecked(true);
    txt_RandomCountFiles->setEnabled(true);
    se_Random->setEnabled(true);
    rb_Time->setChecked(false);
    for (QWidget* control :
         std::initializer_list<QWidget*>{txt_Dvojtecka, txt_TimeRandom, se_Hour, se_Min})
        control->setEnabled(false);
}

void TFrmCreatePlayList::rb_TimeClick() {
    rb_CountRandom->setChecked(false);
    txt_RandomCountFiles->setEnabled(false);
    se_Random->setEnabled(false);
    rb_Time->setChecked(true);
    for (QWidget* control :
         std::initializer_list<QWidget*>{txt_Dvojtecka, txt_TimeRandom, se_Hour, se_Min})
        control->setEnabled(true);
}

void TFrmCreatePlayList::btn_RandomClick() {
    if (Building())
        return;
    RunGuarded(this, [this] {
        Platform& desktop = *App().Desktop;
        QStringList filters;
        for (const PlayListFormatInfo& info : PlayListFormats())
            filters.append(FilterEntry(info.Format));
        QString chosen = FilterEntry(format_);
        // The proposed name carries the extension of the format last used.
        std::string proposed =
            (DirectoryExists(playListFolder_) ? playListFolder_ : App().PlayListDir) +
            kProposedFileName;
        proposed.replace(proposed.size() - 3, 3, FormatInfo(format_).Extension);
        std::optional<std::string> path =
            desktop.ChooseFileToSave(this, QString(), proposed, filters.join(QStringLiteral(";;")),
                                     QString::fromLatin1(FormatInfo(format_).Extension), &chosen);
        if (!path)
            return;
        // The type picked chooses the format; failing that, the file's extension.
        const qsizetype picked = filters.indexOf(chosen);
        format_ = picked >= 0 ? PlayListFormats()[size_t(picked)].Format
                              : FormatFromFileName(*path).value_or(PlayListFormat::M3u);
        playListFolder_ = FolderOf(*path);
        SaveSettings();
        if (FileExists(*path) &&
            !desktop.AskYesNo(this, OverrideAskCaption, OverrideAskText, /*noIsDefault=*/true))
            return;
        if (!FileExists(App().TrackListFileName())) {
            desktop.Beep();
            return;
        }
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
    job_.TrackListFile = App().TrackListFileName();
    job_.PlayListFile = path;
    job_.ByCount = rb_CountRandom->isChecked();
    job_.Target =
        job_.ByCount ? SpinValue(se_Random) : PlayingTimeMs(SpinValue(se_Hour), SpinValue(se_Min));
    job_.Seed = uint64_t(QDateTime::currentMSecsSinceEpoch());
    job_.Format = {format_, relativePaths_};
    job_.Draw = drawSettings_;
    // The bar's range is an int: a larger target is shown in coarser steps.
    progressScale_ = std::max<int64_t>(1, job_.Target / INT_MAX + 1);
    pb_Prubeh->setRange(0, std::max<int>(1, int(job_.Target / progressScale_)));
    pb_Prubeh->setValue(0);
    pb_Prubeh->setVisible(true);
    lastOutcome_.reset();
    ShowOutcome();

    worker_ = new PlayListWorker(job_);
    connect(worker_, &QThread::finished, this, [this] { BuildFinished(); });
    SetBuilding(true);
    worker_->start();
    progressTimer_->start();
}

void TFrmCreatePlayList::StopBuild() {
    if (worker_)
        worker_->RequestStop();
}

// The bar shows how far the build has come: toward the target, or through the list when its
// entries are skipped, whichever is further.
void TFrmCreatePlayList::ShowProgress() {
    if (!worker_)
        return;
    const int64_t total = worker_->EntriesTotal();
    int64_t position = worker_->Position();
    if (total > 0) {
        const double throughList = double(worker_->EntriesChecked()) / double(total);
        position = std::max(position, int64_t(throughList * double(job_.Target)));
    }
    pb_Prubeh->setValue(int(std::min<int64_t>(position / progressScale_, pb_Prubeh->maximum())));
}

void TFrmCreatePlayList::BuildFinished() {
    ShowProgress();
    progressTimer_->stop();
    PlayListWorker::Outcome outcome = worker_->Result();
    delete worker_;
    worker_ = nullptr;
    SetBuilding(false);
    if (outcome.Written)
        pb_Prubeh->setValue(int(
            std::min<int64_t>((job_.ByCount ? outcome.Tracks : outcome.TotalMs) / progressScale_,
                              pb_Prubeh->maximum())));
    lastByCount_ = job_.ByCount;
    lastOpenFailed_ = false;
    lastOutcome_ = outcome;
    if (!outcome.Error.empty()) {
        lastOutcome_.reset();
        ShowOutcome();
        App().Desktop->ShowError(this, QString::fromLocal8Bit(outcome.Error.c_str()));
    } else {
        if (outcome.Written && cb_Play->isChecked())
            lastOpenFailed_ = !App().Desktop->OpenFile(job_.PlayListFile);
        ShowOutcome();
    }
    Q_EMIT BuildEnded();
}

void TFrmCreatePlayList::ShowOutcome() {
    QString text;
    if (lastOutcome_) {
        const PlayListWorker::Outcome& outcome = *lastOutcome_;
        const QString count = QString::number(outcome.Tracks);
        const QString time = PlayingTimeText(outcome.TotalMs);
        if (!outcome.Written)
            text = BuildStopped;
        else if (!outcome.TargetReached)
            text = lastByCount_ ? FormatText(CountNotReached, {count})
                                : FormatText(TimeNotReached, {count, time});
        else if (!lastByCount_ && job_.Draw.Fit != TimeFit::Reach && !outcome.Fitted)
            text = FormatText(Text("FitNotReached"),
                              {count, time, SignedMinutesText(outcome.TotalMs - job_.Target)});
        else
            text = lastByCount_ ? FormatText(WrittenByCount, {count})
                                : FormatText(WrittenByTime, {count, time});
        if (lastOpenFailed_)
            text += QLatin1Char('\n') + CannotOpen;
    }
    txt_Result->setText(text);
    FitResult();
}

QString TFrmCreatePlayList::Text(const char* key) const {
    auto found = texts_.find(key);
    return found != texts_.end() ? found->second : QString();
}

// The save dialog's entry for a format: plain M3U as it always read, the others named by the
// language file.
QString TFrmCreatePlayList::FilterEntry(PlayListFormat format) const {
    const PlayListFormatInfo& info = FormatInfo(format);
    if (!*info.LanguageKey)
        return kPlayListFilter;
    return QStringLiteral("%1 (%2)").arg(Text(info.LanguageKey), QLatin1String(info.Pattern));
}

void TFrmCreatePlayList::LoadSettings() {
    IniFile ini(App().SettingsFileName());
    drawSettings_ = ReadDrawSettings(ini);
    relativePaths_ = ini.ReadBool(kSettingsSection, "RelativePaths", false);
    format_ = FormatFromName(ini.ReadString(kSettingsSection, "Format", ""))
                  .value_or(PlayListFormat::M3u);
    // The folder the last play list was saved in; the first proposal is the program's.
    playListFolder_ = ini.ReadString(kSettingsSection, "PlayListFolder", "");
}

void TFrmCreatePlayList::SaveSettings() {
    RunGuarded(this, [this] {
        IniFile ini(App().SettingsFileName());
        WriteDrawSettings(ini, drawSettings_);
        ini.WriteBool(kSettingsSection, "RelativePaths", relativePaths_);
        ini.WriteString(kSettingsSection, "Format", FormatInfo(format_).Name);
        // A path too long for a settings value would be cut and lead elsewhere: not kept.
        if (playListFolder_.size() <= IniFile::kMaxValueLength)
            ini.WriteString(kSettingsSection, "PlayListFolder", playListFolder_);
    });
}

// The draw options and the relative paths option in a small dialog; OK keeps them.
void TFrmCreatePlayList::btn_OptionsClick() {
    auto* dialog = Named(new QDialog(this), "FrmDrawOptions");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(Text("DrawOptions"));
    auto* layout = new QVBoxLayout(dialog);
    auto group = [&](const char* caption, std::initializer_list<const char*> keys, int checked) {
        auto* box = new QGroupBox(Text(caption), dialog);
        auto* boxLayout = new QVBoxLayout(box);
        std::vector<QRadioButton*> radios;
        for (const char* key : keys) {
            auto* radio =
                Named(new QRadioButton(Text(key), box), (std::string("rb_") + key).c_str());
            boxLayout->addWidget(radio);
            radios.push_back(radio);
        }
        radios[size_t(checked)]->setChecked(true);
        layout->addWidget(box);
        return radios;
    };
    auto fits = group("FitCaption", {"FitReach", "FitExact", "FitUnder"}, int(drawSettings_.Fit));
    auto spreads = group("SpreadCaption", {"SpreadNone", "SpreadFolder", "SpreadArtist"},
                         int(drawSettings_.SpreadBy));
    auto* freshRow = new QHBoxLayout;
    auto* freshText = MakeLabel(dialog, "txt_FreshLists", Qt::AlignLeft | Qt::AlignVCenter);
    freshText->setText(Text("FreshLists"));
    freshText->setWordWrap(true);
    auto* fresh =
        MakeSpinEdit(dialog, "se_FreshLists", 0, kMaxFreshLists, drawSettings_.FreshLists);
    freshText->setBuddy(fresh);
    freshRow->addWidget(freshText, 1);
    freshRow->addWidget(fresh);
    layout->addLayout(freshRow);
    auto* remember = Named(new QCheckBox(Text("RememberLengths"), dialog), "cb_RememberLengths");
    remember->setChecked(drawSettings_.RememberLengths);
    layout->addWidget(remember);
    auto* relative =
        Named(new QCheckBox(Text(kRelativePathsLanguageKey), dialog), "cb_RelativePaths");
    relative->setChecked(relativePaths_);
    layout->addWidget(relative);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(dialog, &QDialog::accepted, this, [=, this] {
        auto index = [](const std::vector<QRadioButton*>& radios) {
            return int(std::find_if(radios.begin(), radios.end(),
                                    [](QRadioButton* radio) { return radio->isChecked(); }) -
                       radios.begin());
        };
        drawSettings_.Fit = TimeFit(index(fits));
        drawSettings_.SpreadBy = Spread(index(spreads));
        drawSettings_.FreshLists = int(SpinValue(fresh));
        drawSettings_.RememberLengths = remember->isChecked();
        relativePaths_ = relative->isChecked();
        SaveSettings();
    });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

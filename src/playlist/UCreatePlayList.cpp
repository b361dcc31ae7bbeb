#include "playlist/UCreatePlayList.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>
#include <algorithm>
#include <climits>

#include "app/Guard.h"
#include "app/ProgramState.h"
#include "files/FileIo.h"
#include "files/TextLines.h"
#include "lang/LanguageFile.h"
#include "platform/Platform.h"
#include "playlist/PlayListBuilder.h"

namespace {

constexpr int kDesignWidth = 608;
constexpr int kDesignHeight = 433;
constexpr int kPanelWidth = 361;
constexpr int kPanelHeight = 242;
constexpr int kPanelMargin = 8;

const QColor kMaroon(0x80, 0x00, 0x00);
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kYellow(0xFF, 0xFF, 0x00);

// The play list's filter: description "WinAmp play list (*.m3u]" with the pattern *.m3u.
const QString kPlayListFilter = QStringLiteral("WinAmp play list (*.m3u] (*.m3u)");
const QString kPlayListSuffix = QStringLiteral("m3u");
const QString kNoticeCaption = QStringLiteral("Korvalen");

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

    rb_CountRandom = Named(new QRadioButton(pl_Random), "rb_CountRandom");
    rb_CountRandom->setGeometry(21, 40, 321, 17);
    rb_CountRandom->setChecked(true);
    txt_RandomCountFiles =
        MakeLabel(pl_Random, "txt_RandomCountFiles", Qt::AlignRight | Qt::AlignVCenter);
    se_Random = MakeSpinEdit(pl_Random, "se_Random", 1, 9999999, 30);

    rb_Time = Named(new QRadioButton(pl_Random), "rb_Time");
    rb_Time->setGeometry(21, 112, 321, 17);
    txt_TimeRandom = MakeLabel(pl_Random, "txt_TimeRandom", Qt::AlignRight | Qt::AlignVCenter);
    txt_TimeRandom->setEnabled(false);
    se_Hour = MakeSpinEdit(pl_Random, "se_Hour", 0, 99999, 1);
    se_Hour->setEnabled(false);
    txt_Dvojtecka = MakeLabel(pl_Random, "txt_Dvojtecka", Qt::AlignCenter);
    txt_Dvojtecka->setText(QStringLiteral(":"));
    QFont colonFont = txt_Dvojtecka->font();
    colonFont.setPixelSize(19);
    colonFont.setBold(true);
    txt_Dvojtecka->setFont(colonFont);
    txt_Dvojtecka->setGeometry(276, 135, 9, 24);
    txt_Dvojtecka->setEnabled(false);
    se_Min = MakeSpinEdit(pl_Random, "se_Min", 0, 59, 0);
    se_Min->setGeometry(287, 136, 41, 22);
    se_Min->setEnabled(false);

    cb_Play = Named(new QCheckBox(pl_Random), "cb_Play");
    cb_Play->setChecked(true);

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

    connect(btn_Close, &QPushButton::clicked, this, [this] { btn_CloseClick(); });
    connect(btn_Random, &QPushButton::clicked, this, [this] { btn_RandomClick(); });
    connect(cb_Play, &QCheckBox::clicked, this, [this] { cb_PlayClick(); });
    connect(rb_CountRandom, &QRadioButton::clicked, this, [this] { rb_CountRandomClick(); });
    connect(rb_Time, &QRadioButton::clicked, this, [this] { rb_TimeClick(); });
}

void TFrmCreatePlayList::FormCreate() {
    ApplyLanguage();
    btn_Random->setText(RandomPlay);
    FitButtons();
    const std::string trackList = App().TrackListFileName();
    if (FileExists(trackList)) {
        LoadLinesFromFile(trackList, SourceList);
        txt_ListCount->setText(
            FormatText(CountFileSourceList, {QString::number(SourceList.size())}));
        se_Random->setMaximum(int(std::min<size_t>(SourceList.size(), INT_MAX)));
        FitTexts();
        return;
    }
    txt_ListCount->setText(NoSourceList);
    SetBackground(pl_Title, kRed);
    // An exclusive radio button cannot be unticked while it is the ticked one.
    rb_CountRandom->setAutoExclusive(false);
    rb_CountRandom->setChecked(false);
    rb_CountRandom->setAutoExclusive(true);
    for (QWidget* control : std::initializer_list<QWidget*>{
             txt_RandomCountFiles, se_Random, cb_Play, btn_Random, rb_CountRandom, rb_Time})
        control->setEnabled(false);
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
    txt_RandomCountFiles->setText(text("CountFiles", "Sestavit podle délky přehrávání"));
    txt_TimeRandom->setText(text("TimeFiles", "Doba přehrávání play listu"));
    btn_Close->setText(text("CloseForm", "Konec"));
    CountNotReached = text("CountNotReached",
                           "Požadovaný počet skladeb nebyl dosažen, seznam už neobsahuje další "
                           "existující soubory. Play list obsahuje %d skladeb.");
    TimeNotReached = text("TimeNotReached",
                          "Požadované doby přehrávání nebylo dosaženo, seznam už neobsahuje další "
                          "soubory se zjistitelnou délkou. Play list obsahuje %d skladeb "
                          "o celkové délce %s.");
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
    FitButtons();
}

// The build button's caption changes with cb_Play; a long one takes room from the progress bar.
void TFrmCreatePlayList::FitButtons() {
    int left = FitToTheLeft(btn_Random, QRect(128, 5, 115, 25), kPanelWidth, 60);
    pb_Prubeh->setGeometry(8, 9, std::min(113, left - 7 - 8), 17);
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
}

void TFrmCreatePlayList::btn_CloseClick() {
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
    RunGuarded(this, [this] {
        Platform& desktop = *App().Desktop;
        std::optional<std::string> path =
            desktop.ChooseFileToSave(this, QString(), App().PlayListDir + kProposedFileName,
                                     kPlayListFilter, kPlayListSuffix);
        if (!path)
            return;
        if (FileExists(*path) &&
            !desktop.AskYesNo(this, OverrideAskCaption, OverrideAskText, /*noIsDefault=*/true))
            return;
        if (!FileExists(App().TrackListFileName())) {
            desktop.Beep();
            return;
        }
        RunBuild(*path);
    });
}

void TFrmCreatePlayList::SetBuilding(bool building) {
    for (QWidget* control : std::initializer_list<QWidget*>{pl_Random, btn_Random, btn_Close})
        control->setEnabled(!building);
}

void TFrmCreatePlayList::RunBuild(const std::string& path) {
    Platform& desktop = *App().Desktop;
    BuildResult result;
    {
        // The window is restored however the build ends, an error included.
        SetBuilding(true);
        struct Restore {
            TFrmCreatePlayList* window;
            ~Restore() { window->SetBuilding(false); }
        } restore{this};
        BusyCursor cursor(desktop);
        LoadLinesFromFile(App().TrackListFileName(), SourceList);
        PlayListBuilder builder(uint64_t(QDateTime::currentMSecsSinceEpoch()));
        builder.Progress = [this](int64_t position, bool repaintNow) {
            ShowProgress(position, repaintNow);
        };
        const bool byCount = rb_CountRandom->isChecked();
        const int64_t target =
            byCount ? SpinValue(se_Random) : PlayingTimeMs(SpinValue(se_Hour), SpinValue(se_Min));
        // The bar's range is an int: a larger target is shown in coarser steps.
        progressScale_ = std::max<int64_t>(1, target / INT_MAX + 1);
        pb_Prubeh->setRange(0, std::max<int>(1, int(target / progressScale_)));
        pb_Prubeh->setValue(0);
        pb_Prubeh->setVisible(true);
        // The build consumes the list; the next build reads the file again.
        result = byCount ? builder.BuildByCount(std::move(SourceList), target)
                         : builder.BuildByTime(std::move(SourceList), target);
        SourceList.clear();
        SetProgress(byCount ? int64_t(result.Tracks.size()) : result.TotalMs);
        SavePlayList(path, result.Tracks);
        if (cb_Play->isChecked())
            desktop.OpenFile(path);
    }
    if (!result.TargetReached)
        TellTargetNotReached(result);
}

void TFrmCreatePlayList::ShowProgress(int64_t position, bool repaintNow) {
    // setValue paints at once whenever the bar's look changes. Between the repaints that the
    // build asks for (every tenth track when counting) nothing needs showing, and skipping
    // those positions keeps a build of 100,000 tracks from paying for the bar.
    if (repaintNow)
        SetProgress(position);
}

void TFrmCreatePlayList::SetProgress(int64_t position) {
    pb_Prubeh->setValue(int(std::min<int64_t>(position / progressScale_, pb_Prubeh->maximum())));
}

void TFrmCreatePlayList::TellTargetNotReached(const BuildResult& result) {
    const QString count = QString::number(result.Tracks.size());
    const QString text = rb_CountRandom->isChecked()
                             ? FormatText(CountNotReached, {count})
                             : FormatText(TimeNotReached, {count, PlayingTimeText(result.TotalMs)});
    App().Desktop->ShowMessage(this, kNoticeCaption, text);
}

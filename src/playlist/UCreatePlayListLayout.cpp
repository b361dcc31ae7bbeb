// The builder window's controls and their places (the window's behaviour is in
// UCreatePlayList.cpp).
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>

#include "draw/PlayingTime.h"
#include "draw/SizeTarget.h"
#include "playlist/BuilderLayout.h"
#include "playlist/UCreatePlayList.h"
#include "ui/ThemeColours.h"
#include "ui/Widgets.h"

using namespace builder_layout;

void builder_layout::SetBackground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, Qt::Alignment alignment) {
    QLabel* label = MakePlainLabel(parent, name);
    label->setAlignment(alignment);
    return label;
}

// The minutes after the hours as a clock shows them: "1 : 05".
class MinuteSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QString textFromValue(int value) const override {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    }
};

QSpinBox* MakeSpinEdit(QSpinBox* spin, const char* name, int minimum, int maximum, int value) {
    Named(spin, name);
    // Left emptied or out of range, the field takes the nearest bound when the focus leaves
    // it (an emptied count gives 1, emptied hours or minutes 0), not its previous value.
    spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    return spin;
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

void TFrmCreatePlayList::BuildControls() {
    pl_Random = Named(new QFrame(this), "pl_Random");
    pl_Random->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pl_Random->setFixedSize(kPanelWidth, kPanelHeight);
    // The design's white panel is the theme's pane, so that its texts can be read in a dark
    // theme too.
    PaintAsPane(pl_Random);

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

    BuildPanel();
    BuildButtonStrip();
    txt_Result = MakeLabel(this, "txt_Result", Qt::AlignHCenter | Qt::AlignTop);
    txt_Result->setWordWrap(true);

    // Tab goes through the controls as they stand, top to bottom.
    QWidget* order[] = {rb_CountRandom, se_Random,      rb_Time,     se_Hour,       se_Min,
                        rb_Size,        se_Size,        cb_CopyTo,   ed_CopyFolder, btn_CopyFolder,
                        cb_Play,        cb_PreviewList, btn_Options, btn_Random,    btn_Close};
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    ConnectControls();
}

// The choices sit on one transparent layer over the panel, in the panel's coordinates.
void TFrmCreatePlayList::BuildPanel() {
    pl_Options = Named(new QWidget(pl_Random), "pl_Options");
    pl_Options->setGeometry(0, 25, kPanelWidth, kPanelHeight - 25 - 36);
    pl_Options->setContentsMargins(0, 0, 0, 0);
    QWidget* options = new QWidget(pl_Options);
    options->setGeometry(0, -25, kPanelWidth, kPanelHeight);

    rb_CountRandom = Named(new QRadioButton(options), "rb_CountRandom");
    rb_CountRandom->setGeometry(21, 34, 321, 17);
    rb_CountRandom->setChecked(true);
    txt_RandomCountFiles =
        MakeLabel(options, "txt_RandomCountFiles", Qt::AlignRight | Qt::AlignVCenter);
    se_Random = MakeSpinEdit(new QSpinBox(options), "se_Random", 1, int(kMaxTrackCount), 30);

    rb_Time = Named(new QRadioButton(options), "rb_Time");
    rb_Time->setGeometry(21, 88, 321, 17);
    txt_TimeRandom = MakeLabel(options, "txt_TimeRandom", Qt::AlignRight | Qt::AlignVCenter);
    txt_TimeRandom->setEnabled(false);
    se_Hour = MakeSpinEdit(new QSpinBox(options), "se_Hour", 0, int(kMaxHours), 1);
    se_Hour->setEnabled(false);
    txt_Dvojtecka = MakeLabel(options, "txt_Dvojtecka", Qt::AlignCenter);
    txt_Dvojtecka->setText(QStringLiteral(":"));
    QFont colonFont = txt_Dvojtecka->font();
    colonFont.setPixelSize(19);
    colonFont.setBold(true);
    txt_Dvojtecka->setFont(colonFont);
    txt_Dvojtecka->setGeometry(276, 107, 9, 24);
    txt_Dvojtecka->setEnabled(false);
    se_Min = MakeSpinEdit(new MinuteSpinBox(options), "se_Min", 0, int(kMaxMinutes), 0);
    se_Min->setGeometry(287, 108, 41, 22);
    se_Min->setEnabled(false);

    rb_Size = Named(new QRadioButton(options), "rb_Size");
    rb_Size->setGeometry(21, 142, 321, 17);
    txt_SizeFiles = MakeLabel(options, "txt_SizeFiles", Qt::AlignRight | Qt::AlignVCenter);
    txt_SizeFiles->setEnabled(false);
    se_Size = Named(new QDoubleSpinBox(options), "se_Size");
    se_Size->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    se_Size->setDecimals(1);
    se_Size->setRange(kMinSizeMegabytes, kMaxSizeMegabytes);
    se_Size->setSuffix(QStringLiteral(" MB"));
    se_Size->setValue(700);
    se_Size->setEnabled(false);

    cb_CopyTo = Named(new QCheckBox(options), "cb_CopyTo");
    ed_CopyFolder = Named(new QLineEdit(options), "ed_CopyFolder");
    btn_CopyFolder = Named(new QPushButton(QStringLiteral("..."), options), "btn_CopyFolder");

    cb_Play = Named(new QCheckBox(options), "cb_Play");
    cb_Play->setChecked(true);
    cb_PreviewList = Named(new QCheckBox(options), "cb_PreviewList");
    btn_Options = Named(new QPushButton(options), "btn_Options");
    btn_Options->setAutoDefault(true);
}

void TFrmCreatePlayList::BuildButtonStrip() {
    pl_Btn = Named(new QFrame(pl_Random), "pl_Btn");
    pl_Btn->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pl_Btn->setGeometry(1, kPanelHeight - 1 - 35, kPanelWidth - 2, 35);
    PaintWith(pl_Btn, QPalette::Button, QPalette::ButtonText);
    pb_Prubeh = Named(new QProgressBar(pl_Btn), "pb_Prubeh");
    pb_Prubeh->setGeometry(8, 9, 113, 17);
    pb_Prubeh->setRange(0, 100);
    pb_Prubeh->setValue(0);
    pb_Prubeh->setTextVisible(false);
    pb_Prubeh->setVisible(false);
    btn_Random = Named(new QPushButton(pl_Btn), "btn_Random");
    // Enter builds (keyPressEvent); on a button Enter presses that button.
    btn_Random->setDefault(true);
    btn_Random->setGeometry(128, 5, 115, 25);
    btn_Random->setText(QStringLiteral("btn_Random"));
    btn_Close = Named(new QPushButton(pl_Btn), "btn_Close");
    btn_Close->setAutoDefault(true);
    btn_Close->setGeometry(246, 5, 106, 25);
    btn_Close->setText(QStringLiteral("btn_Close"));
}

// The places of the design, widened where a text or a number needs more room than they give.
void TFrmCreatePlayList::FitTexts() {
    int countLeft = FitToTheLeft(se_Random, QRect(272, 54, 57, 22));
    FitToTheLeft(txt_RandomCountFiles, QRect(114, 58, 150, 13), countLeft - 8);
    int hourLeft = FitToTheLeft(se_Hour, QRect(232, 109, 41, 22));
    FitToTheLeft(txt_TimeRandom, QRect(99, 113, 124, 13), hourLeft - 9);
    // The size field has a row of its own below its choice, as the others have.
    const int sizeLeft = FitToTheLeft(se_Size, QRect(232, 162, 97, 22));
    FitToTheLeft(txt_SizeFiles, QRect(99, 166, 124, 13), sizeLeft - 9);
    // The copy row: the box with its text, the folder, and its "..." at the right edge.
    const int copyTop = 190;
    const int copyWidth = std::min(cb_CopyTo->sizeHint().width(), 150);
    cb_CopyTo->setGeometry(21, copyTop + 3, copyWidth, 17);
    btn_CopyFolder->setGeometry(329 - 26, copyTop, 26, 22);
    ed_CopyFolder->setGeometry(21 + copyWidth + 4, copyTop, 329 - 26 - 2 - (21 + copyWidth + 4),
                               22);
    // The options below stand at the design's left edge, moved left as far as a long text
    // needs.
    auto fitOption = [](QWidget* option, int top, int width, int height) {
        width =
            std::min(std::max(width, option->sizeHint().width()), kPanelWidth - 2 * kPanelMargin);
        option->setGeometry(std::min(120, kPanelWidth - kPanelMargin - width), top, width,
                            std::max(height, option->sizeHint().height()));
    };
    fitOption(cb_Play, 198 + kCopyRowHeight, 233, 17);
    fitOption(cb_PreviewList, 219 + kCopyRowHeight, 233, 17);
    fitOption(btn_Options, 242 + kCopyRowHeight, 120, 25);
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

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

QSpinBox* MakeSpinEdit(QWidget* parent, const char* name, int minimum, int maximum, int value) {
    auto* spin = Named(new QSpinBox(parent), name);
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

    BuildPanel();
    BuildButtonStrip();
    txt_Result = MakeLabel(this, "txt_Result", Qt::AlignHCenter | Qt::AlignTop);
    txt_Result->setWordWrap(true);

    // Tab goes through the controls as they stand, top to bottom.
    QWidget* order[] = {rb_CountRandom, se_Random,   rb_Time,    se_Hour,       se_Min,
                        rb_Size,        se_Size,     cb_CopyTo,  ed_CopyFolder, btn_CopyFolder,
                        cb_Play,        btn_Options, btn_Random, btn_Close};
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
    se_Random = MakeSpinEdit(options, "se_Random", 1, int(kMaxTrackCount), 30);

    rb_Time = Named(new QRadioButton(options), "rb_Time");
    rb_Time->setGeometry(21, 88, 321, 17);
    txt_TimeRandom = MakeLabel(options, "txt_TimeRandom", Qt::AlignRight | Qt::AlignVCenter);
    txt_TimeRandom->setEnabled(false);
    se_Hour = MakeSpinEdit(options, "se_Hour", 0, int(kMaxHours), 1);
    se_Hour->setEnabled(false);
    txt_Dvojtecka = MakeLabel(options, "txt_Dvojtecka", Qt::AlignCenter);
    txt_Dvojtecka->setText(QStringLiteral(":"));
    QFont colonFont = txt_Dvojtecka->font();
    colonFont.setPixelSize(19);
    colonFont.setBold(true);
    txt_Dvojtecka->setFont(colonFont);
    txt_Dvojtecka->setGeometry(276, 107, 9, 24);
    txt_Dvojtecka->setEnabled(false);
    se_Min = MakeSpinEdit(options, "se_Min", 0, int(kMaxMinutes), 0);
    se_Min->setGeometry(287, 108, 41, 22);
    se_Min->setEnabled(false);

    rb_Size = Named(new QRadioButton(options), "rb_Size");
    rb_Size->setGeometry(21, 146, 321, 17);
    se_Size = Named(new QDoubleSpinBox(options), "se_Size");
    se_Size->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    se_Size->setDecimals(1);
    se_Size->setRange(0.1, kMaxSizeMegabytes);
    se_Size->setSuffix(QStringLiteral(" MB"));
    se_Size->setValue(700);
    se_Size->setEnabled(false);

    cb_CopyTo = Named(new QCheckBox(options), "cb_CopyTo");
    ed_CopyFolder = Named(new QLineEdit(options), "ed_CopyFolder");
    btn_CopyFolder = Named(new QPushButton(QStringLiteral("..."), options), "btn_CopyFolder");

    cb_Play = Named(new QCheckBox(options), "cb_Play");
    cb_Play->setChecked(true);
    btn_Options = Named(new QPushButton(options), "btn_Options");
}

void TFrmCreatePlayList::BuildButtonStrip() {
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
}

// The places of the design, widened where a text or a number needs more room than they give.
void TFrmCreatePlayList::FitTexts() {
    int countLeft = FitToTheLeft(se_Random, QRect(272, 54, 57, 22));
    FitToTheLeft(txt_RandomCountFiles, QRect(114, 58, 150, 13), countLeft - 8);
    int hourLeft = FitToTheLeft(se_Hour, QRect(232, 109, 41, 22));
    FitToTheLeft(txt_TimeRandom, QRect(99, 113, 124, 13), hourLeft - 9);
    // The size field shares the row of its choice.
    const int sizeLeft = FitToTheLeft(se_Size, QRect(232, 143, 96, 22));
    rb_Size->setGeometry(21, 146, std::max(0, sizeLeft - 6 - 21), 17);
    // The copy row: the box with its text, the folder, and its "..." at the right edge.
    const int copyWidth = std::min(cb_CopyTo->sizeHint().width(), 150);
    cb_CopyTo->setGeometry(21, 178, copyWidth, 17);
    btn_CopyFolder->setGeometry(328 - 26, 175, 26, 22);
    ed_CopyFolder->setGeometry(21 + copyWidth + 4, 175, 328 - 26 - 2 - (21 + copyWidth + 4), 22);
    int playWidth =
        std::min(std::max(233, cb_Play->sizeHint().width()), kPanelWidth - 2 * kPanelMargin);
    cb_Play->setGeometry(std::min(120, kPanelWidth - kPanelMargin - playWidth),
                         184 + kCopyRowHeight, playWidth, 17);
    const int optionsWidth =
        std::min(std::max(120, btn_Options->sizeHint().width()), kPanelWidth - 2 * kPanelMargin);
    btn_Options->setGeometry(std::min(120, kPanelWidth - kPanelMargin - optionsWidth),
                             207 + kCopyRowHeight, optionsWidth, 25);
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

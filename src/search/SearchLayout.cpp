#include "search/SearchLayout.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/Widgets.h"

TitledFrame::TitledFrame(QWidget* parent, const char* frameName, QLabel* title)
    : QWidget(parent), title_(title) {
    frame_ = Named(new QFrame(this), frameName);
    frame_->setFrameStyle(QFrame::Box | QFrame::Sunken);
    title_->setParent(this);
    title_->setAutoFillBackground(true);
    title_->setContentsMargins(3, 0, 3, 0);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, TitleHeight() / 2, 0, 0);
    outer->addWidget(frame_);
    body_ = new QVBoxLayout(frame_);
    body_->setContentsMargins(13, TitleHeight() / 2 + 6, 9, 8);
    title_->raise();
}

QSize TitledFrame::minimumSizeHint() const {
    QSize size = QWidget::minimumSizeHint();
    return size.expandedTo(QSize(title_->sizeHint().width() + 16, 0));
}

void TitledFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceTitle();
}

bool TitledFrame::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest)
        PlaceTitle();
    return QWidget::event(event);
}

int TitledFrame::TitleHeight() const {
    return title_->sizeHint().height();
}

void TitledFrame::PlaceTitle() {
    QSize titleSize = title_->sizeHint();
    title_->setGeometry(8, 0, std::min(titleSize.width(), width() - 16), titleSize.height());
}

QVBoxLayout* LabelledField(QLabel* label, QLineEdit* edit, QToolButton* button) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(edit, 1);
    row->addWidget(button);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(label);
    column->addLayout(row);
    return column;
}

QToolButton* MakeEllipsisButton(QWidget* parent, const char* name) {
    auto* button = Named(new QToolButton(parent), name);
    button->setText(QStringLiteral("..."));
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    button->setAutoRaise(true);
    button->setFixedWidth(23);
    return button;
}

QLabel* MakeBoldLabel(QWidget* parent, const char* name) {
    QLabel* label = MakePlainLabel(parent, name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

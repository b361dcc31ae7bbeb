#include "search/TrackListView.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "search/TrackListModel.h"

TrackListView::TrackListView(QWidget* parent) : QTableView(parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Fixed sizes: the view never measures rows or lines itself, so a million lines cost
    // nothing to lay out.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    FitRows();
}

void TrackListView::SetTrackList(TrackListModel* model) {
    trackList_ = model;
    setModel(model);
    trackList_->SetFont(font());
    connect(trackList_, &TrackListModel::WidestLineWidthChanged, this, &TrackListView::FitColumn);
    connect(trackList_, &QAbstractItemModel::modelReset, this, &TrackListView::FitColumn);
    FitColumn();
}

int TrackListView::ColumnWidthForLines() const {
    if (!trackList_)
        return 0;
    const int text = trackList_->WidestLineWidth();
    if (text == 0)
        return 0;
    // The item delegate keeps this margin on both sides of the text.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int kerning = text / 50 + fontMetrics().averageCharWidth();
    return text + 2 * margin + kerning;
}

void TrackListView::FitRows() {
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2);
}

void TrackListView::FitColumn() {
    if (!model() || model()->columnCount() == 0)
        return;
    const int width = std::max(ColumnWidthForLines(), viewport()->width());
    if (columnWidth(0) != width)
        setColumnWidth(0, width);
}

void TrackListView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        FitRows();
        if (trackList_)
            trackList_->SetFont(font());
        FitColumn();
    }
}

void TrackListView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    FitColumn();
}

void TrackListView::updateGeometries() {
    QTableView::updateGeometries();
    // A step of a few characters (a table would step half the view for its one column).
    horizontalScrollBar()->setSingleStep(3 * fontMetrics().averageCharWidth());
    // The vertical scroll bar comes and goes with the lines; the column follows the viewport.
    FitColumn();
}

void TrackListView::keyPressEvent(QKeyEvent* event) {
    // Left and right scroll a long line, as in a list box.
    if (event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        horizontalScrollBar()->triggerAction(event->key() == Qt::Key_Left
                                                 ? QAbstractSlider::SliderSingleStepSub
                                                 : QAbstractSlider::SliderSingleStepAdd);
        return;
    }
    QTableView::keyPressEvent(event);
}

QModelIndex TrackListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    // Home and End go to the first and last line, as in a list box (a table would go to the
    // first and last column of the row).
    if (cursorAction == MoveHome || cursorAction == MoveEnd)
        modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(cursorAction, modifiers);
}

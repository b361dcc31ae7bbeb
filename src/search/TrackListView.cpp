/*
 * Draws and steers a one-column list in which all rows have the same height, so places are
 * computed from row numbers and nothing is stored per row. The vertical scroll bar counts rows and
 * the horizontal one pixels; hit tests, painting and selection all convert through TopRow(),
 * rowHeight_ and columnWidth_. Changes of the model end in RowsChanged or updateGeometries, which
 * set the column width and both scroll ranges anew. The font must reach rowHeight_ and the model's
 * measuring before those are computed. Mouse presses and keys first have the model take a pending
 * index, since that can move rows.
 */
#include "search/TrackListView.h"

#include <QAccessible>
#include <QEvent>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <utility>

#include "search/TrackListAccessible.h"
#include "search/TrackListModel.h"

TrackListView::TrackListView(QWidget* parent) : QAbstractItemView(parent) {
    // A static is initialised once, so the factory is installed once however many views are made.
    [[maybe_unused]] static const bool accessible =
        (QAccessible::installFactory(&TrackListAccessibleFactory), true);
    // Long lines are reached by scrolling across, not shortened with an ellipsis.
    setTextElideMode(Qt::ElideNone);
    setTabKeyNavigation(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Without this the viewport gets no hover events, and viewportEvent could not follow the
    // mouse.
    viewport()->setAttribute(Qt::WA_Hover);
    // Needed before any geometry is asked for: FullRows and rowAt divide by the row height.
    FitRows();
}

void TrackListView::SetTrackList(TrackListModel* model) {
    trackList_ = model;
    setModel(model);
    // Measures the lines in this view's font. The width signal is connected only afterwards;
    // RowsChanged at the end picks up the result.
    trackList_->SetFont(font());
    // A big list is measured in steps, so the widest line can grow several times after loading,
    // and the column follows each time.
    connect(trackList_, &TrackListModel::WidestLineWidthChanged, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    // Rows that are added have no connection here: they arrive through the rowsInserted override.
    connect(trackList_, &QAbstractItemModel::rowsRemoved, this, &TrackListView::RowsChanged);
    connect(trackList_, &QAbstractItemModel::modelReset, this, &TrackListView::RowsChanged);
    connect(trackList_, &QAbstractItemModel::layoutChanged, this, &TrackListView::RowsChanged);
    RowsChanged();
}

// Gives 0 without a model or with nothing to show; updateGeometries then falls back to the
// viewport's width.
int TrackListView::ColumnWidthForLines() const {
    if (!trackList_)
        return 0;
    const int text = trackList_->WidestLineWidth();
    if (text == 0)
        return 0;
    // The item delegate keeps this margin on both sides of the text.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // Room for the kerning that the measured width leaves out. For a text of 1000 pixels, an
    // average character of 7 and a margin of 3, this is 20 + 7 = 27, and the column becomes 1000 +
    // 6 + 27 = 1033.
    const int kerning = text / 50 + fontMetrics().averageCharWidth();
    return text + 2 * margin + kerning;
}

int TrackListView::TopRow() const {
    return verticalScrollBar()->value();
}

int TrackListView::RowCount() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

// Rows that fit entirely: a viewport 100 pixels high with rows of 18 has 5, and the sixth is cut.
// At least 1, so that paging still moves in a very low viewport.
int TrackListView::FullRows() const {
    return std::max(1, viewport()->height() / rowHeight_);
}

QModelIndex TrackListView::IndexOf(int row) const {
    return model() ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

int TrackListView::rowAt(int y) const {
    // Division rounds towards zero, so a y of -5 would otherwise count as the top row.
    if (y < 0)
        return -1;
    const int row = TopRow() + y / rowHeight_;
    return row < RowCount() ? row : -1;
}

// Not clipped to the viewport: a row above the top gets a negative y. With row 10 at the top and
// rows of 18 pixels, row 12 starts at 36.
QRect TrackListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex())
        return {};
    return QRect(-horizontalOffset(), (index.row() - TopRow()) * rowHeight_, columnWidth_,
                 rowHeight_);
}

// The column is at least as wide as the viewport, so a point to the right of a short text still
// finds its row.
QModelIndex TrackListView::indexAt(const QPoint& point) const {
    const int row = rowAt(point.y());
    const int x = point.x() + horizontalOffset();
    if (row < 0 || x < 0 || x >= columnWidth_)
        return {};
    return IndexOf(row);
}

void TrackListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model())
        return;
    // Only up and down: the view stays where it was scrolled across, as a list box does.
    const int row = index.row();
    const int rows = FullRows();
    int top = TopRow();
    switch (hint) {
        case PositionAtTop:
            top = row;
            break;
        case PositionAtBottom:
            top = row - rows + 1;
            break;
        case PositionAtCenter:
            top = row - rows / 2;
            break;
        // Scrolls as little as possible. With top 10 and 5 full rows, row 14 changes nothing,
        // while row 15 makes the top 11.
        case EnsureVisible:
            if (row < top)
                top = row;
            else if (row >= top + rows)
                top = row - rows + 1;
            break;
    }
    // The scroll bar limits the value to its range, so a top before the first row or past the last
    // page needs no check above.
    verticalScrollBar()->setValue(top);
}

// Only works out the target row, held within the list; the modifiers play no part in it.
QModelIndex TrackListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    const int count = RowCount();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    // With no current row yet, whichever key it was leads to the first row.
    if (!current.isValid())
        return IndexOf(0);
    const int row = current.row();
    const int page = FullRows();
    switch (cursorAction) {
        case MoveUp:
        case MovePrevious:
            return IndexOf(std::max(0, row - 1));
        case MoveDown:
        case MoveNext:
            return IndexOf(std::min(count - 1, row + 1));
        case MovePageUp:
            return IndexOf(std::max(0, row - page));
        case MovePageDown:
            return IndexOf(std::min(count - 1, row + page));
        case MoveHome:
            return IndexOf(0);
        case MoveEnd:
            return IndexOf(count - 1);
        // Sideways moves keep the current row; keyPressEvent turns the plain arrow keys into
        // scrolling before they get here.
        case MoveLeft:
        case MoveRight:
            break;
    }
    return current;
}

int TrackListView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

// In pixels, unlike the scroll bar's own value, which is a row.
int TrackListView::verticalOffset() const {
    return TopRow() * rowHeight_;
}

// The rows between the rectangle's top and bottom edges, as a table selects them: nothing when
// an edge lies where no row is.
void TrackListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!selectionModel())
        return;
    // Normalized, so that a rectangle dragged upwards also has its top above its bottom.
    const QRect edges = rect.normalized();
    const QModelIndex first = indexAt(QPoint(edges.left(), edges.top()));
    const QModelIndex last = indexAt(QPoint(edges.left(), edges.bottom()));
    if (!first.isValid() || !last.isValid())
        return;
    selectionModel()->select(QItemSelection(first, last), command);
}

QRegion TrackListView::visualRegionForSelection(const QItemSelection& selection) const {
    const int top = TopRow();
    const int bottom = top + FullRows();  // the row cut at the viewport's foot too
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex())
            continue;
        // Cut to the rows on screen, so a selection of a whole huge list costs one small
        // rectangle. With top 10 and bottom 15, a range of rows 0 to 999999 becomes rows 10 to 15,
        // six rows high from y 0.
        const int first = std::max(range.top(), top);
        const int last = std::min(range.bottom(), bottom);
        if (first <= last)
            region += QRect(-horizontalOffset(), (first - top) * rowHeight_, columnWidth_,
                            (last - first + 1) * rowHeight_);
    }
    return region;
}

void TrackListView::updateGeometries() {
    const int rows = FullRows();
    QScrollBar* down = verticalScrollBar();
    // The greatest value puts the last row at the foot of the full rows: 100 rows with 5 fitting
    // give 95. A list that fits gives 0.
    down->setRange(0, std::max(0, RowCount() - rows));
    down->setPageStep(rows);
    down->setSingleStep(1);
    // Never narrower than the viewport, so row panels and clicks reach its right edge, and the
    // horizontal range below is then 0.
    columnWidth_ = std::max(ColumnWidthForLines(), viewport()->width());
    QScrollBar* across = horizontalScrollBar();
    across->setRange(0, std::max(0, columnWidth_ - viewport()->width()));
    across->setPageStep(viewport()->width());
    // A step of a few characters.
    across->setSingleStep(3 * fontMetrics().averageCharWidth());
    QAbstractItemView::updateGeometries();
}

// A change of 3 on the bar with rows of 18 pixels is passed on as 54.
void TrackListView::scrollContentsBy(int dx, int dy) {
    // The vertical scroll bar counts rows.
    QAbstractItemView::scrollContentsBy(dx, dy * rowHeight_);
}

void TrackListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    RowsChanged();
}

// Only the rows on screen are drawn anew (a view of many rows would ask each changed one where
// it stands).
void TrackListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>&) {
    if (!topLeft.isValid() || !bottomRight.isValid() || topLeft.parent() != rootIndex())
        return;
    const int top = TopRow();
    // The model reports all its rows when an index turns out to have no repeats; this keeps the
    // work to the screen. The end, top + FullRows(), takes in the row cut at the foot.
    const int first = std::max(topLeft.row(), top);
    const int last = std::min(bottomRight.row(), top + FullRows());
    if (first <= last)
        viewport()->update(QRect(0, (first - top) * rowHeight_, viewport()->width(),
                                 (last - first + 1) * rowHeight_));
}

// A row number may now stand for another line, so the hover mark is dropped until the mouse moves
// again. The whole viewport is redrawn, which also wipes the old mark.
void TrackListView::RowsChanged() {
    hoverRow_ = -1;
    updateGeometries();
    viewport()->update();
}

// Each row on screen as a table draws its cells: the row's panel, then the item, with the
// state of its selection, the focus and the mouse.
void TrackListView::paintEvent(QPaintEvent* event) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    const int count = RowCount();
    const int top = TopRow();
    // Only rows touching the area to repaint are visited. With top 10 and rows of 18 pixels, an
    // area from y 20 to 60 gives rows 11 to 13. In an empty list last is -1 and the loop does not
    // run.
    const int first = top + std::max(0, event->rect().top()) / rowHeight_;
    const int last = std::min(count - 1, top + event->rect().bottom() / rowHeight_);
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QStyle::State state = option.state;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = IndexOf(row);
        option.rect = visualRect(index);
        // Starts each row from the common state; otherwise the selected, hover or focus flag of
        // one row would carry over to the next.
        option.state = state;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (row == hoverRow_)
            option.state |= QStyle::State_MouseOver;
        if (focus && index == current)
            option.state |= QStyle::State_HasFocus;
        if (option.state & QStyle::State_Enabled)
            option.palette.setCurrentColorGroup(QPalette::Normal);
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void TrackListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    // An assistive tool hears which line has the focus.
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
}

// Accepts -1 for no row, which is what hoverRow_ holds while the mouse is elsewhere.
void TrackListView::UpdateRow(int row) {
    if (row >= 0)
        viewport()->update(visualRect(IndexOf(row)));
}

bool TrackListView::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove: {
            const int row = rowAt(static_cast<QHoverEvent*>(event)->position().toPoint().y());
            // Moves within one row repaint nothing; a change of row repaints just the row left and
            // the row entered.
            if (row != hoverRow_) {
                UpdateRow(hoverRow_);
                hoverRow_ = row;
                UpdateRow(hoverRow_);
            }
            break;
        }
        case QEvent::HoverLeave:
        case QEvent::Leave:
            // Both leave events may come for one exit; the second finds -1 and repaints nothing.
            UpdateRow(std::exchange(hoverRow_, -1));
            break;
        default:
            break;
    }
    return QAbstractItemView::viewportEvent(event);
}

// One height for all rows is what lets rowAt find a row by a single division. A font 16 pixels
// high gives rows of 18.
void TrackListView::FitRows() {
    rowHeight_ = fontMetrics().height() + 2;
}

void TrackListView::changeEvent(QEvent* event) {
    QAbstractItemView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The row height comes first because SetFont can report a new widest line, which runs
        // updateGeometries at once. RowsChanged then settles the layout with both up to date.
        FitRows();
        if (trackList_)
            trackList_->SetFont(font());
        RowsChanged();
    }
}

// What the keys and the mouse choose is a row of the list each path once: a list just loaded
// takes its index first (a moment at most).
void TrackListView::mousePressEvent(QMouseEvent* event) {
    // Taking the index can reset the model and move rows up, so it must happen before the base
    // class turns the point into a row.
    if (trackList_)
        trackList_->FinishIndex();
    QAbstractItemView::mousePressEvent(event);
}

void TrackListView::keyPressEvent(QKeyEvent* event) {
    if (trackList_)
        trackList_->FinishIndex();
    // Left and right scroll a long line, as in a list box.
    if (event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        horizontalScrollBar()->triggerAction(event->key() == Qt::Key_Left
                                                 ? QAbstractSlider::SliderSingleStepSub
                                                 : QAbstractSlider::SliderSingleStepAdd);
        // The key ends here: the base class does not see it, and neither the current row nor the
        // selection changes.
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

#pragma once

#include <QAbstractItemView>

class TrackListModel;

// The track list as a list box: one line per row, rows of one height, several lines
// selectable (Shift, Ctrl). No line is cut with "…": the one column is as wide as the widest
// line (or the view, when that is wider), so the horizontal scroll bar reaches the last
// character of every line.
//
// Rows of one height need no layout: where a row stands follows from its number, so the view
// keeps nothing a row, and a list of a million lines is shown, grown or replaced in the time
// of the rows on screen. The vertical scroll bar counts rows (its value is the top row), the
// horizontal one pixels.
class TrackListView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit TrackListView(QWidget* parent = nullptr);

    void SetTrackList(TrackListModel* model);

    // The width the column needs for the widest line: the text, the item's margins and a
    // little room for kerning, which the quick measure leaves out.
    int ColumnWidthForLines() const;
    // The one column's width: that of the widest line, or of the view when that is wider.
    int ColumnWidth() const { return columnWidth_; }
    int RowHeight() const { return rowHeight_; }
    // The row shown at y in the viewport, or -1 where no row is.
    int rowAt(int y) const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int TopRow() const;
    int RowCount() const;
    // Rows that fit the viewport whole (at least one).
    int FullRows() const;
    QModelIndex IndexOf(int row) const;
    void UpdateRow(int row);
    void FitRows();
    void RowsChanged();

    TrackListModel* trackList_ = nullptr;
    int rowHeight_ = 1;
    int columnWidth_ = 0;
    int hoverRow_ = -1;
};

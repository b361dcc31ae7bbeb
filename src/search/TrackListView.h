#pragma once

#include <QTableView>

class TrackListModel;

// The track list as a list box: one line per row, rows of one height, several lines
// selectable (Shift, Ctrl). No line is cut with "…": the one column is as wide as the widest
// line (or the view, when that is wider), so the horizontal scroll bar reaches the last
// character of every line. Adding lines costs what the new lines cost, whatever the list
// already holds.
class TrackListView : public QTableView {
    Q_OBJECT
public:
    explicit TrackListView(QWidget* parent = nullptr);

    void SetTrackList(TrackListModel* model);

    // The width the column needs for the widest line: the text, the item's margins and a
    // little room for kerning, which the quick measure leaves out.
    int ColumnWidthForLines() const;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void updateGeometries() override;

private:
    void FitRows();
    void FitColumn();

    TrackListModel* trackList_ = nullptr;
};

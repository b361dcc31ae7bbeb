/*
 * Presents the track list to screen readers and other assistive tools as a list with one item per
 * row. The factory makes a ListAccessible for the view, which makes a LineAccessible for a row
 * when it is asked for. Lines hold no texts or positions of their own but take them from the view
 * and its model at each call, so they need no update when the list changes.
 */
#include "search/TrackListAccessible.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>
#include <unordered_map>

#include "search/TrackListView.h"

namespace {

// One line of the list, known by its row: it reads the line anew each time it is asked.
class LineAccessible : public QAccessibleInterface {
public:
    LineAccessible(TrackListView* view, int row) : view_(view), row_(row) {}

    // A line can outlive its row or the view: the guarded pointer turns null with the view, and a
    // shortened list leaves the row past its end. The methods that use Index() check this first.
    bool isValid() const override {
        return view_ && view_->model() && row_ < view_->model()->rowCount();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(view_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text type) const override {
        if (!isValid() || (type != QAccessible::Name && type != QAccessible::Description))
            return {};
        return Index()
            .data(type == QAccessible::Name ? Qt::DisplayRole : Qt::ToolTipRole)
            .toString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect line = view_->visualRect(Index()).intersected(view_->viewport()->rect());
        if (line.isEmpty())
            return {};
        return QRect(view_->viewport()->mapToGlobal(line.topLeft()), line.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid())
            return state;
        const QModelIndex index = Index();
        state.selectable = true;
        state.multiSelectable = true;
        state.focusable = true;
        state.selected = view_->selectionModel() && view_->selectionModel()->isSelected(index);
        state.focused = view_->hasFocus() && view_->currentIndex() == index;
        state.invisible = rect().isEmpty();
        return state;
    }

private:
    // Needs a live view with a model, so call it only after isValid().
    QModelIndex Index() const { return view_->model()->index(row_, 0, view_->rootIndex()); }

    QPointer<TrackListView> view_;
    const int row_;
};

// The list: its items are its lines (not its scroll bars), made the first time each is asked
// for and kept while the view lives.
class ListAccessible : public QAccessibleWidget {
public:
    explicit ListAccessible(TrackListView* view) : QAccessibleWidget(view, QAccessible::List) {}
    ~ListAccessible() override {
        // The lines were registered by this object and are found through their ids, so they are
        // deleted here along with it.
        for (const auto& [row, id] : lines_)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override {
        return View()->model() ? View()->model()->rowCount(View()->rootIndex()) : 0;
    }
    QAccessibleInterface* child(int row) const override {
        if (row < 0 || row >= childCount())
            return nullptr;
        auto known = lines_.find(row);
        // Asking twice for a row gives the same object, so a client can recognise it. The object
        // stands for the row, not the track: after a sort, row 5 speaks for whatever is there now.
        if (known == lines_.end())
            known = lines_
                        .emplace(row, QAccessible::registerAccessibleInterface(
                                          new LineAccessible(View(), row)))
                        .first;
        return QAccessible::accessibleInterface(known->second);
    }
    // Searches only the lines made so far; anything else, such as a scroll bar, gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
        for (const auto& [row, known] : lines_)
            if (known == id)
                return row;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The point comes in screen coordinates, while indexAt() expects those of the viewport. A
        // point below the last line hits no index and gives null.
        const QModelIndex index = View()->indexAt(View()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = View()->currentIndex();
        return View()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

private:
    // The cast holds because the constructor takes nothing but a TrackListView.
    TrackListView* View() const { return static_cast<TrackListView*>(widget()); }

    mutable std::unordered_map<int, QAccessible::Id> lines_;
};

}  // namespace

// Qt asks an installed factory with the object's class name and then those of its base classes.
// Null for any other name leaves the object to other factories, and the name match is what permits
// the cast.
QAccessibleInterface* TrackListAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("TrackListView") && object && object->isWidgetType())
        return new ListAccessible(static_cast<TrackListView*>(object));
    return nullptr;
}

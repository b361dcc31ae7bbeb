#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// The layout pieces of the search window's settings column.

// A frame whose bold title stands on its top line, as group titles did in classic dialogs.
// The frame carries the given object name; Body() takes what the frame holds.
class TitledFrame : public QWidget {
public:
    TitledFrame(QWidget* parent, const char* frameName, QLabel* title);

    QVBoxLayout* Body() const { return body_; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int TitleHeight() const;
    void PlaceTitle();

    QLabel* title_;
    QFrame* frame_;
    QVBoxLayout* body_;
};

// A field with its label above it and a "..." button beside it.
QVBoxLayout* LabelledField(QLabel* label, QLineEdit* edit, QToolButton* button);

// The bold "..." button that opens a picker for a field.
QToolButton* MakeEllipsisButton(QWidget* parent, const char* name);

// A label that shows its text as it stands, in bold.
QLabel* MakeBoldLabel(QWidget* parent, const char* name);

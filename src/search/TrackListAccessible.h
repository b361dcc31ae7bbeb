#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// What assistive tools (a screen reader) are told of the track list view: a list whose items
// are its lines, each with its text, place and state, made as a tool asks for them. Installed
// with QAccessible::installFactory.
QAccessibleInterface* TrackListAccessibleFactory(const QString& className, QObject* object);

#pragma once

class QFocusEvent;
class QWidget;

namespace paper {

class DataSource;

// The focus only left the window: another window became active or a popup menu opened. The
// control stays its window's focus and gets it back, so it writes and drops nothing.
bool focusOnlyLeftWindow(const QFocusEvent* event);

// The data source of the data-bound control that the widget is or is part of (a grid's cell
// editor is part of its grid); null for any other widget.
DataSource* boundSourceOf(const QWidget* widget);

}  // namespace paper

#pragma once
// The application-wide part of the control layer: one event filter that previews keys for the
// forms and routes focus changes to the form they happen in. Installed with the first control.
// Beside it the drag manager (KtDrag.cpp), which filters the application's events only while a
// drag is armed or running.
class QEvent;
class QPoint;
class QWidget;

namespace kt::detail {
void EnsureHub();

// Where the layer last saw the pointer (global); BeginDrag from a handler starts there.
void NoteMousePos(const QPoint& globalPos);
// The release the drag manager sends to the widget that held the press when a drag takes the
// mouse over: the widget lets go of its press, the layer raises nothing for it.
bool IsDragReplay(const QEvent* e);
// A control being destroyed leaves the running drag (as source it ends it without events).
void ForgetDragControl(const QWidget* w);
} // namespace kt::detail

// Dragging controls onto controls. One drag at a time (the pointer drives it): its source,
// the control under the pointer and whether that control accepts, as the drag events report
// them. The backend follows the pointer, draws the cursor and reports the moves, the release
// and Esc through the functions below; a test calls them directly.
#pragma once
#include <functional>

class TObject;
class TControl;

// dmAutomatic: the user's drag gesture on the control starts a drag by itself; dmManual: the
// program starts one with BeginDrag.
enum TDragMode { dmManual, dmAutomatic };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

// Accept comes in true when the control has a handler; the handler clears it to refuse.
using TDragOverEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y,
                                          TDragState State, bool& Accept)>;
using TDragDropEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y)>;

// The control being dragged, or null.
TControl* DragSource();
// The pointer is over `target` (null: over no control) at (X, Y) in the target's client
// coordinates. The control it left hears dsDragLeave at the last point it had, the target
// dsDragEnter on the first move over it and dsDragMove after that; a hidden or disabled
// control counts as none. Returns whether the target accepts; false without a drag.
bool DragMoveTo(TControl* target, int X, int Y);
// Ends the drag without a drop: the control under the pointer hears dsDragLeave.
void CancelDrag();

// A control is going: the drag forgets it. A source that goes ends its drag without events.
void ForgetDragControl(TControl* control);

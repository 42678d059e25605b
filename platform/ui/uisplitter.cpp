/*
 * Lets a drag on an aligned bar resize the sibling it touches. BeginSizing finds that sibling
 * through ResizeControl and records its starting size and its largest allowed size. SizeBy applies
 * each pointer offset measured from the drag's start and realigns the parent. EndSizing drops the
 * control and fires OnMoved when its size changed. The control being dragged is held in FControl
 * under a free notification, so Notification can clear it if the control is destroyed mid-drag.
 */
#include "platform/ui/uisplitter.h"

#include <algorithm>

TSplitter::TSplitter(TComponent* AOwner) : TWinControl(AOwner) {
    Align = alLeft;
    SetBounds(0, 0, 3, 100);
}

TControl* TSplitter::ResizeControl() const {
    TWinControl* parent = Parent();
    if (!parent) return nullptr;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        // Only a visible sibling with the splitter's own alignment qualifies, and the first whose
        // edge exactly meets the splitter's near side wins, in the parent's control order.
        if (c == this || !c->Visible() || c->Align != Align) continue;
        bool touches = false;
        switch (Align) {
            case alLeft:
                touches = c->Left() + c->Width() == Left();
                break;
            case alRight:
                touches = c->Left() == Left() + Width();
                break;
            case alTop:
                touches = c->Top() + c->Height() == Top();
                break;
            case alBottom:
                touches = c->Top() == Top() + Height();
                break;
            default:
                break;
        }
        if (touches) return c;
    }
    return nullptr;
}

bool TSplitter::BeginSizing() {
    // Ends any drag still open first, which may fire OnMoved for that drag.
    EndSizing();
    TControl* c = ResizeControl();
    if (!c) return false;
    // The largest size leaves MinSize beside the controls aligned along the same axis.
    TWinControl* parent = Parent();
    bool horizontal = Horizontal();
    int room = horizontal ? parent->Width() : parent->Height();
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* o = parent->Controls(i);
        if (!o->Visible()) continue;
        if (horizontal && (o->Align == alLeft || o->Align == alRight)) room -= o->Width();
        if (!horizontal && (o->Align == alTop || o->Align == alBottom)) room -= o->Height();
    }
    FControl = c;
    FStartSize = horizontal ? c->Width() : c->Height();
    // The splitter and the control are both subtracted from the room, so adding the start size
    // back gives the control's ceiling; e.g. parent 400 wide, splitter 3, control 100: room 297,
    // maximum 297 - 30 + 100 = 367.
    FMaxSize = room - MinSize + FStartSize;
    FreeNotification(c);
    return true;
}

void TSplitter::SizeBy(int delta) {
    if (!FControl) return;
    // A right or bottom splitter has its control beyond it, so there a positive delta shrinks the
    // control.
    int size = FStartSize + ((Align == alLeft || Align == alTop) ? delta : -delta);
    // MinSize is applied last, so it wins when FMaxSize falls below it.
    size = std::max(std::min(size, FMaxSize), MinSize);
    if (Horizontal())
        FControl->SetWidth(size);
    else
        FControl->SetHeight(size);
    Parent()->AlignControls();
}

void TSplitter::EndSizing() {
    if (!FControl) return;
    TControl* c = FControl;
    FControl = nullptr;
    RemoveFreeNotification(c);
    if ((Horizontal() ? c->Width() : c->Height()) != FStartSize && OnMoved) OnMoved(this);
}

void TSplitter::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FControl) FControl = nullptr;
}

// Controls: bounds, parent, visibility, texts, hints, fonts and colours, the mouse messages and
// the painting of windowless (graphic) controls on their parent's surface.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/uibackend.h"
#include "platform/ui/uiclasses.h"
#include "platform/ui/uidrag.h"
#include "platform/ui/uigraphics.h"

class TWinControl;
class TControl;
class TPopupMenu;

// The record a control fills when the hint machinery asks it (CM_HINTSHOW, LParam points here).
struct THintInfo {
    TControl* HintControl = nullptr;
    TPoint CursorPos;  // in the control's coordinates
    // Where the hint holds, in the control's coordinates: once the pointer leaves it the hint
    // goes and is asked for again. The control's client area unless the control narrows it
    // (a tab strip to the tab under the pointer).
    TRect CursorRect;
    std::string HintStr;
    int ReshowTimeout = 0;  // ms before the hint is asked again; 0 = not again
    int HideTimeout = 0;
};

// Pointer shapes: the screen's (over all the program's windows) and a control's own.
enum TCursor { crDefault = 0, crHourGlass = -11, crHandPoint = -21 };

class TControl : public TComponent {
  public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;
    const char* ClassName() const override { return "TControl"; }

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetBounds(int l, int t, int w, int h);
    void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
    void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
    void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
    void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
    TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
    TRect ClientRect() const { return Rect(0, 0, FWidth, FHeight); }

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* p);
    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible itself and through every parent.
    bool Showing() const;
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool v);
    // The caption or text (one storage, as the toolkit keeps it).
    virtual std::string Caption() const { return FText; }
    virtual void SetCaption(const std::string& s);
    // The size the control's own text needs in its font, with the frame the toolkit draws
    // around it; {0, 0} for a control that shows no text of its own (or has no window yet).
    virtual TSize NaturalSize() { return TSize{}; }
    // A control that shows one of several pages steps `delta` pages on (wrapping round) as
    // the user would choose them; false for other controls, or when none could be chosen.
    virtual bool SwitchPage(int delta) {
        (void)delta;
        return false;
    }
    std::string Text() const { return Caption(); }
    void SetText(const std::string& s) { SetCaption(s); }
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& s) { FHint = s; }
    bool ShowHint = false;
    TColor Color() const { return FColor; }
    void SetColor(TColor c);
    TFont Font;
    void FontChanged();  // tell the peer after Font was changed
    TAlign Align = alNone;
    TPopupMenu* PopupMenu = nullptr;
    // The pointer's shape while it is over the control (a link shows the hand).
    TCursor Cursor = crDefault;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnResize;
    TContextPopupEvent OnContextPopup;
    TNotifyEvent OnCanResize;  // kept for forms that assign it; never fired

    virtual void Click();
    virtual void DblClick();
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void Resize();
    // Asks for a repaint; a windowless control asks its parent for its rectangle.
    virtual void Invalidate();
    void Repaint() { Invalidate(); }
    // The message handler. Mouse messages carry the point in LParam and the TShiftState in WParam.
    virtual void Dispatch(TMessage& Message);
    intptr_t Perform(uint32_t msg, intptr_t wparam, intptr_t lparam);
    TPoint ClientToParent(TPoint p) const { return TPoint{p.x + FLeft, p.y + FTop}; }
    TPoint ClientToScreen(TPoint p) const;
    // Fills `info` by asking the control with CM_HINTSHOW; true when a hint is to be shown.
    bool RequestHint(THintInfo& info);
    // True when the mouse pressed on this control and has not been released yet.
    bool Clicked() const { return FClicked; }

    // Dragging, with this control as the source or as the target (uidrag.h).
    TDragMode DragMode = dmManual;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    // Starts a drag of this control (nothing while another drag runs). Without Immediate the
    // drag shows only once the pointer has moved Threshold pixels (-1: the desktop's
    // distance); a release before that is a click and ends the drag without events.
    void BeginDrag(bool Immediate, int Threshold = -1);
    // Ends this control's drag. With Drop, the control under the pointer gets OnDragDrop at
    // the last point when its last OnDragOver accepted; otherwise as CancelDrag.
    void EndDrag(bool Drop);
    bool Dragging() const { return DragSource() == this; }
    // Fire OnDragOver and OnDragDrop; a kind that shows where a drop would go extends them.
    virtual void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept);
    virtual void DragDrop(TObject* Source, int X, int Y);
    // The drag over this control ended without its handlers (its source went).
    virtual void DragCanceled() {}

    // The window's peer; null for windowless controls and while no backend shows it.
    virtual TWinPeer* Peer() const { return nullptr; }
    // Input from the peer: the user moved or resized the window, which already shows it.
    void SetBoundsByUser(int l, int t, int w, int h);

  protected:
    // `fromPeer`: the peer made the change and already shows it.
    virtual void BoundsChanged(bool fromPeer) { (void)fromPeer; }
    std::string FText;

  private:
    friend class TWinControl;
    void UpdateBounds(int l, int t, int w, int h, bool fromPeer);
    TWinControl* FParent = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FVisible = true;
    bool FEnabled = true;
    bool FClicked = false;
    std::string FHint;
    TColor FColor = clBtnFace;
};

// A control without a window of its own, drawn on its parent's surface.
class TGraphicControl : public TControl {
  public:
    explicit TGraphicControl(TComponent* AOwner) : TControl(AOwner) {}
    const char* ClassName() const override { return "TGraphicControl"; }
    // The canvas is bound to the parent's surface while Paint runs.
    TCanvas& Canvas() { return FCanvas; }
    virtual void Paint() {}
    // Paints the control onto `surface`, whose (0, 0) is at `origin` of the parent's client
    // area; `clip` is in surface coordinates.
    void PaintOn(TBitmap& surface, TPoint origin, const TRect& clip);

  private:
    TCanvas FCanvas;
};

// A control with a window: holds child controls, routes the mouse to its windowless children,
// tracks which one the mouse is over and paints them on its surface.
class TWinControl : public TControl {
  public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;
    const char* ClassName() const override { return "TWinControl"; }

    // The position among the parent's windowed children in the order Tab moves the focus
    // (their creation order until set); -1 without a parent.
    int TabOrder() const;
    void SetTabOrder(int index);
    // Gives the control the keyboard focus (when shown); whether it has it.
    void SetFocus();
    bool Focused() const { return FPeer && FPeer->Focused(); }
    // The windowed children in tab order.
    const std::vector<TWinControl*>& TabList() const { return FTabList; }

    int ControlCount() const { return int(FControls.size()); }
    TControl* Controls(int i) const { return FControls[size_t(i)]; }
    void InsertControl(TControl* c);
    void RemoveControl(TControl* c);
    // Lays out the children that have an Align: top, bottom, left, right, then client.
    void AlignControls();
    // The topmost visible (and, unless asked, enabled) windowless child at a client point.
    TControl* ControlAtPos(TPoint p, bool allowDisabled = false) const;

    TWinPeer* Peer() const override { return FPeer.get(); }
    TSize NaturalSize() override { return FPeer ? FPeer->NaturalSize() : TSize{}; }
    // The key the backend creates this control's peer by; every kind with a peer interface
    // of its own returns its own key, and classes derived by the program keep their base's.
    virtual const char* PeerKind() const { return "WinControl"; }
    // The peer as the kind's own interface (null without one). The backend creates the peer
    // for PeerKind(), so a kind asks only for the interface its key stands for.
    template <class T>
    T* PeerAs() const {
        return static_cast<T*>(FPeer.get());
    }
    bool HandleAllocated() const { return FPeer != nullptr; }
    // Creates the peer (and those of the children) when a backend is installed.
    void HandleNeeded();
    void DestroyHandle();
    void InvalidateRect(const TRect& r);
    void Invalidate() override;
    // Whether the control's surface is drawn by the layer (background and windowless
    // children); native controls draw themselves.
    virtual bool PaintsSurface() const { return true; }
    // Paints the background and the windowless children (and, recursively, child windows that
    // paint their own surface) onto `surface` at `origin`.
    virtual void PaintTo(TBitmap& surface, TPoint origin);
    virtual void PaintBackground(TCanvas& canvas);

    // Input from the peer (or a test), in client coordinates.
    void MouseInput(uint32_t msg, TShiftState shift, int x, int y);
    // The pointer left the window.
    void MouseExit();
    // The windowless child the mouse is over, or null.
    TControl* MouseControl() const { return FMouseControl; }

  protected:
    void BoundsChanged(bool fromPeer) override;

  private:
    void SetMouseControl(TControl* c);
    std::vector<TControl*> FControls;
    std::vector<TWinControl*> FTabList;
    std::unique_ptr<TWinPeer> FPeer;
    TControl* FCaptureControl = nullptr;
    TControl* FMouseControl = nullptr;
    friend class TControl;
};

// A windowed control that paints itself through a canvas.
class TCustomControl : public TWinControl {
  public:
    explicit TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {}
    const char* ClassName() const override { return "TCustomControl"; }
    const char* PeerKind() const override { return "CustomControl"; }
    TCanvas& Canvas() { return FCanvas; }
    virtual void Paint() {}
    void PaintBackground(TCanvas& canvas) override;

  private:
    TCanvas FCanvas;
};

// A native windowed control: its peer draws it.
class TNativeControl : public TWinControl {
  public:
    explicit TNativeControl(TComponent* AOwner) : TWinControl(AOwner) {}
    bool PaintsSurface() const override { return false; }
};

// A windowless control that leaves its drawing to OnPaint.
class TPaintBox : public TGraphicControl {
  public:
    explicit TPaintBox(TComponent* AOwner) : TGraphicControl(AOwner) {}
    const char* ClassName() const override { return "TPaintBox"; }
    TNotifyEvent OnPaint;
    void Paint() override {
        if (OnPaint) OnPaint(this);
    }
};

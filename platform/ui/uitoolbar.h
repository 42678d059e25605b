// Tool bars and their buttons. A tool bar puts its children in one row, in the order they were
// put on it; its buttons have no window of their own: the tool bar's peer draws them from the
// model and keeps the pointer's hover and press to itself, telling the model only of a click.
#pragma once
#include "platform/ui/uicontrols.h"

class TToolBar;

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class TToolButton : public TGraphicControl {
  public:
    explicit TToolButton(TComponent* AOwner);
    const char* ClassName() const override { return "TToolButton"; }

    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int v);
    TToolButtonStyle Style() const { return FStyle; }
    void SetStyle(TToolButtonStyle v);
    bool IsSeparator() const { return FStyle == tbsSeparator || FStyle == tbsDivider; }
    // Shown pressed. Setting it fires nothing; a check button in a group releases the others.
    bool Down() const { return FDown; }
    void SetDown(bool v);
    // Check buttons next to each other that are all Grouped release each other; with
    // AllowAllUp a click may release the one that is down.
    bool Grouped = false;
    bool AllowAllUp = false;
    // The tool bar the button sits on, or null.
    TToolBar* ToolBar() const;

    // A click by the user: nothing when disabled or a separator; a check button changes Down
    // first, then OnClick runs with the button as sender.
    void UserClick();
    void SetParent(TWinControl* p) override;
    void SetVisible(bool v) override;

  private:
    void ReleaseGroup();
    int FImageIndex = -1;
    TToolButtonStyle FStyle = tbsButton;
    bool FDown = false;
};

using TEdgeBorders = uint32_t;
constexpr TEdgeBorders ebLeft = 1;
constexpr TEdgeBorders ebTop = 2;
constexpr TEdgeBorders ebRight = 4;
constexpr TEdgeBorders ebBottom = 8;

// What a tool bar tells its peer beyond what every window does. Button states (image, enabled,
// down, hint) need no call: a change invalidates the button's rectangle and the peer paints
// from the model.
class TToolBarPeer : public TWinPeer {
  public:
    // Images, flatness or the edges changed: the whole bar is drawn again.
    virtual void LookChanged() = 0;
};

class TToolBar : public TNativeControl {
  public:
    explicit TToolBar(TComponent* AOwner);
    const char* ClassName() const override { return "TToolBar"; }
    const char* PeerKind() const override { return "ToolBar"; }

    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* v);
    bool Flat() const { return FFlat; }
    void SetFlat(bool v);
    TEdgeBorders EdgeBorders() const { return FEdgeBorders; }
    void SetEdgeBorders(TEdgeBorders v);
    int ButtonWidth() const { return FButtonWidth; }
    int ButtonHeight() const { return FButtonHeight; }
    void SetButtonSize(int w, int h);
    // Space before the first child.
    int Indent() const { return FIndent; }
    void SetIndent(int v);

    int ButtonCount() const;
    TToolButton* Buttons(int index) const;
    // The button (enabled or not, separators included) at a client point, or null.
    TToolButton* ButtonAtPos(TPoint p) const;
    // Puts the visible children in a row: buttons ButtonWidth x ButtonHeight, separators and
    // other controls at their own width. Runs when a button comes, goes or changes its size or
    // style, when the bar is resized and once the form is loaded; a control put on the bar
    // later is placed by calling it.
    void ArrangeButtons();
    void Loaded() override;

  protected:
    void BoundsChanged(bool fromPeer) override;

  private:
    void LookChanged();
    TImageList* FImages = nullptr;
    bool FFlat = false;
    TEdgeBorders FEdgeBorders = ebTop;
    int FButtonWidth = 23;
    int FButtonHeight = 22;
    int FIndent = 0;
    bool FArranging = false;
};

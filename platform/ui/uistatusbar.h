// The status bar: panels side by side from the left, each with its width, alignment and text,
// the last one reaching the right edge; an owner-drawn panel is painted by OnDrawPanel through
// the bar's canvas.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/uicontrols.h"

class TStatusBar;

enum TStatusPanelStyle { psText, psOwnerDraw };
enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };

// One panel. Its setters do nothing when the value does not change, else tell the bar.
class TStatusPanel {
  public:
    int Index() const { return FIndex; }
    const std::string& Text() const { return FText; }
    void SetText(const std::string& v);
    int Width() const { return FWidth; }
    void SetWidth(int v);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v);
    TStatusPanelStyle Style() const { return FStyle; }
    void SetStyle(TStatusPanelStyle v);
    TStatusPanelBevel Bevel() const { return FBevel; }
    void SetBevel(TStatusPanelBevel v);

  private:
    friend class TStatusPanels;
    explicit TStatusPanel(TStatusBar* bar) : FBar(bar) {}
    void LayoutChanged();
    TStatusBar* FBar;
    int FIndex = 0;
    std::string FText;
    int FWidth = 50;
    TAlignment FAlignment = taLeftJustify;
    TStatusPanelStyle FStyle = psText;
    TStatusPanelBevel FBevel = pbLowered;
};

// The bar's panels, owned by it.
class TStatusPanels {
  public:
    explicit TStatusPanels(TStatusBar* bar) : FBar(bar) {}
    int Count() const { return int(FItems.size()); }
    // A new panel at the end.
    TStatusPanel* Add();
    // Null for an index out of range.
    TStatusPanel* Items(int index) const;
    TStatusPanel* operator[](int index) const { return Items(index); }
    void Delete(int index);
    void Clear();

  private:
    void Changed();
    TStatusBar* FBar;
    std::vector<std::unique_ptr<TStatusPanel>> FItems;
};

// What a status bar tells its peer beyond what every window does.
class TStatusBarPeer : public TWinPeer {
  public:
    // Panels came or went, or a width, alignment, style or bevel changed.
    virtual void PanelsChanged() = 0;
    // The text of one panel changed.
    virtual void PanelTextChanged(int index) = 0;
    // Where panel `index` is shown, in the bar's client coordinates, and the width its text
    // needs there with its margins; an empty rectangle where the peer cannot tell.
    virtual TRect ShownPanelRect(int) { return TRect{}; }
    virtual int PanelTextWidth(int) { return 0; }
};

using TDrawPanelEvent =
    std::function<void(TStatusBar* StatusBar, TStatusPanel* Panel, const TRect& Rect)>;

class TStatusBar : public TNativeControl {
  public:
    explicit TStatusBar(TComponent* AOwner);
    const char* ClassName() const override { return "TStatusBar"; }
    const char* PeerKind() const override { return "StatusBar"; }

    TStatusPanels Panels{this};
    TDrawPanelEvent OnDrawPanel;
    // Bound to the surface being painted while OnDrawPanel runs.
    TCanvas& Canvas() { return FCanvas; }

    // Panel `index`'s rectangle in the bar's client coordinates (empty when out of range).
    TRect PanelRect(int index) const;
    // Paints owner-drawn panel `index` onto `surface`, whose (0, 0) lies at `origin` of the
    // bar's client area, inside `rect` (bar coordinates): binds the canvas with the bar's font
    // and colour, clipped to the rectangle, then runs DrawPanel.
    void PaintOwnerDrawn(int index, TBitmap& surface, TPoint origin, const TRect& rect);
    // Fires OnDrawPanel.
    virtual void DrawPanel(TStatusPanel* Panel, const TRect& Rect);
    // The whole bar off screen: background, bevels, texts by their alignment, owner-drawn
    // panels.
    void PaintBackground(TCanvas& canvas) override;

  private:
    friend class TStatusPanel;
    friend class TStatusPanels;
    void PanelsChanged();
    void PanelTextChanged(int index);
    TCanvas FCanvas;
};

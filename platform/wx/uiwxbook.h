// What the notebook and page control peers share: a wx book whose pages are the windows of the
// page models (surfaces the layer paints), kept in the model's order, and the peer of a page.
// For the backend's own sources only.
#pragma once
#include <wx/bookctrl.h>

#include <vector>

#include "platform/wx/uiwxpeer.h"

class WxBook {
  public:
    virtual ~WxBook() = default;
    // Makes the book hold the windows of the pages the model shows, in its order and with
    // their texts, and selects the model's active page, all without reporting a change.
    void SyncPages();
    // A page's window came (its model does not know its peer yet) or is going (it leaves the
    // book before it is destroyed).
    void PageWindowComing(TWinControl* page, wxWindow* w);
    void PageWindowGoing(wxWindow* w);

  protected:
    struct Wanted {
        wxWindow* window;
        wxString text;
    };
    virtual wxBookCtrlBase* Book() const = 0;
    // The pages whose windows exist, in order, and the active one's window (or null).
    virtual std::vector<Wanted> WantedPages() const = 0;
    virtual wxWindow* ActivePageWindow() const = 0;
    // The window of a page model, or null while it has none.
    wxWindow* PageWindow(TWinControl* page) const;
    // While the peer rearranges the book, the toolkit's page events are not the user's.
    bool rearranging_ = false;

  private:
    TWinControl* comingPage_ = nullptr;
    wxWindow* coming_ = nullptr;
    wxWindow* going_ = nullptr;
};

// A page: a surface inside its book, which sizes it and shows it when it is selected; the
// size the book gives goes to the model.
class WxBookPagePeer : public WxWindowPeer<TWinPeer> {
  public:
    WxBookPagePeer(TWinControl* model, wxWindow* parent);
    ~WxBookPagePeer() override;
    void Invalidate(const TRect& r) override;
    void BoundsChanged() override {}
    void VisibleChanged() override {}
    // The caption is the tab's text.
    void TextChanged() override;
    void ColorChanged() override {}

  private:
    SurfaceWindow* surface_;
    WxBook* book_;
};

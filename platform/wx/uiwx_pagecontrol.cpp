// Page controls: a wx notebook with one tab a sheet whose tab shows. The program's choice of
// page is shown without an event; the user's choice of tab goes to the model, which may refuse
// it (the tab then stays) and otherwise fires its change event.
#include <wx/notebook.h>

#include "platform/ui/uipages.h"
#include "platform/wx/uiwxbook.h"

namespace {

class WxPageControlPeer : public WxWindowPeer<TPageControlPeer>, public WxBook {
  public:
    WxPageControlPeer(TPageControl* model, wxWindow* parent) : WxWindowPeer(model), pc_(model) {
        book_ = new wxNotebook(parent, wxID_ANY, Pos(model), Size(model));
        book_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, [this](wxBookCtrlEvent& e) {
            if (rearranging_ || e.GetSelection() == wxNOT_FOUND) return;
            TTabSheet* sheet = SheetOf(book_->GetPage(size_t(e.GetSelection())));
            if (sheet && !pc_->UserSelectTab(sheet->TabIndex())) e.Veto();
        });
        Attach(book_);
    }
    void TabsChanged() override { SyncPages(); }
    void ActivePageChanged() override { SyncPages(); }
    // Every page of the notebook has the same place; one still at its first guess is no answer.
    TRect DisplayRect() override {
        if (book_->GetPageCount() == 0) return TRect{};
        wxRect r = book_->GetPage(0)->GetRect();
        return r.width > 1 && r.height > 1 ? Bounds(r.x, r.y, r.width, r.height) : TRect{};
    }

  protected:
    wxBookCtrlBase* Book() const override { return book_; }
    std::vector<Wanted> WantedPages() const override {
        std::vector<Wanted> pages;
        for (int i = 0; i < pc_->TabCount(); ++i)
            if (wxWindow* w = PageWindow(pc_->TabSheet(i)))
                pages.push_back({w, ToWx(pc_->TabSheet(i)->Caption())});
        return pages;
    }
    wxWindow* ActivePageWindow() const override { return PageWindow(pc_->ActivePage()); }

  private:
    TTabSheet* SheetOf(wxWindow* w) const {
        for (int i = 0; i < pc_->PageCount(); ++i)
            if (PageWindow(pc_->Pages(i)) == w) return pc_->Pages(i);
        return nullptr;
    }
    TPageControl* pc_;
    wxNotebook* book_;
};

}  // namespace

void RegisterWxPageControlPeer(TWxPeerRegistry& r) {
    r.Add("PageControl", &MakeWxPeer<WxPageControlPeer, TPageControl>);
    r.Add("TabSheet", &MakeWxPeer<WxBookPagePeer, TWinControl>);
}

// Notebooks: a tab-less wx book (wxSimplebook) of the pages' surfaces that shows the page the
// program chooses. The page peer and the book's upkeep serve the page control too.
#include <wx/simplebook.h>

#include <algorithm>

#include "platform/ui/uipages.h"
#include "platform/wx/uiwxbook.h"

// ---- WxBook ----

void WxBook::SyncPages() {
    wxBookCtrlBase* book = Book();
    std::vector<Wanted> want = WantedPages();
    // The book is brought in line with WantedPages: the windows and their order, their texts and
    // the selection.
    std::erase_if(want, [this](const Wanted& w) { return w.window == going_; });
    // Set while pages move so that page-change events raised by the removals and additions are
    // ignored.
    rearranging_ = true;
    bool same = book->GetPageCount() == want.size();
    for (size_t i = 0; same && i < want.size(); ++i) same = book->GetPage(i) == want[i].window;
    // The book is emptied and refilled only when its windows or their order differ from the wanted
    // ones. For example, a book of A, B, C with A, C wanted is refilled as A, C and B is hidden.
    if (!same) {
        std::vector<wxWindow*> old;
        // Removing from the end keeps the remaining indices valid. RemovePage takes a window out
        // without destroying it.
        while (book->GetPageCount() > 0) {
            old.push_back(book->GetPage(book->GetPageCount() - 1));
            book->RemovePage(book->GetPageCount() - 1);
        }
        // Pages are added unselected; the selection is set below.
        for (const Wanted& w : want) book->AddPage(w.window, w.text, false);
        // A page that left the book (its tab hidden) must not show through.
        for (wxWindow* w : old)
            if (std::none_of(want.begin(), want.end(),
                             [w](const Wanted& x) { return x.window == w; }))
                w->Hide();
    }
    // Texts are checked even when the windows matched, so a caption change alone reaches its tab.
    for (size_t i = 0; i < want.size(); ++i)
        if (book->GetPageText(i) != want[i].text) book->SetPageText(i, want[i].text);
    // The page is found by window, not index, since pages without a window are skipped.
    // ChangeSelection moves without sending page-changing events.
    int index = book->FindPage(ActivePageWindow());
    if (index != wxNOT_FOUND && book->GetSelection() != index) book->ChangeSelection(size_t(index));
    rearranging_ = false;
}

wxWindow* WxBook::PageWindow(TWinControl* page) const {
    // The page announced by PageWindowComing maps to its surface directly, without asking
    // page->Peer().
    if (page && page == comingPage_) return coming_;
    return page && page->Peer() ? static_cast<wxWindow*>(page->Peer()->Native()) : nullptr;
}

void WxBook::PageWindowComing(TWinControl* page, wxWindow* w) {
    // These hold only for the one SyncPages call below.
    comingPage_ = page;
    coming_ = w;
    SyncPages();
    comingPage_ = nullptr;
    coming_ = nullptr;
}

void WxBook::PageWindowGoing(wxWindow* w) {
    going_ = w;
    SyncPages();
    going_ = nullptr;
}

// ---- WxBookPagePeer ----

WxBookPagePeer::WxBookPagePeer(TWinControl* model, wxWindow* parent)
    : WxWindowPeer(model), book_(dynamic_cast<WxBook*>(model->Parent()->Peer())) {
    surface_ = new SurfaceWindow(parent, model, Pos(model), Size(model));
    Attach(surface_, false);
    // The book shows its selected page; a hidden window would also lose its tab.
    surface_->Show();
    // Skip lets wx go on handling the size; the surface's new rectangle goes to the model.
    surface_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        wxRect r = surface_->GetRect();
        model_->SetBoundsByUser(r.x, r.y, r.width, r.height);
    });
    // book_ is null when the parent's peer is not a WxBook, and then no book is told.
    if (book_) book_->PageWindowComing(model, surface_);
}

WxBookPagePeer::~WxBookPagePeer() {
    // The surface is detached before the book drops the window.
    surface_->Detach();
    if (book_) book_->PageWindowGoing(surface_);
}

void WxBookPagePeer::Invalidate(const TRect& r) {
    surface_->RefreshRect(wxRect(r.Left, r.Top, r.Width(), r.Height()), false);
}

void WxBookPagePeer::TextChanged() {
    if (book_) book_->SyncPages();
}

// ---- the notebook ----

namespace {

class WxNotebookPeer : public WxWindowPeer<TNotebookPeer>, public WxBook {
  public:
    WxNotebookPeer(TNotebook* model, wxWindow* parent) : WxWindowPeer(model), notebook_(model) {
        book_ = new wxSimplebook(parent, wxID_ANY, Pos(model), Size(model));
        Attach(book_);
    }
    void PageIndexChanged() override { SyncPages(); }

  protected:
    wxBookCtrlBase* Book() const override { return book_; }
    std::vector<Wanted> WantedPages() const override {
        std::vector<Wanted> pages;
        // Pages without a window are skipped, so book indices can differ from model indices.
        for (int i = 0; i < notebook_->PageCount(); ++i)
            if (wxWindow* w = PageWindow(notebook_->Pages(i)))
                pages.push_back({w, ToWx(notebook_->Pages(i)->Caption())});
        return pages;
    }
    wxWindow* ActivePageWindow() const override {
        return PageWindow(notebook_->Pages(notebook_->PageIndex()));
    }

  private:
    TNotebook* notebook_;
    wxSimplebook* book_;
};

}  // namespace

void RegisterWxNotebookPeer(TWxPeerRegistry& r) {
    r.Add("Notebook", &MakeWxPeer<WxNotebookPeer, TNotebook>);
    r.Add("Page", &MakeWxPeer<WxBookPagePeer, TWinControl>);
}

/*
 * Runs two page containers: a notebook of TPage children and a page control of TTabSheet children,
 * where only sheets with a visible tab count as tabs. Pages are found by walking the container's
 * child controls in order, so a page's index is its place among the children of its kind. A page
 * that changes parent tells its old container first, then the new one. The first page added
 * becomes active and later ones start hidden. When the active page goes, the page after it, else
 * the one before, takes over, and the page control tells its peer of tab and active-page changes.
 */
#include "platform/ui/uipages.h"

#include "platform/ui/uilayout.h"

namespace {

// The children of kind P, in the order they were put on the control.
template <class P>
int CountOf(const TWinControl* c, bool (*counts)(const P*) = nullptr) {
    // Children that are not of kind P, or that counts refuses, are skipped.
    int n = 0;
    for (int i = 0; i < c->ControlCount(); ++i)
        if (auto* p = dynamic_cast<P*>(c->Controls(i)); p && (!counts || counts(p))) ++n;
    return n;
}

template <class P>
P* NthOf(const TWinControl* c, int index, bool (*counts)(const P*) = nullptr) {
    // index counts down only on matching children; a negative or too-large index never reaches 0,
    // so the result is null.
    for (int i = 0; i < c->ControlCount(); ++i)
        if (auto* p = dynamic_cast<P*>(c->Controls(i)); p && (!counts || counts(p)) && index-- == 0)
            return p;
    return nullptr;
}

template <class P>
int IndexIn(const TWinControl* c, const P* page, bool (*counts)(const P*) = nullptr) {
    // Gives -1 when page is not a counted child, such as a sheet whose tab is hidden when tabs are
    // counted.
    int n = 0;
    for (int i = 0; i < c->ControlCount(); ++i) {
        auto* p = dynamic_cast<P*>(c->Controls(i));
        if (!p || (counts && !counts(p))) continue;
        if (p == page) return n;
        ++n;
    }
    return -1;
}

// The page to show when `leaving` goes: the next one after it, else the one before, skipping
// those `eligible` refuses; null when none is left.
template <class P>
P* Successor(const TWinControl* c, const P* leaving, bool (*eligible)(const P*)) {
    // Example: with pages A, B, C, leaving B gives C, leaving C gives B, and leaving A while
    // eligible refuses B and C gives null. The leaving page itself is never returned.
    P* before = nullptr;
    bool passed = false;
    for (int i = 0; i < c->ControlCount(); ++i) {
        auto* p = dynamic_cast<P*>(c->Controls(i));
        if (!p) continue;
        if (p == leaving) {
            passed = true;
            continue;
        }
        if (eligible && !eligible(p)) continue;
        if (passed) return p;
        before = p;
    }
    return before;
}

// The filter that makes tab counts and tab indexes skip sheets whose tab is hidden.
bool HasTab(const TTabSheet* s) {
    return s->TabVisible();
}

// The pages of a notebook or page control fill its display area.
void ShowPage(TWinControl* page, TWinControl* old, const TRect& area) {
    // The new page gets its bounds before it is shown, and the old one is hidden only when it is a
    // different page.
    page->SetBounds(area.Left, area.Top, area.Width(), area.Height());
    page->SetVisible(true);
    if (old && old != page) old->SetVisible(false);
}

// A page control's tabs above the sheets, and the frame around them.
constexpr int kTabHeight = 20;
constexpr int kFrame = 4;

}  // namespace

// ---- TPage ----

TPage::~TPage() {
    if (TNotebook* nb = Notebook()) nb->PageRemoved(this);
}

TNotebook* TPage::Notebook() const {
    return dynamic_cast<TNotebook*>(Parent());
}

int TPage::PageIndex() const {
    TNotebook* nb = Notebook();
    return nb ? IndexIn<TPage>(nb, this) : -1;
}

void TPage::SetParent(TWinControl* p) {
    // The old notebook is read before the parent changes, because Notebook() follows Parent().
    TNotebook* old = Notebook();
    if (p == Parent()) return;
    TWinControl::SetParent(p);
    if (old) old->PageRemoved(this);
    if (TNotebook* nb = Notebook()) nb->PageAdded(this);
}

// ---- TNotebook ----

TNotebook::~TNotebook() {
    // The pages leave while this is still a notebook (they tell it as they go).
    DestroyComponents();
    while (ControlCount() > 0) Controls(ControlCount() - 1)->SetParent(nullptr);
}

TPage* TNotebook::AddPage(const std::string& caption) {
    auto* page = new TPage(this);
    page->SetCaption(caption);
    // Starts hidden; PageAdded makes it active only if the notebook has no active page yet.
    page->SetVisible(false);
    page->SetParent(this);
    return page;
}

int TNotebook::PageCount() const {
    return CountOf<TPage>(this);
}

TPage* TNotebook::Pages(int index) const {
    return NthOf<TPage>(this, index);
}

int TNotebook::PageIndex() const {
    return FActive ? FActive->PageIndex() : -1;
}

void TNotebook::SetPageIndex(int index) {
    TPage* page = Pages(index);
    // An out-of-range index gives no page and changes nothing, and neither does choosing the
    // active page again.
    if (!page || page == FActive) return;
    TPage* old = FActive;
    FActive = page;
    ShowPage(page, old, ClientRect());
    if (auto* p = PeerAs<TNotebookPeer>()) p->PageIndexChanged();
}

std::string TNotebook::ActivePage() const {
    return FActive ? FActive->Caption() : std::string();
}

void TNotebook::SetActivePage(const std::string& caption) {
    for (int i = 0; i < PageCount(); ++i)
        if (CompareText(Pages(i)->Caption(), caption) == 0) return SetPageIndex(i);
}

void TNotebook::PageAdded(TPage* page) {
    if (FActive) {
        page->SetVisible(false);
        return;
    }
    SetPageIndex(page->PageIndex());
}

void TNotebook::PageRemoved(TPage* page) {
    if (page != FActive) return;
    // FActive is cleared first, so SetPageIndex does not treat the leaving page as the old one to
    // hide.
    FActive = nullptr;
    if (TPage* next = Successor<TPage>(this, page, nullptr))
        SetPageIndex(IndexIn<TPage>(this, next));
}

void TNotebook::BoundsChanged(bool fromPeer) {
    TNativeControl::BoundsChanged(fromPeer);
    TRect r = ClientRect();
    // Every page, hidden ones too, takes the full client area, so a later switch needs no resize.
    for (int i = 0; i < PageCount(); ++i) Pages(i)->SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

// ---- TTabSheet ----

TTabSheet::~TTabSheet() {
    if (TPageControl* pc = PageControl()) pc->SheetRemoved(this);
}

TPageControl* TTabSheet::PageControl() const {
    return dynamic_cast<TPageControl*>(Parent());
}

void TTabSheet::SetPageControl(TPageControl* pc) {
    SetParent(pc);
}

int TTabSheet::PageIndex() const {
    TPageControl* pc = PageControl();
    return pc ? IndexIn<TTabSheet>(pc, this) : -1;
}

int TTabSheet::TabIndex() const {
    TPageControl* pc = PageControl();
    return pc ? IndexIn<TTabSheet>(pc, this, HasTab) : -1;
}

void TTabSheet::SetTabVisible(bool v) {
    if (v == FTabVisible) return;
    FTabVisible = v;
    TPageControl* pc = PageControl();
    if (!pc) return;
    // Hiding the active sheet's tab moves the selection to a tabbed neighbour if there is one;
    // otherwise that sheet stays shown.
    if (!v) pc->ReplaceActive(this, false);
    pc->TabsChanged();
}

void TTabSheet::SetParent(TWinControl* p) {
    TPageControl* old = PageControl();
    if (p == Parent()) return;
    TWinControl::SetParent(p);
    if (old) old->SheetRemoved(this);
    if (TPageControl* pc = PageControl()) pc->SheetAdded(this);
}

// ---- TPageControl ----

TPageControl::~TPageControl() {
    // Owned components are destroyed first. Any remaining children are then detached from last to
    // first, each telling this control through SheetRemoved while it is still a page control.
    DestroyComponents();
    while (ControlCount() > 0) Controls(ControlCount() - 1)->SetParent(nullptr);
}

int TPageControl::PageCount() const {
    return CountOf<TTabSheet>(this);
}

TTabSheet* TPageControl::Pages(int index) const {
    return NthOf<TTabSheet>(this, index);
}

int TPageControl::TabCount() const {
    return CountOf<TTabSheet>(this, HasTab);
}

TTabSheet* TPageControl::TabSheet(int tabIndex) const {
    return NthOf<TTabSheet>(this, tabIndex, HasTab);
}

TRect TPageControl::DisplayRect() const {
    if (auto* p = PeerAs<TPageControlPeer>()) {
        TRect r = p->DisplayRect();
        if (!r.IsEmpty()) return r;
    }
    // Without a rectangle from the peer, the sheets sit under a 20-pixel tab strip inside a
    // 4-pixel frame: a 200 by 100 control gives 4,24 to 196,96. std::max keeps the right and
    // bottom edges from falling before the left and top on a tiny control.
    return Rect(kFrame, kTabHeight + kFrame, std::max(kFrame, Width() - kFrame),
                std::max(kTabHeight + kFrame, Height() - kFrame));
}

void TPageControl::Show(TTabSheet* sheet) {
    TTabSheet* old = FActive;
    FActive = sheet;
    // A null sheet only clears the active page; the sheet shown before is not hidden.
    if (!sheet) return;
    ShowPage(sheet, old, DisplayRect());
    // A sheet knows its width once shown: its texts get their room then.
    FitToText(sheet);
}

void TPageControl::SetActivePage(TTabSheet* sheet) {
    // A null sheet, a sheet of another control, or the active sheet is ignored.
    if (!sheet || sheet->PageControl() != this || sheet == FActive) return;
    Show(sheet);
    if (auto* p = PeerAs<TPageControlPeer>()) p->ActivePageChanged();
}

bool TPageControl::UserSelectTab(int tabIndex) {
    TTabSheet* sheet = TabSheet(tabIndex);
    if (!sheet) return false;
    // Picking the tab that is already active succeeds without firing any event.
    if (sheet == FActive) return true;
    bool allow = true;
    // OnChanging can veto the switch; unlike SetActivePage, the peer is not told here.
    if (OnChanging) OnChanging(this, allow);
    if (!allow) return false;
    Show(sheet);
    if (OnChange) OnChange(this);
    return true;
}

bool TPageControl::SwitchPage(int delta) {
    int count = TabCount();
    if (count < 2) return false;
    TTabSheet* before = FActive;
    // Wraps around in both directions: with 3 tabs, on tab 0 with delta -1, ((0 - 1) % 3 + 3) % 3
    // gives 2.
    if (!UserSelectTab(((TabIndex() + delta) % count + count) % count)) return false;
    // The user's choice came through a key, not through the tab strip: the window still shows
    // the page before and is told of the new one.
    if (FActive != before)
        if (auto* p = PeerAs<TPageControlPeer>()) p->ActivePageChanged();
    return true;
}

void TPageControl::TabsChanged() {
    if (auto* p = PeerAs<TPageControlPeer>()) p->TabsChanged();
}

void TPageControl::SheetAdded(TTabSheet* sheet) {
    // The peer learns of the new tab first; the sheet becomes active only if no sheet is.
    TabsChanged();
    if (FActive) {
        sheet->SetVisible(false);
        return;
    }
    SetActivePage(sheet);
}

void TPageControl::SheetRemoved(TTabSheet* sheet) {
    ReplaceActive(sheet, true);
    TabsChanged();
}

void TPageControl::ReplaceActive(TTabSheet* sheet, bool going) {
    if (sheet != FActive) return;
    // A sheet with a hidden tab takes over only when the active sheet is leaving and no tabbed
    // sheet is left. A sheet whose tab was merely hidden stays active when no tabbed sheet
    // remains.
    TTabSheet* next = Successor<TTabSheet>(this, sheet, HasTab);
    if (!next && going) next = Successor<TTabSheet>(this, sheet, nullptr);
    if (!next && !going) return;
    if (going) FActive = nullptr;  // a sheet that goes is left as it is
    Show(next);
    if (auto* p = PeerAs<TPageControlPeer>()) p->ActivePageChanged();
}

void TPageControl::BoundsChanged(bool fromPeer) {
    TNativeControl::BoundsChanged(fromPeer);
    TRect r = DisplayRect();
    for (int i = 0; i < PageCount(); ++i) Pages(i)->SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

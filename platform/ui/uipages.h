// Controls that show one of several pages: the notebook (pages without tabs, chosen by the
// program) and the page control (tab sheets chosen by the user through their tabs). A page
// belongs to the control it is put on; only the active page is visible, and it fills the
// control's display area.
#pragma once
#include <functional>
#include <string>

#include "platform/ui/uicontrols.h"

class TNotebook;
class TPageControl;

// ---- notebook ----

class TPage : public TWinControl {
  public:
    explicit TPage(TComponent* AOwner) : TWinControl(AOwner) {}
    ~TPage() override;
    const char* ClassName() const override { return "TPage"; }
    const char* PeerKind() const override { return "Page"; }
    TNotebook* Notebook() const;
    int PageIndex() const;
    void SetParent(TWinControl* p) override;
};

// What a notebook tells its peer beyond what every window does.
class TNotebookPeer : public TWinPeer {
  public:
    virtual void PageIndexChanged() = 0;
};

class TNotebook : public TNativeControl {
  public:
    explicit TNotebook(TComponent* AOwner) : TNativeControl(AOwner) {}
    ~TNotebook() override;
    const char* ClassName() const override { return "TNotebook"; }
    const char* PeerKind() const override { return "Notebook"; }

    // A new page at the end, owned by the notebook, its caption naming it.
    TPage* AddPage(const std::string& caption);
    int PageCount() const;
    TPage* Pages(int index) const;
    // The page shown: -1 while there is none. An index out of range changes nothing.
    int PageIndex() const;
    void SetPageIndex(int index);
    // The caption of the page shown; choosing by caption ignores letter case.
    std::string ActivePage() const;
    void SetActivePage(const std::string& caption);

  protected:
    void BoundsChanged(bool fromPeer) override;

  private:
    friend class TPage;
    void PageAdded(TPage* page);
    void PageRemoved(TPage* page);
    TPage* FActive = nullptr;
};

// ---- page control ----

class TTabSheet : public TWinControl {
  public:
    explicit TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {}
    ~TTabSheet() override;
    const char* ClassName() const override { return "TTabSheet"; }
    const char* PeerKind() const override { return "TabSheet"; }
    TPageControl* PageControl() const;
    void SetPageControl(TPageControl* pc);
    // The sheet's position among all sheets, and among the sheets whose tab shows (-1 when its
    // tab is hidden or it has no page control).
    int PageIndex() const;
    int TabIndex() const;
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool v);
    void SetParent(TWinControl* p) override;

  private:
    bool FTabVisible = true;
};

using TPageChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

// What a page control tells its peer beyond what every window does.
class TPageControlPeer : public TWinPeer {
  public:
    // A sheet came or went, or a tab was shown or hidden.
    virtual void TabsChanged() = 0;
    // The program chose another page (the peer shows it without reporting a change).
    virtual void ActivePageChanged() = 0;
    // The area the sheets fill as the toolkit lays it out (empty while it is not known).
    virtual TRect DisplayRect() = 0;
};

class TPageControl : public TNativeControl {
  public:
    explicit TPageControl(TComponent* AOwner) : TNativeControl(AOwner) {}
    ~TPageControl() override;
    const char* ClassName() const override { return "TPageControl"; }
    const char* PeerKind() const override { return "PageControl"; }

    int PageCount() const;
    TTabSheet* Pages(int index) const;
    // The page shown. Setting it is the program's choice and fires no event; a sheet of
    // another control, or null, changes nothing.
    TTabSheet* ActivePage() const { return FActive; }
    void SetActivePage(TTabSheet* sheet);
    int ActivePageIndex() const { return FActive ? FActive->PageIndex() : -1; }
    void SetActivePageIndex(int index) { SetActivePage(Pages(index)); }
    // The active sheet's position among the visible tabs, -1 when none.
    int TabIndex() const { return FActive ? FActive->TabIndex() : -1; }
    int TabCount() const;
    // The sheet of visible tab `tabIndex`, or null.
    TTabSheet* TabSheet(int tabIndex) const;
    // The area the sheets fill, below the tabs: as the peer lays it out, else an estimate.
    TRect DisplayRect() const;

    // The user chose a tab: OnChanging may refuse (false is returned and nothing changes);
    // otherwise the sheet becomes active and OnChange runs. Choosing the active tab does
    // nothing.
    bool UserSelectTab(int tabIndex);
    bool SwitchPage(int delta) override;
    TPageChangingEvent OnChanging;
    TNotifyEvent OnChange;

  protected:
    void BoundsChanged(bool fromPeer) override;

  private:
    friend class TTabSheet;
    void SheetAdded(TTabSheet* sheet);
    void SheetRemoved(TTabSheet* sheet);
    // `sheet` can no longer show (it goes, or its tab hides): the next sheet with a tab shows
    // in its place, silently; one that goes leaves any other sheet, or none, active.
    void ReplaceActive(TTabSheet* sheet, bool going);
    void TabsChanged();
    void Show(TTabSheet* sheet);
    TTabSheet* FActive = nullptr;
};

// Menus: items with captions, check marks and handlers, the main menu and popup menus.
#pragma once
#include <string>
#include <vector>

#include "platform/ui/uiclasses.h"

class TImageList;

// A menu shortcut: the virtual key in the low byte with scShift, scCtrl and scAlt.
using TShortCut = uint16_t;
constexpr TShortCut scNone = 0;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
TShortCut ShortCut(uint16_t key, TShiftState shift);
// "Ctrl+O", "Ctrl+Del", "Ins", "Shift+F1": the system's spelling, which the backend's
// accelerators read too; empty for scNone.
std::string ShortCutToText(TShortCut shortcut);

class TMenuItem : public TComponent {
  public:
    explicit TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}
    ~TMenuItem() override;
    const char* ClassName() const override { return "TMenuItem"; }

    std::string Caption() const { return FCaption; }
    void SetCaption(const std::string& s);
    bool Checked() const { return FChecked; }
    void SetChecked(bool v);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v);
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut v);
    bool RadioItem = false;
    // The item a menu offers first (drawn in bold where the desktop can; GTK menus cannot).
    bool Default = false;
    int GroupIndex = 0;
    std::string Hint;
    int ImageIndex = -1;
    TNotifyEvent OnClick;

    int Count() const { return int(FItems.size()); }
    TMenuItem* Items(int i) const { return FItems[size_t(i)]; }
    TMenuItem* ParentItem() const { return FParent; }
    void Add(TMenuItem* item) { Insert(Count(), item); }
    void Insert(int index, TMenuItem* item);
    void Remove(TMenuItem* item);
    int IndexOf(const TMenuItem* item) const;
    bool IsLine() const { return FCaption == "-"; }
    virtual void Click();
    // The item (this one or below it) whose shortcut is `shortcut`, enabled and visible along
    // its path; null when none.
    TMenuItem* FindShortCut(TShortCut shortcut);

  private:
    void Changed();
    std::string FCaption;
    bool FChecked = false;
    bool FEnabled = true;
    bool FVisible = true;
    TShortCut FShortCut = scNone;
    TMenuItem* FParent = nullptr;
    std::vector<TMenuItem*> FItems;
};

class TMenu : public TComponent {
  public:
    explicit TMenu(TComponent* AOwner);
    const char* ClassName() const override { return "TMenu"; }
    // The invisible root item whose children are the menu's entries.
    TMenuItem* Items() const { return FItems; }
    // The images the items' ImageIndex picks from (null: none); a backend shows an item's image
    // where the list names the icon theme's icon for it.
    TImageList* Images = nullptr;

  private:
    TMenuItem* FItems;
};

class TMainMenu : public TMenu {
  public:
    explicit TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}
    const char* ClassName() const override { return "TMainMenu"; }
};

class TPopupMenu : public TMenu {
  public:
    explicit TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}
    const char* ClassName() const override { return "TPopupMenu"; }
    TNotifyEvent OnPopup;
    bool AutoPopup = true;
    // Shows the menu at a screen point (through the backend; without one only OnPopup runs).
    virtual void Popup(int X, int Y);
};

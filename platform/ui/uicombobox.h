// Combo boxes as models: the items (caption and data; in the extended combo also images and an
// indent), the selected index and the text of the edit part.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/uistdctrls.h"

class TImageList;

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
enum TComboBoxExStyle { csExDropDown, csExSimple, csExDropDownList };

using TOwnerDrawState = uint32_t;
constexpr TOwnerDrawState odSelected = 1;
constexpr TOwnerDrawState odDisabled = 4;
constexpr TOwnerDrawState odFocused = 16;
constexpr TOwnerDrawState odComboBoxEdit = 0x1000;  // the edit part, not a list row
using TDrawItemEvent =
    std::function<void(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State)>;

// One item. A plain combo uses the caption and the data only.
struct TComboExItem {
    std::string Caption;
    int ImageIndex = -1;
    int SelectedImageIndex = -1;
    int OverlayImageIndex = -1;
    int Indent = 0;  // in steps of 10 pixels
    void* Data = nullptr;
};

class TComboBoxPeer : public TWinPeer {
  public:
    virtual void ItemInserted(int index) = 0;
    virtual void ItemDeleted(int index) = 0;
    virtual void ItemChanged(int index) = 0;
    virtual void ItemsCleared() = 0;
    // ItemIndex and with it the text of the edit part.
    virtual void SelectionChanged() = 0;
};

class TCustomCombo : public TNativeControl {
  public:
    explicit TCustomCombo(TComponent* AOwner) : TNativeControl(AOwner) { SetColor(clWindow); }
    const char* ClassName() const override { return "TCustomCombo"; }

    // A drop-down list shows only its items: no free text.
    virtual bool ListOnly() const = 0;
    int ItemCount() const { return int(FItems.size()); }
    const TComboExItem& ComboItem(int index) const { return FItems[size_t(index)]; }
    // -1 for none. Choosing an item by program fires nothing; the text follows the item.
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int index);
    // The edit part: in a drop-down list, setting it selects the item of that caption (any
    // case) or none; in an editable combo it is free text, and the selection stays only while
    // the text is its caption.
    void SetCaption(const std::string& s) override;
    // Items, text and selection.
    void Clear();

    int ItemHeight = 16;
    int DropDownCount = 8;
    TImageList* Images = nullptr;  // read when the window is made
    TNotifyEvent OnChange;
    TDrawItemEvent OnDrawItem;

    // Input from the peer (or a test). The user picked an item: the text follows, then
    // OnClick and OnChange.
    void UserSelect(int index);
    // The user typed into the edit part: OnChange.
    void UserTyped(const std::string& text);
    // Owner drawing: the peer binds Canvas to a surface, then DrawItem lets OnDrawItem paint
    // one row (or, with odComboBoxEdit, the edit part) there, with the brush and font set for
    // the row's state.
    TCanvas& Canvas() { return FCanvas; }
    void DrawItem(int index, const TRect& rect, TOwnerDrawState state);

  protected:
    friend class TComboItems;
    friend class TComboExItems;
    int InsertItem(int index, TComboExItem item);
    void DeleteItem(int index);
    void ChangeItem(int index, TComboExItem item);

  private:
    void SelectionChanged();
    TCanvas FCanvas;
    std::vector<TComboExItem> FItems;
    int FItemIndex = -1;
};

// The items of a plain combo box: texts with an object each.
class TComboItems {
  public:
    explicit TComboItems(TCustomCombo* combo);
    int Count() const;
    const std::string& Strings(int index) const;
    void SetString(int index, const std::string& s);
    TObject* Objects(int index) const;
    void SetObject(int index, TObject* o);
    int Add(const std::string& s, TObject* o = nullptr);
    void Insert(int index, const std::string& s);
    void Delete(int index);
    void Clear();
    // The first index whose text equals `s` without regard to case, or -1.
    int IndexOf(const std::string& s) const;

  private:
    TCustomCombo* FCombo;
};

class TComboBox : public TCustomCombo {
  public:
    explicit TComboBox(TComponent* AOwner) : TCustomCombo(AOwner) {}
    const char* ClassName() const override { return "TComboBox"; }
    const char* PeerKind() const override { return "ComboBox"; }
    TComboBoxStyle Style = csDropDown;  // read when the window is made
    bool ListOnly() const override {
        return Style == csDropDownList || Style == csOwnerDrawFixed || Style == csOwnerDrawVariable;
    }
    bool OwnerDraw() const { return Style == csOwnerDrawFixed || Style == csOwnerDrawVariable; }
    TComboItems Items{this};
};

// The items of an extended combo box.
class TComboExItems {
  public:
    explicit TComboExItems(TCustomCombo* combo) : FCombo(combo) {}
    int Count() const { return FCombo->ItemCount(); }
    const TComboExItem& Items(int index) const { return FCombo->ComboItem(index); }
    const TComboExItem& operator[](int index) const { return Items(index); }
    // Appends an item; returns its index.
    int AddItem(const std::string& Caption, int ImageIndex, int SelectedImageIndex,
                int OverlayImageIndex, int Indent, void* Data);
    void SetItem(int index, const TComboExItem& item);
    void Delete(int index);
    void Clear();

  private:
    TCustomCombo* FCombo;
};

class TComboBoxEx : public TCustomCombo {
  public:
    explicit TComboBoxEx(TComponent* AOwner) : TCustomCombo(AOwner) {}
    const char* ClassName() const override { return "TComboBoxEx"; }
    const char* PeerKind() const override { return "ComboBoxEx"; }
    TComboBoxExStyle Style = csExDropDown;  // read when the window is made
    bool ListOnly() const override { return Style == csExDropDownList; }
    TComboExItems ItemsEx{this};
};

// The list view: columns and rows held by the model, as the form's logic fills them (caption,
// sub-items, images, data, selection, check box). A backend shows it as a virtual list that asks
// the model for the rows in sight only, so a refresh costs the same for 10 rows or 10,000.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/uicontrols.h"

class TListView;
class TListItems;
class TListItem;
class TImageList;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TDisplayCode { drBounds, drIcon, drLabel, drSelectBounds };
using TCustomDrawState = uint32_t;
constexpr TCustomDrawState cdsSelected = 0x01;
constexpr TCustomDrawState cdsFocused = 0x10;

using TLVSelectItemEvent = std::function<void(TObject* Sender, TListItem* Item, bool Selected)>;
using TLVCustomDrawItemEvent = std::function<void(TObject* Sender, TListItem* Item,
                                                  TCustomDrawState State, bool& DefaultDraw)>;
struct TListColumn;
using TLVColumnClickEvent = std::function<void(TObject* Sender, TListColumn* Column)>;
// Compare below 0 puts Item1 before Item2, above 0 after it; Data is AlphaSort's 0.
using TLVCompareEvent = std::function<void(TObject* Sender, TListItem* Item1, TListItem* Item2,
                                           int Data, int& Compare)>;

struct TListColumn {
    std::string Caption;
    int Width = 50;
    TAlignment Alignment = taLeftJustify;
    int ImageIndex = -1;  // the header's image from the small images, -1 for none
};

// The texts after a row's caption, one for each column after the first, each with an image.
class TListSubItems {
  public:
    int Count() const { return int(FTexts.size()); }
    const std::string& Strings(int index) const { return FTexts[size_t(index)]; }
    void SetString(int index, const std::string& s);
    int Add(const std::string& s);
    void Insert(int index, const std::string& s);
    void Delete(int index);
    void Clear();
    // The image of sub-item `index` (-1: none).
    int Images(int index) const;

  private:
    friend class TListItem;
    explicit TListSubItems(TListItem* item) : FItem(item) {}
    TListItem* FItem;
    std::vector<std::string> FTexts;
    std::vector<int> FImages;
};

class TListItem {
  public:
    TListItem(const TListItem&) = delete;
    TListItem& operator=(const TListItem&) = delete;
    TListItems* Owner() const { return FOwner; }
    TListView* ListView() const;
    int Index() const { return FIndex; }

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& s);
    TListSubItems& SubItems() { return FSubItems; }
    const TListSubItems& SubItems() const { return FSubItems; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int v);
    int SubItemImages(int index) const { return FSubItems.Images(index); }
    void SetSubItemImages(int index, int image);
    // The program's pointer for the row; never owned.
    void* Data = nullptr;
    // As the view holds it now, the user's latest choice in the control included.
    bool Selected() const;
    // Fires the view's OnSelectItem, as the toolkit does for the program's changes too; in a
    // single-selection view the row selected before is deselected first.
    void SetSelected(bool v);
    bool Checked() const { return FChecked; }
    void SetChecked(bool v);
    // Scrolls the row into sight.
    void MakeVisible(bool PartialOK);
    TRect DisplayRect(TDisplayCode code) const;
    // Removes the row from its view (and frees it).
    void Delete();
    // Names this row alone among every row its view has had, so that a peer finds it again
    // after the rows moved (an address may be taken by a row made after this one went).
    uint64_t Serial() const { return FSerial; }

  private:
    friend class TListItems;
    friend class TListSubItems;
    friend class TListView;
    explicit TListItem(TListItems* owner) : FOwner(owner), FSubItems(this) {}
    void Changed();
    TListItems* FOwner;
    int FIndex = 0;
    uint64_t FSerial = 0;
    std::string FCaption;
    TListSubItems FSubItems;
    int FImageIndex = -1;
    bool FSelected = false;
    bool FChecked = false;
};

// The rows of a list view. Between BeginUpdate and EndUpdate the view is told of the changes
// once, at the end.
class TListItems {
  public:
    explicit TListItems(TListView* owner) : FOwner(owner) {}
    ~TListItems();
    TListView* Owner() const { return FOwner; }
    int Count() const { return int(FItems.size()); }
    TListItem* Item(int index) const { return FItems[size_t(index)].get(); }
    TListItem* operator[](int index) const { return Item(index); }
    TListItem* Add() { return Insert(Count()); }
    TListItem* Insert(int index);
    void Delete(int index);
    void Clear();
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }

  private:
    friend class TListItem;
    friend class TListView;
    void RowsChanged(int first, int last);
    void SelectionChanged(int first, int last);
    // Called before rows are added, removed or moved: the first such change after a flush
    // tells the peer, while its rows still stand where the model's do.
    void RowsWillMove();
    void CountChanged();
    void Flush();
    // The peer's rows stand where the model's do (no count change or sort waits for a flush),
    // so the control's selection can be read back row for row.
    bool InStepWithPeer() const { return !FCountDirty && !FOrderDirty; }
    TListView* FOwner;
    std::vector<std::unique_ptr<TListItem>> FItems;
    int FUpdateCount = 0;
    int FSelCount = 0;
    uint64_t FNextSerial = 0;
    // What changed while updating: the rows [first, last] and their selections, the count.
    int FDirtyFirst = -1, FDirtyLast = -1;
    int FSelFirst = -1, FSelLast = -1;
    bool FCountDirty = false;
    bool FOrderDirty = false;
};

class TListViewPeer : public TWinPeer {
  public:
    virtual void ColumnsChanged() = 0;
    virtual void ImagesChanged() = 0;
    // The rows are about to be added, removed or moved: the peer notes which rows hold the
    // focus and the top of the view. The control is not held still: until RowCountChanged it
    // keeps its old row count and draws the model's rows at that count if it paints, so the
    // count must follow in the same handler, before the control can paint.
    virtual void RowsWillMove() {}
    // Rows were added, removed or moved: the count, and everything in sight, drawn once; the
    // focus and the top of the view stay with the rows that held them.
    virtual void RowCountChanged() = 0;
    // Texts, images or check boxes of the rows first..last changed.
    virtual void RowsChanged(int first, int last) = 0;
    // The program changed the selection of rows among first..last.
    virtual void SelectionChanged(int first, int last) = 0;
    virtual void MakeVisible(int index) = 0;
    // Hands the model (through SetSelectionByUser) a selection the user has made in the
    // control that the model may not have read yet: a control that reports its input later
    // than it takes it answers here. The model asks before it reads or changes its selection
    // or moves its rows, so a command never acts on a row the user has already left, and the
    // program's changes never put an old selection back over the user's.
    virtual void TakeUserSelection() {}
    // The row's rectangle in the view's client coordinates (empty when unknown).
    virtual TRect ItemRect(int index) = 0;
};

class TListView : public TNativeControl {
  public:
    explicit TListView(TComponent* AOwner) : TNativeControl(AOwner), Items(this) {
        SetColor(clWindow);
    }
    ~TListView() override;
    const char* ClassName() const override { return "TListView"; }
    const char* PeerKind() const override { return "ListView"; }
    void Notification(TComponent* AComponent, TOperation Operation) override;

    std::vector<TListColumn> Columns;
    // Tell the view after changing Columns (captions, widths, alignment, images).
    void ColumnsChanged();
    TListItems Items;
    TViewStyle ViewStyle = vsIcon;  // the backend shows every view as a report
    bool MultiSelect = false;
    bool Checkboxes = false;
    bool RowSelect = false;
    bool GridLines = false;
    bool ReadOnly = false;
    bool HideSelection = true;
    bool ShowColumnHeaders = true;
    TImageList* SmallImages() const { return FSmallImages; }
    void SetSmallImages(TImageList* images);
    // The first selected row, or null; the number of selected rows.
    TListItem* Selected() const;
    int SelCount() const;
    // The canvas OnCustomDrawItem sets the row's colours on.
    TCanvas& Canvas() { return FCanvas; }

    TLVSelectItemEvent OnSelectItem;
    TLVCustomDrawItemEvent OnCustomDrawItem;
    TLVColumnClickEvent OnColumnClick;
    TLVCompareEvent OnCompare;
    // Sorts the rows by OnCompare (without it by caption, ASCII letters ignoring case); rows
    // that compare equal keep their order. The rows keep their selection and check marks.
    void AlphaSort();

    // Input from the peer. The rows the user has selected now (in ascending order): the rows
    // that lost the selection are reported first, then those that gained it.
    void SetSelectionByUser(const std::vector<int>& selected);
    void SetCheckedByUser(int index, bool checked);
    void ColumnClick(int index);
    void SetColumnWidthByUser(int index, int width);
    // The colours of a row as OnCustomDrawItem sets them on the canvas (the view's own
    // colours without a handler); the backend asks while it draws the row.
    void CustomDrawRow(int index, TColor& background, TColor& text);

  private:
    friend class TListItem;
    friend class TListItems;
    void SelectItem(TListItem* item, bool selected);
    // Brings the model's selection up to the control's (see TListViewPeer::TakeUserSelection).
    void TakeUserSelection() const;
    TImageList* FSmallImages = nullptr;
    TCanvas FCanvas;
};

// The probe's view of the layer's own control kinds: what each reports and how the probe acts on
// it, always through the model's input methods so that the program's handlers run.
#include <charconv>
#include <type_traits>

#include "platform/probe/uiprobe.h"
#include "platform/ui/uicombobox.h"
#include "platform/ui/uimenus.h"
#include "platform/ui/uiprogressbar.h"
#include "platform/ui/uiscrollbar.h"
#include "platform/ui/uistdctrls.h"
#include "platform/ui/uitreeview.h"
#include "platform/ui/uiupdown.h"

namespace {

// Renders a flag as the single digit the dump lines use, as in "sel=1".
std::string Bit(bool v) {
    return v ? "1" : "0";
}

// "#12" (or "+12", "-12" with that sign): the number; false for anything else.
bool Index(const std::string& value, char sign, int& index) {
    // A lone sign such as "#" fails here, as does a value of another sign. from_chars must then
    // take every character and fit an int, so "#12" gives 12, while "#12x", "#-3" and a number too
    // large for an int all give false.
    if (value.size() < 2 || value[0] != sign) return false;
    const char* end = value.data() + value.size();
    auto [p, ec] = std::from_chars(value.data() + 1, end, index);
    return ec == std::errc() && p == end && index >= 0;
}

// Unlike Index there is no sign character, and negatives pass: "-5" gives -5, while "+5", " 5" and
// "" give false, since from_chars takes neither a plus sign nor leading spaces.
bool Number(const std::string& value, int& n) {
    const char* end = value.data() + value.size();
    auto [p, ec] = std::from_chars(value.data(), end, n);
    return !value.empty() && ec == std::errc() && p == end;
}

// The probe acts through the user's input methods, which leave the screen alone (a user's
// input is on it already); the window is then told, so that it shows what the probe did.
template <class P>
void Tell(TWinControl* c, void (P::*changed)()) {
    // When PeerAs yields null, nothing is told and the model change stands alone.
    if (P* p = c->PeerAs<P>()) (p->*changed)();
}

// Three lines for a ranged control, e.g. "position 5", "min 0", "max 100".
void RangeLines(std::vector<std::string>& lines, int position, int min, int max) {
    lines.push_back("position " + std::to_string(position));
    lines.push_back("min " + std::to_string(min));
    lines.push_back("max " + std::to_string(max));
}

// Describes picks the components of type T. The other methods cast with static_cast through As,
// which relies on Describes having matched the same component first.
template <class T>
class Kind : public TProbeKind {
  public:
    bool Describes(TComponent* c) const override { return dynamic_cast<T*>(c) != nullptr; }

  protected:
    static T* As(TComponent* c) { return static_cast<T*>(c); }
};

// Any control: a click is the control's own (a panel, a skinned button).
class ControlKind : public Kind<TControl> {
  public:
    // A disabled control reports false and gets no click. SetValue writes the text straight
    // through SetText and tells no peer.
    bool Click(TComponent* c) const override {
        if (!As(c)->Enabled()) return false;
        As(c)->Click();
        return true;
    }
    bool SetValue(TComponent* c, const std::string& value) const override {
        As(c)->SetText(value);
        return true;
    }
};

class ButtonKind : public Kind<TButton> {
  public:
    // Same check as the control's click, but registered later, so a TButton is answered here
    // before ControlKind is asked.
    bool Click(TComponent* c) const override {
        if (!As(c)->Enabled()) return false;
        As(c)->Click();
        return true;
    }
};

// A check box or radio button: "0"/"1" as the user clicks it; a click toggles a check box and
// checks a radio button.
template <class T>
class CheckableKind : public Kind<T> {
  public:
    bool Checked(TComponent* c) const override { return this->As(c)->Checked(); }
    bool SetValue(TComponent* c, const std::string& value) const override {
        // Only the exact strings "0" and "1" are accepted; "true" or "01" give false.
        if (value != "0" && value != "1") return false;
        Set(this->As(c), value == "1");
        return true;
    }
    bool Click(TComponent* c) const override {
        T* box = this->As(c);
        if (!box->Enabled()) return false;
        // A radio button is always set checked, while a check box flips: a checked box that is
        // clicked reads "0" afterwards.
        Set(box, std::is_same_v<T, TRadioButton> || !box->Checked());
        return true;
    }

  private:
    // The user-input setter runs first so the program's handlers see the change; then the peer is
    // told, so it shows the new state.
    static void Set(T* box, bool checked) {
        box->SetCheckedByUser(checked);
        Tell(box, &TCheckablePeer::CheckedChanged);
    }
};

class EditKind : public Kind<TEdit> {
  public:
    // Any text is accepted; the model takes it as typed, then TextChanged makes the peer show it.
    bool SetValue(TComponent* c, const std::string& value) const override {
        As(c)->SetTextByUser(value);
        Tell(As(c), &TWinPeer::TextChanged);
        return true;
    }
};

class MemoKind : public Kind<TMemo> {
  public:
    bool Text(TComponent* c, std::string& text) const override {
        text = As(c)->Lines.Text();
        // Only one trailing newline is dropped: "a\nb\n" reads as "a\nb", and "a\n\n" keeps one
        // newline.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return true;
    }
    bool SetValue(TComponent* c, const std::string& value) const override {
        As(c)->Lines.SetText(value);
        As(c)->LinesChanged();
        return true;
    }
};

class ComboKind : public Kind<TCustomCombo> {
  public:
    // One line per item through ProbeItemLine, flagging the row equal to ItemIndex.
    void Dump(TComponent* c, std::vector<std::string>& lines) const override {
        TCustomCombo* combo = As(c);
        for (int i = 0; i < combo->ItemCount(); ++i)
            lines.push_back(
                ProbeItemLine("item", i, i == combo->ItemIndex(), combo->ComboItem(i).Caption));
    }
    bool SetValue(TComponent* c, const std::string& value) const override {
        TCustomCombo* combo = As(c);
        int index;
        // The index form wins over typing, so an editable combo given "#2" selects row 2 rather
        // than receiving the text "#2".
        if (Index(value, '#', index)) return SelectRow(c, index);
        if (!combo->ListOnly()) {
            // An editable combo takes any text as typed, even text matching no item, and always
            // succeeds.
            combo->UserTyped(value);
            Tell(combo, &TComboBoxPeer::SelectionChanged);
            return true;
        }
        // A drop-down list takes no typing: the user picks the item of that caption.
        for (int i = 0; i < combo->ItemCount(); ++i)
            if (combo->ComboItem(i).Caption == value) return SelectRow(c, i);
        // Reached only when no caption matched exactly; the first exact match above wins, and case
        // and spaces count.
        return false;
    }
    bool SelectRow(TComponent* c, int row) const override {
        // Only the upper bound is checked; Index never yields a negative row on the SetValue path.
        if (row >= As(c)->ItemCount()) return false;
        As(c)->UserSelect(row);
        Tell(As(c), &TComboBoxPeer::SelectionChanged);
        return true;
    }
};

class ListViewKind : public Kind<TListView> {
  public:
    void Dump(TComponent* c, std::vector<std::string>& lines) const override {
        TListView* view = As(c);
        for (int i = 0; i < view->Items.Count(); ++i) {
            TListItem* item = view->Items[i];
            // Each row reads like "row 0 sel=1 chk=0 img=2 Name | Size", with the cells coming
            // from Cells.
            lines.push_back("row " + std::to_string(i) + " sel=" + Bit(item->Selected()) +
                            " chk=" + Bit(item->Checked()) +
                            " img=" + std::to_string(item->ImageIndex()) + " " + Cells(item));
        }
    }
    bool SetValue(TComponent* c, const std::string& value) const override {
        int row;
        if (Index(value, '#', row)) return SelectRow(c, row);
        // "+3" checks row 3 and "-3" unchecks it, the sign deciding the state; a value in none of
        // the three forms gives false.
        bool check = Index(value, '+', row);
        if (!check && !Index(value, '-', row)) return false;
        TListView* view = As(c);
        // The bound is checked once the row is known; an unknown row leaves every check as it was.
        if (row >= view->Items.Count()) return false;
        view->SetCheckedByUser(row, check);
        // Only the changed row is redrawn, as the range row..row.
        if (auto* p = view->PeerAs<TListViewPeer>()) p->RowsChanged(row, row);
        return true;
    }
    bool SelectRow(TComponent* c, int row) const override {
        TListView* view = As(c);
        if (row >= view->Items.Count()) return false;
        // The selection becomes this one row alone, dropping any other selected rows.
        view->SetSelectionByUser({row});
        if (auto* p = view->PeerAs<TListViewPeer>()) {
            // The whole range is told, since the rows that lost their selection can lie anywhere;
            // the chosen row is then scrolled into view.
            p->SelectionChanged(0, view->Items.Count() - 1);
            if (row < view->Items.Count()) p->MakeVisible(row);
        }
        return true;
    }
    bool DblClickRow(TComponent* c, int row) const override {
        // The row is selected first, so the double-click handler finds it selected; a row out of
        // range gets no double click.
        if (!SelectRow(c, row)) return false;
        As(c)->DblClick();
        return true;
    }
    // The row's caption and sub-items, as status.txt and the dump show them.
    static std::string Cells(TListItem* item) {
        // Cells are joined with " | ", each after ProbeText: a caption "a.txt" with sub-items "3"
        // and "KB" gives "a.txt | 3 | KB".
        std::string text = ProbeText(item->Caption());
        for (int i = 0; i < item->SubItems().Count(); ++i)
            text += " | " + ProbeText(item->SubItems().Strings(i));
        return text;
    }
};

class TreeViewKind : public Kind<TTreeView> {
  public:
    void Dump(TComponent* c, std::vector<std::string>& lines) const override {
        TTreeView* tree = As(c);
        for (int i = 0; i < tree->Items.Count(); ++i) {
            TTreeNode* node = tree->Items.Item(i);
            // One line per node in Items order, e.g. "node 4 level=1 img=0 sel=0 Notes", with the
            // level giving the nesting.
            lines.push_back("node " + std::to_string(i) +
                            " level=" + std::to_string(node->Level()) +
                            " img=" + std::to_string(node->ImageIndex()) +
                            " sel=" + Bit(node->Selected()) + " " + ProbeText(node->Text()));
        }
        // What a harness driving the real pointer and keys waits for: the node a drag would
        // drop on, and the node whose edit box is open.
        if (TTreeNode* node = tree->DropTarget())
            lines.push_back("drop " + std::to_string(node->AbsoluteIndex()));
        // Like the drop line, this one is named by AbsoluteIndex and left out while no node is
        // being edited.
        if (TTreeNode* node = tree->EditingNode())
            lines.push_back("edit " + std::to_string(node->AbsoluteIndex()));
    }
    bool SetValue(TComponent* c, const std::string& value) const override {
        int index;
        // Only "#n" is accepted; a tree takes no typed text here.
        return Index(value, '#', index) && SelectRow(c, index);
    }
    bool SelectRow(TComponent* c, int row) const override {
        TTreeNode* node = As(c)->Items.Item(row);
        // A null node gives false and leaves the selection unchanged.
        if (!node) return false;
        As(c)->UserSelect(node);
        Tell(As(c), &TTreeViewPeer::SelectionChanged);
        return true;
    }
    bool DblClickRow(TComponent* c, int row) const override {
        if (!SelectRow(c, row)) return false;
        As(c)->DblClick();
        return true;
    }
};

class PageControlKind : public Kind<TPageControl> {
  public:
    void Dump(TComponent* c, std::vector<std::string>& lines) const override {
        TPageControl* pages = As(c);
        // The active page is found by comparing sheets, so pages with hidden tabs are listed and
        // can be flagged too.
        for (int i = 0; i < pages->PageCount(); ++i)
            lines.push_back(ProbeItemLine("page", i, pages->Pages(i) == pages->ActivePage(),
                                          pages->Pages(i)->Caption()));
    }
    bool SetValue(TComponent* c, const std::string& value) const override {
        int index;
        return Index(value, '#', index) && SelectPage(c, index);
    }
    bool SelectPage(TComponent* c, int index) const override {
        TPageControl* pages = As(c);
        // Index never yields a negative; a page past the last gives false.
        if (index >= pages->PageCount()) return false;
        TTabSheet* sheet = pages->Pages(index);
        // The user reaches a page by its tab; a page without one only by program.
        if (!sheet->TabVisible()) {
            pages->SetActivePage(sheet);
            return true;
        }
        // The tab's own index is passed, which need not equal the page index once some pages hide
        // their tabs. The result is whatever UserSelectTab reports, and the peer is told either
        // way.
        bool changed = pages->UserSelectTab(sheet->TabIndex());
        Tell(pages, &TPageControlPeer::ActivePageChanged);
        return changed;
    }
};

class NotebookKind : public Kind<TNotebook> {
  public:
    void Dump(TComponent* c, std::vector<std::string>& lines) const override {
        TNotebook* book = As(c);
        for (int i = 0; i < book->PageCount(); ++i)
            lines.push_back(
                ProbeItemLine("page", i, i == book->PageIndex(), book->Pages(i)->Caption()));
    }
    bool SetValue(TComponent* c, const std::string& value) const override {
        int index;
        return Index(value, '#', index) && SelectPage(c, index);
    }
    bool SelectPage(TComponent* c, int index) const override {
        if (index >= As(c)->PageCount()) return false;
        // The page index is set directly and no peer is told, unlike the page control.
        As(c)->SetPageIndex(index);
        return true;
    }
};

class StatusBarKind : public Kind<TStatusBar> {
  public:
    void Dump(TComponent* c, std::vector<std::string>& lines) const override {
        TStatusBar* bar = As(c);
        // One line per panel, e.g. "panel 1 Ready"; this kind gives no SetValue or Click.
        for (int i = 0; i < bar->Panels.Count(); ++i)
            lines.push_back("panel " + std::to_string(i) + " " + ProbeText(bar->Panels[i]->Text()));
    }
};

class ProgressBarKind : public Kind<TProgressBar> {
  public:
    void Dump(TComponent* c, std::vector<std::string>& lines) const override {
        RangeLines(lines, As(c)->Position(), As(c)->Min(), As(c)->Max());
    }
};

class ScrollBarKind : public Kind<TScrollBar> {
  public:
    void Dump(TComponent* c, std::vector<std::string>& lines) const override {
        RangeLines(lines, As(c)->Position(), As(c)->Min(), As(c)->Max());
    }
    bool SetValue(TComponent* c, const std::string& value) const override {
        int n;
        // The number goes to UserScroll without being checked against Min or Max here.
        if (!Number(value, n)) return false;
        As(c)->UserScroll(scPosition, n);
        Tell(As(c), &TScrollBarPeer::ParamsChanged);
        return true;
    }
};

class UpDownKind : public Kind<TUpDown> {
  public:
    void Dump(TComponent* c, std::vector<std::string>& lines) const override {
        RangeLines(lines, As(c)->Position(), As(c)->Min(), As(c)->Max());
    }
    bool SetValue(TComponent* c, const std::string& value) const override {
        int n;
        if (!Number(value, n)) return false;
        // Set through SetPosition rather than a user-input method, and no peer is told.
        As(c)->SetPosition(n);
        return true;
    }
};

class ToolButtonKind : public Kind<TToolButton> {
  public:
    // A tool button reports its Down state as checked.
    bool Checked(TComponent* c) const override { return As(c)->Down(); }
    bool Click(TComponent* c) const override {
        if (!As(c)->Enabled()) return false;
        // UserClick rather than Click, so the click takes the user's path.
        As(c)->UserClick();
        return true;
    }
};

void MenuLines(TMenuItem* parent, std::vector<std::string>& lines) {
    // Depth first, each item just before its own sub-items and with no indentation. Separators are
    // skipped together with anything under them, and an unnamed item shows as "-", e.g. "item -
    // checked=0 enabled=1 visible=1 Open".
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (item->IsLine()) continue;
        lines.push_back("item " + (item->Name.empty() ? std::string("-") : item->Name) +
                        " checked=" + Bit(item->Checked()) + " enabled=" + Bit(item->Enabled()) +
                        " visible=" + Bit(item->Visible()) + " " + ProbeText(item->Caption()));
        MenuLines(item, lines);
    }
}

class MenuItemKind : public Kind<TMenuItem> {
  public:
    bool Checked(TComponent* c) const override { return As(c)->Checked(); }
    void Dump(TComponent* c, std::vector<std::string>& lines) const override {
        MenuLines(As(c), lines);
    }
    bool Click(TComponent* c) const override {
        TMenuItem* item = As(c);
        // Climbs ParentItem to the top item, whose Owner is then tested for a popup menu.
        TMenuItem* root = item;
        while (root->ParentItem()) root = root->ParentItem();
        // An item of a popup menu is reached by opening the popup, which runs its OnPopup.
        if (auto* popup = dynamic_cast<TPopupMenu*>(root->Owner()); popup && popup->OnPopup)
            popup->OnPopup(popup);
        // OnPopup has already run, so a handler that enables or shows items there decides whether
        // this click goes through.
        if (!item->Enabled() || !item->Visible()) return false;
        item->Click();
        return true;
    }
};

class MenuKind : public Kind<TMenu> {
  public:
    void Dump(TComponent* c, std::vector<std::string>& lines) const override {
        MenuLines(As(c)->Items(), lines);
    }
};

}  // namespace

// The layer's kinds, the most general first (those registered later are asked first).
void RegisterLayerProbeKinds(std::vector<std::unique_ptr<TProbeKind>>& kinds) {
    // Registered first, ControlKind is asked last, so it only answers for controls that no later
    // kind describes.
    kinds.push_back(std::make_unique<ControlKind>());
    kinds.push_back(std::make_unique<ButtonKind>());
    // One template serves both boxes; the radio button's type changes only what a click does.
    kinds.push_back(std::make_unique<CheckableKind<TCheckBox>>());
    kinds.push_back(std::make_unique<CheckableKind<TRadioButton>>());
    kinds.push_back(std::make_unique<EditKind>());
    kinds.push_back(std::make_unique<MemoKind>());
    kinds.push_back(std::make_unique<ComboKind>());
    kinds.push_back(std::make_unique<ListViewKind>());
    kinds.push_back(std::make_unique<TreeViewKind>());
    kinds.push_back(std::make_unique<PageControlKind>());
    kinds.push_back(std::make_unique<NotebookKind>());
    kinds.push_back(std::make_unique<StatusBarKind>());
    kinds.push_back(std::make_unique<ProgressBarKind>());
    kinds.push_back(std::make_unique<ScrollBarKind>());
    kinds.push_back(std::make_unique<UpDownKind>());
    kinds.push_back(std::make_unique<ToolButtonKind>());
    kinds.push_back(std::make_unique<MenuItemKind>());
    kinds.push_back(std::make_unique<MenuKind>());
}

// Gives the rest of the probe Cells, so a list row reads the same in every output.
std::string ProbeListRow(TListItem* item) {
    return ListViewKind::Cells(item);
}

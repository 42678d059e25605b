// Combo boxes: a native combo for the plain kinds; an owner-drawn one where the model draws
// its rows (OnDrawItem) or where items carry images and an indent (the extended combo). The
// user's choice and typing go to the model; the program's changes are applied without events.
#include <wx/combobox.h>
#include <wx/odcombo.h>

#include "platform/ui/uicombobox.h"
#include "platform/wx/uiwximagelist.h"
#include "platform/wx/uiwxpeer.h"

namespace {

// Rows drawn by the model: its OnDrawItem, or for an extended combo the item's image at its
// indent followed by the caption.
class DrawnCombo : public wxOwnerDrawnComboBox {
  public:
    DrawnCombo(TCustomCombo* model, wxWindow* parent, long style)
        : wxOwnerDrawnComboBox(parent, wxID_ANY, wxString(), wxPoint(model->Left(), model->Top()),
                               wxSize(std::max(1, model->Width()), std::max(1, model->Height())), 0,
                               nullptr, style),
          model_(model) {
        if (model->Images) images_ = ToWxBundles(*model->Images);
    }

  private:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override {
        if (item == wxNOT_FOUND || item >= model_->ItemCount()) return;
        auto* combo = dynamic_cast<TComboBox*>(model_);
        if (combo && combo->OwnerDraw()) {
            DrawByModel(dc, rect, item, flags);
            return;
        }
        const TComboExItem& it = model_->ComboItem(item);
        int x = rect.x + 2 + ((flags & wxODCB_PAINTING_CONTROL) ? 0 : it.Indent * 10);
        bool selected = flags & wxODCB_PAINTING_SELECTED;
        int image = selected && it.SelectedImageIndex >= 0 ? it.SelectedImageIndex : it.ImageIndex;
        if (image >= 0 && image < int(images_.size())) {
            // At the window's scale: a doubled desktop gets the theme's larger icon.
            const wxBitmapBundle& bundle = images_[size_t(image)];
            const wxSize size = bundle.GetPreferredLogicalSizeFor(this);
            dc.DrawBitmap(bundle.GetBitmapFor(this), x, rect.y + (rect.height - size.y) / 2, true);
            x += size.x + 4;
        }
        dc.DrawText(ToWx(it.Caption), x, rect.y + (rect.height - dc.GetCharHeight()) / 2);
    }
    // The model paints the row on the layer's canvas; the result is copied to the screen. The
    // closed combo's field is taller than a row on this desktop: the row is painted at its own
    // height on the field's middle line, a small margin in from the left edge, as the field of
    // a combo one row high shows it, and the rest of the field keeps the control's colour.
    void DrawByModel(wxDC& dc, const wxRect& rect, int item, int flags) const {
        if (rect.width <= 0 || rect.height <= 0) return;
        TBitmap surface(rect.width, rect.height);
        TOwnerDrawState state = 0;
        if (flags & wxODCB_PAINTING_SELECTED) state |= odSelected | odFocused;
        if (flags & wxODCB_PAINTING_CONTROL) state |= odComboBoxEdit;
        if (!model_->Enabled()) state |= odDisabled;
        TRect row = Rect(0, 0, rect.width, rect.height);
        if ((flags & wxODCB_PAINTING_CONTROL) && model_->ItemHeight > 0 &&
            model_->ItemHeight < rect.height) {
            surface.Canvas().Brush.Color = model_->Color();
            surface.Canvas().FillRect(row);
            constexpr int kMargin = 3;
            const int top = (rect.height - model_->ItemHeight) / 2;
            row = Rect(kMargin, top, rect.width, top + model_->ItemHeight);
        }
        // On a scaled desktop the theme icons the model draws are drawn again from the
        // theme's larger icon, as on the layer's other canvases.
        BeginSharpIcons(&surface, GetContentScaleFactor());
        model_->Canvas().Attach(&surface, TPoint{row.Left, row.Top}, row);
        model_->DrawItem(item, Rect(0, 0, row.Width(), row.Height()), state);
        model_->Canvas().Attach(nullptr, TPoint{0, 0}, TRect{});
        dc.DrawBitmap(wxBitmap(ToWxImage(surface)), rect.x, rect.y);
        EndSharpIcons(dc, surface, rect.GetTopLeft());
    }
    wxCoord OnMeasureItem(size_t) const override { return std::max(1, model_->ItemHeight); }
    TCustomCombo* model_;
    wxVector<wxBitmapBundle> images_;
};

// The peer over either combo: both are item containers with a text entry.
template <class Combo>
class WxComboPeer : public WxWindowPeer<TComboBoxPeer> {
  public:
    WxComboPeer(TCustomCombo* model, Combo* combo) : WxWindowPeer(model), model_(model) {
        combo_ = combo;
        for (int i = 0; i < model->ItemCount(); ++i)
            combo_->Append(ToWx(model->ComboItem(i).Caption));
        SelectionChanged();
        Attach(combo_, kContextMenu | kNaturalHeight);
        combo_->Bind(wxEVT_COMBOBOX,
                     [this](wxCommandEvent&) { model_->UserSelect(combo_->GetSelection()); });
        if (!model->ListOnly())
            combo_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
                // Choosing an item changes the text too; the choice itself follows as
                // wxEVT_COMBOBOX, so the text of a newly chosen item is not typing.
                int sel = combo_->GetSelection();
                wxString value = combo_->GetValue();
                if (sel != wxNOT_FOUND && sel != model_->ItemIndex() &&
                    combo_->GetString(unsigned(sel)) == value)
                    return;
                model_->UserTyped(FromWx(value));
            });
    }
    void TextChanged() override { SelectionChanged(); }
    void ItemInserted(int index) override {
        combo_->Insert(ToWx(model_->ComboItem(index).Caption), unsigned(index));
    }
    void ItemDeleted(int index) override { combo_->Delete(unsigned(index)); }
    void ItemChanged(int index) override {
        combo_->SetString(unsigned(index), ToWx(model_->ComboItem(index).Caption));
    }
    void ItemsCleared() override { combo_->Clear(); }
    void SelectionChanged() override {
        combo_->SetSelection(model_->ItemIndex());
        if (!model_->ListOnly()) combo_->ChangeValue(ToWx(model_->Caption()));
    }

  private:
    TCustomCombo* model_;
    Combo* combo_;
};

std::unique_ptr<TWinPeer> MakeComboPeer(TWinControl* control, wxWindow* parent) {
    if (!parent) return nullptr;
    auto* model = static_cast<TComboBox*>(control);
    long style = model->ListOnly() ? wxCB_READONLY : wxCB_DROPDOWN;
    if (model->OwnerDraw())
        return std::make_unique<WxComboPeer<wxOwnerDrawnComboBox>>(
            model, new DrawnCombo(model, parent, style));
    return std::make_unique<WxComboPeer<wxComboBox>>(
        model, new wxComboBox(parent, wxID_ANY, wxString(), wxPoint(model->Left(), model->Top()),
                              wxSize(std::max(1, model->Width()), std::max(1, model->Height())), 0,
                              nullptr, style));
}

std::unique_ptr<TWinPeer> MakeComboExPeer(TWinControl* control, wxWindow* parent) {
    if (!parent) return nullptr;
    auto* model = static_cast<TComboBoxEx*>(control);
    return std::make_unique<WxComboPeer<wxOwnerDrawnComboBox>>(
        model, new DrawnCombo(model, parent, model->ListOnly() ? wxCB_READONLY : 0));
}

}  // namespace

void RegisterWxComboBoxPeer(TWxPeerRegistry& r) {
    r.Add("ComboBox", &MakeComboPeer);
    r.Add("ComboBoxEx", &MakeComboExPeer);
}

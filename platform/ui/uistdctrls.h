// The standard and common controls the forms use, as models: labels, buttons, check boxes,
// edits, memos, panels and group boxes; the list view, tool bars, status bars, notebooks and
// page controls have their own headers, included here. Native controls draw themselves through
// their peers.
#pragma once
#include <string>
#include <vector>

#include "platform/ui/uiforms.h"
#include "platform/ui/uilistview.h"
#include "platform/ui/uipages.h"
#include "platform/ui/uistatusbar.h"
#include "platform/ui/uitoolbar.h"

class TCustomLabel : public TGraphicControl {
  public:
    explicit TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {}
    const char* ClassName() const override { return "TCustomLabel"; }
    bool Transparent = false;
    bool AutoSize = true;
    // DT_ flags: DT_LEFT, DT_CENTER or DT_RIGHT, with DT_WORDBREAK for a text that wraps
    // within the label's width.
    uint32_t Alignment = DT_LEFT;
    // "&x" in the caption underlines x and Alt+x focuses FocusControl (when null, the field
    // beside or below the label); "&&" draws one ampersand.
    bool ShowAccelChar = true;
    TWinControl* FocusControl = nullptr;
    // The caption as drawn (without its mnemonic marks).
    std::string DrawnText() const;
    // The size of the drawn text in the label's font (the height of the wrapped lines within
    // the label's width when it wraps).
    TSize NaturalSize() override;
    // The control Alt+mnemonic focuses.
    TWinControl* AccelTarget() const;
    void Paint() override;
};

class TLabel : public TCustomLabel {
  public:
    explicit TLabel(TComponent* AOwner) : TCustomLabel(AOwner) {}
    const char* ClassName() const override { return "TLabel"; }
};

class TButton : public TNativeControl {
  public:
    explicit TButton(TComponent* AOwner) : TNativeControl(AOwner) {}
    const char* ClassName() const override { return "TButton"; }
    const char* PeerKind() const override { return "Button"; }
    int ModalResult = mrNone;
    bool Default = false;
    bool Cancel = false;
    // Runs OnClick, then hands the button's modal result to its form.
    void Click() override;
};

// The peer of a check box or radio button.
class TCheckablePeer : public TWinPeer {
  public:
    virtual void CheckedChanged() = 0;
};

class TCheckBox : public TNativeControl {
  public:
    explicit TCheckBox(TComponent* AOwner) : TNativeControl(AOwner) {}
    const char* ClassName() const override { return "TCheckBox"; }
    const char* PeerKind() const override { return "CheckBox"; }
    bool Checked() const { return FChecked; }
    // A change of state fires OnClick, as the toolkit does.
    void SetChecked(bool v);
    // Input from the peer: the user toggled the box.
    void SetCheckedByUser(bool v);

  private:
    void UncheckSiblings();
    bool FChecked = false;
};

class TRadioButton : public TNativeControl {
  public:
    explicit TRadioButton(TComponent* AOwner) : TNativeControl(AOwner) {}
    const char* ClassName() const override { return "TRadioButton"; }
    const char* PeerKind() const override { return "RadioButton"; }
    bool Checked() const { return FChecked; }
    void SetChecked(bool v);
    // Input from the peer: the user chose this button.
    void SetCheckedByUser(bool v);

  private:
    void UncheckSiblings();
    bool FChecked = false;
};

class TStaticText : public TNativeControl {
  public:
    explicit TStaticText(TComponent* AOwner) : TNativeControl(AOwner) {}
    const char* ClassName() const override { return "TStaticText"; }
    const char* PeerKind() const override { return "StaticText"; }
};

class TEdit : public TNativeControl {
  public:
    explicit TEdit(TComponent* AOwner) : TNativeControl(AOwner) { SetColor(clWindow); }
    const char* ClassName() const override { return "TEdit"; }
    const char* PeerKind() const override { return "Edit"; }
    bool ReadOnly = false;
    // Not 0: the edit masks what it holds (a password). GTK decides this when the window is
    // made, so it is set before the edit is first shown; the mask is the desktop's own symbol.
    char PasswordChar = 0;
    TNotifyEvent OnChange;
    // Every change of the text fires OnChange (typing, or the program setting it).
    void SetCaption(const std::string& s) override;
    // Input from the peer: the user typed; the native control already shows the text.
    void SetTextByUser(const std::string& s);
};

class TMemoPeer : public TWinPeer {
  public:
    virtual void LinesChanged() = 0;
    // One line was added at the end (the peer appends it without re-reading the rest).
    virtual void LineAppended() = 0;
    // The text the user has selected (empty when none).
    virtual std::string SelectedText() = 0;
};

class TMemo : public TNativeControl {
  public:
    explicit TMemo(TComponent* AOwner) : TNativeControl(AOwner) { SetColor(clWindow); }
    const char* ClassName() const override { return "TMemo"; }
    const char* PeerKind() const override { return "Memo"; }
    bool ReadOnly = false;
    bool WordWrap = true;
    // The lines; after changing them call LinesChanged so that the peer shows them.
    TStringList Lines;
    void LinesChanged() {
        if (auto* p = PeerAs<TMemoPeer>()) p->LinesChanged();
    }
    void Append(const std::string& line);
    void Clear();
    // Input from the peer: the user edited the text; the native control already shows it.
    void SetTextByUser(const std::string& s) { Lines.SetText(s); }
    // The selected text: the peer's when shown, else the value a test set.
    std::string SelText() const;
    void SetSelText(const std::string& s) { FSelText = s; }

  private:
    std::string FSelText;
};

class TPanel : public TWinControl {
  public:
    explicit TPanel(TComponent* AOwner) : TWinControl(AOwner) {}
    const char* ClassName() const override { return "TPanel"; }
    const char* PeerKind() const override { return "Panel"; }
    void PaintBackground(TCanvas& canvas) override;
};

class TGroupBox : public TWinControl {
  public:
    explicit TGroupBox(TComponent* AOwner) : TWinControl(AOwner) {}
    const char* ClassName() const override { return "TGroupBox"; }
    const char* PeerKind() const override { return "GroupBox"; }
    void PaintBackground(TCanvas& canvas) override;
};

class TRadioGroup : public TGroupBox {
  public:
    explicit TRadioGroup(TComponent* AOwner) : TGroupBox(AOwner) {}
    const char* ClassName() const override { return "TRadioGroup"; }
    TStringList Items;
    int ItemIndex = -1;
};

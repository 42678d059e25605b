// The standard and common controls the forms use, as models: labels, buttons, check boxes,
// edits, memos, panels, group boxes, list view columns, tab sheets, tool buttons, status bars.
// Native controls draw themselves through their peers.
#pragma once
#include <string>
#include <vector>

#include "platform/ui/uiforms.h"

class TCustomLabel : public TGraphicControl {
  public:
    explicit TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {}
    const char* ClassName() const override { return "TCustomLabel"; }
    bool Transparent = false;
    bool AutoSize = true;
    uint32_t Alignment = DT_LEFT;
    void Paint() override;
};

class TLabel : public TCustomLabel {
  public:
    explicit TLabel(TComponent* AOwner) : TCustomLabel(AOwner) {}
    const char* ClassName() const override { return "TLabel"; }
};

// A native windowed control: its peer draws it.
class TNativeControl : public TWinControl {
  public:
    explicit TNativeControl(TComponent* AOwner) : TWinControl(AOwner) {}
    bool PaintsSurface() const override { return false; }
};

class TButton : public TNativeControl {
  public:
    explicit TButton(TComponent* AOwner) : TNativeControl(AOwner) {}
    const char* ClassName() const override { return "TButton"; }
    int ModalResult = mrNone;
    bool Default = false;
    bool Cancel = false;
    // Runs OnClick, then hands the button's modal result to its form.
    void Click() override;
};

class TCheckBox : public TNativeControl {
  public:
    explicit TCheckBox(TComponent* AOwner) : TNativeControl(AOwner) {}
    const char* ClassName() const override { return "TCheckBox"; }
    bool Checked() const { return FChecked; }
    // A change of state fires OnClick, as the toolkit does.
    void SetChecked(bool v);

  private:
    bool FChecked = false;
};

class TRadioButton : public TNativeControl {
  public:
    explicit TRadioButton(TComponent* AOwner) : TNativeControl(AOwner) {}
    const char* ClassName() const override { return "TRadioButton"; }
    bool Checked() const { return FChecked; }
    void SetChecked(bool v);

  private:
    bool FChecked = false;
};

class TStaticText : public TNativeControl {
  public:
    explicit TStaticText(TComponent* AOwner) : TNativeControl(AOwner) {}
    const char* ClassName() const override { return "TStaticText"; }
};

class TEdit : public TNativeControl {
  public:
    explicit TEdit(TComponent* AOwner) : TNativeControl(AOwner) { SetColor(clWindow); }
    const char* ClassName() const override { return "TEdit"; }
    bool ReadOnly = false;
    TNotifyEvent OnChange;
    // Every change of the text fires OnChange (typing, or the program setting it).
    void SetCaption(const std::string& s) override;
};

class TMemo : public TNativeControl {
  public:
    explicit TMemo(TComponent* AOwner) : TNativeControl(AOwner) { SetColor(clWindow); }
    const char* ClassName() const override { return "TMemo"; }
    bool ReadOnly = false;
    bool WordWrap = true;
    // The lines; after changing them call LinesChanged so that the peer shows them.
    TStringList Lines;
    void LinesChanged() { PeerChanged(pcItems); }
    void Append(const std::string& line);
    void Clear();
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
    void PaintBackground(TCanvas& canvas) override;
};

class TGroupBox : public TWinControl {
  public:
    explicit TGroupBox(TComponent* AOwner) : TWinControl(AOwner) {}
    const char* ClassName() const override { return "TGroupBox"; }
    void PaintBackground(TCanvas& canvas) override;
};

class TRadioGroup : public TGroupBox {
  public:
    explicit TRadioGroup(TComponent* AOwner) : TGroupBox(AOwner) {}
    const char* ClassName() const override { return "TRadioGroup"; }
    TStringList Items;
    int ItemIndex = -1;
};

class TTabSheet : public TWinControl {
  public:
    explicit TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {}
    const char* ClassName() const override { return "TTabSheet"; }
};

class TToolButton : public TGraphicControl {
  public:
    explicit TToolButton(TComponent* AOwner) : TGraphicControl(AOwner) {}
    const char* ClassName() const override { return "TToolButton"; }
    int ImageIndex = -1;
    bool Down = false;
};

struct TListColumn {
    std::string Caption;
    int Width = 50;
};

class TListView : public TNativeControl {
  public:
    explicit TListView(TComponent* AOwner) : TNativeControl(AOwner) { SetColor(clWindow); }
    const char* ClassName() const override { return "TListView"; }
    std::vector<TListColumn> Columns;
    void ColumnsChanged() { PeerChanged(pcItems); }
};

struct TStatusPanel {
    std::string Text;
    int Width = 50;
};

class TStatusBar : public TNativeControl {
  public:
    explicit TStatusBar(TComponent* AOwner) : TNativeControl(AOwner) { Align = alBottom; }
    const char* ClassName() const override { return "TStatusBar"; }
    std::vector<TStatusPanel> Panels;
    // Sets a panel's text; the peer is told only when it changed.
    void SetPanelText(int index, const std::string& text);
};

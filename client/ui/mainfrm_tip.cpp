// The main window's side of the mini status window: making, wiring and placing it, its status
// image, the menu its texts open, and the switches that show it or the main window.
#include "client/ui/mainfrm.h"
#include "client/ui/stip.h"
#include "platform/ui/uiscreen.h"

void CreateMiniWindow(TfrmMain* form) {
    if (!frmTip) frmTip = new TfrmTip(nullptr);
    TRect area = WorkAreaRect();
    for (TLabel* label : {frmTip->lbDownload, frmTip->lbUpload, frmTip->lbJob})
        label->OnClick = [form](TObject* s) { MiniWindowLabelClick(form, s); };
    frmTip->pbStatus->OnPaint = [form](TObject* s) { PaintMiniStatusIcon(form, s); };
    frmTip->pbStatus->OnDblClick = [form](TObject* s) { form->OpenHideQuorlavin1Click(s); };
    // Each axis on its own: a stored place outside the work area (a screen that changed)
    // gives way to the default near the top right corner, two caption heights down.
    int left =
        area.Left <= TipLeft && TipLeft < area.Right
            ? TipLeft
            : area.Right - frmTip->Width() - 2 * GetSystemMetrics(SM_CXSMSIZE) + area.Left - 1;
    int top = area.Top <= TipTop && TipTop < area.Bottom
                  ? TipTop
                  : area.Top + 2 * GetSystemMetrics(SM_CYCAPTION);
    if (top < 0) top = 1;
    frmTip->SetBounds(left, top, frmTip->Width(), frmTip->Height());
    frmTip->SetStayOnTop(true);
}

void DestroyMiniWindow() {
    delete frmTip;
    frmTip = nullptr;
}

void PaintMiniStatusIcon(TfrmMain* form, TObject*) {
    if (!frmTip) return;
    if (form->Core.SummaryImageIndex <= 0 || form->Core.SummaryImageIndex >= form->ilGlyph->Count())
        form->Core.SummaryImageIndex = 6;
    form->ilGlyph->Draw(frmTip->pbStatus->Canvas(), 0, 0, form->Core.SummaryImageIndex);
}

void MiniWindowLabelClick(TfrmMain* form, TObject* Sender) {
    // A press that dragged the strip opens nothing; neither does the status image.
    auto* label = dynamic_cast<TLabel*>(Sender);
    if (!frmTip || frmTip->Moved || !label) return;
    form->pmTray->Popup(frmTip->Left() + label->Left(), frmTip->Top() + frmTip->Height());
}

void TfrmMain::ShowHideMiniBar1Click(TObject*) {
    Core.AppOption.MiniBar = !Core.AppOption.MiniBar;
    ::UpdateCaptionTexts(this);
}

void TfrmMain::OpenHideQuorlavin1Click(TObject*) {
    if (Visible())
        stTrayIcon->Minimize(nullptr);
    else
        stTrayIcon->Restore(nullptr);
}

// The main window's side of the mini status window: making, wiring and placing it, its status
// image, the menu its texts open, and the switches that show it or the main window.
#include "client/ui/mainfrm.h"
#include "client/ui/stip.h"
#include "platform/ui/uiscreen.h"

void QTrayPart::CreateMiniWindow() {
    if (!frmTip) frmTip = new TfrmTip(nullptr);
    TRect area = WorkAreaRect();
    for (TLabel* label : {frmTip->lbDownload, frmTip->lbUpload, frmTip->lbJob})
        label->OnClick = [this](TObject* s) { MiniLabelClick(s); };
    frmTip->pbStatus->OnPaint = [this](TObject*) { PaintMiniStatusIcon(); };
    frmTip->pbStatus->OnDblClick = ToggleWindow;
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

void QTrayPart::DestroyMiniWindow() {
    delete frmTip;
    frmTip = nullptr;
}

void QTrayPart::PaintMiniStatusIcon() {
    if (!frmTip) return;
    if (Core.SummaryImageIndex <= 0 || Core.SummaryImageIndex >= Glyphs->Count())
        Core.SummaryImageIndex = 6;
    Glyphs->Draw(frmTip->pbStatus->Canvas(), 0, 0, Core.SummaryImageIndex);
}

void QTrayPart::MiniLabelClick(TObject* Sender) {
    // A press that dragged the strip opens nothing; neither does the status image.
    auto* label = dynamic_cast<TLabel*>(Sender);
    if (!frmTip || frmTip->Moved || !label) return;
    Menu->Popup(frmTip->Left() + label->Left(), frmTip->Top() + frmTip->Height());
}

void TfrmMain::ShowHideMiniBar1Click(TObject*) {
    Core.AppOption.MiniBar = !Core.AppOption.MiniBar;
    Tray->UpdateCaptionTexts();
}

void TfrmMain::OpenHideQuorlavin1Click(TObject*) {
    if (Visible())
        stTrayIcon->Minimize(nullptr);
    else
        stTrayIcon->Restore(nullptr);
}

// The status bar's gauge of the selected job, and the periodic status refresh: the mini
// window's texts while the main window is hidden, and one queued job notice a refresh as a
// balloon of the notification-area icon.
#include <cstdio>
#include <memory>
#include <string>

#include "client/ui/mainfrm.h"
#include "client/ui/stip.h"
#include "storage/qnotices.h"

namespace {

std::string Printf(const char* format, auto... args) {
    char buf[512];
    std::snprintf(buf, sizeof(buf), format, args...);
    return buf;
}

}  // namespace

void TfrmMain::StatusBar1DrawPanel(TStatusBar* StatusBar, TStatusPanel* Panel, const TRect& r) {
    if (!Panel || Panel->Index() != 2) return;
    StatusLine->DrawGauge(StatusBar->Canvas(), r);
}

void QStatusLine::DrawGauge(TCanvas& c, const TRect& r) {
    if (Progress <= 0) {
        c.FillRect(r);
        return;
    }
    if (Progress > 100) Progress = 100;
    int w = r.Width(), h = r.Height();
    int split = r.Left + w * Progress / 100 + 1;
    std::string text = std::to_string(Progress) + "%";
    c.Brush.Style = bsSolid;
    c.Brush.Color = clBlack;
    c.FillRect(Rect(r.Left, r.Top, split, r.Bottom));
    // A boundary on the right edge leaves its last column white, so that only 100 fills it all.
    if (split == r.Right) split = r.Right - 1;
    if (split < r.Right) {
        c.Brush.Color = clWhite;
        c.FillRect(Rect(split, r.Top, r.Right, r.Bottom));
    }
    TSize size = c.TextExtent(text);
    int tx = r.Left + (w - size.cx) / 2, ty = r.Top + (h - size.cy) / 2;
    if (tx < split && split < tx + size.cx) {
        // The boundary crosses the text: white over the black part, black over the white.
        if (!GaugeText || GaugeText->Width() <= size.cx || GaugeText->Height() <= size.cy) {
            GaugeText = std::make_unique<TBitmap>(size.cx + 100, size.cy + 100);
            GaugeText->Canvas().Font = c.Font;
        }
        TBitmap& b = *GaugeText;
        TCanvas& bc = b.Canvas();
        bc.TransparentText = true;
        bc.Brush.Style = bsSolid;
        bc.Brush.Color = clBlack;
        bc.FillRect(Rect(0, 0, b.Width(), b.Height()));
        bc.Font.Color = clWhite;
        bc.TextOut(0, 0, text);
        BitBlt(c, tx, ty, split - tx, size.cy, bc, 0, 0, cmSrcCopy);
        bc.Brush.Color = clWhite;
        bc.FillRect(Rect(0, 0, b.Width(), b.Height()));
        bc.Font.Color = clBlack;
        bc.TextOut(0, 0, text);
        BitBlt(c, split, ty, tx + size.cx - split, size.cy, bc, split - tx, 0, cmSrcCopy);
        return;
    }
    c.Font.Color = split > tx ? clWhite : clBlack;
    c.TransparentText = true;
    c.TextOut(tx, ty, text);
}

void QTrayPart::UpdateCaptionTexts() {
    int32_t image = Core.SummaryImageIndex;
    if (Core.AppOption.MiniBar && !Window->Visible()) {
        if (!frmTip) CreateMiniWindow();
        frmTip->lbDownload->SetCaption(
            Printf("%d.%d KB/s", int(Core.DownloadRate.Whole), int(Core.DownloadRate.Tenths)));
        frmTip->lbUpload->SetCaption(
            Printf("%d.%d KB/s", int(Core.UploadRate.Whole), int(Core.UploadRate.Tenths)));
        if (Core.NextActiveJobSummary()) {
            const QClientCore::Summary& s = Core.SummaryFigures;
            frmTip->lbJob->SetCaption(Printf("%d / %d MB, %d%%, %s", int(s.DoneMB), int(s.TotalMB),
                                             int(s.Percent), s.Name.Str().c_str()));
        } else {
            frmTip->lbJob->SetCaption("");
        }
        if (Core.SummaryImageIndex != image) frmTip->pbStatus->Invalidate();
        if (!frmTip->Visible()) frmTip->Show();
        // A stored place follows the strip; an unset one stays unset until the user drags it.
        if (TipTop >= 0) TipTop = frmTip->Top();
        if (TipLeft >= 0) TipLeft = frmTip->Left();
    } else if (frmTip && frmTip->Visible()) {
        frmTip->Hide();
    }
    // One notice a refresh, oldest first; the balloon is shown after the queue's lock is
    // released, so job threads never wait for the desktop.
    QString text;
    int32_t kind = 0;
    if (TakeNotice(text, kind) && !text.IsEmpty()) {
        Icon->BalloonType = QBalloonType(kind & 0xFF);
        Icon->ShowBalloon(text.Str());
    }
}

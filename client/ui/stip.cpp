#include "client/ui/stip.h"

#include <algorithm>

#include "platform/ui/uishell.h"

TfrmTip* frmTip = nullptr;

namespace {

// The download and upload icons: an arrow on the white key colour that the image leaves out.
void DrawArrow(TBitmap& b, bool down, TColor color) {
    b.SetSize(16, 16);
    b.Canvas().Brush.Color = clWhite;
    b.Canvas().FillRect(Rect(0, 0, 16, 16));
    b.Canvas().Brush.Color = color;
    b.Canvas().Pen.Color = color;
    b.Canvas().FillRect(Rect(6, down ? 2 : 7, 10, down ? 9 : 14));
    const TPoint head[] = {{2, down ? 9 : 7}, {13, down ? 9 : 7}, {8, down ? 14 : 1}};
    b.Canvas().Polygon(head, 3);
}

}  // namespace

TfrmTip::TfrmTip(TComponent* AOwner) : TForm(AOwner) {
    Name = "frmTip";
    BorderStyle = bsNone;
    AlphaBlend = true;
    AlphaBlendValue = 210;
    SetBounds(Left(), Top(), 382, 18);
    Font.Name = "Arial";
    Font.Size = 8;
    auto place = [this](auto* c, const char* name, int l, int t, int w, int h) {
        c->Name = name;
        c->SetParent(this);
        c->SetBounds(l, t, w, h);
        c->Font = Font;
        return c;
    };
    auto bevel = [&](const char* name, int l) {
        TBevel* b = place(new TBevel(this), name, l, 0, 2, 18);
        b->Shape = bsLeftLine;
        return b;
    };
    auto label = [&](const char* name, const char* caption, int l, int w, uint32_t align) {
        TLabel* lb = place(new TLabel(this), name, l, 3, w, 13);
        lb->AutoSize = false;
        lb->Transparent = true;
        lb->Alignment = align;
        lb->SetCaption(caption);
        return lb;
    };
    pbStatus = place(new TPaintBox(this), "pbStatus", 1, 1, 16, 17);
    Bevel3 = bevel("Bevel3", 19);
    ibDownload = place(new TImage(this), "ibDownload", 22, 1, 16, 16);
    lbDownload = label("lbDownload", "200 KB/s", 40, 90, DT_CENTER);
    Bevel2 = bevel("Bevel2", 132);
    ibUpload = place(new TImage(this), "ibUpload", 135, 1, 16, 16);
    lbUpload = label("lbUpload", "999.9 KB/s", 153, 90, DT_CENTER);
    Bevel1 = bevel("Bevel1", 245);
    lbJob = label("lbJob", "1024MB, 10%, Default Job", 249, 130, DT_LEFT);
    for (TImage* image : {ibDownload, ibUpload}) image->Transparent = true;
    DrawArrow(ibDownload->Picture, true, RGB(0, 128, 0));
    DrawArrow(ibUpload->Picture, false, RGB(192, 0, 0));
    ibDownload->OnClick = [this](TObject* s) { ibDownloadClick(s); };
    ibUpload->OnClick = [this](TObject* s) { ibUploadClick(s); };

    for (TControl* c : std::initializer_list<TControl*>{this, pbStatus, ibDownload, lbDownload,
                                                        ibUpload, lbUpload, lbJob}) {
        c->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
            lbDownloadMouseDown(s, b, sh, x, y);
        };
        c->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) {
            lbDownloadMouseMove(s, sh, x, y);
        };
        c->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
            lbDownloadMouseUp(s, b, sh, x, y);
        };
    }
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnResize = [this](TObject* s) { FormResize(s); };
    FinishCreate();
}

void TfrmTip::CreateParams(TCreateParams& Params) const {
    TForm::CreateParams(Params);
    Params.Style = WS_POPUP | WS_BORDER;
    Params.ExStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
}

void TfrmTip::FormCreate(TObject*) {
    // Nothing to set: the layer draws every window off screen first, so the strip does not
    // flicker, and it applies no language (it has no fixed texts).
}

void TfrmTip::FormResize(TObject*) {
    // The strip grows taller where the desktop's font is taller than its own: the bevels
    // still part it from top to bottom, and the images and texts keep to its middle line.
    const int h = Height();
    for (TBevel* b : {Bevel1, Bevel2, Bevel3}) b->SetBounds(b->Left(), 0, b->Width(), h);
    for (TControl* c : std::initializer_list<TControl*>{pbStatus, ibDownload, ibUpload, lbDownload,
                                                        lbUpload, lbJob})
        c->SetBounds(c->Left(), std::max(0, (h - c->Height()) / 2), c->Width(), c->Height());
}

void TfrmTip::lbDownloadMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    TPoint p = GetCursorPos();
    DragX = p.x;
    DragY = p.y;
    MouseIsDown = 1;
    Moved = 0;
}

void TfrmTip::lbDownloadMouseMove(TObject*, TShiftState Shift, int, int) {
    if (!MouseIsDown || !(Shift & ssLeft)) return;
    TPoint p = GetCursorPos();
    SetBounds(Left() + p.x - DragX, Top() + p.y - DragY, Width(), Height());
    DragX = p.x;
    DragY = p.y;
    Moved = 1;
    TipLeft = Left();
    TipTop = Top();
}

void TfrmTip::lbDownloadMouseUp(TObject* Sender, TMouseButton Button, TShiftState, int, int) {
    MouseIsDown = 0;
    // A right click on a text opens the menu as a left one does (the left one through Click).
    if (Button == mbRight && !Moved && lbDownload->OnClick) lbDownload->OnClick(Sender);
}

void TfrmTip::ibDownloadClick(TObject*) {
    if (lbDownload->OnClick) lbDownload->OnClick(lbDownload);
}

void TfrmTip::ibUploadClick(TObject*) {
    if (lbUpload->OnClick) lbUpload->OnClick(lbUpload);
}

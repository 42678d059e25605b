// The mini status window: a thin strip that floats over other windows while the main window is
// hidden, with the overall rates, one running job's progress and its status image. The user
// drags it anywhere with the left button; the main window fills and wires it.
#pragma once
#include <cstdint>

#include "client/core/quserini.h"  // TipLeft and TipTop, the strip's remembered place
#include "platform/ui/uiextctrls.h"
#include "platform/ui/uistdctrls.h"

class TfrmTip : public TForm {
  public:
    explicit TfrmTip(TComponent* AOwner);
    const char* ClassName() const override { return "TfrmTip"; }
    // A popup with a thin border that stays on top and has no task-bar button.
    void CreateParams(TCreateParams& Params) const override;

    TPaintBox* pbStatus;
    TBevel* Bevel3;
    TImage* ibDownload;
    TLabel* lbDownload;
    TBevel* Bevel2;
    TImage* ibUpload;
    TLabel* lbUpload;
    TBevel* Bevel1;
    TLabel* lbJob;

    // The drag: the cursor's last screen position, whether a button is down and whether the
    // strip moved since it went down.
    int32_t DragX = 0;
    int32_t DragY = 0;
    uint8_t MouseIsDown = 0;
    uint8_t Moved = 0;

    void FormCreate(TObject* Sender);
    void FormResize(TObject* Sender);
    // Shared by the form and every control but the bevels.
    void lbDownloadMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void lbDownloadMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void lbDownloadMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    // A click on an icon counts as one on its label.
    void ibDownloadClick(TObject* Sender);
    void ibUploadClick(TObject* Sender);
};

// The one strip, made when it is first needed and kept until the main window goes.
extern TfrmTip* frmTip;

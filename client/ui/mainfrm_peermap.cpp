// The "Peers" page's map of the selected job's pieces: which ones the connected peers (or the
// selected peer alone) hold and whether the job holds them too, with the verdict on how
// completely the pieces can be had.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "client/core/qdetailrows.h"
#include "client/ui/mainfrm.h"
#include "engine/qworkthread.h"

namespace {

// The map's cells: 10 x 11 pixels from a margin of 3, as the piece map's lines.
constexpr int32_t kPeerCellHeight = 11;

// The images of ilPieces the map draws.
enum QPeerMapImage : int32_t { pmNobodyHas = 0, pmBothHave = 1, pmOnlyPeersHave = 3 };

QItemTagEx* EntryOf(TListItem* row) {
    return row ? static_cast<QItemTagEx*>(row->Data) : nullptr;
}

}  // namespace

void LinkQualityVerdict(int32_t health, std::string& caption, TColor& color) {
    struct Step {
        int32_t below;  // the step holds health values below this
        const char* format;
        TColor color;
    };
    static const Step kSteps[] = {
        {21, "Poor (%d%%)", clRed},           {60, "Not Bad (%d%%)", clPurple},
        {85, "Good (%d%%)", clTeal},          {100, "Very Good (%d%%)", clBlue},
        {INT32_MAX, "Nice (100%%)", clGreen},
    };
    for (const Step& step : kSteps) {
        if (health >= step.below) continue;
        char buf[64];
        std::snprintf(buf, sizeof(buf), step.format, health);
        caption = buf;
        color = step.color;
        return;
    }
    caption = "Nice (100%)";
    color = clGreen;
}

void TfrmMain::pbPeerPaint(TObject*) {
    QItemTagEx* entry = EntryOf(JobRows->Selected());
    QWorkThread* thread = entry ? entry->Thread : nullptr;
    const int32_t pieces = entry ? entry->Status.PieceCount : 0;
    QBitField available;
    bool fetched = false;
    // Peer rows that the job built before the page asked are no present figures.
    if (thread && entry->SeenRunning && pieces > 0 && !Details->ViewWaits(entry, dpPeers)) {
        TListItem* peer = lvPeers->Selected();
        if (peer && cbSelectedPeer->Checked())
            fetched = thread->GetPeerLogBitField(int32_t(reinterpret_cast<intptr_t>(peer->Data)),
                                                 available);
        else
            fetched = thread->GetPeersAvailability(available);
    }
    TCanvas& canvas = pbPeer->Canvas();
    if (!fetched) {
        canvas.Brush.Color = clBtnFace;
        canvas.Brush.Style = bsSolid;
        canvas.FillRect(pbPeer->ClientRect());
        pnGood->SetCaption("");
        return;
    }
    // The scroll-bar changes made below are the paint's own and ask for no second paint.
    PaintBusy = 1;
    const int w = pbPeer->Width(), h = pbPeer->Height();
    TBitmap buffer(std::max(w, 1), std::max(h, 1));
    TCanvas& c = buffer.Canvas();
    c.Brush.Color = clBtnFace;
    c.FillRect(Rect(0, 0, buffer.Width(), buffer.Height()));
    QPieceGrid grid;
    grid.Cols = std::max(0, (w - 2 * kPieceMapMargin) / kPieceCellWidth);
    grid.Rows = std::max(0, (h - 2 * kPieceMapMargin) / kPeerCellHeight);
    int32_t health = 0;
    if (grid.Cols > 0 && grid.Rows > 0 && int64_t(available.size) * 8 >= pieces) {
        const int32_t lines = PieceMapLines(pieces, grid.Cols);
        if (sbPeer->Max() != lines) {
            sbPeer->SetPosition(0);
            sbPeer->SetMax(lines);
        }
        int32_t first = 0, cells = 0;
        PieceMapWindow(pieces, grid, sbPeer->Position(), first, cells);
        // The job's own pieces, fresh: the thread publishes them again at its next tick.
        {
            QJobSharedAccess s = thread->Shared();
            s->PieceViewWanted = 1;
            const QBitField& published = s->PublishedPieceBits;
            if (published.size == entry->PieceBits.size && published.size > 0)
                std::memcpy(entry->PieceBits.bytes, published.bytes, size_t(published.size));
            else
                entry->PieceBits.Assign(published.bytes, published.size);
        }
        for (int32_t k = 0; k < cells; ++k) {
            const int32_t p = first + k;
            const int x = (k % grid.Cols) * kPieceCellWidth + kPieceMapMargin;
            const int y = (k / grid.Cols) * kPeerCellHeight + kPieceMapMargin;
            int32_t image = !available.Get(p)         ? pmNobodyHas
                            : entry->PieceBits.Get(p) ? pmBothHave
                                                      : pmOnlyPeersHave;
            ilPieces->Draw(c, x, y, image);
        }
        available.Or(entry->PieceBits);
        health = int32_t(int64_t(available.Count()) * 100 / pieces);
    }
    canvas.Draw(0, 0, buffer);
    PaintBusy = 0;
    std::string caption;
    TColor color = clRed;
    LinkQualityVerdict(health, caption, color);
    pnGood->Font.Color = color;
    pnGood->FontChanged();
    pnGood->SetCaption(caption);
    pnGood->Invalidate();
}

void TfrmMain::sbPeerChange(TObject*) {
    if (!PaintBusy) pbPeer->Invalidate();
}

void TfrmMain::lvPeersSelectItem(TObject*, TListItem* Item, bool Selected) {
    if (Item && Selected) pbPeer->Invalidate();
}

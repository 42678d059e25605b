// The detail pages of the selected job: choosing and remembering a page, the "Job Information",
// "Peers" and "Files" lists, the piece map with its scroll bar, the tab icons and the command
// that closes selected peers.
#include "client/core/qdetailrows.h"
#include "client/ui/listrows.h"
#include "client/ui/mainfrm.h"
#include "platform/sys/sysclock.h"

namespace {

QItemTagEx* EntryOf(TListItem* row) {
    return row ? static_cast<QItemTagEx*>(row->Data) : nullptr;
}

void* AsItem(int32_t v) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(v));
}

void SetCell(TListItem* row, int index, const std::string& text) {
    if (index < row->SubItems().Count() && row->SubItems().Strings(index) != text)
        row->SubItems().SetString(index, text);
}

void SetCaption(TListItem* row, const std::string& text) {
    if (row->Caption() != text) row->SetCaption(text);
}

// Clears PaintBusy and ends the paint whichever way it leaves.
struct QPaintBusy {
    explicit QPaintBusy(uint8_t& flag) : Flag(flag) { Flag = 1; }
    ~QPaintBusy() { Flag = 0; }
    uint8_t& Flag;
};

}  // namespace

bool QDetailPages::PageShown(int32_t page) const {
    return V.Pages->PageIndex() == page;
}

bool QDetailPages::ViewWaits(const QItemTagEx* entry, int32_t page) const {
    return Shown.Entry == entry && Shown.Page == page && !Shown.Present;
}

bool QDetailPages::ViewPresent(QWorkThread* t, bool held, uint8_t QJobShared::*wanted) {
    if (held) {
        QJobSharedAccess s = t->Shared();
        uint8_t& asked = (*s).*wanted;
        if ((Shown.Asked && asked == 0) || !t->Runs()) Shown.Present = true;
        asked = 1;
        Shown.Asked = true;
    }
    return Shown.Present;
}

void QDetailPages::RefreshWaiting() {
    // Most ticks nothing waits: the selected row is looked for only when a page does. The log is
    // a stream of its own that waits for nothing.
    const int32_t page = V.Pages->PageIndex();
    if (!Shown.Entry || Shown.Present || page == dpLog) return;
    TListItem* row = V.JobList->Selected();
    QItemTagEx* entry = EntryOf(row);
    if (entry && entry->Thread && ViewWaits(entry, page)) Refresh(row);
}

void QDetailPages::ShowJobControls(TListItem* row, bool flag) {
    if (QItemTagEx* entry = EntryOf(row)) {
        int32_t tab;
        if (flag) {
            tab = entry->SeenRunning ? dpLog : dpInformation;
            entry->DetailPage = tab;
        } else {
            tab = entry->DetailPage;
            if (tab < 0 || tab >= kDetailPages) tab = dpInformation;
        }
        V.Tabs->SetTabIndex(tab);
    }
    Status.UpdateCommandStates(row);
}

void QDetailPages::ShowStoredJobInfo(TListItem* row) {
    QItemTagEx* entry = EntryOf(row);
    if (!entry || !PageShown(dpInformation)) return;
    QRowsUpdate update(V.Information);
    int written = 0;
    for (const auto& [title, value] : StoredJobInfoRows(*entry)) {
        TListItem* item = GetListRow(V.Information, written);
        if (!item) break;
        SetCaption(item, title);
        SetCell(item, 0, value);
        ++written;
    }
    TrimListViewRows(V.Information, written);
}

void QDetailPages::ShowJobInfoLines(QItemTagEx* entry) {
    QWorkThread* t = entry ? entry->Thread : nullptr;
    if (!t || !PageShown(dpInformation)) return;
    QRowsUpdate update(V.Information);
    int visited = 0;
    {
        QJobTryLock held(t);
        if (ViewPresent(t, bool(held), &QJobShared::DetailLinesWanted)) {
            // Never waits for the job: a busy one keeps what its page shows.
            if (!held) return;
            QJobSharedAccess s = t->Shared();
            for (int32_t k = 0; k < s->DetailLines.Count(); ++k) {
                TListItem* row = GetListRow(V.Information, k / 2);
                if (!row) break;
                const QString* line = s->DetailLines.Get(k);
                const std::string text = line ? line->Str() : std::string();
                if (k % 2 == 0)
                    SetCaption(row, text);
                else
                    SetCell(row, 0, text);
                ++visited;
            }
        }
    }
    if (visited == 0) {
        ShowStoredJobInfo(V.JobList->Selected());
        return;
    }
    // A last title without its value goes again.
    TrimListViewRows(V.Information, visited / 2);
}

void QDetailPages::ShowPeerRows(QItemTagEx* entry) {
    QWorkThread* t = entry ? entry->Thread : nullptr;
    if (!t || !PageShown(dpPeers)) return;
    QRowsUpdate update(V.Peers);
    int written = 0;
    {
        QJobTryLock held(t);
        if (ViewPresent(t, bool(held), &QJobShared::PeerRowsWanted)) {
            // Never waits for the job: a busy one keeps what its page shows.
            if (!held) return;
            QJobSharedAccess s = t->Shared();
            const int64_t now = sys::Now();
            QPeerRow data;
            for (int32_t k = 0; k < s->PeerRows.count; ++k) {
                const auto* peer = s->PeerRows.At<QPeerLog>(k);
                if (!peer) continue;
                TListItem* row = GetListRow(V.Peers, written);
                if (!row) break;
                BuildPeerRow(*peer, now, data);
                row->Data = AsItem(data.Serial);
                if (row->ImageIndex() != data.RowImage) row->SetImageIndex(data.RowImage);
                if (row->SubItemImages(0) != data.SeedImage)
                    row->SetSubItemImages(0, data.SeedImage);
                for (int i = 0; i < 9; ++i) SetCell(row, i, data.SubItems[i]);
                ++written;
            }
        }
    }
    TrimListViewRows(V.Peers, written);
    if (V.Window->Visible()) V.PeerMap->Invalidate();
}

void QDetailPages::ShowFileRows(QItemTagEx* entry) {
    QWorkThread* t = entry ? entry->Thread : nullptr;
    if (!t || !PageShown(dpFiles)) return;
    QRowsUpdate update(V.Files);
    int written = 0;
    {
        QJobTryLock held(t);
        if (ViewPresent(t, bool(held), &QJobShared::FileRowsWanted)) {
            // Never waits for the job: a busy one keeps what its page shows.
            if (!held) return;
            QJobSharedAccess s = t->Shared();
            QFileRow data;
            for (int32_t k = 0; k < s->FileRows.count; ++k) {
                const auto* file = s->FileRows.At<QFileLog>(k);
                if (!file || file->Name.IsEmpty()) continue;
                TListItem* row = GetListRow(V.Files, written);
                if (!row) break;
                BuildFileRow(*file, data);
                // The row carries its file's number: skipped rows make the row index differ.
                row->Data = AsItem(k);
                if (row->ImageIndex() != data.Image) row->SetImageIndex(data.Image);
                SetCell(row, 0, data.Size);
                SetCell(row, 1, data.Name);
                ++written;
            }
        }
    }
    TrimListViewRows(V.Files, written);
}

void QDetailPages::FetchPieceMap(QItemTagEx* entry) {
    QWorkThread* t = entry ? entry->Thread : nullptr;
    if (!t || !PageShown(dpPieces)) return;
    {
        QJobTryLock held(t);
        if (ViewPresent(t, bool(held), &QJobShared::PieceViewWanted)) {
            // Never waits for the job: a busy one keeps what its page shows.
            if (!held) return;
            QJobSharedAccess s = t->Shared();
            entry->PieceList.ForEachAndReset(nullptr, nullptr);
            for (int32_t i = 0; i < s->inProgressSnapshot.count; ++i)
                entry->PieceList.Add(s->inProgressSnapshot.items[i]);
            entry->PieceBits.Assign(s->PublishedPieceBits.bytes, s->PublishedPieceBits.size);
        }
    }
    // While the page waits, the map draws no cell.
    V.PieceMap->Invalidate();
}

void QDetailPages::Refresh(TListItem* row) {
    QItemTagEx* entry = EntryOf(row);
    // Another page, or another job's: it waits for its view from here on.
    if (entry != Shown.Entry || V.Pages->PageIndex() != Shown.Page)
        Shown = QShownView{entry, V.Pages->PageIndex()};
    if (!entry) {
        for (TListView* v : {V.Information, V.Peers, V.Files, V.Log})
            if (v->Items.Count() > 0) v->Items.Clear();
        V.PieceMap->Invalidate();
        Status.SetProgress(0);
        return;
    }
    if (entry->Thread) {
        ShowJobInfoLines(entry);
        ShowJobLog(entry);
        ShowPeerRows(entry);
        ShowFileRows(entry);
        FetchPieceMap(entry);
    } else {
        ShowStoredJobInfo(row);
    }
}

void TfrmMain::tcTorrentChange(TObject*) {
    nbTorrent->SetPageIndex(tcTorrent->TabIndex());
    TListItem* row = JobRows->Selected();
    if (!row) return;
    if (QItemTagEx* entry = EntryOf(row)) entry->DetailPage = tcTorrent->TabIndex();
    JobRows->Refresh(row, true);
}

void TfrmMain::lvJobListSelectItem(TObject*, TListItem* Item, bool Selected) {
    // Several rows selected show no single job's details.
    if (!Item || lvJobList->SelCount() >= 2) return;
    TListItem* row = Selected ? Item : nullptr;
    JobRows->Refresh(row, true);
    Details->ShowJobControls(row, false);
}

void TfrmMain::tcTorrentDrawTab(TObject*, TCanvas& ACanvas, int Index, const TRect& ARect) {
    static const int kIcons[kDetailPages] = {30, 29, 32, 23, 33};
    if (Index < 0 || Index >= kDetailPages) Index = 0;
    const bool hot = Index == tcTorrent->MouseInControl && Index != tcTorrent->TabIndex();
    const int w = ARect.Right - ARect.Left, h = ARect.Bottom - ARect.Top;
    const int x = ARect.Left + (w - 16) / 2 + (hot ? 3 : 2);
    const int y = ARect.Top + (h - 16) / 2 - (hot ? 1 : 2);
    ilGlyph->Draw(ACanvas, x, y, kIcons[Index]);
}

void TfrmMain::pbLogPaint(TObject*) {
    const int w = pbLog->Width(), h = pbLog->Height();
    if (w <= 0 || h <= 0) return;
    TBitmap buffer(w, h);
    // The scroll-bar changes made below are the paint's own and ask for no second paint.
    QPaintBusy busy(PaintBusy);
    const QPieceGrid grid = PieceMapGrid(w, h);
    QItemTagEx* entry = EntryOf(JobRows->Selected());
    TCanvas& c = buffer.Canvas();
    c.Brush.Color = clBtnFace;
    c.FillRect(Rect(0, 0, w, h));
    const int32_t pieces = entry ? entry->Status.PieceCount : 0;
    if (entry && grid.Cols > 0 && grid.Rows > 0 && pieces > 0 &&
        !Details->ViewWaits(entry, dpPieces)) {
        const int32_t lines = PieceMapLines(pieces, grid.Cols);
        if (sbLog->Max() != lines) {
            sbLog->SetPosition(0);
            sbLog->SetMax(lines);
        }
        int32_t first = 0, cells = 0;
        PieceMapWindow(pieces, grid, sbLog->Position(), first, cells);
        const QWorkStatus& s = entry->Status;
        const bool showActive =
            s.TotalBytes > 0 && s.StorageProgress >= s.TotalBytes && entry->PieceList.count > 0;
        for (int32_t k = 0; k < cells; ++k) {
            const int x = (k % grid.Cols) * kPieceCellWidth + kPieceMapMargin;
            const int y = (k / grid.Cols) * kPieceLineHeight + kPieceMapMargin;
            ilPieces->Draw(
                c, x, y, PieceMapImage(entry->PieceBits, entry->PieceList, first + k, showActive));
        }
    }
    pbLog->Canvas().Draw(0, 0, buffer);
}

void TfrmMain::sbLogChange(TObject*) {
    if (!PaintBusy) pbLog->Invalidate();
}

void TfrmMain::tbStopPeerClick(TObject*) {
    QItemTagEx* entry = EntryOf(JobRows->Selected());
    QWorkThread* t = entry ? entry->Thread : nullptr;
    if (!t || !entry->SeenRunning) return;
    QJobSharedAccess s = t->Shared();
    for (int i = 0; i < lvPeers->Items.Count(); ++i) {
        TListItem* row = lvPeers->Items[i];
        if (!row->Selected()) continue;
        if (s->PeersToClose.IndexOf(row->Data) < 0) s->PeersToClose.Add(row->Data);
    }
}

namespace {
// The job list keeps about four rows.
constexpr int kJobListRoom = 90;
}  // namespace

int DetailSideLeastHeight(TControl* splitter, QTabControl* tabs) {
    return tabs->StripLength() + splitter->Height() + kJobListRoom;
}

void FitDetailPane(TWinControl* side, TWinControl* pane, TControl* splitter, QTabControl* tabs,
                   QDetailSplit& split) {
    int height = side->Height() - splitter->Height();
    // The pane's height `wanted` within its limits on a side of height `h`.
    auto within = [tabs](int h, int wanted) {
        int strip = std::min(tabs->StripLength(), h);
        int most = std::max(strip, h - kJobListRoom);
        return std::max(strip, std::min(wanted, most));
    };
    if (split.SideHeight <= 0 || pane->Height() != split.FittedPane) {
        // The first fit, or a drag: the split as the side showed it then.
        split.SideHeight = split.SideHeight <= 0 ? height : split.FittedSide;
        split.PaneHeight = within(split.SideHeight, pane->Height());
    }
    // Reckoned from the chosen split, never from the height a small window squeezed the pane
    // or the list to: that one would stay after the window grew back.
    int fitted = within(height, split.PaneHeight + (height - split.SideHeight) / 2);
    split.FittedSide = height;
    split.FittedPane = fitted;
    if (fitted == pane->Height()) return;
    pane->SetHeight(fitted);
    // The pane keeps its place at the bottom; the list above it takes what is left.
    side->AlignControls();
}

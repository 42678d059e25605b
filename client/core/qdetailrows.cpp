/*
 * Turns the engine's per-job records and the core's counters into the strings, numbers and flags
 * that the window copies into its list views, piece map, log view, status bar and command buttons.
 * Every function reads only its arguments and keeps no state between calls. The piece map is built
 * in steps: PieceMapGrid fits cells to the control, PieceMapLines gives the scroll range,
 * PieceMapWindow picks the run of pieces for a scroll position, and PieceMapImage chooses each
 * cell's image.
 */
#include "client/core/qdetailrows.h"

#include <cinttypes>
#include <cstdio>

#include "client/core/msgtable.h"
#include "client/core/qclientcore.h"
#include "toolkit/qutility.h"

namespace {

template <class... Args>
std::string Format(const char* format, Args... args) {
    // Output longer than 255 characters is cut to 255; an encoding error gives empty text.
    char buf[256];
    int n = std::snprintf(buf, sizeof buf, format, args...);
    if (n < 0) return std::string();
    return std::string(buf, size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1);
}

bool IsAlnum(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

QString FormatPeerId(const uint8_t* id) {
    if (!id) return QString();
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Always reads exactly 20 bytes; a byte such as 0x2D becomes "%2D".
    for (int i = 0; i < 20; ++i) {
        const uint8_t c = id[i];
        if (IsAlnum(c)) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return QString(std::string_view(out));
}

void BuildPeerRow(const QPeerLog& p, int64_t now, QPeerRow& row) {
    row.Serial = p.Serial;
    row.RowImage = p.Choked ? giPeerChoked : p.Incoming ? giPeerIncoming : giPeerOutgoing;
    row.SeedImage = p.Complete ? giPeerSeed : giPeerLeecher;
    // The address is kept in network order: its first byte in memory is printed first.
    const auto* a = reinterpret_cast<const uint8_t*>(&p.Address);
    row.SubItems[0].clear();
    row.SubItems[1] = Format("%d.%d.%d.%d : %d", a[0], a[1], a[2], a[3], p.Port);
    row.SubItems[2] = std::to_string(p.ReceivedBytes);
    row.SubItems[3] = std::to_string(p.SentBytes);
    // The cast makes the sum 64-bit before the division; 3000 + 2000 gives 5000 / 1024 = 4.
    row.SubItems[4] = std::to_string((int64_t(p.AverageSent) + p.AverageReceived) / 1024);
    row.SubItems[5] = p.ConnectTime != 0 ? FormatDuration(now - p.ConnectTime).Str()
                                         : std::string(MessageText(miCONNECTINGTIME));
    row.SubItems[6] = Format("%d (%d)", p.OurRequests, p.ReceiveCapacity);
    row.SubItems[7] = Format("%d (%d)", p.RemoteRequests, p.SendCapacity);
    row.SubItems[8] = FormatPeerId(p.PeerId).Str();
}

void BuildFileRow(const QFileLog& f, QFileRow& row) {
    row.Image = f.PartFlag   ? giFilePaused
                : f.Complete ? giFileComplete
                : f.Open     ? giFileOpen
                             : giFileIdle;
    // 64-bit: a file of 2 GiB or more keeps its true size.
    row.Size = std::to_string(f.Length);
    row.Name = f.Name.Str();
}

std::vector<std::pair<std::string, std::string>> StoredJobInfoRows(const QItemTagEx& e) {
    std::vector<std::pair<std::string, std::string>> rows;
    auto add = [&](TMessageId title, std::string value) {
        rows.emplace_back(MessageText(title), std::move(value));
    };
    add(miTorrentSavedFile, e.Option.SaveTo.Str() + e.Option.Rename.Str() + e.ExRecommend.Str());
    add(miTorrentTorrentFile, e.Torrent.Str());
    add(miTorrentRefer, e.Option.Refer.Str());
    add(miTorrentComment, e.Option.Comment.Str());
    add(miTorrentInfoHash, e.ExInfoHash.Str());
    // The piece size, piece count and size rows appear only when positive; a piece size of 262144
    // reads "256KB".
    if (e.ExPieceSize > 0) add(miTorrentJobPieceSize, Format("%dKB", e.ExPieceSize / 1024));
    if (e.ExPieces > 0) add(miTorrentJobPieces, std::to_string(e.ExPieces));
    if (e.ExSize > 0) add(miTorrentJobSize, Format("%dMB", e.ExSize));
    add(miTorrentJobFinished, Format("%d%%", e.ExFinished));
    add(miTorrentJobTime, FormatDateTime(e.ExStartTime).Str());
    if (e.ExDoneTime != 0) add(miTorrentJobDoneTime, FormatDateTime(e.ExDoneTime).Str());
    return rows;
}

QPieceGrid PieceMapGrid(int32_t width, int32_t height) {
    QPieceGrid g;
    // A 105-pixel width gives (105 - 6) / 10 = 9 columns; a control smaller than the margins gives
    // a negative count, which is clamped to 0.
    g.Cols = (width - 2 * kPieceMapMargin) / kPieceCellWidth;
    g.Rows = (height - 2 * kPieceMapMargin) / kPieceCellWidth;
    if (g.Cols < 0) g.Cols = 0;
    if (g.Rows < 0) g.Rows = 0;
    return g;
}

int32_t PieceMapLines(int32_t pieceCount, int32_t cols) {
    // Counts whole lines only, with a minimum of 1: 95 pieces in 9 columns give 10.
    int32_t lines = cols > 0 ? pieceCount / cols : 0;
    return lines < 1 ? 1 : lines;
}

void PieceMapWindow(int32_t pieceCount, const QPieceGrid& grid, int32_t position, int32_t& first,
                    int32_t& cells) {
    first = 0;
    cells = 0;
    if (grid.Cols <= 0 || grid.Rows <= 0 || pieceCount <= 0) return;
    const int32_t lines = PieceMapLines(pieceCount, grid.Cols);
    // 64-bit: a hostile position times the columns must not wrap into the shown range.
    int64_t start = int64_t(position) * grid.Cols;
    if (start < 0) start = 0;
    // Cells for one row more than Rows.
    int64_t count = int64_t(grid.Rows + 1) * grid.Cols;
    // With 95 pieces and a 9 by 5 grid, position 8 gives start 72 and count 54, cut to 23.
    // Position 20 gives start 180, which is moved to (10 - 1) * 9 = 81 with 14 cells.
    if (pieceCount <= start) {
        start = int64_t(lines - 1) * grid.Cols;
        if (start < 0) start = 0;
    }
    if (pieceCount < start + count) count = pieceCount - start;
    first = int32_t(start);
    cells = count < 0 ? 0 : int32_t(count);
}

int32_t PieceMapImage(const QBitField& bits, const StlList& active, int32_t piece,
                      bool showActive) {
    if (bits.Get(piece)) return piComplete;
    // The active list holds piece numbers stored as pointer values, and the search is linear in
    // its length.
    if (showActive && active.IndexOf(reinterpret_cast<void*>(intptr_t(piece))) >= 0)
        return piActive;
    return piMissing;
}

int32_t JobProgressPercent(const QItemTagEx& e) {
    const QWorkStatus& s = e.Status;
    if (s.TotalBytes > 0 && s.State != jsNotRunning) {
        // A running check shows how far it has gone. A job that no longer runs is not reached
        // here: its row's refresh set it to not running, and the stored figure is what it found.
        const uint64_t part = s.StorageProgress < s.TotalBytes ? s.StorageProgress : s.DoneBytes;
        return int32_t(part * 100 / s.TotalBytes);
    }
    if (e.ExSize > 0) return e.ExFinished;
    return -1;
}

void CollectNewLogRows(const QStringList& log, int32_t shown, std::vector<QLogRow>& rows) {
    std::string time;
    int32_t kind = 1;
    for (int32_t i = 0; i < log.Count(); ++i) {
        const QString* entry = log.Get(i);
        const bool hasText = entry && !entry->IsEmpty();
        // Time and kind carry over from entry to entry and start fresh on each call. Rows before
        // the first new marker therefore have an empty time, and kind 1 unless their tag sets one.
        const int32_t tag = entry ? entry->tag : 0;
        // Only lines with text count against `shown`; empty entries, null entries and markers
        // among them are passed over without counting.
        if (shown > 0) {
            // Lines already in the view are passed over; their time markers are not read.
            if (hasText) --shown;
            continue;
        }
        if (tag > 0xFFFF && !hasText) {
            time = FormatDateTime(tag).Str();
            continue;
        }
        // A tag of 0x0103 sets kind 3. An entry whose tag is above 0xFFFF and that has text is a
        // line, not a marker.
        if ((tag & 0xFF) != 0) kind = tag & 0xFF;
        if (hasText) rows.push_back({time, entry->Str(), kind});
    }
}

int32_t LogKindImage(int32_t kind) {
    switch (kind) {
        case lkRequestHead:
            return 1;
        case lkAnswerHead:
            return 2;
        case lkJobState:
            return 3;
        case lkError:
            return 4;
        case lkProgress:
            return 42;
        default:
            return 0;
    }
}

QStatusBarTexts BuildStatusBarTexts(const QClientCore& c, int64_t poolTotal, int64_t poolUsed,
                                    int32_t autoPack) {
    QStatusBarTexts t;
    t.Counts = Format(MessageText(miSTATUSBAR), c.RunningCount, c.DownloadingCount, c.SeedingCount,
                      c.QueuedDownloadCount, c.ScheduledCount);
    const int64_t totalKB = poolTotal / 1024;
    const int64_t usedKB = poolUsed / 1024;
    // The percent is taken from kilobytes: 2048 KB used of 8192 gives 25. An empty pool gives 0
    // and no pool text.
    const int64_t percent = totalKB > 0 ? usedKB * 100 / totalKB : 0;
    t.Download = Format("%u.%u KB/s", c.DownloadRate.Whole, c.DownloadRate.Tenths);
    t.Upload = Format("%u.%u KB/s", c.UploadRate.Whole, c.UploadRate.Tenths);
    if (totalKB > 0)
        t.Pool = Format("%s: %" PRId64 " K (%" PRId64 "%%)", MessageText(miMemoryPoolString),
                        totalKB, percent);
    // A small pool is never worth packing; an idle program packs a larger one, a busy one only
    // while most of it is in use.
    if (totalKB > 4096) {
        const bool idle =
            c.RunningCount <= 0 && c.QueuedDownloadCount <= 0 && c.ScheduledCount <= 0;
        // With 25% in use and autoPack 50, Pack is true even while jobs run; a pool of 4096 KB or
        // less leaves Pack false.
        t.Pack = idle || percent < autoPack;
    }
    return t;
}

bool JobIsActive(const QItemTagEx* e) {
    return e && (e->SeenRunning || QClientCore::IsWaiting(e));
}

bool JobThreadPaused(const QItemTagEx* e) {
    // The thread is read only for an entry seen running; no entry or no thread reads as not
    // paused.
    QWorkThread* t = e && e->SeenRunning ? e->Thread : nullptr;
    return t && t->Paused();
}

QCommandStates JobCommandStates(bool hasRow, const QItemTagEx* e, bool paused) {
    QCommandStates s;
    const bool active = JobIsActive(e);
    const bool running = e && e->SeenRunning;
    s.PauseImage = paused ? 0 : 1;
    // Start, Delete and Run need a selected row whose job is inactive, and Stop needs an active
    // one. Pause and the peer tool bar need a running job whatever the row, and Edit needs only an
    // entry.
    s.Start = hasRow && !active;
    s.Pause = running;
    s.Stop = hasRow && active;
    s.Delete = hasRow && !active;
    s.Edit = e != nullptr;
    s.Comment = hasRow && e;
    s.Run = hasRow && !active;
    s.PeerControls = running;
    return s;
}

// The detail pages of the selected job as data: the peer, file and information rows, the piece
// map's grid and cell images, the new lines of the job log, the status bar's texts and the
// enabled state of the job commands. The window copies these into its controls.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/qitemtag.h"
#include "engine/qworkthread.h"
#include "toolkit/qbitfield.h"
#include "toolkit/qstring.h"
#include "toolkit/stllist.h"

class QClientCore;

// Images of ilGlyph that the detail pages use.
enum QGlyphImage : int32_t {
    giPeerOutgoing = 1,
    giPeerIncoming = 2,
    giPeerSeed = 3,
    giPeerLeecher = 5,
    giFileOpen = 2,
    giFileComplete = 3,
    giFileIdle = 6,
    giPeerChoked = 28,
    giFilePaused = 28,
};

// The 20 bytes of a peer id as a text: letters and digits as they are, every other byte (zero
// bytes included) as "%" and two upper-case hex digits. Empty for null.
QString FormatPeerId(const uint8_t* id);

// The row of one connected peer in the "Peers" view.
struct QPeerRow {
    int32_t Serial = 0;       // the row's data: the number the engine closes a peer by
    int32_t RowImage = 0;     // choked, else incoming, else outgoing
    int32_t SeedImage = 0;    // the image of sub-item 0
    std::string SubItems[9];  // sub-item 0 has no text
};
// `now` is the current time in seconds; a connect time of 0 reads "Connecting".
void BuildPeerRow(const QPeerLog& peer, int64_t now, QPeerRow& row);

// The row of one file in the "Files" view.
struct QFileRow {
    int32_t Image = 0;
    std::string Size;
    std::string Name;
};
void BuildFileRow(const QFileLog& file, QFileRow& row);

// The "Job Information" rows of an entry that has no published detail lines: title and value.
std::vector<std::pair<std::string, std::string>> StoredJobInfoRows(const QItemTagEx& entry);

// The piece map's grid: 10-pixel cells inside a 3-pixel margin. Cols or Rows of 0 draws nothing.
struct QPieceGrid {
    int32_t Cols = 0;
    int32_t Rows = 0;
};
constexpr int32_t kPieceMapMargin = 3;
constexpr int32_t kPieceCellWidth = 10;
constexpr int32_t kPieceLineHeight = 11;
QPieceGrid PieceMapGrid(int32_t width, int32_t height);
// The scroll bar's Max for a piece count: one position per whole line, at least 1.
int32_t PieceMapLines(int32_t pieceCount, int32_t cols);
// The pieces shown from the scroll position: the first piece and how many cells are drawn. A
// position past the last line shows the last line at the top.
void PieceMapWindow(int32_t pieceCount, const QPieceGrid& grid, int32_t position, int32_t& first,
                    int32_t& cells);
// The images of ilPieces.
enum QPieceImage : int32_t { piMissing = 0, piComplete = 1, piActive = 2 };
// A complete piece shows complete even while it is still in the active list; active pieces show
// only once `showActive` (the hash-check pass covered the whole torrent).
int32_t PieceMapImage(const QBitField& bits, const StlList& active, int32_t piece, bool showActive);
// The selected job's progress in percent for the status bar's gauge, or -1 to leave it.
int32_t JobProgressPercent(const QItemTagEx& entry);

// One row of the "Log" view.
struct QLogRow {
    std::string Time;
    std::string Text;
    int32_t Kind = 1;
};
// The log's entries after the first `shown` lines: a time marker (empty text, tag above 0xFFFF)
// dates the lines after it; a tag with a low byte of 0 keeps the kind of the line before.
void CollectNewLogRows(const QStringList& log, int32_t shown, std::vector<QLogRow>& rows);
int32_t LogKindImage(int32_t kind);

// The status bar's texts and whether the buffer pool is to be packed now.
struct QStatusBarTexts {
    std::string Counts;    // the job counts, also the balloon's text
    std::string Pool;      // panel 1; empty when the pool is busy or empty
    std::string Download;  // panel 3
    std::string Upload;    // panel 4
    bool Pack = false;
};
// `poolTotal` and `poolUsed` in bytes (both 0 when the pool was busy); `autoPack` is the percent
// of the pool in use below which a pool is packed while jobs run or wait.
QStatusBarTexts BuildStatusBarTexts(const QClientCore& core, int64_t poolTotal, int64_t poolUsed,
                                    int32_t autoPack);

// The job runs, or waits in the download or the scheduled queue.
bool JobIsActive(const QItemTagEx* entry);
// A running job whose thread is paused; reads the thread under its lock, with a full wait.
bool JobThreadPaused(const QItemTagEx* entry);
// Which job commands apply to the selected row (`hasRow`) and its entry (may be null); `paused`
// is the entry's thread's pause flag as read under its lock.
struct QCommandStates {
    int32_t PauseImage = 1;  // 0 while paused
    bool Start = false;
    bool Pause = false;
    bool Stop = false;
    bool Delete = false;
    bool Edit = false;
    bool Comment = false;
    bool Run = false;
    bool PeerControls = false;  // the "Peers" page's tool bar
};
QCommandStates JobCommandStates(bool hasRow, const QItemTagEx* entry, bool paused);

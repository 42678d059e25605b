// The peer map of the "Peers" page without a display: a job entry whose thread object holds
// peer rows with their pieces (the thread itself is not started), the map painted into a
// bitmap and read back cell by cell, its scroll range and the verdict under it.
#include "engine/qworkthread.h"
#include "tests/client_ui/clientuitest.h"

namespace cltui {
namespace {

struct PeerMapTest : MainWindowTest {
    TfrmMain* f = nullptr;
    QItemTagEx* entry = nullptr;
    QWorkThread* thread = nullptr;

    void SetUp() override {
        MainWindowTest::SetUp();
        f = Make();
        auto* e = new QItemTagEx();
        e->Torrent = e->LocalTorrent = QString("/t/a.torrent");
        e->Option.SaveTo = QString("/tmp/out/");
        ASSERT_TRUE(f->Core.AddTorrentFile(e));
        entry = f->Core.JobAt(0);
        entry->Thread = thread = new QWorkThread();
        entry->SeenRunning = true;
        f->lvJobList->Items[0]->SetSelected(true);
    }
    // A job of `pieces` pieces, of which it holds those marked '1' in `own`.
    void Job(int32_t pieces, const std::string& own) {
        entry->Status.PieceCount = pieces;
        QJobSharedAccess s = thread->Shared();
        s->PublishedPieceBits.Allocate(pieces);
        for (size_t i = 0; i < own.size(); ++i)
            s->PublishedPieceBits.Set(int32_t(i), own[i] == '1');
    }
    // A connected peer with the pieces marked '1'.
    void Peer(int32_t serial, int32_t pieces, const std::string& has) {
        auto* p = new QPeerLog;
        p->Serial = serial;
        p->Pieces.Allocate(pieces);
        for (size_t i = 0; i < has.size(); ++i) p->Pieces.Set(int32_t(i), has[i] == '1');
        thread->Shared()->PeerRows.Add(p);
    }
    // Paints the map in a box of w x h and gives its cells row by row: the image index of each
    // cell ('.' where none is drawn), rows parted by '|'.
    std::string Paint(int w, int h) {
        f->pbPeer->SetBounds(0, 0, w, h);
        TBitmap surface(w, h);
        f->pbPeer->PaintOn(surface, TPoint{-f->pbPeer->Left(), -f->pbPeer->Top()},
                           Rect(0, 0, w, h));
        std::string s;
        for (int y = 3; y + 11 <= h; y += 11) {
            if (!s.empty()) s += '|';
            for (int x = 3; x + 10 <= w; x += 10) {
                TColor c = surface.Pixel(x + 5, y + 5);
                char cell = '.';
                for (int i = 0; i < f->ilPieces->Count(); ++i)
                    if (f->ilPieces->Image(i)->Pixel(5, 5) == c) cell = char('0' + i);
                s += cell;
            }
        }
        return s;
    }
};

TEST_F(PeerMapTest, CellsShowWhoHoldsEachPieceAndTheRangeScrollsByLines) {
    // 25 pieces in 10 columns and 2 rows (and the row cut by the bottom edge).
    Job(25, "11111");
    Peer(1, 25, std::string(25, '1'));
    EXPECT_EQ(Paint(106, 6 + 2 * 11 + 5), "1111133333|3333333333");
    EXPECT_EQ(f->sbPeer->Max(), 2);  // 25 / 10 lines: positions 0..2
    EXPECT_EQ(f->pnGood->Caption(), "Nice (100%)");
    EXPECT_EQ(f->pnGood->Font.Color, clGreen);

    f->sbPeer->SetPosition(2);  // the last five on the top line
    EXPECT_EQ(Paint(106, 6 + 2 * 11 + 5), "33333.....|..........");
    EXPECT_EQ(f->sbPeer->Position(), 2);  // the range did not change: the position stays
}

TEST_F(PeerMapTest, APositionPastThePiecesIsPulledBackAndANarrowBoxDrawsNothing) {
    Job(20, "");
    Peer(1, 20, "1111111111");
    Paint(106, 6 + 11);
    f->sbPeer->SetPosition(2);
    // 20 pieces in 10 columns: position 2 would start at 20, and starts at 10 instead.
    EXPECT_EQ(Paint(106, 6 + 11), "0000000000");
    EXPECT_EQ(f->pnGood->Caption(), "Not Bad (50%)");

    EXPECT_EQ(Paint(15, 40), ".|.|.");  // no column fits: no cell
    EXPECT_EQ(f->pnGood->Caption(), "Poor (0%)");
    EXPECT_EQ(f->pnGood->Font.Color, clRed);
}

TEST_F(PeerMapTest, TheSelectedPeerAloneAndNothingWithoutARunningJob) {
    Job(10, "111");
    Peer(4, 10, "");            // holds nothing
    Peer(7, 10, "0000011111");  // holds the second half
    f->lvPeers->Items.Add()->Data = reinterpret_cast<void*>(intptr_t(4));
    // Checked but no peer row selected: the union of all peers.
    f->cbSelectedPeer->SetChecked(true);
    EXPECT_EQ(Paint(106, 17), "0000033333");
    EXPECT_EQ(f->pnGood->Caption(), "Good (80%)");
    // The peer that holds nothing: every cell image 0, the verdict from the job's own 30 %.
    f->lvPeers->Items[0]->SetSelected(true);
    EXPECT_EQ(Paint(106, 17), "0000000000");
    EXPECT_EQ(f->pnGood->Caption(), "Not Bad (30%)");
    EXPECT_EQ(f->pnGood->Font.Color, clPurple);

    entry->SeenRunning = false;  // a stopped job: the plain box and no verdict
    EXPECT_EQ(Paint(106, 17), "..........");
    EXPECT_EQ(f->pnGood->Caption(), "");
    EXPECT_EQ(f->pnGood->Font.Color, clPurple);  // the colour stays
}

TEST(LinkQualityVerdictTest, StepsAndColours) {
    struct Case {
        int32_t health;
        const char* caption;
        TColor color;
    };
    const Case cases[] = {
        {0, "Poor (0%)", clRed},         {20, "Poor (20%)", 0x0000FF},
        {21, "Not Bad (21%)", clPurple}, {30, "Not Bad (30%)", 0x800080},
        {60, "Good (60%)", clTeal},      {84, "Good (84%)", clTeal},
        {85, "Very Good (85%)", clBlue}, {99, "Very Good (99%)", clBlue},
        {100, "Nice (100%)", 0x008000},
    };
    for (const Case& c : cases) {
        std::string caption;
        TColor color = clNone;
        LinkQualityVerdict(c.health, caption, color);
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(color, c.color) << c.health;
    }
}

}  // namespace
}  // namespace cltui

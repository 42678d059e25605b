// The rows and lines the window reads of a job: file rows, peer rows and their bit fields, and
// the detail pairs, taken under the job lock while one of our jobs fetches from another.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"
#include "platform/sys/sysfile.h"
#include "platform/sys/syssocket.h"
#include "tests/engine/jobfixture.h"
#include "tests/engine/peerfixture.h"
#include "tests/support/manualclock.h"
#include "tests/support/sandbox.h"
#include "toolkit/qutility.h"

namespace {

// The detail list as "label=value" lines.
std::string Details(QWorkThread& job) {
    // The access object holds the job lock for as long as it lives, so every line is read under
    // that lock.
    QJobSharedAccess shared = job.Shared();
    std::string all;
    // Lines alternate label and value. i + 1 < Count stops before an odd last line, and the check
    // below flags such a line.
    for (int32_t i = 0; i + 1 < shared->DetailLines.Count(); i += 2)
        all +=
            shared->DetailLines.Get(i)->Str() + "=" + shared->DetailLines.Get(i + 1)->Str() + "\n";
    EXPECT_EQ(0, shared->DetailLines.Count() % 2);
    return all;
}

// Percent-encoding written apart from the engine's: letters and digits kept.
std::string Encoded(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        // Each byte is taken as unsigned char, so bytes above 0x7f are valid arguments to isalnum
        // and print as two lower-case hex digits.
        if (std::isalnum(c)) {
            out += char(c);
        } else {
            char b[4];
            std::snprintf(b, sizeof b, "%%%02x", c);
            out += b;
        }
    }
    return out;
}

TEST(ViewRowsTest, DetailLinesOfAJobNotLoaded) {
    jobtest::SettingsGuard settings;
    // The manual clock holds sys::Now still, so the elapsed time computed below does not move.
    qtest::ManualClock clock;
    jobtest::JobProbe job;
    // 3725 s is 1 h 2 min 5 s, which shows as 01:02:05.
    job.startTime = sys::Now() - 3725;
    job.comment = QString();
    job.referrer = QString();
    job.BuildDetailLines();
    const std::string expected =
        "File=\n"
        "Torrent=\n"
        // no "Torrent Time" (not loaded), no "Refer" (empty)
        "Comment=\n"
        "Tracker=" +
        job.storage.trackers.Describe().Str() +
        "\n"
        "HashString=\n"
        "PieceSize (KB)=0 KB\n"
        "Left / Total (Bytes)=0 / 0\n"
        "Downloaded / Total (Pieces)=0 / 0\n"
        "Downloaded / Uploaded (MB)=0 / 0\n"
        "Start Time=" +
        FormatDateTime(job.startTime).Str() +
        "\n"
        "Elasped / Estimate=01:02:05 / 00:00:00\n"
        "Aver Download / Upload Speed=0 / 0 (KB/s)\n"
        "Available Peers / Done Peers=0 / 0\n"
        "Connected Peers / Done Peers=0 / 0\n"
        "Cached Pieces=0\n"
        "Status=Job Thread Stopped!\n"
        "Local Uploader=\n";
    EXPECT_EQ(expected, Details(job));

    // Figures: KB and MB truncated, a refer text gives its pair, more than 99 hours still show.
    job.referrer = QString("http://127.0.0.1/page");
    job.comment = QString("made here");
    // 262144 / 1024 = 256 KB.
    job.status.PieceLength = 262144;
    // Larger than 32 bits holds, so the byte figures must not be cut to 32 bits.
    job.status.TotalBytes = 5000000000ull;
    job.status.DoneBytes = 1;
    // 2097151 bytes truncate to 1 MB, and 2047 B/s truncates to 1 KB/s.
    job.status.DownloadedBytes = 2 * 1048576 - 1;
    job.status.UploadedBytes = 3 * 1048576;
    job.status.AverageDownload = 2047;
    job.status.AverageUpload = 1024;
    // 100 h 1 min 1 s shows as 100:01:01, with the hours not wrapped at two digits.
    job.status.Estimate = 100 * 3600 + 61;
    job.status.ValidCandidates = 7;
    job.status.DonePeers = 2;
    job.status.ActivePeers = 4;
    job.status.SeedPeers = 1;
    job.status.LocalAddress = QString("127.0.0.3");  // no listener: the address alone
    job.BuildDetailLines();
    std::string d = Details(job);
    EXPECT_NE(std::string::npos,
              d.find("Torrent=\nRefer=http://127.0.0.1/page\nComment=made here\n"));
    EXPECT_NE(std::string::npos, d.find("PieceSize (KB)=256 KB\n"));
    EXPECT_NE(std::string::npos, d.find("Left / Total (Bytes)=4999999999 / 5000000000\n"));
    EXPECT_NE(std::string::npos, d.find("Downloaded / Uploaded (MB)=1 / 3\n"));
    EXPECT_NE(std::string::npos, d.find("Elasped / Estimate=01:02:05 / 100:01:01\n"));
    EXPECT_NE(std::string::npos, d.find("Aver Download / Upload Speed=1 / 1 (KB/s)\n"));
    EXPECT_NE(std::string::npos, d.find("Available Peers / Done Peers=7 / 2\n"));
    EXPECT_NE(std::string::npos, d.find("Connected Peers / Done Peers=4 / 1\n"));
    EXPECT_NE(std::string::npos, d.find("Local Uploader=127.0.0.3\n"));
    // More verified bytes than the total: nothing left rather than a wrapped figure.
    job.status.DoneBytes = job.status.TotalBytes + 5;
    job.BuildDetailLines();
    EXPECT_NE(std::string::npos, Details(job).find("Left / Total (Bytes)=0 / 5000000000\n"));
}

TEST(ViewRowsTest, ReadersOfAJobWithoutRows) {
    jobtest::JobProbe job;
    QBitField out;
    // With no rows, both readers return false, and the output field is left empty.
    EXPECT_FALSE(job.GetPeersAvailability(out));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_FALSE(job.GetPeerLogBitField(1, out));
    // Any serial fails here, a negative one included.
    EXPECT_FALSE(job.GetPeerLogBitField(-1, out));
    job.UpdateFileLogs(false);
    EXPECT_EQ(0, job.Shared()->FileRows.count);
}

class ViewRowsTransferTest : public ::testing::Test {
  protected:
    jobtest::SettingsGuard settings;
    qtest::Sandbox box;
    std::string torrent;
    void SetUp() override {
        // The port comes from the process id, between 46000 and 53999, so parallel test runs
        // rarely collide.
        Engine().DefaultPort = 46000 + (::getpid() % 8000);
        Engine().LogLevel = 1;
        Engine().GlobalDownloadLimit = 0;
        Engine().GlobalUploadLimit = 0;
        peertest::MakeTree(box.Path("seed/"), "tree", peertest::kSmallTree);
        sys::MakeDirectory(box.Path("leech/").c_str());
        std::string error;
        // A piece-size argument of 15 gives 2^15 = 32768-byte pieces. The tree's 350000 bytes then
        // need 11 pieces, the last one partial.
        torrent =
            peertest::MakeTorrent(box.Path("seed/"), "tree", 15, "http://127.0.0.1:1/announce",
                                  box.Path("t.torrent"), &error);
        ASSERT_FALSE(torrent.empty()) << error;
    }
};

TEST_F(ViewRowsTransferTest, RowsAndDetailsWhileOneOfOurJobsFetchesFromAnother) {
    peertest::DrivenJob seed, leech;
    // Each job binds its own loopback address, set before its Load, so the seed and the leech can
    // be told apart.
    Engine().BindAddress = sys::ParseDottedAddress("127.0.0.2");
    ASSERT_TRUE(seed.Load(torrent, box.Path("seed/")));
    Engine().BindAddress = sys::ParseDottedAddress("127.0.0.3");
    ASSERT_TRUE(leech.Load(torrent, box.Path("leech/")));
    leech.job.limits.DownloadSpeed = 64;  // the transfer spans many ticks
    QPeerId c;
    c.addressText = QString("127.0.0.2");
    c.address = sys::ParseDottedAddress("127.0.0.2");
    c.port = seed.Port();
    // The seed becomes the leech's one candidate, so every peer row below is that seed.
    ASSERT_TRUE(leech.job.AddCandidate(c));
    jobtest::JobProbe& job = leech.job;
    // The loop ticks the leech and then the seed, stopping at two pieces or after 3000 ticks.
    for (int i = 0; i < 3000 && job.status.DonePieces < 2; ++i) {
        leech.Tick();
        seed.Tick();
    }
    ASSERT_GE(job.status.DonePieces, 2);
    // Fewer than all 11 pieces, so the rows are read mid-transfer.
    ASSERT_LT(job.status.DonePieces, 11);
    {
        QJobSharedAccess shared = job.Shared();
        // The wanted flags ask PublishStatus to build each kind of row. PublishStatus resets them
        // to 0 once it has built them.
        shared->FileRowsWanted = shared->PeerRowsWanted = shared->DetailLinesWanted = 1;
    }
    job.PublishStatus(true, false);
    const std::string root = box.Path("leech/") + "tree/";
    {
        QJobSharedAccess shared = job.Shared();
        EXPECT_EQ(0, shared->FileRowsWanted + shared->PeerRowsWanted + shared->DetailLinesWanted);
        // File rows in the torrent's order (mktorrent sorts by name).
        ASSERT_EQ(3, shared->FileRows.count);
        const char* names[] = {"a.bin", "c.bin", "sub/b.bin"};
        const int64_t lengths[] = {100000, 100000, 150000};
        for (int i = 0; i < 3; ++i) {
            auto* row = shared->FileRows.At<QFileLog>(i);
            EXPECT_EQ(root + names[i], row->Name.Str());
            EXPECT_EQ(lengths[i], row->Length);
            EXPECT_EQ(0, row->PartFlag);
        }
        EXPECT_EQ(0, shared->FileRows.At<QFileLog>(2)->Complete);  // its pieces come last
        // One peer row: the seed we dialled.
        ASSERT_EQ(1, shared->PeerRows.count);
        auto* row = shared->PeerRows.At<QPeerLog>(0);
        EXPECT_EQ(sys::ParseDottedAddress("127.0.0.2"), row->Address);
        EXPECT_EQ(seed.Port(), row->Port);
        EXPECT_EQ(0, row->Incoming);
        EXPECT_EQ(1, row->Complete);
        // More than two 32 KB pieces' worth of bytes came from the seed.
        EXPECT_GT(row->ReceivedBytes, 2u * 32768u);
        EXPECT_GT(row->SentBytes, 0u);
        EXPECT_GT(row->ConnectTime, 0);
        EXPECT_EQ(leech.Peer(0)->serial, row->Serial);
        // The seed's peer id sits at bytes 48 to 67 of its handshake, and the row must hold those
        // same 20 bytes.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(seed.job.handshake + 48), 20),
                  std::string(reinterpret_cast<const char*>(row->PeerId), 20));
        // 11 bits fit in 2 bytes, and the seed has every piece.
        EXPECT_EQ(2, row->Pieces.size);
        EXPECT_TRUE(row->Pieces.FirstBitsSet(11));
    }
    QBitField all, one;
    EXPECT_TRUE(job.GetPeersAvailability(all));
    ASSERT_EQ(2, all.size);
    // Availability has 11 bits set: 8 in the first byte, then the top 3 of the second, which gives
    // 0xE0.
    EXPECT_EQ(0xFF, all.bytes[0]);
    EXPECT_EQ(0xE0, all.bytes[1]);
    EXPECT_TRUE(job.GetPeerLogBitField(leech.Peer(0)->serial, one));
    EXPECT_EQ(2, one.size);
    // An unknown serial returns false and leaves the output empty.
    EXPECT_FALSE(job.GetPeerLogBitField(leech.Peer(0)->serial + 100, one));
    EXPECT_TRUE(one.IsEmpty());

    std::string d = Details(job);
    // Bytes left are the 350000 total less the verified bytes.
    const std::string left = std::to_string(350000 - job.status.DoneBytes);
    EXPECT_NE(std::string::npos, d.find("File=" + root + "\n")) << d;
    EXPECT_NE(std::string::npos,
              d.find("Torrent Time=" + FormatDateTime(job.storage.creationDate).Str() + "\n"))
        << d;
    EXPECT_NE(std::string::npos, d.find("HashString=" + Encoded(leech.InfoHash()) + "\n")) << d;
    EXPECT_NE(std::string::npos, d.find("PieceSize (KB)=32 KB\n")) << d;
    EXPECT_NE(std::string::npos, d.find("Left / Total (Bytes)=" + left + " / 350000\n")) << d;
    EXPECT_NE(
        std::string::npos,
        d.find("Downloaded / Total (Pieces)=" + std::to_string(job.status.DonePieces) + " / 11\n"))
        << d;
    EXPECT_NE(std::string::npos, d.find("Status=Downloading...\n")) << d;
    // With a listener, the local address shows as the address, a dot and the port.
    EXPECT_NE(std::string::npos,
              d.find("Local Uploader=127.0.0.3." + std::to_string(leech.Port()) + "\n"))
        << d;

    // To the end: the refreshed rows show every file complete and closed.
    leech.job.limits.DownloadSpeed = 0;
    // The same alternating ticks as before, now until the job is complete.
    for (int i = 0; i < 3000 && !job.IsComplete(); ++i) {
        leech.Tick();
        seed.Tick();
    }
    ASSERT_TRUE(job.IsComplete());
    {
        QJobSharedAccess shared = job.Shared();
        // Only file rows are asked for this time.
        shared->FileRowsWanted = 1;
    }
    job.PublishStatus(true, false);
    QJobSharedAccess shared = job.Shared();
    ASSERT_EQ(3, shared->FileRows.count);
    for (int i = 0; i < 3; ++i) {
        auto* row = shared->FileRows.At<QFileLog>(i);
        EXPECT_EQ(1, row->Complete) << i;
        // A complete file is listed as closed.
        EXPECT_EQ(0, row->Open) << i;
    }
}

}  // namespace

// The window's requests that reach a job in the middle of a block's write: a reset of the
// connections, a connection closed from the Peers page and a file left out from the Files page,
// raised at the service point inside the write of a block that grows its file (once while the
// job is paused there). The connection whose block is written and the file it is written to are
// on the stack there: the job takes the request up at its loop's next service point and
// downloads on to exact data. The job is driven on the test's thread as its own loop drives it;
// its one seeder is a remote written out by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"
#include "platform/sys/sysfile.h"
#include "platform/sys/syssocket.h"
#include "tests/engine/jobfixture.h"
#include "tests/engine/peerfixture.h"
#include "tests/support/fakepeer.h"
#include "tests/support/manualclock.h"
#include "tests/support/sandbox.h"

namespace {

using H = qtest::FakePeer;
using jobtest::TracingJob;
using Req = peertest::BlockRequest;

constexpr const char* kSeederAddress = "127.0.0.7";

// The job's connection to the seeder, or null.
QPeer* ToSeeder(jobtest::JobProbe& job, int port) {
    for (int32_t i = 0; i < job.peers.count; ++i)
        if (QPeer* p = job.peers.At<QPeer>(i); p && p->Valid() && p->id.port == port) return p;
    return nullptr;
}

// The connection with that serial number, with its socket still open.
bool Live(jobtest::JobProbe& job, int32_t serial) {
    for (int32_t i = 0; i < job.peers.count; ++i)
        if (QPeer* p = job.peers.At<QPeer>(i);
            p && p->serial == serial && p->socket && p->socket->HasHandle())
            return true;
    return false;
}

// single_32k's one seeder, dialled by the job: each connection the job makes to it (again after
// a reset or a close) gets its handshake, its pieces and an unchoke. It has piece 0 only from
// `release` on, so that the first piece written lies past the end of the empty file and grows
// it.
struct Seeder {
    H peer;
    int port = 0;
    std::string content;
    std::string infoHash;
    bool release = false;
    bool greeted = false;
    bool hasFirst = false;  // the current connection was told of piece 0
    int32_t serial = 0;     // the job's connection that the current one is
    int connections = 0;

    // One step between two of the job's: leaves a connection that the job let go, takes up a
    // new one and answers what was asked. It never waits for the job, which runs on this thread.
    void Serve(jobtest::JobProbe& job) {
        QPeer* own = ToSeeder(job, port);
        if (peer.Connected() && (!own || own->serial != serial)) {
            peer.Hangup();
            greeted = false;
        }
        if (!peer.Connected()) {
            if (!own || !peer.AcceptOne(1)) return;
            serial = own->serial;
            ++connections;
        }
        if (!greeted) {
            std::string head;
            if (!peer.Read(68, &head, 1)) return;
            hasFirst = release;
            // The bit field of four pieces, with or without piece 0.
            greeted = peer.Queue(peertest::RemoteHandshake(infoHash, 's') + H::U32(2) + "\x05" +
                                 (hasFirst ? "\xf0" : "\x70") + H::Hex("00000001 01"));
        }
        if (release && !hasFirst) hasFirst = peer.Queue(H::Hex("00000005 04 00000000"));
        peertest::AnswerRequests(peer, [&](const Req& r) {
            return content.substr(size_t(r.index) * 32768 + size_t(r.begin), size_t(r.length));
        });
    }
};

class PendingRequestsTest : public ::testing::Test {
  protected:
    jobtest::SettingsGuard settings;
    qtest::Sandbox box;
    std::string torrent, content;

    void SetUp() override {
        Engine().BindAddress = sys::ParseDottedAddress("127.0.0.2");
        Engine().DefaultPort = 56000 + (::getpid() % 8000);
        Engine().LogLevel = 1;
        Engine().GlobalDownloadLimit = Engine().GlobalUploadLimit = 0;
        torrent = jobtest::FixtureBytes("single_32k.torrent");
        sys::MakeDirectory(box.Path("seed/").c_str());
        jobtest::MakeSingleData(box.Path("seed/"));
        content = box.ReadFile("seed/single.bin");
        ASSERT_EQ(100000u, content.size());
    }
};

// Each request of the window that deletes or closes connections or changes the file selection,
// raised at the service point inside the write of piece 1, 2 or 3 into the empty file (the
// seeder has piece 0 only from then on), which grows the file first: after the write the request
// still waits, the loop's next service point takes it up, and the job downloads on to the torrent's
// exact bytes.
TEST_F(PendingRequestsTest, ARequestRaisedInsideAWriteThatGrowsItsFileWaitsForTheLoop) {
    using Raise = std::function<void(TracingJob&, int32_t writer)>;
    const Raise reset = [](TracingJob& j, int32_t) { j.Shared()->ResetConnectionsRequest = 1; };
    const Raise close = [](TracingJob& j, int32_t writer) {
        j.Shared()->PeersToClose.Add(reinterpret_cast<void*>(intptr_t(writer)));
    };
    const Raise skip = [](TracingJob& j, int32_t) { j.SetFileFilter(0, 1, QString()); };
    struct Case {
        const char* request;
        Raise raise;
        bool paused;      // raised while the job waits paused at that service point
        bool redial;      // the connection goes: the job dials the seeder again
        bool leavesFile;  // the file is left out: the window takes it back in afterwards
    };
    const Case cases[] = {
        {"reset connections", reset, false, true, false},
        {"close the connection whose block is written", close, false, true, false},
        {"leave the file out", skip, false, false, true},
        {"reset connections while paused there", reset, true, true, false},
        {"close the connection while paused there", close, true, true, false},
        {"leave the file out while paused there", skip, true, false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        qtest::ManualClock clock;
        const std::string folder = box.Path("leech" + std::to_string(++n) + "/");
        sys::MakeDirectory(folder.c_str());
        auto leech = std::make_unique<peertest::DrivenJob>();
        ASSERT_TRUE(leech->Load(torrent, folder));
        TracingJob& job = leech->job;
        Seeder seeder;
        seeder.content = content;
        seeder.infoHash = leech->InfoHash();
        seeder.port = seeder.peer.Listen(kSeederAddress);
        ASSERT_GT(seeder.port, 0);
        ASSERT_TRUE(job.AddCandidate(peertest::LoopbackCandidate(kSeederAddress, seeder.port)));
        job.lastConnectTime = 0;

        // The service point inside the write: the only one that the job reaches besides its
        // loop's while it downloads.
        bool atLoop = false;
        bool reached = false;
        int32_t writer = 0;
        int64_t sizeThere = -1;
        std::atomic<int64_t> pausedAt{-1};
        job.onService = [&](TracingJob& j) {
            if (atLoop || reached) return;
            reached = true;
            const QPeer* own = ToSeeder(j, seeder.port);
            writer = own ? own->serial : 0;
            sizeThere = int64_t(std::filesystem::file_size(folder + "single.bin"));
            seeder.release = true;
            if (!c.paused) {
                c.raise(j, writer);
                return;
            }
            j.pause = true;  // as the window does, under the job lock
            pausedAt = sys::TickCount();
        };
        // The window while the job waits paused in the write: once the pause went round, the
        // request; resumed after two more rounds, in which the job must take up nothing.
        std::atomic<bool> over{false};
        std::thread window;
        if (c.paused) {
            window = std::thread([&] {
                // The job's clock moves only by the sleeps of its pause meanwhile.
                auto after = [&](int64_t mark, int64_t ms) {
                    return jobtest::WaitFor(
                        [&] { return over || int64_t(sys::TickCount()) - mark >= ms; }, 20000);
                };
                if (jobtest::WaitFor([&] { return over || pausedAt >= 0; }, 20000) && !over &&
                    after(pausedAt, 1000)) {
                    c.raise(job, writer);
                    after(int64_t(sys::TickCount()), 2000);
                }
                QLockGuard g(job.lock);
                job.pause = false;
            });
        }

        // The job's loop, as its body runs it: the tick, then the loop's own service point.
        bool looked = false, waited = false, taken = false;
        auto pending = [&] {
            QJobSharedAccess s = job.Shared();
            return s->ResetConnectionsRequest != 0 || s->PeersToClose.count > 0 ||
                   s->filtersChanged != 0;
        };
        for (int i = 0; i < 600 && !job.storage.IsComplete(); ++i) {
            if (i % 5 == 4) clock.Advance(1000);
            job.PeerTick();
            const bool first = reached && !looked;
            if (first) waited = pending();
            atLoop = true;
            job.ServicePoint();
            atLoop = false;
            if (first) {
                looked = true;
                taken = !pending() &&
                        (c.leavesFile ? job.storage.files[0]->skipped != 0 : !Live(job, writer));
                if (c.leavesFile) job.SetFileFilter(0, 0, QString());  // and back in
            }
            seeder.Serve(job);
        }
        over = true;
        if (window.joinable()) window.join();

        ASSERT_TRUE(reached);
        EXPECT_EQ(0, sizeThere);  // the write grows the file from nothing
        EXPECT_TRUE(waited) << "taken up inside the write";
        EXPECT_TRUE(taken) << "not taken up at the loop's next service point";
        EXPECT_TRUE(job.storage.IsComplete()) << job.storage.donePieces << " pieces";
        EXPECT_EQ(c.redial ? 2 : 1, seeder.connections);
        job.storage.CloseAllFiles();
        EXPECT_TRUE(jobtest::ReadFile(folder + "single.bin") == content) << "the data differ";
        for (const std::string& line : jobtest::LogLines(job))
            EXPECT_EQ(std::string::npos, line.find(EngineText("WRITEFAILED").Str())) << line;
    }
}

}  // namespace

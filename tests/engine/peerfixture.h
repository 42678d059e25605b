// Helpers of the peer exchange tests: a multi-file data tree whose piece count is not a
// multiple of 8, its torrent made by mktorrent (an independent tool), and a job loaded over it
// and driven tick by tick on the test's own thread.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/qworkthread.h"
#include "tests/engine/jobfixture.h"
#include "tests/support/childprocess.h"
#include "tests/support/fakepeer.h"
#include "tests/support/sandbox.h"

namespace peertest {

struct DataFile {
    const char* path;  // below the torrent's folder
    int64_t size;
    uint32_t seed;
};
// 350,000 bytes in three files (one in a subfolder): 11 pieces of 32 KiB.
extern const std::vector<DataFile> kSmallTree;

// Writes the files of `tree` below folder + name + "/".
void MakeTree(const std::string& folder, const std::string& name,
              const std::vector<DataFile>& tree);
// Runs mktorrent over folder + name into `out` with 2^pieceExp byte pieces; "" when it failed
// (the message names the Debian package when the tool is missing).
std::string MakeTorrent(const std::string& folder, const std::string& name, int pieceExp,
                        const std::string& announce, const std::string& out, std::string* error);
// Runs a program to its end within ms; its exit status, or -1.
int RunTool(const std::vector<std::string>& argv, const std::string& log, int ms);
// Byte-for-byte equal files.
bool SameFile(const std::string& a, const std::string& b);
std::string Sha1Sum(const std::string& path);  // through the sha1sum program

// Starts opentracker on 127.0.0.1 with `infoHashHex` (40 lowercase hex digits) whitelisted and
// waits until it answers for it; its port, or 0 with *error set.
int StartOpentracker(qtest::ChildProcess& child, qtest::Sandbox& box,
                     const std::string& infoHashHex, std::string* error);
// The info hash of a torrent as 40 lowercase hex digits (the storage's reader; only used to
// set up the tracker).
std::string InfoHashHex(const std::string& torrent, const std::string& folder);

// A job loaded over `folder` and driven on the test's thread, which it takes as its own (so
// that storage sees a running job); its listener open; Tick runs one transfer tick.
class DrivenJob {
  public:
    jobtest::TracingJob job;  // a test may act at its service points
    ~DrivenJob();
    bool Load(const std::string& torrent, const std::string& folder);
    void Tick();
    QPeer* Peer(int i) { return i < job.peers.count ? job.peers.At<QPeer>(i) : nullptr; }
    int Port() const { return job.listenSocket.localPort; }
    std::string InfoHash() const {
        return std::string(reinterpret_cast<const char*>(job.storage.infoHash.data), 20);
    }

  private:
    std::string torrent_;
};

// A candidate of a job at a loopback address and port.
QPeerId LoopbackCandidate(const std::string& address, int port);

// The protocol head of every handshake.
extern const std::string kProtocol;

// A remote's handshake: fixed head, the info hash, a peer id of its own.
std::string RemoteHandshake(const std::string& infoHash, char idByte);

// A request of ours as the remote reads it.
struct BlockRequest {
    int32_t index, begin, length;
};
// The big-endian 32-bit field of a frame at byte `at`.
int32_t FrameI32(const std::string& frame, size_t at);
// A piece message carrying `bytes` at (index, begin), written out by hand.
std::string PieceMessage(int32_t index, int32_t begin, const std::string& bytes);
// Answers every request that has arrived on `f` with the bytes `answer` gives (empty: left
// unanswered), running `after` once each answer is queued. The answers are queued and go out as
// fast as the socket takes them, on this call and the next ones: a remote served from the loop
// that ticks the job must never wait for that job to read. The requests answered.
int AnswerRequests(qtest::FakePeer& f,
                   const std::function<std::string(const BlockRequest&)>& answer,
                   const std::function<void(const BlockRequest&)>& after = nullptr);

// A sandbox holding kSmallTree under "seed/", an empty "leech/" and a torrent of it, with the
// job settings of the peer tests: bound to 127.0.0.2, ports from `portBase`, no caps.
class SmallTreeTest : public ::testing::Test {
  protected:
    explicit SmallTreeTest(int portBase) : portBase_(portBase) {}
    jobtest::SettingsGuard settings;
    qtest::Sandbox box;
    std::string torrent;

    void SetUp() override;

  private:
    int portBase_;
};

}  // namespace peertest

/*
 * Supports peer-level job tests with real files and external tools. MakeTree writes a folder of
 * seeded data files, MakeTorrent and Sha1Sum run mktorrent and sha1sum as child processes, and
 * StartOpentracker launches opentracker on a free loopback port and waits until it accepts the
 * info hash. DrivenJob loads a torrent into a job and marks it running on the test thread; Tick
 * then performs one pass of connecting, accepting, sending haves and pumping peers, in the order
 * the test needs. The frame helpers build and read peer wire messages, so a fake peer can answer
 * block requests.
 */
#include "tests/engine/peerfixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/sys/sysclock.h"
#include "platform/sys/sysfile.h"
#include "platform/sys/syssocket.h"
#include "platform/sys/systhread.h"
#include "storage/qstoragenotice.h"
#include "tests/engine/jobfixture.h"
#include "tests/support/childprocess.h"
#include "tests/support/httpserver.h"
#include "toolkit/qhttp.h"

namespace peertest {

// Three files, one of them in a subfolder, totalling 350000 bytes, each written by MakeData from
// its own seed.
const std::vector<DataFile> kSmallTree = {
    {"a.bin", 100000, 11},
    {"sub/b.bin", 150000, 12},
    {"c.bin", 100000, 13},
};

void MakeTree(const std::string& folder, const std::string& name,
              const std::vector<DataFile>& tree) {
    std::string root = folder + name + "/";
    sys::MakeDirectory(folder.c_str());
    sys::MakeDirectory(root.c_str());
    for (const DataFile& f : tree) {
        std::string path = root + f.path;
        // Creates the file's parent folder first; for "sub/b.bin" that is the tree's sub folder,
        // while for top-level files it is the root that already exists.
        size_t slash = path.rfind('/');
        sys::MakeDirectory(path.substr(0, slash).c_str());
        jobtest::MakeData(path, f.size, f.seed);
    }
}

// Returns -1 when the child cannot start or is still running after ms; otherwise returns 0 without
// looking at its exit status.
int RunTool(const std::vector<std::string>& argv, const std::string& log, int ms) {
    qtest::ChildProcess child;
    if (!child.Start(argv, log)) return -1;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (child.Running()) {
        if (std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

std::string MakeTorrent(const std::string& folder, const std::string& name, int pieceExp,
                        const std::string& announce, const std::string& out, std::string* error) {
    if (!qtest::HaveProgram("/usr/bin/mktorrent")) {
        *error = "needs the Debian package mktorrent";
        return "";
    }
    ::unlink(out.c_str());
    // -l is mktorrent's piece length as a power of two: 15 gives 32768-byte pieces.
    RunTool({"/usr/bin/mktorrent", "-a", announce, "-l", std::to_string(pieceExp), "-o", out,
             folder + name},
            out + ".log", 30000);
    std::string bytes = jobtest::ReadFile(out);
    if (bytes.empty()) *error = "mktorrent failed: " + jobtest::ReadFile(out + ".log");
    return bytes;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::string x = jobtest::ReadFile(a), y = jobtest::ReadFile(b);
    // Two missing or empty files do not count as the same.
    return !x.empty() && x == y;
}

std::string Sha1Sum(const std::string& path) {
    std::string log = path + ".sha1";
    RunTool({"/usr/bin/sha1sum", path}, log, 30000);
    std::string text = jobtest::ReadFile(log);
    ::unlink(log.c_str());
    // sha1sum prints the digest before a space and then the path; the text up to the first space
    // is kept.
    return text.substr(0, text.find(' '));
}

DrivenJob::~DrivenJob() {
    QLockGuard g(job.lock);
    job.threadId = 0;  // else the destructor would wait for a thread that never ends
    job.running = false;
}

int StartOpentracker(qtest::ChildProcess& child, qtest::Sandbox& box,
                     const std::string& infoHashHex, std::string* error) {
    const char* program = "/usr/bin/opentracker";
    if (!qtest::HaveProgram(program)) {
        *error = "needs the Debian package opentracker";
        return 0;
    }
    // The whitelist holds just this one info hash.
    box.WriteFile("whitelist", infoHashHex + "\n");
    // The tracker reads the list after it dropped to the user "nobody".
    ::chmod(box.Dir().c_str(), 0755);
    ::chmod(box.Path("whitelist").c_str(), 0644);
    int port = 0;
    // Up to three attempts, because a port reported free may be taken before the tracker binds it;
    // a tracker that does not listen within 3 s is stopped.
    for (int attempt = 0; attempt < 3 && !port; ++attempt) {
        int p = qtest::FreeLoopbackPort();
        std::vector<std::string> args = {
            program,           "-i", "127.0.0.1",          "-p", std::to_string(p), "-P",
            std::to_string(p), "-w", box.Path("whitelist")};
        // When run as root, the tracker drops to "nobody", which is why the permissions above are
        // set.
        if (::geteuid() == 0) args.insert(args.end(), {"-u", "nobody"});
        if (!child.Start(args, box.Path("opentracker.log"), box.Dir())) break;
        if (qtest::WaitForPort(p, 3000))
            port = p;
        else
            child.Stop();
    }
    if (!port) {
        *error = "opentracker did not start: " + box.ReadFile("opentracker.log");
        return 0;
    }
    // The tracker reads its whitelist in the background after it starts: until then it refuses.
    std::string escaped;
    // Percent-encodes each pair of hex digits, so "ab12" becomes "%ab%12" and the 20 hash bytes
    // form a URL value.
    for (size_t i = 0; i + 1 < infoHashHex.size(); i += 2)
        escaped += "%" + infoHashHex.substr(i, 2);
    // Probes up to 50 times, 100 ms apart, until a reply carries no "failure reason"; the port is
    // returned even if it still refuses.
    for (int i = 0; i < 50; ++i) {
        QMemoryStream body, header;
        std::string probe = "http://127.0.0.1:" + std::to_string(port) +
                            "/announce?info_hash=" + escaped +
                            "&peer_id=-XX0000-probeprobepr&port=1&uploaded=0&downloaded=0&left=0";
        HttpGet(QString(probe.c_str()), body, header, nullptr, nullptr, nullptr, nullptr, 65536);
        if (std::string(body.c_str()).find("failure reason") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return port;
}

std::string InfoHashHex(const std::string& torrent, const std::string& folder) {
    QPieces p;
    p.folder = QString(folder.c_str());
    // Fails when the metainfo does not load or the hash is shorter than 20 bytes.
    if (!p.LoadMetainfo(torrent.data(), int32_t(torrent.size()), 0) || p.infoHash.length < 20)
        return "";
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (int i = 0; i < 20; ++i) {
        // High nibble first, giving 40 lowercase hex digits.
        hex += digits[p.infoHash.data[i] >> 4];
        hex += digits[p.infoHash.data[i] & 15];
    }
    return hex;
}

bool DrivenJob::Load(const std::string& torrent, const std::string& folder) {
    torrent_ = torrent;
    job.storage.folder = QString(folder.c_str());
    job.storage.owner = nullptr;  // no service point: the check runs to its end
    bool ok = job.storage.LoadMetainfo(torrent_.data(), int32_t(torrent_.size()), 0);
    // The owner is restored once the check has finished.
    job.storage.owner = &job;
    if (!ok) return false;
    {
        QLockGuard g(job.lock);
        // Marks the job as running with this test thread's id; the destructor clears both.
        job.threadId = sys::CurrentThreadId();
        job.running = true;
    }
    job.status.State = jsRunning;
    job.limits.DownloadSpeed = job.limits.UploadSpeed = 0;
    job.ApplyPendingChanges();  // the counts and the have field
    // Each piece that the check found on disk is passed to the job as a storage notice.
    for (int32_t i = 0; i < job.storage.pieceCount; ++i)
        if (job.storage.HasPiece(i)) {
            QStorageNotice n{1, 1, 4, i};
            job.Notify(&n);
        }
    // These haves are discarded, since no peer is connected yet to receive them.
    job.pendingHaves.ForEachAndReset(nullptr, nullptr);
    job.ApplyPendingChanges();
    job.transferStart = int32_t(sys::Now());
    return job.StartNetwork();
}

void DrivenJob::Tick() {
    job.ConnectCandidates();
    job.AcceptIncoming();
    job.FlushPendingHaves();
    job.PumpPeers(int32_t(sys::Now()));
    job.ApplyPendingChanges();
}

// Reads a big-endian 32-bit value at byte offset at.
int32_t FrameI32(const std::string& frame, size_t at) {
    return int32_t((uint8_t(frame[at]) << 24) | (uint8_t(frame[at + 1]) << 16) |
                   (uint8_t(frame[at + 2]) << 8) | uint8_t(frame[at + 3]));
}

std::string PieceMessage(int32_t index, int32_t begin, const std::string& bytes) {
    using H = qtest::FakePeer;
    // The length prefix counts the id byte, the index and the begin (1 + 4 + 4) plus the block, so
    // a 16384-byte block gives 16393.
    return H::U32(uint32_t(bytes.size()) + 9) + "\x07" + H::U32(uint32_t(index)) +
           H::U32(uint32_t(begin)) + bytes;
}

int AnswerRequests(qtest::FakePeer& f,
                   const std::function<std::string(const BlockRequest&)>& answer,
                   const std::function<void(const BlockRequest&)>& after) {
    int answered = 0;
    std::string frame;
    f.Flush();
    while (f.ReadFrame(&frame, 1)) {
        // A request is 17 bytes: a 4-byte length, id 6, then index, begin and length at offsets 5,
        // 9 and 13; any other frame is skipped.
        if (frame.size() != 17 || frame[4] != 6) continue;
        const BlockRequest r{FrameI32(frame, 5), FrameI32(frame, 9), FrameI32(frame, 13)};
        const std::string bytes = answer(r);
        // An empty answer leaves the request unanswered and does not count it.
        if (bytes.empty()) continue;
        f.Queue(PieceMessage(r.index, r.begin, bytes));
        ++answered;
        if (after) after(r);
    }
    f.Flush();
    return answered;
}

QPeerId LoopbackCandidate(const std::string& address, int port) {
    QPeerId c;
    c.addressText = QString(address.c_str());
    c.address = sys::ParseDottedAddress(address.c_str());
    c.port = port;
    return c;
}

const std::string kProtocol = std::string("\x13") + "BitTorrent protocol";

std::string RemoteHandshake(const std::string& infoHash, char idByte) {
    // 1 + 19 + 8 reserved + 20 hash + 20 peer id ("-FK0001-" plus 12 idByte) gives a 68-byte
    // handshake.
    return kProtocol + std::string(8, '\0') + infoHash + "-FK0001-" + std::string(12, idByte);
}

void SmallTreeTest::SetUp() {
    Engine().BindAddress = sys::ParseDottedAddress("127.0.0.2");
    // Taking the port from the process id spreads test processes that run at the same time over
    // different ports.
    Engine().DefaultPort = portBase_ + (::getpid() % 8000);
    Engine().LogLevel = 1;
    Engine().GlobalDownloadLimit = 0;
    Engine().GlobalUploadLimit = 0;
    MakeTree(box.Path("seed/"), "tree", kSmallTree);
    sys::MakeDirectory(box.Path("leech/").c_str());
    std::string error;
    // With 32768-byte pieces, the 350000-byte tree gives 11 pieces, the last one partial; the
    // announce goes to port 1 of loopback.
    torrent = MakeTorrent(box.Path("seed/"), "tree", 15, "http://127.0.0.1:1/announce",
                          box.Path("t.torrent"), &error);
    ASSERT_FALSE(torrent.empty()) << error;
}

}  // namespace peertest

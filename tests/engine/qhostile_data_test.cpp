// The job against hostile data and a failing disk, each case played by a fake remote from
// hand-written bytes: forged pieces whose fast-check words match, a bad block in a large piece,
// a disk that refuses the verified pieces, and a flood of requests at the most talkative log
// level.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysfile.h"
#include "storage/qstorageoptions.h"
#include "tests/engine/jobfixture.h"
#include "tests/engine/peerfixture.h"
#include "tests/support/fakepeer.h"
#include "tests/support/manualclock.h"

namespace {

using qtest::FakePeer;
using H = FakePeer;

using peertest::AnswerRequests;
using Req = peertest::BlockRequest;

std::string Request(int32_t index, int32_t begin, int32_t length) {
    return H::Hex("0000000d 06") + H::U32(uint32_t(index)) + H::U32(uint32_t(begin)) +
           H::U32(uint32_t(length));
}

// The fast-check words of a torrent's pieces as a maker writes them for `content`: per piece
// the CRC-32 of its first four bytes and of the whole piece, each seeded from the previous
// piece's words read in the opposite byte order, stored big-endian.
std::string FastCheckWords(const std::string& content, int32_t pieceLength) {
    std::string words;
    uint32_t seedA = 0, seedB = 0;
    for (size_t at = 0; at < content.size(); at += size_t(pieceLength)) {
        const auto* p = reinterpret_cast<const Bytef*>(content.data() + at);
        const size_t n = std::min(content.size() - at, size_t(pieceLength));
        const uint32_t a = uint32_t(crc32(seedA, p, uInt(std::min<size_t>(n, 4))));
        const uint32_t b = uint32_t(crc32(seedB, p, uInt(n)));
        words += H::U32(a) + H::U32(b);
        seedA = __builtin_bswap32(a);
        seedB = __builtin_bswap32(b);
    }
    return words;
}

// The torrent with fast-check words for `content` added to its info dictionary (a new info
// hash, which no tracker needs here).
std::string WithFastCheck(const std::string& torrent, const std::string& content,
                          int32_t pieceLength) {
    const std::string words = FastCheckWords(content, pieceLength);
    const size_t info = torrent.find("4:infod");
    if (info == std::string::npos) return "";
    return torrent.substr(0, info + 7) + "3:QVS" + std::to_string(words.size()) + ":" + words +
           torrent.substr(info + 7);
}

// The have field of the job as one character a piece.
std::string HavePicture(jobtest::JobProbe& job) {
    std::string s;
    for (int32_t i = 0; i < job.storage.pieceCount; ++i) s += job.storage.HasPiece(i) ? '1' : '0';
    return s;
}

class HostileDataTest : public peertest::SmallTreeTest {
  protected:
    HostileDataTest() : SmallTreeTest(34000) {}
    // Dials the job from 127.0.0.5 and trades handshakes; the remote's first frames are read up
    // to our unchoke. The job ticks whenever the remote waits.
    void Open(peertest::DrivenJob& d, FakePeer& f, char idByte) {
        f.idle = [&d] { d.Tick(); };
        ASSERT_TRUE(f.Dial("127.0.0.5", "127.0.0.2", d.Port()));
        std::string head, frame;
        ASSERT_TRUE(f.Read(68, &head, 5000));
        ASSERT_TRUE(f.Send(peertest::RemoteHandshake(d.InfoHash(), idByte)));
        ASSERT_TRUE(f.ReadUntil(1, &frame, 5000));
    }
    // The small tree's bytes in torrent order (mktorrent lists the files by name).
    std::string TreeBytes(const std::string& root) {
        return jobtest::ReadFile(root + "a.bin") + jobtest::ReadFile(root + "c.bin") +
               jobtest::ReadFile(root + "sub/b.bin");
    }
    // A file "data.bin" of `size` bytes made from `seed` under box/<folder>/, and its torrent
    // with pieces of 2^pieceExp bytes; "" when it could not be made.
    std::string OneFileTorrent(const std::string& folder, int64_t size, uint32_t seed,
                               int pieceExp) {
        sys::MakeDirectory(box.Path(folder + "/").c_str());
        jobtest::MakeData(box.Path(folder + "/data.bin"), size, seed);
        std::string error;
        std::string made = peertest::MakeTorrent(box.Path(folder + "/"), "data.bin", pieceExp,
                                                 "http://127.0.0.1:1/announce",
                                                 box.Path(folder + ".torrent"), &error);
        if (made.empty()) ADD_FAILURE() << error;
        return made;
    }
    void WriteTree(const std::string& root, const std::string& bytes) {
        sys::MakeDirectory(root.c_str());
        sys::MakeDirectory((root + "sub").c_str());
        jobtest::WriteFile(root + "a.bin", bytes.substr(0, 100000));
        jobtest::WriteFile(root + "c.bin", bytes.substr(100000, 100000));
        jobtest::WriteFile(root + "sub/b.bin", bytes.substr(200000));
    }
};

// A forger who solves four bytes of each piece makes its CRC-32 match: here the words are made
// for the forged bytes outright. Every odd piece is forged, every even one genuine.
TEST_F(HostileDataTest, ForgedPiecesWithMatchingFastCheckWordsAreNeverTakenNorServed) {
    UseQVSFlag = 1;
    const int32_t piece = 32768;
    const std::string genuine = TreeBytes(box.Path("seed/tree/"));
    std::string forged = genuine;
    for (size_t at = piece; at < forged.size(); at += 2 * size_t(piece)) forged[at + 100] ^= 0x5A;
    const std::string qvsTorrent = WithFastCheck(torrent, forged, piece);
    ASSERT_FALSE(qvsTorrent.empty());

    {
        SCOPED_TRACE("blocks from a peer");
        peertest::DrivenJob leech;
        ASSERT_TRUE(leech.Load(qvsTorrent, box.Path("leech/")));
        ASSERT_EQ(1, leech.job.storage.qvsPresent);
        FakePeer f;
        Open(leech, f, 'a');
        // Only genuine piece 0 is offered at first, so one genuine piece is surely taken before
        // the forger can be dropped; the rest are announced once it is.
        ASSERT_TRUE(f.Send(H::Hex("00000003 05 8000 00000001 01")));
        // Blocks sent a piece; a forged piece is asked for again after each failed check, until
        // the forger has spoilt three pieces and is dropped.
        std::map<int32_t, int> blocks;
        int forgedBlocks = 0;
        bool announced = false;
        std::string taken;  // forged pieces ever marked done
        for (int round = 0;
             round < 3000 && forgedBlocks < 20 && taken.empty() && leech.job.peers.count > 0;
             ++round) {
            if (!announced && leech.job.storage.HasPiece(0)) {
                for (uint32_t i = 1; i < 11; ++i)
                    ASSERT_TRUE(f.Send(H::Hex("00000005 04") + H::U32(i)));
                announced = true;
            }
            AnswerRequests(f, [&](const Req& r) {
                ++blocks[r.index];
                if (r.index % 2) ++forgedBlocks;
                return forged.substr(size_t(r.index) * piece + size_t(r.begin), size_t(r.length));
            });
            leech.Tick();
            for (int32_t i = 1; i < 11; i += 2)
                if (leech.job.storage.HasPiece(i)) taken += char('0' + i);
        }
        EXPECT_EQ("", taken) << "forged pieces marked done";
        EXPECT_GE(forgedBlocks, 6);  // three forged pieces of two blocks each were tried
        // Genuine pieces are taken (those still in flight when the forger is dropped are not).
        int genuineTaken = 0;
        for (const auto& [index, count] : blocks)
            genuineTaken += index % 2 == 0 && leech.job.storage.HasPiece(index);
        EXPECT_TRUE(announced);
        EXPECT_GE(genuineTaken, 1);
    }
    {
        SCOPED_TRACE("pieces read back for upload");
        // Forged data on disk passes the opening check, whose fast check stands; a read for
        // upload checks with SHA-1 and serves nothing of it.
        sys::MakeDirectory(box.Path("forged/").c_str());
        WriteTree(box.Path("forged/tree/"), forged);
        peertest::DrivenJob seed;
        ASSERT_TRUE(seed.Load(qvsTorrent, box.Path("forged/")));
        ASSERT_EQ("11111111111", HavePicture(seed.job));
        FakePeer f;
        Open(seed, f, 'b');
        ASSERT_TRUE(f.Send(H::Hex("00000001 02") + Request(1, 0, 16384) + Request(2, 0, 16384)));
        std::string frame;
        ASSERT_TRUE(f.ReadUntil(7, &frame, 5000));
        EXPECT_EQ(H::Hex("00004009 07 00000002 00000000"), frame.substr(0, 13));
        EXPECT_TRUE(genuine.substr(2 * piece, 16384) == frame.substr(13));
        EXPECT_FALSE(seed.job.storage.HasPiece(1));
    }
}

// One block of a 16 MiB piece arrives bad the first time it is sent. The cost is counted in
// bytes run through SHA-1: a clean piece is hashed once, a spoilt one at most twice.
TEST_F(HostileDataTest, OneBadBlockInA16MiBPieceCostsAtMostASecondCheck) {
    const int32_t size = 16 * 1024 * 1024;
    const std::string bigTorrent = OneFileTorrent("big", size, 21, 24);
    ASSERT_FALSE(bigTorrent.empty());
    const std::string genuine = jobtest::ReadFile(box.Path("big/data.bin"));
    struct Case {
        const char* what;
        int32_t badBegin;  // the block sent bad once; -1 none
        int64_t maxHashed;
    };
    const Case cases[] = {
        {"clean", -1, size},
        {"the fourth block bad once", 3 * 16384, 2 * int64_t(size)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = box.Path("get" + std::to_string(n++) + "/");
        sys::MakeDirectory(folder.c_str());
        peertest::DrivenJob leech;
        ASSERT_TRUE(leech.Load(bigTorrent, folder));
        FakePeer f;
        Open(leech, f, 'c');
        ASSERT_TRUE(f.Send(H::Hex("00000002 05 80 00000001 01")));
        bool spoilt = false;
        for (int round = 0; round < 5000 && !leech.job.storage.HasPiece(0); ++round) {
            AnswerRequests(f, [&](const Req& r) {
                std::string bytes = genuine.substr(size_t(r.begin), size_t(r.length));
                if (r.begin == c.badBegin && !spoilt) {
                    spoilt = true;
                    bytes[7] ^= 1;
                }
                return bytes;
            });
            leech.Tick();
        }
        ASSERT_TRUE(leech.job.storage.HasPiece(0));
        EXPECT_LE(leech.job.storage.hashedBytes, c.maxHashed);
        EXPECT_TRUE(peertest::SameFile(box.Path("big/data.bin"), folder + "data.bin"));
    }
}

// Runs `body` in a child process (its limits and signals stay its own) and returns what it
// reported, or "" when it did not end within `ms`.
std::string InChild(const std::function<std::string()>& body, int ms) {
    int fds[2];
    if (::pipe(fds) != 0) return "";
    const pid_t pid = ::fork();
    if (pid < 0) return "";
    if (pid == 0) {
        ::close(fds[0]);
        const std::string report = body();
        for (size_t done = 0; done < report.size();) {
            ssize_t w = ::write(fds[1], report.data() + done, report.size() - done);
            if (w <= 0) break;
            done += size_t(w);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < end) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char chunk[4096];
        ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n > 0)
            report.append(chunk, size_t(n));
        else
            ended = true;
    }
    ::close(fds[0]);
    if (!ended) {
        ::kill(pid, SIGKILL);
        report.clear();
    }
    ::waitpid(pid, nullptr, 0);
    return report;
}

// The "key=value" lines of a child's report.
std::map<std::string, std::string> Fields(const std::string& report) {
    std::map<std::string, std::string> out;
    size_t at = 0;
    while (at < report.size()) {
        size_t end = report.find('\n', at);
        if (end == std::string::npos) end = report.size();
        const std::string line = report.substr(at, end - at);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
        at = end + 1;
    }
    return out;
}

// A file that refuses writes, as a user's own would: read-only, or immutable where the test
// runs as root (which read-only alone does not stop).
bool SetImmutable(const std::string& path, bool on) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}
bool RefuseWrites(const std::string& path, bool refuse) {
    if (::geteuid() == 0) return SetImmutable(path, refuse);
    return ::chmod(path.c_str(), refuse ? 0444 : 0644) == 0;
}

// What the job log says about failed writes: the lines that name a piece the disk refused, the
// lines that say the job was paused for space, and the shortest time (of the job's clock)
// after which one piece failed again, -1 when none did.
struct WriteFailureLines {
    int failures = 0, noSpace = 0;
    int64_t shortestRetry = -1;
    std::string lastReason;  // the parenthesised reason of the last failure line
    std::string pauseLine;   // the last line that says why the job was paused, besides space
};
WriteFailureLines ReadWriteFailureLines(QWorkThread& job) {
    const std::string failed = EngineText("WRITEFAILED").Str();
    const std::string noSpace = StorageText("WHENFREESPACE").Str();
    const std::string refused = StorageText("WHENWRITEREFUSED").Str();
    WriteFailureLines out;
    std::map<int, int64_t> lastFailure;
    QJobSharedAccess s = job.Shared();
    for (int32_t i = 0; i + 1 < s->JobLog.Count(); i += 2) {  // a time mark, then the text
        const int64_t when = s->JobLog.Get(i)->tag;
        const std::string text = s->JobLog.Get(i + 1)->Str();
        if (text == noSpace) ++out.noSpace;
        if (!refused.empty() && text.rfind(refused, 0) == 0)
            out.pauseLine = text.substr(refused.size());
        if (failed.empty() || text.rfind(failed, 0) != 0) continue;
        ++out.failures;
        const size_t open = text.find(" ("), close = text.rfind("), ");
        if (open != std::string::npos && close != std::string::npos && close > open)
            out.lastReason = text.substr(open + 2, close - open - 2);
        const int index = std::atoi(text.c_str() + failed.size());
        if (lastFailure.count(index)) {
            const int64_t gap = when - lastFailure[index];
            if (out.shortestRetry < 0 || gap < out.shortestRetry) out.shortestRetry = gap;
        }
        lastFailure[index] = when;
    }
    return out;
}

// Mounts over `folder` in a mount namespace of the calling process alone, so that the mount
// goes with the child that made it: a tmpfs that holds `keep` and no byte more, as the start of
// a sparse file of `length` bytes (so that the job sees a whole file and no shortage of space
// until it writes), or the folder itself bound read-only. False where the process may not mount
// (not root).
bool PrivateMounts() {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}
bool MountFullDisk(const std::string& folder, const std::string& name, const std::string& keep,
                   int64_t length) {
    const std::string options = "size=" + std::to_string(keep.size());
    if (!PrivateMounts() || ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return false;
    jobtest::WriteFile(folder + name, keep);
    return ::truncate((folder + name).c_str(), length) == 0 &&
           jobtest::ReadFile(folder + name).substr(0, keep.size()) == keep;
}
bool MountReadOnly(const std::string& folder) {
    return PrivateMounts() &&
           ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) ==
               0;
}

// 8 pieces of 32 KiB in one file; the first four are on disk already. The disk refuses the
// verified pieces: the job says so, backs off, pauses, loses nothing, and completes once the
// fault is cleared and the user resumes it. Only a full disk is called one: any other refusal
// pauses the job with the system's own reason and the file, the same as its failure lines say.
// Each case runs in a child process, whose file size limit, signals and mounts are its own.
TEST_F(HostileDataTest, AFailingDiskStopsThePieceSaysSoBacksOffAndPauses) {
    const int32_t piece = 32768, total = 8 * piece;
    const std::string diskTorrent = OneFileTorrent("src", total, 31, 15);
    ASSERT_FALSE(diskTorrent.empty());
    const std::string genuine = jobtest::ReadFile(box.Path("src/data.bin"));
    const std::string head = genuine.substr(0, 4 * size_t(piece));
    const bool root = ::geteuid() == 0;

    struct Case {
        const char* what;
        std::function<bool(const std::string& folder, bool on)> fault;
        int error;  // the reason the pause line gives; 0 for the free-space notice
    };
    const Case cases[] = {
        {"file size limit past the seventh piece",  // the last piece fails, again and again
         [piece](const std::string&, bool on) {
             rlimit l{};
             ::getrlimit(RLIMIT_FSIZE, &l);
             l.rlim_cur = on ? rlim_t(7 * piece) : l.rlim_max;
             return ::setrlimit(RLIMIT_FSIZE, &l) == 0;
         },
         EFBIG},
        {"read-only file",  // every missing piece fails
         [](const std::string& folder, bool on) { return RefuseWrites(folder + "data.bin", on); },
         root ? EPERM : EACCES},
        {"read-only folder",  // a download folder on a read-only mount
         [](const std::string& folder, bool on) {
             return on ? MountReadOnly(folder) : ::umount2(folder.c_str(), MNT_DETACH) == 0;
         },
         EROFS},
        {"full disk",  // a tmpfs that holds the four pieces and nothing more
         [&head, total](const std::string& folder, bool on) {
             return on ? MountFullDisk(folder, "data.bin", head, total)
                       : ::umount2(folder.c_str(), MNT_DETACH) == 0;
         },
         0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool mounts = c.error == EROFS || c.error == 0;
        if (mounts && !root) {
            ADD_FAILURE() << "mounting a tmpfs or a read-only folder needs root";
            continue;
        }
        const std::string folder = box.Path("disk" + std::to_string(n++) + "/");
        sys::MakeDirectory(folder.c_str());
        const std::string file = folder + "data.bin";
        jobtest::WriteFile(file, head + std::string(4 * size_t(piece), '\0'));
        const std::string report = InChild(
            [&] {
                ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
                std::string out;
                auto put = [&out](const char* key, const auto& value) {
                    std::ostringstream line;
                    line << key << "=" << value << "\n";
                    out += line.str();
                };
                qtest::ManualClock clock;
                peertest::DrivenJob leech;
                if (!leech.Load(diskTorrent, folder)) return out;
                put("before", HavePicture(leech.job));
                if (!c.fault(folder, true)) return out;
                FakePeer f;
                Open(leech, f, 'd');
                // A paused job thread would wait at its next service point: no tick meanwhile.
                f.idle = [&] {
                    if (!leech.job.pause) leech.Tick();
                };
                f.Send(H::Hex("00000002 05 ff 00000001 01"));
                auto serve = [&](const Req& r) {
                    return genuine.substr(size_t(r.index) * piece + size_t(r.begin),
                                          size_t(r.length));
                };
                for (int round = 0; round < 3000 && !leech.job.pause; ++round) {
                    AnswerRequests(f, serve);
                    if (leech.job.pause) break;
                    leech.Tick();
                    clock.Advance(1000);
                    if (leech.job.status.DownloadedBytes > 4 * uint64_t(total)) break;
                }
                const WriteFailureLines lines = ReadWriteFailureLines(leech.job);
                put("paused", int(leech.job.pause));
                {
                    // What the window reads of the paused job: it moves nothing.
                    QJobSharedAccess s = leech.job.Shared();
                    put("rates", std::to_string(s->published.DownloadRate) + "/" +
                                     std::to_string(s->published.UploadRate) + "/" +
                                     std::to_string(s->published.Estimate));
                }
                put("fetched", leech.job.status.DownloadedBytes);
                put("failures", lines.failures);
                put("nospace", lines.noSpace);
                put("retry", lines.shortestRetry);
                put("reason", lines.lastReason);
                put("pauseline", lines.pauseLine);
                put("kept", int(jobtest::ReadFile(file).substr(0, head.size()) == head));
                // The user clears the fault and resumes the job.
                c.fault(folder, false);
                leech.job.pause = false;
                for (int round = 0; round < 3000 && !leech.job.storage.IsComplete(); ++round) {
                    AnswerRequests(f, serve);
                    leech.Tick();
                    clock.Advance(1000);
                }
                put("after", HavePicture(leech.job));
                put("same", int(jobtest::ReadFile(file) == genuine));
                return out;
            },
            120000);
        RefuseWrites(file, false);  // a child that failed early may have left it refusing
        const auto got = Fields(report);
        ASSERT_TRUE(got.count("same")) << "the child stopped early: " << report;
        ASSERT_EQ("11110000", got.at("before"));
        EXPECT_EQ("1", got.at("paused")) << report;
        EXPECT_EQ("0/0/0", got.at("rates")) << report;
        EXPECT_LT(std::stoll(got.at("fetched")), 2 * int64_t(total)) << report;
        if (c.error == 0) {
            EXPECT_GE(std::stoi(got.at("nospace")), 1) << report;
            EXPECT_EQ("", got.at("pauseline")) << report;
        } else {
            EXPECT_GE(std::stoi(got.at("failures")), 1) << report;
            EXPECT_EQ(0, std::stoi(got.at("nospace"))) << report;
            // The pause line names the file and the system's reason, as the failure lines do.
            EXPECT_EQ(file + ": " + std::strerror(c.error), got.at("pauseline")) << report;
            EXPECT_EQ(got.at("reason"), got.at("pauseline")) << report;
        }
        const int64_t retry = std::stoll(got.at("retry"));
        EXPECT_TRUE(retry < 0 || retry >= QWorkThread::kWriteBackOff)
            << "a refused piece was fetched again after " << retry << " s";
        EXPECT_EQ("1", got.at("kept")) << report;
        EXPECT_EQ("11111111", got.at("after")) << report;
        EXPECT_EQ("1", got.at("same")) << report;
    }
}

// Every request is a line at log level 3: the log stays under its cap while they come in.
TEST_F(HostileDataTest, ARequestFloodAtLogLevel3KeepsTheLogUnderItsCap) {
    peertest::DrivenJob seed;
    ASSERT_TRUE(seed.Load(torrent, box.Path("seed/")));
    Engine().LogLevel = 3;
    FakePeer f;
    Open(seed, f, 'e');
    std::string flood = H::Hex("00000001 02");
    for (int32_t k = 0; k < 3000; ++k) flood += Request(k % 10, (k / 10) * 64, 64);
    ASSERT_TRUE(f.Send(flood));
    int32_t most = 0, served = 0;
    std::string frame;
    for (int round = 0; round < 2000 && served < 3000; ++round) {
        seed.Tick();
        most = std::max(most, seed.job.Shared()->JobLog.Count());
        while (f.ReadFrame(&frame, 1))
            if (frame.size() > 4 && frame[4] == 7) ++served;
    }
    EXPECT_EQ(3000, served);
    EXPECT_LE(most, QWorkThread::kMaxLogEntries);
}

}  // namespace

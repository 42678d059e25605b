// A recorded sequence of announces, played through the tracker and compared with the transcript
// in tests/data/tracker_replay.txt: the reply bytes of every step, the console lines, the table
// and the state files. The transcript was taken from the tracker as it answered before its table
// and its service were reworked for speed and size; any byte that differs shows as the first
// step that differs. Q_REPLAY_RECORD=1 writes the transcript anew (only for a deliberate change
// of the tracker's output).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/sysclock.h"
#include "platform/sys/sysfile.h"
#include "tests/support/manualclock.h"
#include "tests/support/sandbox.h"
#include "tests/tracker/trackerhelpers.h"
#include "toolkit/qmemorystream.h"
#include "tracker/core/consolelog.h"
#include "tracker/core/qdownloader.h"
#include "tracker/core/qtorrentjob.h"
#include "tracker/core/qtracker.h"

namespace {

uint64_t Fnv(const std::string& s) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

std::string Digest(const std::string& s) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%zu:%016llx", s.size(),
                  static_cast<unsigned long long>(Fnv(s)));
    return buf;
}

// A fixed pseudo-random sequence (the same on every machine).
struct Lcg {
    uint64_t s;
    uint32_t Next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(s >> 33);
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
};

std::string Escaped(const std::string& bytes, int style) {
    static const char lower[] = "0123456789abcdef";
    static const char upper[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool plainSafe = alnum || c == '-' || c == '.';
        bool escape = style == 1 || style == 2 || (style == 3 && !alnum) ||
                      (style == 4 && (i % 3 == 0)) || (style == 0 && !plainSafe);
        // Style 4 mixes the cases of its hex digits: a text no rule rebuilds.
        const char* hex = style == 2 || (style == 4 && i % 2) ? upper : lower;
        if (escape) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The announces of the sequence: a pool of peers over a few torrents, each peer with its own
// way of escaping its id, some announcing an address of their own, some stopping, some sending
// broken values.
class Sequence {
  public:
    explicit Sequence(uint64_t seed) : rng_{seed} {
        for (int h = 0; h < 4; ++h) {
            std::string hash;
            for (int k = 0; k < 20; ++k) hash += static_cast<char>((h * 37 + k * 11 + 3) & 0xFF);
            hashes_.push_back(hash);
        }
        for (int p = 0; p < 90; ++p) {
            Peer peer;
            char id[21];
            if (p % 5 == 4) {  // a binary id: always escaped
                for (int k = 0; k < 20; ++k) id[k] = static_cast<char>((p * 13 + k * 29) & 0xFF);
                peer.id.assign(id, 20);
                peer.style = 1 + p % 3;
            } else {
                std::snprintf(id, sizeof id, "-RP%02d00-%012d", p % 7, p * 7919);
                peer.id.assign(id, 20);
                peer.style = p % 5;
            }
            if (p % 11 == 3) peer.extra = "XY";  // past 20 bytes
            peer.remote = 0x0100007F + (static_cast<uint32_t>(p % 9) << 24);
            static const char* const ips[] = {
                "", "", "", "", "10.1.2.3", "192.168.7.9", "peer.example", "010.0.0.1", "::1"};
            peer.ip = ips[p % 9];
            peer.port = 6881 + p % 13;
            peer.hash = p % 4;
            peers_.push_back(peer);
        }
    }

    // The query of the next announce, the address its connection comes from, and the seconds
    // that pass before it.
    std::string Next(uint32_t& remote, int& advance) {
        Peer& p = peers_[rng_.Below(static_cast<uint32_t>(peers_.size()))];
        remote = p.remote;
        advance = static_cast<int>(rng_.Below(40));
        if (rng_.Below(20) == 0) p.port = 6881 + static_cast<int>(rng_.Below(30));  // moved
        if (rng_.Below(25) == 0) p.hash = static_cast<int>(rng_.Below(4));
        std::string q;
        uint32_t broken = rng_.Below(40);
        q += "info_hash=" + Escaped(hashes_[static_cast<size_t>(p.hash)], 1);
        if (broken == 0) q.resize(q.size() - 3);  // 19 bytes
        q += "&peer_id=" + Escaped(p.id, p.style) + p.extra;
        if (broken != 1) q += "&port=" + std::to_string(broken == 2 ? 70000 : p.port);
        q += "&uploaded=" + std::to_string(rng_.Below(100000));
        q += "&downloaded=" + std::to_string(rng_.Below(100000));
        q += "&left=" + std::to_string(rng_.Below(3) == 0 ? 0 : rng_.Below(1000000));
        if (!p.ip.empty() && rng_.Below(4) != 0) q += "&ip=" + p.ip;
        static const char* const events[] = {
            "", "", "", "&event=started", "&event=completed", "&event=stopped", "&event=empty"};
        q += events[rng_.Below(7)];
        static const char* const numwants[] = {"",           "",           "&numwant=0",
                                               "&numwant=3", "&numwant=8", "&numwant=-1"};
        q += numwants[rng_.Below(6)];
        if (rng_.Below(3) == 0) q += "&compact=1";
        return q;
    }

  private:
    struct Peer {
        std::string id;
        std::string extra;
        int style = 0;
        uint32_t remote = 0;
        std::string ip;
        int port = 0;
        int hash = 0;
    };
    Lcg rng_;
    std::vector<std::string> hashes_;
    std::vector<Peer> peers_;
};

// The state files of a folder, by name, as digests.
std::string StateFiles(const std::string& folder) {
    std::vector<std::string> names;
    sys::ListFolder(folder.c_str(), names);
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& name : names) {
        std::ifstream f(folder + name, std::ios::binary);
        std::stringstream bytes;
        bytes << f.rdbuf();
        out += "file " + name + " " + Digest(bytes.str()) + "\n";
    }
    return out;
}

// The console since the last look, the sandbox's own path taken out.
std::string Console(const std::string& folder) {
    std::string text = trk::Drain();
    for (size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
        text.replace(at, folder.size(), "<folder>/");
    return text;
}

std::string Table(QTracker& t) {
    std::string out;
    for (int32_t i = 0; i < t.Jobs.count; ++i) {
        QTorrentJob* job = t.Jobs.At<QTorrentJob>(i);
        out += "job " + job->HexName.Str() + "\n";
        for (const QPeerEntry& e : job->Peers)
            out += "  " + e.Ip().Str() + ":" + std::to_string(e.Port) + " " + e.PeerIdText().Str() +
                   (e.Left == 0 ? " seed" : " left") + (e.IsEntry() ? "" : " stopped") + " " +
                   std::to_string(e.Time) + "\n";
    }
    return out;
}

std::string GoldenPath() {
    return qtest::SourceDir() + "/tests/data/tracker_replay.txt";
}

// The transcript compared line by line, so that a failure names the first step that differs.
void CompareWithGolden(const std::string& section, const std::string& transcript) {
    const std::string begin = "== " + section + "\n";
    std::ifstream in(GoldenPath(), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string golden = all.str();
    if (std::getenv("Q_REPLAY_RECORD")) {
        size_t at = golden.find(begin);
        if (at != std::string::npos) {
            size_t end = golden.find("\n== ", at + 1);
            golden.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        }
        std::ofstream(GoldenPath(), std::ios::binary) << golden << begin << transcript;
        return;
    }
    size_t at = golden.find(begin);
    ASSERT_NE(at, std::string::npos) << "no section " << section << " in " << GoldenPath();
    at += begin.size();
    size_t end = golden.find("\n== ", at);
    std::string expected =
        golden.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    std::istringstream a(expected), b(transcript);
    std::string la, lb;
    for (int line = 1;; ++line) {
        bool ga = static_cast<bool>(std::getline(a, la));
        bool gb = static_cast<bool>(std::getline(b, lb));
        if (!ga && !gb) break;
        ASSERT_EQ(ga ? la : "<end>", gb ? lb : "<end>") << section << " line " << line;
    }
}

TEST(TrackerReplay, AnnouncesGiveTheRecordedRepliesConsoleTableAndFiles) {
    qtest::ManualClock clock{1700000000};
    qtest::Sandbox box;
    SetConsoleOutput(true);
    trk::Drain();
    QTracker t;
    t.MaxGive = 6;
    t.Interval = 900;
    t.ConnectionExpired = 600;
    t.SavePath = QString(std::string_view(box.Dir()));
    Sequence seq(20260101);
    std::string transcript;
    for (int step = 0; step < 1500; ++step) {
        uint32_t remote = 0;
        int advance = 0;
        std::string query = seq.Next(remote, advance);
        clock.Advance(static_cast<uint32_t>(advance) * 1000);
        auto* r = new QDownloader(nullptr, &t);
        std::vector<char> text(query.begin(), query.end());
        text.push_back(0);
        QMemoryStream reply;
        bool joins = r->AnswerAnnounce(text.data(), remote, reply);
        if (joins) r->Finish();
        delete r;
        std::string bytes(reinterpret_cast<const char*>(reply.data),
                          static_cast<size_t>(reply.length));
        transcript += "step " + std::to_string(step) + " reply " + Digest(bytes) + " console " +
                      Digest(Console(box.Dir())) + "\n";
        if (step % 100 == 99) {
            t.SweepJobs(clock.Now());
            transcript += "sweep " + Digest(Console(box.Dir())) + " jobs " +
                          std::to_string(t.JobCount) + " peers " + std::to_string(t.PeerCount) +
                          "\n";
        }
        if (step % 500 == 499) {
            ASSERT_TRUE(t.SaveAll());
            transcript += StateFiles(box.Dir());
            transcript += "console " + Digest(Console(box.Dir())) + "\n";
        }
    }
    transcript += Table(t);
    CompareWithGolden("table", transcript);
}

struct TrackerReplayService : trk::ServiceTest {};

TEST_F(TrackerReplayService, RequestsOverLoopbackGiveTheRecordedReplies) {
    // The service sweeps whenever the second changes: on the real clock a second could turn
    // between a stop and a later query of the same job and make the query's counts differ.
    qtest::ManualClock clock{1700000000};
    t.MaxGive = 6;
    t.Interval = 900;
    Start();
    Sequence seq(77);
    std::string transcript;
    for (int step = 0; step < 300; ++step) {
        uint32_t remote = 0;
        int advance = 0;
        std::string query = seq.Next(remote, advance);
        std::string path = "/announce?" + query;
        if (step % 37 == 5) path = "/query?info_hash=" + query.substr(10, 60);
        if (step % 53 == 7) path = "/elsewhere?" + query;
        std::string method = step % 61 == 9 ? "POST" : "GET";
        std::string reply = trk::Request(port, method + " " + path + " HTTP/1.0\r\n\r\n");
        transcript += "step " + std::to_string(step) + " reply " + Digest(reply) + "\n";
    }
    // Stopped peers leave at a sweep, which the service makes once a second: one made here
    // leaves the files the same however the seconds fell.
    t.SweepJobs(sys::Now());
    t.StopAndWait();
    transcript += StateFiles(box.Dir());
    CompareWithGolden("service", transcript);
}

}  // namespace

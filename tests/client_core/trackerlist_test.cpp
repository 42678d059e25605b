#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "client/core/qtrackerlist.h"
#include "platform/sys/sysfile.h"
#include "tests/support/sandbox.h"

namespace {

// The list as "url=name ..." in order.
std::string Picture(const QAnnounceList& list) {
    std::string out;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const QAnnounce* a = list.Get(i);
        out += (i ? " " : "") + a->url.Str() + "=" + a->name.Str();
    }
    return out;
}

std::string Loaded(const qtest::Sandbox& box, const std::string& bytes) {
    box.WriteFile("tracker.torrent", bytes);
    QAnnounceList list;
    LoadTrackerList(list, box.Path("tracker.torrent").c_str());
    return Picture(list);
}

TEST(TrackerList, LoadsWhatTheFileHolds) {
    qtest::Sandbox box;
    struct Case {
        std::string bytes;
        const char* list;
    };
    const Case cases[] = {
        {"d7:Trackerll5:http:5:udp:/ee4:Namel1:a1:bee", "http:=a udp:/=b"},
        // Three tiers, read as one.
        {"d7:Trackerll2:t1el2:t2el2:t3ee4:Namel2:n12:n22:n3ee", "t1=n1 t2=n2 t3=n3"},
        // A flat list of URLs loads as well; the names then default to the tier.
        {"d7:Trackerl2:u12:u2ee", "u1=0 u2=0"},
        // A non-string name at position 3 names items 0 to 2 only.
        {"d7:Trackerll1:a1:b1:c1:d1:eee4:Namel2:n02:n12:n2le2:n4ee", "a=n0 b=n1 c=n2 d=1 e=1"},
        {"d7:Trackerll1:a1:bee4:Namel1: ee", "a=  b=1"},             // a blank name stays a blank
        {"d7:Trackerll1:a1:bee4:Namel2:n02:n12:n2ee", "a=n0 b=n1"},  // extra names unused
        {"d4:Namel1:xee", ""},                                       // no "Tracker": nothing
        {"D7:Trackerll1:aee4:Namel1:xee", "a=x"},                    // an upper-case opening
        {"L7:Trackerl1:ae4:Namel1:xee", "a=x"},                      // a list as the root
        {"", ""},                                                    // an empty file
        {"x7:Trackerll1:aee", ""},                                   // not bencode
        {"d7:Trackerll1:a", ""},                                     // cut short
    };
    for (const Case& c : cases) EXPECT_EQ(Loaded(box, c.bytes), c.list) << c.bytes;
    QAnnounceList missing;
    LoadTrackerList(missing, box.Path("none").c_str());
    EXPECT_EQ(missing.Count(), 0);
}

TEST(TrackerList, SavedAsOneTierWithTheSameNames) {
    qtest::Sandbox box;
    const std::string path = box.Path("tracker.torrent");
    box.WriteFile("tracker.torrent", "d7:Trackerll2:t1el2:t2el2:t3ee4:Namel2:n12:n22:n3ee");
    QAnnounceList list;
    LoadTrackerList(list, path.c_str());
    list.Add("t4", "", 0, 480, 0);  // added without a name
    ASSERT_TRUE(SaveTrackerList(list, path.c_str()));
    EXPECT_EQ(box.ReadFile("tracker.torrent"),
              "d7:Trackerll2:t12:t22:t32:t4ee4:Namel2:n12:n22:n31: ee");
    QAnnounceList again;
    LoadTrackerList(again, path.c_str());
    EXPECT_EQ(Picture(again), "t1=n1 t2=n2 t3=n3 t4= ");

    // Every tracker removed: the file says so, and the next start has none.
    again.Clear();
    ASSERT_TRUE(SaveTrackerList(again, path.c_str()));
    EXPECT_EQ(box.ReadFile("tracker.torrent"), "de");
    QAnnounceList next;
    LoadTrackerList(next, path.c_str());
    EXPECT_EQ(next.Count(), 0);
    EXPECT_FALSE(SaveTrackerList(next, ""));
}

TEST(TrackerList, AShortWriteLeavesTheFormerFile) {
    qtest::Sandbox box;
    const std::string path = box.Path("tracker.torrent");
    QAnnounceList list;
    list.Add("http://127.0.0.1:1/announce", "old", 0, 480, 0);
    ASSERT_TRUE(SaveTrackerList(list, path.c_str()));
    const std::string before = box.ReadFile("tracker.torrent");
    for (int i = 0; i < 50; ++i) list.Add("http://127.0.0.1:2/announce", "new", 0, 480, 0);

    // A child process whose files may not grow past 64 bytes, as a full disk or quota would cut
    // the write; SIGXFSZ ignored, so the write fails instead of ending the process.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(SaveTrackerList(list, path.c_str()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut write was reported as done";
    EXPECT_EQ(box.ReadFile("tracker.torrent"), before);
    EXPECT_FALSE(sys::PathExists((path + ".tmp").c_str()));
    QAnnounceList loaded;
    LoadTrackerList(loaded, path.c_str());
    EXPECT_EQ(Picture(loaded), "http://127.0.0.1:1/announce=old");
}

}  // namespace

/*
 * Tests the tracker's fixed-size configuration record. It covers the defaults of a new service,
 * the exact bytes SaveConfig writes, what LoadConfig takes from a record built by hand, and that
 * short, missing or unwritable files and a failed save leave both the service and the old file
 * unchanged. Le32, Field and HandRecord build expected files independently of the service, so its
 * writer and reader are checked against a layout assembled field by field. Each file test works
 * inside its own Sandbox directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "tests/support/sandbox.h"
#include "tracker/core/qtracker.h"

namespace {

// Casts to unsigned before shifting, so negative values come out in two's complement. For example,
// -5 gives FB FF FF FF and 7001 (0x1B59) gives 59 1B 00 00, lowest byte first.
std::string Le32(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
}

std::string Field(const std::string& text) {
    // Pads a text with zeros, or cuts it, to exactly 1024 bytes. A text of 1024 or more bytes
    // keeps its first 1024 with no terminating zero.
    std::string f(1024, '\0');
    std::memcpy(f.data(), text.data(), text.size() < 1024 ? text.size() : 1024);
    return f;
}

// A record laid out by hand, field by field, in file order.
std::string HandRecord(const std::string& listen, int32_t port, int32_t interval,
                       const std::string& announce, const std::string& query,
                       const std::string& save, int32_t saveInterval, int32_t timeout,
                       int32_t expired, int32_t maxGive, int32_t autoStart, int32_t autoRun) {
    // This gives the resulting offsets: listen 0, port 1024, interval 1028, announce 1032, query
    // 2056, save 3080, save interval 4104. Timeout, expired, max give, auto start and auto run
    // follow at 4 bytes each, ending at 4128.
    std::string r = Field(listen) + Le32(port) + Le32(interval) + Field(announce) + Field(query) +
                    Field(save) + Le32(saveInterval) + Le32(timeout) + Le32(expired) +
                    Le32(maxGive) + Le32(autoStart) + Le32(autoRun);
    // Zero-fills up to the full 10240 bytes, leaving 6112 reserved bytes after offset 4128.
    r.resize(10240, '\0');
    return r;
}

// Later tests rely on these values, for example the announce path still being "/announce" after
// failed loads.
TEST(TrackerConfig, DefaultsOfANewService) {
    QTracker t;
    EXPECT_EQ(t.AutoStart, 1);
    EXPECT_EQ(t.AutoRun, 0);
    EXPECT_TRUE(t.SavePath.IsEmpty());
    EXPECT_EQ(t.SaveInterval, 600);
    EXPECT_EQ(t.AnnouncePath.Str(), "/announce");
    EXPECT_EQ(t.QueryPath.Str(), "/query");
    EXPECT_EQ(t.QueryFormat.Str(), "%d %d %d");
    EXPECT_TRUE(t.ListenAddress.IsEmpty());
    EXPECT_EQ(t.Port, 6969);
    EXPECT_EQ(t.Interval, 1800);
    EXPECT_EQ(t.MaxGive, 600);
    EXPECT_EQ(t.SocketTimeout, 20);
    EXPECT_EQ(t.ConnectionExpired, 6000);
    EXPECT_EQ(t.JobCount, 0);
    EXPECT_EQ(t.PeerCount, 0);
}

// Every field gets a value that differs from its default, including a negative interval and a save
// interval whose four bytes all differ. A wrong offset or a wrong byte order therefore shows up in
// the comparison.
TEST(TrackerConfig, SaveWritesTheRecordAtItsOffsets) {
    qtest::Sandbox box;
    QTracker t;
    t.ListenAddress = "127.0.0.9";
    t.Port = 7001;
    t.Interval = -5;
    t.AnnouncePath = "/ann";
    t.QueryPath = "/q";
    t.SavePath = "/srv/st/";
    t.SaveInterval = 0x01020304;
    t.SocketTimeout = 21;
    t.ConnectionExpired = 6001;
    t.MaxGive = 50;
    t.AutoStart = 0;
    t.AutoRun = 1;
    // The record has no slot for QueryFormat, so HandRecord's expected bytes do not include it.
    t.QueryFormat = "%d";
    ASSERT_TRUE(t.SaveConfig(box.Path("tracker.cfg").c_str()));
    std::string got = box.ReadFile("tracker.cfg");
    std::string want =
        HandRecord("127.0.0.9", 7001, -5, "/ann", "/q", "/srv/st/", 0x01020304, 21, 6001, 50, 0, 1);
    ASSERT_EQ(got.size(), 10240u);
    EXPECT_EQ(got.substr(1024, 4), std::string("\x59\x1b\x00\x00", 4));  // port 7001, little-endian
    EXPECT_EQ(got.substr(4104, 4), std::string("\x04\x03\x02\x01", 4));  // save interval
    EXPECT_EQ(got.substr(1028, 4), std::string("\xfb\xff\xff\xff", 4));  // a negative interval
    EXPECT_EQ(got.substr(4128), std::string(6112, '\0'));                // the reserved tail
    EXPECT_EQ(got, want);
}

TEST(TrackerConfig, LoadReadsAHandMadeRecord) {
    qtest::Sandbox box;
    std::string record =
        HandRecord("tracker.example", 1234, 900, "/a", "/stats", "/var/st/", 60, 5, 120, 30, 0, 1);
    std::memset(record.data() + 4128, 0x5A, 6112);  // reserved bytes are ignored
    // Fills the announce field completely, so it has no zero byte. The reader must stop at the
    // field's 1024-byte end rather than run on into the query field at 2056.
    std::memset(record.data() + 1032, 'p', 1024);   // a field without a zero byte
    // The file is longer than 10240 bytes; only the record itself is read.
    box.WriteFile("tracker.cfg", record + "trailing bytes are ignored");
    QTracker t;
    // Set before loading to show that a load keeps it.
    t.QueryFormat = "%d peers";
    ASSERT_TRUE(t.LoadConfig(box.Path("tracker.cfg").c_str()));
    EXPECT_EQ(t.ListenAddress.Str(), "tracker.example");
    EXPECT_EQ(t.Port, 1234);
    EXPECT_EQ(t.Interval, 900);
    EXPECT_EQ(t.AnnouncePath.Str(), std::string(1024, 'p'));  // exactly the field, never beyond
    EXPECT_EQ(t.QueryPath.Str(), "/stats");
    EXPECT_EQ(t.SavePath.Str(), "/var/st/");
    EXPECT_EQ(t.SaveInterval, 60);
    EXPECT_EQ(t.SocketTimeout, 5);
    EXPECT_EQ(t.ConnectionExpired, 120);
    EXPECT_EQ(t.MaxGive, 30);
    EXPECT_EQ(t.AutoStart, 0);
    EXPECT_EQ(t.AutoRun, 1);
    EXPECT_EQ(t.QueryFormat.Str(), "%d peers");  // not part of the file
}

// Empty fields load as empty strings: they replace the earlier non-empty SavePath instead of
// keeping it.
TEST(TrackerConfig, EmptySavePathFieldTurnsSavingOff) {
    qtest::Sandbox box;
    box.WriteFile("tracker.cfg",
                  HandRecord("", 6969, 1800, "/announce", "/query", "", 600, 20, 6000, 600, 1, 0));
    QTracker t;
    t.SavePath = "/default/stdata/";
    ASSERT_TRUE(t.LoadConfig(box.Path("tracker.cfg").c_str()));
    EXPECT_TRUE(t.SavePath.IsEmpty());
    EXPECT_TRUE(t.ListenAddress.IsEmpty());
}

TEST(TrackerConfig, ShortMissingAndUnwritableFilesChangeNothing) {
    qtest::Sandbox box;
    QTracker t;
    t.Port = 4321;
    box.WriteFile("short.cfg",
                  HandRecord("x", 1, 1, "/a", "/q", "/s/", 1, 1, 1, 1, 0, 0).substr(0, 10239));
    EXPECT_FALSE(t.LoadConfig(box.Path("short.cfg").c_str()));
    EXPECT_FALSE(t.LoadConfig(box.Path("missing.cfg").c_str()));
    EXPECT_FALSE(t.LoadConfig(""));
    // Every failed call above returned false and left Port and AnnouncePath as they were.
    EXPECT_EQ(t.Port, 4321);
    EXPECT_EQ(t.AnnouncePath.Str(), "/announce");
    EXPECT_FALSE(t.SaveConfig(""));
    EXPECT_FALSE(t.SaveConfig(box.Path("no/such/folder/tracker.cfg").c_str()));
}

// A 1500-character path is stored as 1023 characters plus a terminating zero in its 1024-byte
// field at 3080, and reads back as those 1023.
TEST(TrackerConfig, LongTextsAreCutTo1023Characters) {
    qtest::Sandbox box;
    QTracker t;
    t.SavePath = QString(std::string_view(std::string(1500, 's')));
    ASSERT_TRUE(t.SaveConfig(box.Path("tracker.cfg").c_str()));
    std::string got = box.ReadFile("tracker.cfg");
    EXPECT_EQ(got.substr(3080, 1024), std::string(1023, 's') + std::string(1, '\0'));
    QTracker back;
    ASSERT_TRUE(back.LoadConfig(box.Path("tracker.cfg").c_str()));
    EXPECT_EQ(back.SavePath.Str(), std::string(1023, 's'));
}

TEST(TrackerConfig, AFailedSaveKeepsTheOldFile) {
    qtest::Sandbox box;
    QTracker t;
    ASSERT_TRUE(t.SaveConfig(box.Path("tracker.cfg").c_str()));
    std::string before = box.ReadFile("tracker.cfg");
    // The temporary file beside it cannot be made: the save fails as a whole.
    ASSERT_EQ(::mkdir(box.Path("tracker.cfg.tmp").c_str(), 0755), 0);
    t.Port = 1;
    EXPECT_FALSE(t.SaveConfig(box.Path("tracker.cfg").c_str()));
    EXPECT_EQ(box.ReadFile("tracker.cfg"), before);
}

}  // namespace

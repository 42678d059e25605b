/*
 * Tests the console buffer that LogLine and LogQStr fill and FlushConsole drains into a memo list
 * capped at kConsoleMaxLines lines, plus the LogSafe escaping. Before each test the fixture turns
 * output on and drains leftover lines, so counts start at zero. It turns output on again after
 * each test, since some tests switch it off.
 */
#include "tracker/core/consolelog.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/tracker/trackerhelpers.h"

namespace {

struct TrackerConsoleTest : ::testing::Test {
    void SetUp() override {
        SetConsoleOutput(true);
        // Drain empties lines left pending by earlier tests, so PendingConsoleLines and the added
        // counts see only this test's lines.
        trk::Drain();
    }
    void TearDown() override { SetConsoleOutput(true); }
};

TEST_F(TrackerConsoleTest, OutputOffBuffersNothing) {
    SetConsoleOutput(false);
    LogLine("hidden");
    SetConsoleOutput(true);
    EXPECT_EQ(PendingConsoleLines(), 0);
    QStringList memo;
    memo.Add("kept", -1, 0);
    // A flush with nothing pending still returns true and leaves the memo as it was.
    EXPECT_TRUE(FlushConsole(memo));
    ASSERT_EQ(memo.Count(), 1);
    EXPECT_EQ(memo.Get(0)->Str(), "kept");
}

TEST_F(TrackerConsoleTest, TheMemoKeepsTheNewestLines) {
    QStringList memo;
    for (int i = 0; i < kConsoleMaxLines; ++i)
        memo.Add(("old " + std::to_string(i)).c_str(), -1, 0);
    LogLine("new 1");
    LogLine("");  // an empty text is an empty line
    LogQStr(QString());
    int32_t added = 0;
    // added reports how many lines were moved into the memo, which is three here, counting the two
    // empty ones.
    ASSERT_TRUE(FlushConsole(memo, &added));
    EXPECT_EQ(added, 3);
    ASSERT_EQ(memo.Count(), kConsoleMaxLines);  // the three oldest went
    // kConsoleMaxLines old lines plus three new ones drop old 0 to old 2 from the front, so the
    // oldest line kept is old 3.
    EXPECT_EQ(memo.Get(0)->Str(), "old 3");
    EXPECT_EQ(memo.Get(kConsoleMaxLines - 3)->Str(), "new 1");
    EXPECT_EQ(memo.Get(kConsoleMaxLines - 2)->Str(), "");
    EXPECT_EQ(memo.Get(kConsoleMaxLines - 1)->Str(), "");

    // One line short of the limit: appended, nothing dropped.
    QStringList partly;
    for (int i = 0; i < kConsoleMaxLines - 1; ++i) partly.Add("old", -1, 0);
    LogLine("x");
    ASSERT_TRUE(FlushConsole(partly));
    EXPECT_EQ(partly.Count(), kConsoleMaxLines);
    EXPECT_EQ(partly.Get(kConsoleMaxLines - 1)->Str(), "x");
}

TEST_F(TrackerConsoleTest, AFloodWhileTheWindowDoesNotLookKeepsOnlyTheNewestLines) {
    constexpr int kLines = 10 * kConsoleMaxLines + 7;
    for (int i = 0; i < kLines; ++i) LogLine(("line " + std::to_string(i)).c_str());
    EXPECT_LE(PendingConsoleLines(), 2 * kConsoleMaxLines);  // the buffer stays bounded
    QStringList memo;
    memo.Add("before", -1, 0);
    ASSERT_TRUE(FlushConsole(memo));
    ASSERT_EQ(memo.Count(), kConsoleMaxLines);
    // Only the last kConsoleMaxLines logged lines survive, and "before" goes too, so the first
    // line kept is line kLines - kConsoleMaxLines.
    EXPECT_EQ(memo.Get(0)->Str(), "line " + std::to_string(kLines - kConsoleMaxLines));
    EXPECT_EQ(memo.Get(kConsoleMaxLines - 1)->Str(), "line " + std::to_string(kLines - 1));
}

TEST_F(TrackerConsoleTest, BusyLockLeavesLinesPendingInOrder) {
    QStringList memo;
    LogLine("first");
    {
        // ConsoleLockHold keeps the console lock on this thread. The flush runs on another thread,
        // so it finds the lock held elsewhere and returns false.
        ConsoleLockHold hold;
        bool flushed = true;
        std::thread t([&] { flushed = FlushConsole(memo); });  // the window only tries the lock
        t.join();
        EXPECT_FALSE(flushed);
    }
    LogLine("second");
    // The line left pending by the failed flush comes out first, ahead of the line logged later.
    ASSERT_TRUE(FlushConsole(memo));
    ASSERT_EQ(memo.Count(), 2);
    EXPECT_EQ(memo.Get(0)->Str(), "first");
    EXPECT_EQ(memo.Get(1)->Str(), "second");
}

TEST_F(TrackerConsoleTest, LogSafeEscapesAndCaps) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"-QV1200-%a0%ffabc", "-QV1200-%a0%ffabc"},            // an escaped peer id stays as it is
        {std::string("a\x1b[2Jb\n", 7), "a%1B[2Jb%0A"},        // terminal controls and line ends
        {std::string("\x00\xff", 2), "%00%FF"},                // raw bytes
        {std::string(96, 'x'), std::string(96, 'x')},          // exactly the cap
        {std::string(97, 'x'), std::string(93, 'x') + "..."},  // one past it
        {std::string(40, '\x01'), std::string("%01%01%01%01%01%01%01%01%01%01%01%01%01%01%01%01"
                                              "%01%01%01%01%01%01%01%01%01%01%01%01%01%01%01") +
                                      "..."},  // never cuts an escape
    };
    // Control and raw bytes become % and two uppercase hex digits, while a '%' already in the text
    // is not escaped. Texts longer than 96 characters are cut to 93 plus "...", and the cut never
    // splits an escape: 40 control bytes give 31 whole escapes, 93 characters, then "...".
    for (const Case& c : cases) EXPECT_EQ(LogSafe(std::string_view(c.in)).Str(), c.out) << c.in;
}

}  // namespace

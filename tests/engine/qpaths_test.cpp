/*
 * Tests the path helpers. Setting the torrent folder creates the directory, stores it with a
 * trailing separator, and refuses an empty path without changing the stored folder. The helpers
 * that split a path into its last part and its directory are checked against a table of cases.
 * Unique file names are built from the manual clock's time plus a bracketed counter.
 */
#include "engine/qpaths.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sys/sysfile.h"
#include "tests/support/manualclock.h"
#include "tests/support/sandbox.h"

namespace {

TEST(Paths, TorrentFolderAndPathParts) {
    qtest::Sandbox box;
    EXPECT_TRUE(SetTorrentFolder(QString((box.Dir() + "Torrent").c_str())));
    EXPECT_EQ(TorrentFolder(), box.Dir() + "Torrent/");
    EXPECT_TRUE(sys::IsDirectory((box.Dir() + "Torrent").c_str()));
    EXPECT_TRUE(SetTorrentFolder(QString((box.Dir() + "T2/").c_str())));
    EXPECT_EQ(TorrentFolder(), box.Dir() + "T2/");
    EXPECT_FALSE(SetTorrentFolder(QString()));
    EXPECT_EQ(TorrentFolder(), box.Dir() + "T2/");  // kept

    struct Case {
        const char* text;
        bool url;
        const char* last;
        const char* dir;
    };
    const Case cases[] = {
        {"a/b/c.torrent", false, "c.torrent", "a/b/"},
        {"http://x/y/z.torrent", true, "z.torrent", "http://x/y/"},
        {"a/b/", false, "", "a/b/"},  // ends with the separator
        {"/", false, "", "/"},
        {"b.torrent", false, "b.torrent", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetLastPathPart(QString(c.text), c.url), c.last) << c.text;
        EXPECT_EQ(GetPathDirectory(QString(c.text)), c.dir) << c.text;
    }
}

TEST(Paths, MakeUniqueFileName) {
    // With TZ set to UTC, the time digits in the names are fixed whatever the machine's zone; TZ
    // is unset again at the end.
    setenv("TZ", "UTC", 1);
    tzset();
    qtest::ManualClock clock(1073207107);  // 2004-01-04 09:05:07
    qtest::Sandbox box;
    QString folder(box.Dir().c_str());
    EXPECT_TRUE(MakeUniqueFileName(QString(), nullptr).IsEmpty());

    for (int n = 0; n < 3; ++n)
        box.WriteFile("040104090507[" + std::to_string(n) + "].torrent", "x");
    // Counters 0 to 2 already exist on disk, so 3 is the first free one.
    EXPECT_EQ(MakeUniqueFileName(folder, nullptr), box.Dir() + "040104090507[3].torrent");
    // A second call in the same second, before the first name exists, gets the next counter.
    EXPECT_EQ(MakeUniqueFileName(folder, nullptr), box.Dir() + "040104090507[4].torrent");
    // A different extension has its own counter, so it starts again at 0.
    EXPECT_EQ(MakeUniqueFileName(folder, ".part"), box.Dir() + "040104090507[0].part");
    // One second later the time digits change and the counter restarts at 0.
    clock.Advance(1000);
    EXPECT_EQ(MakeUniqueFileName(folder, nullptr), box.Dir() + "040104090508[0].torrent");
    unsetenv("TZ");
    tzset();
}

}  // namespace

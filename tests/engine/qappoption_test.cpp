/*
 * Checks how QAppOption reads its settings from a bencoded dictionary and writes them back, using
 * Parse and Encode to turn bencoded text into elements and back. An empty dictionary yields fixed
 * values for every field. Values outside their ranges fall back to those same values. A null
 * element is refused and leaves the object as it was. Saving, loading and saving again gives the
 * same bytes once the first object holds the values that loading normalises.
 */
#include "engine/qappoption.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/engine/dict_helpers.h"

namespace {

// FOption is filled before the load so the test can show which of its fields the load clears,
// keeps or adjusts; SaveTo gains a trailing slash.
TEST(QAppOption, EmptyDictionaryGivesTheMissingValuesAfterTheRangeStep) {
    QAppOption o;
    o.FOption.Comment = QString("c");
    o.FOption.Category = QString("kept");
    o.FOption.SaveTo = QString("/dl");
    auto e = Parse("de");
    ASSERT_TRUE(o.LoadFromElement(e.get()));
    EXPECT_FALSE(o.MinimizedStart || o.Startup || o.StartDownload || o.AutoSave || o.Backup ||
                 o.MoveDownloaded || o.WaitExit || o.Collect || o.WebBrowser || o.QuitOnClose ||
                 o.ShowToolTip || o.SmallBlock || o.RememberSeeds || o.GetAddress ||
                 o.DisableUpload || o.Monitor || o.BindContext || o.DefaultLauncher ||
                 o.DisableGlyph || o.Hangup || o.Shutdown || o.FreeMemory);
    EXPECT_TRUE(o.CheckNewVersion && o.FastResumeJob && o.QuitOnEmpty && o.UseQVS && o.MiniBar);
    EXPECT_EQ(o.EverySave, 1);
    EXPECT_EQ(o.DoubleClick, 4);
    EXPECT_EQ(o.ErrorRetry, 900);
    EXPECT_EQ(o.ErrorDelay, 10);
    EXPECT_EQ(o.MaxRunning, 3);
    EXPECT_EQ(o.DefaultPort, 6881);
    EXPECT_EQ(o.DownloadSpeed, 300);
    EXPECT_EQ(o.UploadSpeed, 100);
    EXPECT_EQ(o.EventLog, 2);
    EXPECT_EQ(o.Scale, 10);
    EXPECT_EQ(o.DownloadColor, 0x0099FFFF);  // red 255, green 255, blue 153
    EXPECT_EQ(o.UploadColor, 0x00FFFF99);    // red 153, green 255, blue 255
    EXPECT_EQ(o.FreeRatio, 32);
    EXPECT_EQ(o.MonitorExt, ".torrent;");
    EXPECT_TRUE(o.Address.IsEmpty());
    EXPECT_TRUE(o.TorrentPath.IsEmpty());
    EXPECT_TRUE(o.FOption.Comment.IsEmpty());  // cleared for use as defaults
    EXPECT_EQ(o.FOption.Category, "kept");     // FOption otherwise as it was
    EXPECT_EQ(o.FOption.SaveTo, "/dl/");
}

TEST(QAppOption, RangeStep) {
    struct Case {
        const char* bytes;
        int32_t QAppOption::*field;
        int32_t want;
    };
    // Each row is bencoded input, a pointer to the member it sets, and the value expected after
    // the range step; a key with no value reads as 0.
    const Case cases[] = {
        {"d11:DefaultPorti65535ee", &QAppOption::DefaultPort, 6881},  // the bound is out
        {"d11:DefaultPorti65534ee", &QAppOption::DefaultPort, 65534},
        {"d10:MaxRunningi100ee", &QAppOption::MaxRunning, 3},
        {"d10:MaxRunningi99ee", &QAppOption::MaxRunning, 99},
        {"d9:EverySavee", &QAppOption::EverySave, 1},  // 0 is below 1
        {"d9:FreeRatioe", &QAppOption::FreeRatio, 0},  // 0 stays
        {"d9:FreeRatioi-5ee", &QAppOption::FreeRatio, 32},
        {"d10:ErrorDelayi127ee", &QAppOption::ErrorDelay, 127},
        {"d13:DownloadSpeedi102400ee", &QAppOption::DownloadSpeed, 300},
        {"d5:Scalei-1ee", &QAppOption::Scale, 10},
        {"d10:ErrorRetryi5e10:ErrorRetryi6ee", &QAppOption::ErrorRetry, 5},  // first one counts
    };
    for (const auto& c : cases) {
        QAppOption o;
        auto e = Parse(c.bytes);
        ASSERT_TRUE(o.LoadFromElement(e.get())) << c.bytes;
        // The member is read through its pointer-to-member, so one loop serves every field type
        // that is int32_t.
        EXPECT_EQ(o.*c.field, c.want) << c.bytes;
    }
    // A null element makes the load return false before any field is touched, so Scale keeps its
    // 55.
    QAppOption o;
    o.Scale = 55;
    EXPECT_FALSE(o.LoadFromElement(nullptr));
    EXPECT_EQ(o.Scale, 55);
}

TEST(QAppOption, RoundTrip) {
    QAppOption o;
    o.Startup = true;
    o.GetAddress = false;
    o.Address = QString("127.0.0.2");
    o.TorrentPath = QString("/home/u/torrents");
    o.MonitorExt = QString();  // saved empty, read back as the default
    o.MaxRunning = 7;
    o.FreeRatio = 0;
    o.FOption.Type = jtScheduled;
    o.FOption.Comment = QString("dropped");
    // The saved element is owned by the caller here, so the unique_ptr frees it.
    std::unique_ptr<QDictionaryElement> d(o.SaveToElement(nullptr));
    std::string bytes = Encode(d.get());
    // These substrings pin the encoding: an empty string is written as an empty dictionary, and a
    // false flag as its key with nothing after it.
    EXPECT_NE(bytes.find("10:MonitorExtde7:Addressd9:127.0.0.2e"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("7:Startupi1e"), std::string::npos);
    EXPECT_NE(bytes.find("10:GetAddress11:DefaultPort"), std::string::npos);  // 0 is the bare key

    QAppOption back;
    back.Startup = false;
    ASSERT_TRUE(back.LoadFromElement(d.get()));
    EXPECT_TRUE(back.Startup);
    EXPECT_FALSE(back.GetAddress);
    EXPECT_EQ(back.Address, "127.0.0.2");
    EXPECT_EQ(back.TorrentPath, "/home/u/torrents/");
    EXPECT_EQ(back.MonitorExt, ".torrent;");
    EXPECT_EQ(back.MaxRunning, 7);
    // DefaultPort was never set on o, so 16881 is the constructor's value carried through save and
    // load, unlike the 6881 given for a missing key.
    EXPECT_EQ(back.DefaultPort, 16881);
    EXPECT_EQ(back.FreeRatio, 0);
    EXPECT_EQ(back.FOption.Type, jtScheduled);
    EXPECT_TRUE(back.FOption.Comment.IsEmpty());
    std::unique_ptr<QDictionaryElement> again(back.SaveToElement(nullptr));
    // o is brought to what loading produces (slash added, default extension, comment cleared), so
    // its save must encode byte for byte like the re-save of back.
    o.TorrentPath = QString("/home/u/torrents/");
    o.MonitorExt = QString(".torrent;");
    o.FOption.Comment.Clear();
    std::unique_ptr<QDictionaryElement> expected(o.SaveToElement(nullptr));
    EXPECT_EQ(Encode(again.get()), Encode(expected.get()));
}

}  // namespace

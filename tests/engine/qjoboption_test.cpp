#include "engine/qjoboption.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/engine/dict_helpers.h"

namespace {

TEST(QJobOption, WritesTheFixedKeyOrder) {
    QJobOption o;
    o.Comment = QString("abc");
    std::unique_ptr<QDictionaryElement> d(o.SaveToElement());
    EXPECT_EQ(Encode(d.get()),
              "d7:Commentd3:abce5:Referde8:Categoryde6:SaveTode6:Renamede4:Typei1e"
              "11:MaxDownloadi10e9:MaxUploadi18e11:UploadRatioi22e9:CacheSizei60e6:Reseedi1e"
              "10:ReseedTimei12e13:DownloadSpeedi300e11:UploadSpeedi100e8:Allocatee");
}

// The control block as one line: MaxDownload MaxUpload ErrorRetry ErrorDelay UploadRatio
// CacheSize Reseed ReseedTime DownloadSpeed UploadSpeed Allocate.
std::string Limits(const QJobControl& c) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d %d %d %d %d %d %d %d %d %d %d", c.MaxDownload, c.MaxUpload,
                  c.ErrorRetry, c.ErrorDelay, c.UploadRatio, c.CacheSize, c.Reseed, c.ReseedTime,
                  c.DownloadSpeed, c.UploadSpeed, c.Allocate);
    return buf;
}

TEST(QJobOption, LoadCases) {
    struct Case {
        const char* bytes;
        const char* limits;
        QJobType type;
        const char* saveTo;
        const char* comment;
    };
    const Case cases[] = {
        // an empty dictionary: missing keys, then the range step
        {"de", "10 0 900 6 22 60 0 12 300 100 0", jtManual, "", ""},
        // bare keys read as 0; MaxUpload 0 is in range
        {"d9:MaxUpload4:Type6:Reseede", "10 0 900 6 22 60 0 12 300 100 0", jtManual, "", ""},
        // out of range on both sides
        {"d11:MaxDownloadi129e9:MaxUploadi-1e9:CacheSizei1025e10:ReseedTimei1024e8:Allocatei7ee",
         "10 0 900 6 22 60 0 1024 300 100 1", jtManual, "", ""},
        // a saved folder gains its separator
        {"d6:SaveTod3:abcee", "10 0 900 6 22 60 0 12 300 100 0", jtManual, "abc/", ""},
        // a text key followed by an integer item: empty text, the item still found by its key
        {"d7:Comment4:Typei2ee", "10 0 900 6 22 60 0 12 300 100 0", jtScheduled, "", ""},
        // the first occurrence counts, for integers and texts
        {"d4:Typei2e4:Typei1e7:Commentd1:xe7:Commentd1:yee", "10 0 900 6 22 60 0 12 300 100 0",
         jtScheduled, "", "x"},
        // a number that names no type is kept as it is
        {"d4:Typei5ee", "10 0 900 6 22 60 0 12 300 100 0", QJobType(5), "", ""},
        // a text in an empty container is empty
        {"d7:Commentdee", "10 0 900 6 22 60 0 12 300 100 0", jtManual, "", ""},
    };
    for (const auto& c : cases) {
        auto e = Parse(c.bytes);
        ASSERT_TRUE(e) << c.bytes;
        QJobOption o;
        o.Comment = QString("old");
        ASSERT_TRUE(o.LoadFromElement(e.get())) << c.bytes;
        EXPECT_EQ(Limits(o.Control), c.limits) << c.bytes;
        EXPECT_EQ(o.Type, c.type) << c.bytes;
        EXPECT_EQ(o.SaveTo, c.saveTo) << c.bytes;
        EXPECT_EQ(o.Comment, c.comment) << c.bytes;
    }
}

TEST(QJobOption, RefusesWhatIsNotADictionary) {
    for (const char* bytes : {"le", "4:spam", "i3e"}) {
        auto e = Parse(bytes);
        QJobOption o;
        o.Comment = QString("kept");
        o.Control.MaxUpload = 77;
        EXPECT_FALSE(o.LoadFromElement(e.get())) << bytes;
        EXPECT_EQ(o.Comment, "kept");
        EXPECT_EQ(o.Control.MaxUpload, 77);
    }
    QJobOption o;
    EXPECT_FALSE(o.LoadFromElement(nullptr));
}

TEST(QJobOption, RoundTripKeepsAllButTheRangeStepAndTheSeparators) {
    QJobOption o;
    o.Comment = QString("c");
    o.Refer = QString("http://r/");
    o.Category = QString("Movies");
    o.SaveTo = QString("/data/dl");
    o.Rename = QString("name");
    o.Type = jtScheduled;
    o.Control = {5, 0, 4, 3, 100, 200, false, 48, 1000, 50, true, true, true, true};
    std::unique_ptr<QDictionaryElement> d(o.SaveToElement());
    QJobOption back;
    ASSERT_TRUE(back.LoadFromElement(d.get()));
    EXPECT_EQ(back.Comment, "c");
    EXPECT_EQ(back.Refer, "http://r/");
    EXPECT_EQ(back.Category, "Movies");
    EXPECT_EQ(back.SaveTo, "/data/dl/");
    EXPECT_EQ(back.Rename, "name/");
    EXPECT_EQ(back.Type, jtScheduled);
    // ErrorRetry and ErrorDelay are not carried; the request flags are never stored.
    EXPECT_EQ(Limits(back.Control), "5 0 900 6 100 200 0 48 1000 50 1");
    EXPECT_FALSE(back.Control.RecheckRequest);
}

}  // namespace

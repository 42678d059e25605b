/*
 * Tests the tracker announce list: adding entries with a floor on the interval, URL lookups that
 * ignore case, loading tiers from bencoded lists, and saving back to the Tracker and Name form
 * byte for byte. Small helpers turn encoded elements, the list and memory streams into strings,
 * and strings into streams, so that results can be compared as text.
 */
#include "storage/qannounce.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string Encode(QElement* e) {
    QMemoryStream out;
    EXPECT_TRUE(BencodeEncode(e, out));
    // Copies the encoded bytes out of the stream so that whole encodings compare as strings.
    return std::string(reinterpret_cast<const char*>(out.data), size_t(out.length));
}

// One row per item: "url name tier interval".
std::string Rows(const QAnnounceList& l) {
    std::string s;
    for (int32_t i = 0; i < l.Count(); ++i) {
        QAnnounce* a = l.Get(i);
        s += a->url.Str() + " " + a->name.Str() + " " + std::to_string(a->tier) + " " +
             std::to_string(a->interval) + "\n";
    }
    return s;
}

std::string Bytes(const QMemoryStream& m) {
    return std::string(m.c_str(), size_t(m.length));
}

QMemoryStream Stream(const std::string& s) {
    QMemoryStream m;
    m.Append(s.data(), int64_t(s.size()));
    return m;
}

TEST(QAnnounceList, AddAndIntervalRules) {
    QAnnounceList l;
    EXPECT_EQ(l.Add(QString(), QString("x"), 0, 480, 0), nullptr);  // empty URL refused
    // Add keeps an interval of 60 or more and stores 480 below that: 59 becomes 480, while 60
    // stays.
    EXPECT_EQ(l.Add(QString("http://a"), QString(), 0, 59, 0)->interval, 480);
    EXPECT_EQ(l.Add(QString("http://b"), QString(), 0, 60, 0)->interval, 60);
    EXPECT_EQ(l.Count(), 2);
    EXPECT_EQ(l.Get(2), nullptr);
    EXPECT_EQ(l.Get(-1), nullptr);

    const struct {
        int32_t given, stored;
    } rows[] = {
        {60, 480},  // 60 itself is too short for a reply
        {61, 61},   // the first accepted value
        {0, 480},   // none given
        {-5, 480},  // nonsense
        {1800, 1800},
    };
    // SetInterval needs more than 60, and each call also counts a cycle and sets lastTime, so the
    // five calls leave cycles at 5 and lastTime at 1000.
    for (const auto& r : rows) {
        l.SetInterval(QString("HTTP://A"), 1000, r.given);
        EXPECT_EQ(l.Get(0)->interval, r.stored) << r.given;
    }
    EXPECT_EQ(l.Get(0)->cycles, 5);
    EXPECT_EQ(l.Get(0)->lastTime, 1000);
    EXPECT_EQ(l.Get(1)->cycles, 0);  // another URL is untouched
    l.Get(0)->failures = 3;
    l.ResetState();
    EXPECT_EQ(l.Get(0)->cycles + l.Get(0)->lastTime + l.Get(0)->failures, 0);
}

TEST(QAnnounceList, SameUrlInAnotherCaseUpdatesEveryItemAndReadsTheFirst) {
    QAnnounceList l;
    l.Add(QString("http://Tracker/announce"), QString(), 0, 480, 0);
    l.Add(QString("http://other/announce"), QString(), 0, 480, 0);
    l.Add(QString("HTTP://TRACKER/ANNOUNCE"), QString(), 0, 480, 0);
    // Every item whose URL matches without regard to case is changed, so items 0 and 2 take 900
    // and the other keeps 480.
    l.SetInterval(QString("http://tracker/announce"), 77, 900);
    EXPECT_EQ(l.Get(0)->interval, 900);
    EXPECT_EQ(l.Get(1)->interval, 480);
    EXPECT_EQ(l.Get(2)->interval, 900);

    EXPECT_TRUE(l.SetStrings(QString("http://TRACKER/announce"), Stream("id\x01"), Stream("9")));
    EXPECT_EQ(Bytes(l.Get(2)->trackerId), "id\x01");
    l.Get(2)->last.Free();
    l.Get(2)->last.Append("other", 5);
    QMemoryStream id = Stream("old"), last = Stream("old");
    // GetStrings reads the first matching item, so last is item 0's 9 rather than item 2's other.
    EXPECT_TRUE(l.GetStrings(QString("http://tracker/announce"), id, last));
    EXPECT_EQ(Bytes(id), "id\x01");
    EXPECT_EQ(Bytes(last), "9");  // the first item's value

    QMemoryStream id2 = Stream("keep"), last2 = Stream("keep");
    // An unknown URL returns false and leaves both output streams as they were.
    EXPECT_FALSE(l.GetStrings(QString("http://nobody"), id2, last2));
    EXPECT_EQ(Bytes(id2), "keep");
    EXPECT_EQ(Bytes(last2), "keep");
    EXPECT_FALSE(l.SetStrings(QString("http://nobody"), id2, last2));
    QMemoryStream empty;
    EXPECT_TRUE(
        l.SetStrings(QString("http://tracker/announce"), empty, empty));  // empties the fields
    EXPECT_EQ(l.Get(0)->trackerId.length, 0);
}

TEST(QAnnounceList, LoadFromElementNamesUrlsByTier) {
    QAnnounceList l;
    // Two inner lists make two tiers: each URL is named after its list's position counting from 1,
    // giving aaa and bbb 1 and ccc 2, all with tier 0 and the default 480.
    std::unique_ptr<QElement> e(BencodeParse("ll3:aaa3:bbbel3:cccee", -1));
    EXPECT_EQ(l.LoadFromElement(e.get(), 0), 3);
    EXPECT_EQ(Rows(l), "aaa 1 0 480\nbbb 1 0 480\nccc 2 0 480\n");

    QAnnounceList stop;
    std::unique_ptr<QElement> n(BencodeParse("l1:a4:Name1:be", -1));
    // A flat list of strings names each URL 0, and the string Name ends the walk, so only a is
    // loaded.
    EXPECT_EQ(stop.LoadFromElement(n.get(), 0), 1);  // "Name" ends the walk
    EXPECT_EQ(Rows(stop), "a 0 0 480\n");

    std::unique_ptr<QElement> scalar(BencodeParse("3:abc", -1));
    // A scalar or a null element loads nothing and returns 0.
    EXPECT_EQ(stop.LoadFromElement(scalar.get(), 0), 0);
    EXPECT_EQ(stop.LoadFromElement(nullptr, 0), 0);
}

TEST(QAnnounceList, TrackerFileFormRoundTripsByteForByte) {
    // tracker.torrent as written by the program: one tier list, then the names in step.
    const std::string saved =
        "d7:Trackerll17:http://a/announce8:http://b1:cee4:Namel5:first1: 5:thirdee";
    std::unique_ptr<QElement> root(BencodeParse(saved.c_str(), -1));
    ASSERT_TRUE(root);
    QAnnounceList l;
    EXPECT_EQ(l.LoadFromElement(root.get(), 0), 3);
    // The Name list follows the Name key, and its entries line up with the URLs by index.
    QElement* names = root->Next(root->Find("Name"));
    for (int32_t i = 0; i < l.Count(); ++i) l.Get(i)->name = ElementToQString(names->ChildAt(i));
    EXPECT_EQ(l.Get(1)->name.Str(), " ");

    std::unique_ptr<QElement> out(l.SaveToElement(nullptr));
    // The second URL's single-blank name survives the round trip as 1: followed by the blank.
    EXPECT_EQ(Encode(out.get()), saved);
    EXPECT_EQ(l.Describe().Str(), "http://a/announce; http://b; c");
}

TEST(QAnnounceList, SaveToElementOrdersTiersAndSkipsNegativeOnes) {
    QAnnounceList l;
    EXPECT_EQ(l.SaveToElement(nullptr), nullptr);  // empty list: the argument comes back
    EXPECT_EQ(l.Describe().text, nullptr);
    l.Add(QString("c"), QString("z"), 2, 480, 0);
    l.Add(QString("a"), QString("x"), 0, 480, 0);
    l.Add(QString("n"), QString("neg"), -1, 480, 0);
    l.Add(QString("b"), QString(), 0, 480, 0);
    std::unique_ptr<QElement> d(NewDictionaryElement());
    d->Add("Keep", -1, 7);
    EXPECT_EQ(l.SaveToElement(d.get()), d.get());
    // Tier 0 items come first in insertion order, then tier 2; the tier -1 item is left out, b's
    // empty name is written as a single blank, and the existing Keep entry stays ahead of the
    // Tracker key.
    EXPECT_EQ(Encode(d.get()), "d4:Keepi7e7:Trackerll1:a1:bel1:cee4:Namel1:x1: 1:zee");
    // Describe lists every URL in insertion order, the negative tier included.
    EXPECT_EQ(l.Describe().Str(), "c; a; n; b");
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_TRUE(l.Add(QString("again"), QString(), 0, 480, 0));  // usable after Clear
}

}  // namespace

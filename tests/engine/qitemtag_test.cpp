/*
 * Checks how a queue entry record is built, copied, updated from worker status, saved to and
 * loaded from a dictionary element, and sized from its torrent file on disk. Each new QItemTagEx
 * takes the next EntrySerial, while a copy into QItemTag keeps the serial and resets the status.
 * SetStatus folds a QWorkStatus into the Ex fields, and SaveToElement and LoadFromElement must
 * reproduce the same bytes. LoadTorrentInfo reads the local torrent only when the size is still
 * unknown and the entry is not a link.
 */
#include "engine/qitemtag.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/engine/dict_helpers.h"
#include "tests/support/sandbox.h"

namespace {

// The defaults checked here are what a new entry starts with: status state 1, not queued, no
// thread, immediate type, zero Ex counters and -1 in the two spare fields.
TEST(QItemTag, ConstructionAndTheThreadsCopy) {
    QItemTagEx e;
    EXPECT_EQ(e.Status.State, 1);
    EXPECT_TRUE(e.NotQueued);
    EXPECT_FALSE(e.ExDeleted);
    EXPECT_EQ(e.Thread, nullptr);
    EXPECT_EQ(e.Option.Type, jtImmediately);
    EXPECT_EQ(e.ExSize + e.ExPieces + e.ExPieceSize + e.ExFinished + e.ExStartTime + e.ExDoneTime,
              0);
    EXPECT_EQ(e.SpareWord, -1);
    EXPECT_EQ(e.DetailPage, -1);
    QItemTagEx second;
    // Serials are handed out per constructed entry, so a second entry made right after the first
    // gets the first's serial plus one.
    EXPECT_EQ(second.EntrySerial, e.EntrySerial + 1);

    e.Torrent = QString("http://t/x.torrent");
    e.IsLink = true;
    e.NameText = QString("x.torrent");
    e.Option.Control.RecheckRequest = true;
    e.Status.State = jsRunning;
    // The copy keeps the entry's identity and options but resets its status, so the State of 4 set
    // above does not carry over.
    QItemTag copy(e);
    EXPECT_EQ(copy.EntrySerial, e.EntrySerial);  // no new serial for a copy
    EXPECT_EQ(copy.Torrent, "http://t/x.torrent");
    EXPECT_TRUE(copy.IsLink);
    EXPECT_EQ(copy.NameText, "x.torrent");
    EXPECT_TRUE(copy.Option.Control.RecheckRequest);
    // Copying draws no serial, so the next new entry still follows the second one directly.
    EXPECT_EQ(copy.Status.State, 1);  // a reset status
    QItemTagEx third;
    EXPECT_EQ(third.EntrySerial, second.EntrySerial + 1);
}

TEST(QItemTag, QueueingAndStatus) {
    QItemTagEx e;
    e.ExDeleted = true;
    e.ExFinished = 40;
    // Queueing clears the deleted and not-queued flags and resets progress. The first call keeps
    // the job type and the second switches it to scheduled, with status states 2 and 3 in turn.
    e.SetQueued1();
    EXPECT_FALSE(e.ExDeleted || e.NotQueued);
    EXPECT_EQ(e.ExFinished, 0);
    EXPECT_EQ(e.Option.Type, jtImmediately);
    EXPECT_EQ(e.Status.State, 2);
    e.SetQueued2();
    EXPECT_EQ(e.Option.Type, jtScheduled);
    EXPECT_EQ(e.Status.State, 3);

    struct Case {
        uint64_t total, done;
        int32_t size, finished;  // ExSize, ExFinished after the call (from 5 and 17)
    };
    // ExSize is total bytes in whole MiB, truncated: 3 MiB plus one byte gives 3. ExFinished is
    // done times 100 over total, truncated, so 99 of 100 bytes gives 99. A zero total leaves both
    // fields alone, and a zero done leaves ExFinished alone while ExSize is still updated.
    const Case cases[] = {
        {3 * 1048576 + 1, 3 * 1048576 + 1, 3, 100},  // whole MiB, truncated; done is 100
        {100, 99, 0, 99},                            // one byte short of 100 per cent
        {0, 50, 5, 17},                              // no total: both kept
        {1048576, 0, 1, 17},                         // nothing done: finished kept
    };
    for (const auto& c : cases) {
        QItemTagEx t;
        t.ExSize = 5;
        t.ExFinished = 17;
        t.ExRecommend = QString("old");
        QWorkStatus p;
        p.TotalBytes = c.total;
        p.DoneBytes = c.done;
        p.State = jsRunning;
        p.PrevUploadedBytes = 99;
        t.Status.PrevUploadedBytes = 11;
        // Only the state and progress come across; the entry's own previous-upload count stays,
        // and an empty status name leaves the recommended name as it was.
        t.SetStatus(p);
        EXPECT_EQ(t.ExSize, c.size) << c.total;
        EXPECT_EQ(t.ExFinished, c.finished) << c.total;
        EXPECT_EQ(t.Status.State, 7);
        EXPECT_EQ(t.Status.PrevUploadedBytes, 11);  // never overwritten
        EXPECT_EQ(t.ExRecommend, "old");            // an empty name leaves it
    }

    QItemTagEx t;
    QWorkStatus p;
    p.Name = QString("movie");
    p.PieceCount = 8;
    p.PieceLength = 16384;
    p.DoneTime = 1234;
    t.SetStatus(p);
    // The first status stamps a start time that is above zero.
    int32_t started = t.ExStartTime;
    EXPECT_GT(started, 0);
    EXPECT_EQ(t.ExRecommend, "movie");
    EXPECT_EQ(t.ExPieces, 8);
    EXPECT_EQ(t.ExPieceSize, 16384);
    EXPECT_EQ(t.ExDoneTime, 1234);
    // With a start time already set to 5, a later status leaves it alone.
    t.ExStartTime = 5;
    t.SetStatus(p);
    EXPECT_EQ(t.ExStartTime, 5);  // set by the first status only
}

// The saved dictionary puts its scalar keys in a fixed order before Torrent. A list item whose tag
// is nonzero is followed by that tag, as f5 with i5e shows, while f0 carries none.
TEST(QItemTag, EntryDictionary) {
    QItemTagEx e;
    e.Torrent = QString("/home/u/a.torrent");
    e.LocalTorrent = QString("/home/u/T/a.torrent");
    e.ExSize = 700;
    e.ExFinished = 100;
    e.ExFileList.Add("f0", -1, 0);
    e.ExFileList.Add("f5", -1, 5);
    // A null name adds nothing, so ExFileList holds two items and ExTracker one.
    e.ExFileList.Add(nullptr, 0, 3);  // an empty name makes no item
    e.ExTracker.Add("http://a/announce", -1, 9);
    e.ExTracker.Add(nullptr, 0, 0);
    std::unique_ptr<QDictionaryElement> d(e.SaveToElement(nullptr));
    std::string bytes = Encode(d.get());
    const std::string head =
        "d6:IsLink6:ExSizei700e11:ExPieceSize8:ExPieces10:ExFinishedi100e9:ExDeleted"
        "11:ExStartTime10:ExDoneTime7:Torrentd17:/home/u/a.torrente";
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    EXPECT_NE(bytes.find("10:ExFileListl2:f02:f5i5ee9:ExTrackerl17:http://a/announcee6:Optiond"),
              std::string::npos)
        << bytes;

    QItemTagEx back;
    ASSERT_TRUE(back.LoadFromElement(d.get()));
    ASSERT_EQ(back.ExFileList.Count(), 2);
    EXPECT_EQ(back.ExFileList.Get(1)->tag, 5);
    EXPECT_EQ(back.ExFileList.Get(0)->tag, 0);
    ASSERT_EQ(back.ExTracker.Count(), 1);  // the empty address was not written
    EXPECT_EQ(back.ExTracker.Get(0)->tag, 0);
    // On load, the name is taken from the torrent path after its last slash.
    EXPECT_EQ(back.NameText, "a.torrent");
    std::unique_ptr<QDictionaryElement> again(back.SaveToElement(nullptr));
    // Saving the loaded entry again must give the same bytes as the first save.
    EXPECT_EQ(Encode(again.get()), bytes);

    // With empty lists, neither list key is written at all.
    QItemTagEx empty;
    std::unique_ptr<QDictionaryElement> plain(empty.SaveToElement(nullptr));
    EXPECT_EQ(Encode(plain.get()).find("ExFileList"), std::string::npos);
    EXPECT_EQ(Encode(plain.get()).find("ExTracker"), std::string::npos);
}

// Loading needs a non-empty Torrent dictionary. Out-of-range progress or size falls back to 0, and
// the job type comes from the Option dictionary when one is present.
TEST(QItemTag, EntryDictionaryLoadCases) {
    struct Case {
        const char* bytes;
        bool result;
        int32_t size, finished;
        const char* name;
        QJobType type;
    };
    const Case cases[] = {
        // no "Torrent": refused
        {"d6:ExSizei3ee", false, 3, 0, "", jtManual},
        {"d7:Torrentdee", false, 0, 0, "", jtManual},
        // ExFinished out of 1..100, negative size
        {"d7:Torrentd1:xe10:ExFinishedi101e6:ExSizei-1ee", true, 0, 0, "x", jtManual},
        {"d7:Torrentd1:xe10:ExFinishedi-3ee", true, 0, 0, "x", jtManual},
        {"d7:Torrentd1:xe10:ExFinishedi100ee", true, 0, 100, "x", jtManual},
        // a link keeps the part after the last "/"
        {"d6:IsLinki1e7:Torrentd13:x/y/z.torrentee", true, 0, 0, "z.torrent", jtManual},
        // options present
        {"d7:Torrentd1:xe6:Optiond4:Typei2eee", true, 0, 0, "x", jtScheduled},
    };
    for (const auto& c : cases) {
        auto el = Parse(c.bytes);
        ASSERT_TRUE(el) << c.bytes;
        QItemTagEx e;
        // The preset upload limit shows that loading leaves fields alone that the saved bytes do
        // not name.
        e.Option.Control.MaxUpload = 18;
        EXPECT_EQ(e.LoadFromElement(el.get()), c.result) << c.bytes;
        EXPECT_EQ(e.ExSize, c.size) << c.bytes;
        EXPECT_EQ(e.ExFinished, c.finished) << c.bytes;
        EXPECT_EQ(e.NameText, c.name) << c.bytes;
        EXPECT_EQ(e.Option.Type, c.type) << c.bytes;
    }
    // Without "Option": empty texts, a manual job, the limits of a new entry.
    auto el = Parse("d7:Torrentd1:xee");
    // Without an Option dictionary, the options are reset to those of a new entry: the comment is
    // emptied, and the limits read 18 and 6.
    QItemTagEx e;
    e.Option.Comment = QString("gone");
    ASSERT_TRUE(e.LoadFromElement(el.get()));
    EXPECT_TRUE(e.Option.Comment.IsEmpty());
    EXPECT_EQ(e.Option.Control.MaxUpload, 18);
    EXPECT_EQ(e.Option.Control.ErrorDelay, 6);
    EXPECT_FALSE(e.LoadFromElement(nullptr));
}

// jobs.torrent: one root key and a list of entries, saved, read and saved again.
TEST(QItemTag, JobListRoundTripIsByteIdentical) {
    // The root dictionary gets the key first and the list after it, so Next(Find(key)) on the
    // parsed root returns the list.
    std::unique_ptr<QDictionaryElement> root(NewDictionaryElement());
    QListElement* list = NewListElement();
    for (int i = 0; i < 3; ++i) {
        QItemTagEx e;
        e.Torrent = QString(("/t/job" + std::to_string(i) + ".torrent").c_str());
        e.IsLink = i == 1;
        e.ExSize = i * 100;
        e.ExStartTime = 1100000000 + i;
        e.Option.Category = QString("Cat");
        e.Option.SaveTo = QString("/dl/");
        e.ExFileList.Add("file", -1, i);
        list->Append(e.SaveToElement(nullptr));
    }
    root->Add("Quorlavin JobList", -1, 0);
    root->Append(list);
    std::string first = Encode(root.get());

    auto parsed = Parse(first);
    ASSERT_TRUE(parsed);
    QElement* items = parsed->Next(parsed->Find("Quorlavin JobList"));
    ASSERT_TRUE(items);
    std::unique_ptr<QDictionaryElement> root2(NewDictionaryElement());
    QListElement* list2 = NewListElement();
    // Each entry is loaded and saved in turn, and the rebuilt root must encode to exactly the
    // first bytes.
    for (int32_t i = 0; i < items->Count(); ++i) {
        QItemTagEx e;
        ASSERT_TRUE(e.LoadFromElement(items->ChildAt(i)));
        list2->Append(e.SaveToElement(nullptr));
    }
    root2->Add("Quorlavin JobList", -1, 0);
    root2->Append(list2);
    EXPECT_EQ(Encode(root2.get()), first);
}

// ExSize is piece count times piece length in whole MiB. A result below 1 MiB is refused, and a
// name gets a trailing slash when the torrent has no single length.
TEST(QItemTag, LoadTorrentInfo) {
    const std::string data = qtest::SourceDir() + "tests/data/torrents/";
    struct Fixture {
        const char* file;
        bool result;
        int32_t size;
        const char* name;
    };
    const Fixture fixtures[] = {
        {"many_1m.torrent", true, 1, "many/"},  // several files: a separator appended
        {"utf8_4m.torrent", true, 4,
         "donn\xc3\xa9"
         "es/"},
        {"single_32k.torrent", false, 0, ""},  // below 1 MiB
        {"missing.torrent", false, 0, ""},
    };
    for (const auto& f : fixtures) {
        QItemTagEx e;
        e.LocalTorrent = QString((data + f.file).c_str());
        EXPECT_EQ(e.LoadTorrentInfo(), f.result) << f.file;
        EXPECT_EQ(e.ExSize, f.size) << f.file;
        EXPECT_EQ(e.ExRecommend, f.name) << f.file;
    }

    qtest::Sandbox box;
    const std::string pieces800(800, 'p');
    struct Crafted {
        std::string bytes;
        bool result;
        int32_t size;
        const char* name;
    };
    // Each case has 800 digest bytes, which make 40 pieces of 262144 bytes, or 10 MiB, whatever
    // the length key says. Thirty digest bytes make one piece, which is 0 MiB and so refused. An
    // oversized piece length saturates at INT32_MAX.
    const Crafted crafted[] = {
        {"d4:infod6:lengthi1e4:name3:abc12:piece lengthi262144e6:pieces800:" + pieces800 + "ee",
         true, 10, "abc"},
        {"d4:infod4:name3:abc12:piece lengthi262144e6:pieces800:" + pieces800 + "ee", true, 10,
         "abc/"},
        {"d4:infod12:piece lengthi262144e6:pieces800:" + pieces800 + "ee", true, 10, ""},
        {"d4:infod12:piece lengthi262144e6:pieces30:" + std::string(30, 'p') + "ee", false, 0, ""},
        {"l4:infoe", false, 0, ""},  // not a dictionary: refused before parsing
        {"d4:infod4:name3:abc6:pieces800:" + pieces800 + "ee", false, 0, ""},  // no piece length
        // a hostile piece length does not wrap the size
        {"d4:infod12:piece lengthi9223372036854775807e6:pieces800:" + pieces800 + "ee", true,
         INT32_MAX, ""},
        // a comment reading "info" is not taken for the key
        {"d7:comment4:info4:infod4:name3:abc12:piece lengthi262144e6:pieces800:" + pieces800 + "ee",
         true, 10, "abc/"},
    };
    for (const auto& c : crafted) {
        box.WriteFile("t.torrent", c.bytes);
        QItemTagEx e;
        e.LocalTorrent = QString(box.Path("t.torrent").c_str());
        EXPECT_EQ(e.LoadTorrentInfo(), c.result) << c.bytes.substr(0, 40);
        EXPECT_EQ(e.ExSize, c.size) << c.bytes.substr(0, 40);
        EXPECT_EQ(e.ExRecommend, c.name) << c.bytes.substr(0, 40);
    }

    // A known size or a link returns true without opening anything. An entry with neither and no
    // path returns false.
    QItemTagEx known;
    known.ExSize = 9;
    known.LocalTorrent = QString("/nonexistent");
    EXPECT_TRUE(known.LoadTorrentInfo());  // already known: no read
    QItemTagEx link;
    link.IsLink = true;
    link.LocalTorrent = QString("/nonexistent");
    EXPECT_TRUE(link.LoadTorrentInfo());
    QItemTagEx none;
    EXPECT_FALSE(none.LoadTorrentInfo());
}

}  // namespace

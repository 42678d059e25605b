// The command line of a start, the copy into the torrent store and the hand-over records.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "client/core/qcommandline.h"
#include "platform/sys/sysfile.h"
#include "tests/support/sandbox.h"

namespace {

std::string Joined(const std::vector<std::string>& items) {
    std::string s;
    for (const std::string& i : items) s += "[" + i + "]";
    return s;
}

std::string Lines(const QStringList& list) {
    std::string s;
    for (int32_t i = 0; i < list.Count(); ++i) s += "[" + list.Get(i)->Str() + "]";
    return s;
}

TEST(CommandLine, SwitchesAndSources) {
    qtest::Sandbox box;
    box.WriteFile("a.torrent", "d4:infodee");
    box.WriteFile("b.torrent", "d4:infodee");
    box.WriteFile("dl/x.torrent", "d4:infodee");
    const std::string a = box.Path("a.torrent"), b = box.Path("b.torrent");
    // The start's own folder, which the window of a later start does not share.
    const std::string here = box.Path("dl/"), x = box.Path("dl/x.torrent");
    struct Case {
        std::vector<std::string> args;
        bool hidden;
        std::string sources;
    };
    const Case cases[] = {
        {{"/START"}, true, ""},                          // the one switch, any case
        {{"/start", "x.torrent"}, true, "[" + x + "]"},  // a bare name is here
        {{"-x", a, "", b}, false, "[-x][" + a + "]"},    // an empty argument ends it
        {{a}, false, "[" + a + "]"},                     // an absolute path that exists
        {{"/nonexistent", "/x"}, false, ""},             // other "/" arguments: ignored
        {{box.Dir()}, false, "[" + box.Dir() + "]"},     // a folder, for the dialog
        {{"./x.torrent", "../dl//x.torrent"}, false, "[" + x + "][" + x + "]"},
        {{"none.torrent", "~/x"}, false, "[none.torrent][~/x]"},  // name nothing: as typed
        {{"http://h.example/t.torrent"}, false, "[http://h.example/t.torrent]"},
        {{"https://h.example/t.torrent"}, false, "[https://h.example/t.torrent]"},
        {{"h.example:8000/t.torrent"}, false, "[h.example:8000/t.torrent]"},
    };
    for (const Case& c : cases) {
        QCommandLine line = ParseCommandLine(c.args, here);
        EXPECT_EQ(c.hidden, line.StartHidden) << Joined(c.args);
        EXPECT_EQ(c.sources, Joined(line.Sources)) << Joined(c.args);
    }
    // Without a working folder (it was removed), the sources stay as given.
    EXPECT_EQ("[x.torrent]", Joined(ParseCommandLine({"x.torrent"}, "").Sources));
}

// A relative path taken in a working folder, as text: the folder need not exist.
TEST(CommandLine, ResolvesARelativePathInTheWorkingFolder) {
    struct Case {
        const char* source;
        const char* resolved;
    };
    const Case cases[] = {
        {"x.torrent", "/u/dl/x.torrent"},                              // a bare name
        {"s/./t", "/u/dl/s/t"},                                        // "." parts
        {"./t", "/u/dl/t"},                                            //
        {"s//t", "/u/dl/s/t"},                                         // doubled slashes
        {"../t", "/u/t"},                                              // the folder's parent
        {"../../../t", "/t"},                                          // up to "/"
        {"ln/../t", "/u/dl/ln/../t"},                                  // after a name, maybe a link
        {"http://h.example/t.torrent", "http://h.example/t.torrent"},  // an address
        {"a/b://c", "/u/dl/a/b:/c"},  // "://" after a folder is in a name
        {"/abs/t", "/abs/t"},         // an absolute path
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.resolved, ResolveCommandLineSource(c.source, "/u/dl/")) << c.source;
    EXPECT_EQ("x.torrent", ResolveCommandLineSource("x.torrent", ""));
}

TEST(CommandLine, CopyTorrentToStore) {
    qtest::Sandbox box;
    const std::string program = box.Path("prog/"), store = program + "Torrent/";
    box.WriteFile("in/a.torrent", "d4:infoi1ee");
    box.WriteFile("prog/Torrent/[1]a.torrent", "old");
    box.WriteFile("prog/Torrent/x.torrent", "x");
    box.WriteFile("prog/torrent/y.torrent", "y");
    ASSERT_EQ(0, ::mkfifo(box.Path("in/f.torrent").c_str(), 0600));
    ASSERT_EQ(0, ::mkdir(box.Path("in/sub").c_str(), 0700));

    const std::string a = box.Path("in/a.torrent");
    EXPECT_EQ(store + "[2]a.torrent", CopyTorrentToStore(QString(a), program).Str());
    EXPECT_EQ("d4:infoi1ee", box.ReadFile("prog/Torrent/[2]a.torrent"));
    EXPECT_EQ(store + "[3]a.torrent", CopyTorrentToStore(QString(a), program).Str());

    struct Case {
        std::string source, result;
    };
    const Case cases[] = {
        {store + "x.torrent", store + "x.torrent"},                    // already in the store
        {"/start", ""},                                                // the switch
        {"/START", ""},                                                //
        {"/nonexistent/a.torrent", ""},                                // names no file
        {"", ""},                                                      //
        {"a.torrent", "a.torrent"},                                    // a bare name has no folder
        {"http://h.example/a.torrent", "http://h.example/a.torrent"},  // a URL fails to copy
        {box.Path("in/f.torrent"), box.Path("in/f.torrent")},          // a FIFO is never opened
        {box.Path("in/sub/"), box.Path("in/sub/")},  // a folder: the window refuses it
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, CopyTorrentToStore(QString(c.source), program).Str()) << c.source;
    EXPECT_EQ("", box.ReadFile("prog/Torrent/[1]f.torrent"));

    // Only a name of the copies' form in this store is taken for one of them.
    const Case names[] = {
        {store + "[2]a.torrent", "copy"},        // as made above
        {program + "Torrent//[12]a", "copy"},    // the same folder, written otherwise
        {store + "a.torrent", ""},               // the user's own file in the store
        {store + "[0]a.torrent", ""},            // the copies count from 1
        {store + "[]a.torrent", ""},             // no number
        {store + "[2a.torrent", ""},             // no closing bracket
        {store + "[2]", ""},                     // nothing after the number
        {box.Path("in/[2]a.torrent"), ""},       // another folder
        {program + "torrent/[2]a.torrent", ""},  // a folder in other letter case is another
        {"[2]a.torrent", ""},                    // no folder
        {program + "Torrent/sub/../[2]a", ""},   // a link "sub" would lead elsewhere
        {program + "Torrent/./[2]a", ""},        // no "." part either
    };
    for (const Case& c : names)
        EXPECT_EQ(!c.result.empty(), IsStoreCopyName(QString(c.source), program)) << c.source;
}

TEST(CommandLine, AFileThatIsNoTorrentIsHandedOverAsItIsWithoutACopy) {
    qtest::Sandbox box;
    // A 1 GiB disc image chosen by mistake, left a hole: it costs no disk, and a copy would show.
    constexpr int64_t kImage = 1LL << 30;
    box.WriteFileWithHole("in/disc.iso", std::string("\0CD001", 6), kImage);
    const std::string disc = box.Path("in/disc.iso");
    const int64_t before = qtest::BytesReadByThisThread();
    ASSERT_GE(before, 0) << "/proc/thread-self/io cannot be read";
    EXPECT_EQ(disc, CopyTorrentToStore(QString(disc), box.Path("prog/")).Str());
    const int64_t read = qtest::BytesReadByThisThread() - before;
    EXPECT_LT(read, 1 << 20) << "of " << kImage << " bytes; read " << read;
    EXPECT_FALSE(sys::PathExists(box.Path("prog/Torrent/[1]disc.iso").c_str()));
}

TEST(CommandLine, HandOverListAndPackedText) {
    qtest::Sandbox box;
    box.WriteFile("in/b.torrent", "d4:infoi2ee");
    QStringList list;
    EXPECT_EQ(0, BuildHandOverList({"/start", "/START"}, box.Path("prog/"), box.Dir(), list));
    EXPECT_EQ(0, list.Count());

    // Only the copy the sender makes carries the mark: a file of the user's in the store, named
    // as a copy would be, and a URL are sent with an empty referrer.
    box.WriteFile("prog/Torrent/[1]user.torrent", "d4:infoi3ee");
    const std::string user = box.Path("prog/Torrent/[1]user.torrent");
    EXPECT_EQ(3, BuildHandOverList({"/start", box.Path("in/b.torrent"), user, "http://h/x.torrent"},
                                   box.Path("prog/"), box.Dir(), list));
    QString packed;
    PackArguments(packed, list);
    EXPECT_EQ("\r\ncopy\r\n" + box.Path("prog/Torrent/[1]b.torrent") + "\r\n\r\n\r\n" + user +
                  "\r\n\r\n\r\nhttp://h/x.torrent\r\n",
              packed.Str());
}

// A second start typed in a terminal: its relative paths name files in its own folder, which the
// running window does not share. Each is resolved there before it is copied or sent; a text that
// names nothing there is sent as typed, for the window to take as an address or refuse by the
// name the user gave.
TEST(CommandLine, ASecondStartTakesRelativePathsInItsOwnFolder) {
    qtest::Sandbox box;
    box.WriteFile("term/bare.torrent", "d4:infoi1ee");
    box.WriteFile("other/rel.torrent", "d4:infoi2ee");
    ASSERT_EQ(0, ::mkdir(box.Path("term/sub").c_str(), 0700));
    const std::string store = box.Path("prog/Torrent/");
    struct Case {
        const char* argument;
        std::string sent;
        const char* bytes;  // of the copy; null: no copy
    };
    const Case cases[] = {
        {"bare.torrent", store + "[1]bare.torrent", "d4:infoi1ee"},                  // a bare name
        {"./sub/../../other/rel.torrent", store + "[1]rel.torrent", "d4:infoi2ee"},  // a path
        {"missing.torrent", "missing.torrent", nullptr},                    // names no file
        {"sub", box.Path("term/sub"), nullptr},                             // a folder
        {"127.0.0.1:8000/x.torrent", "127.0.0.1:8000/x.torrent", nullptr},  // an address
        {"magnet:?xt=urn:btih:00", "magnet:?xt=urn:btih:00", nullptr},      //
    };
    for (const Case& c : cases) {
        QStringList list;
        ASSERT_EQ(1, BuildHandOverList({c.argument}, box.Path("prog/"), box.Path("term/"), list))
            << c.argument;
        ASSERT_EQ(3, list.Count()) << c.argument;
        EXPECT_EQ(c.sent, list.Get(2)->Str()) << c.argument;
        if (c.bytes) {
            EXPECT_EQ(c.bytes, box.ReadFile(c.sent.substr(box.Dir().size()))) << c.argument;
        }
    }
    EXPECT_EQ("d4:infoi1ee", box.ReadFile("term/bare.torrent"));  // the user's file stays
}

class HandOver : public ::testing::Test {
  protected:
    HandOver() { HandOverLines().Clear(); }
    ~HandOver() override { HandOverLines().Clear(); }

    // The record as the sender makes it: the packed text and its terminating zero.
    static bool Send(const std::string& text, uintptr_t wParam = 0, uint32_t count = 1) {
        return AcceptHandOverRecord(wParam, count, text.c_str(),
                                    static_cast<uint32_t>(text.size() + 1));
    }
};

TEST_F(HandOver, TwoRecordsBeforeThePostedCallGiveOneAddSeveral) {
    EXPECT_TRUE(Send("\r\n\r\n/t/a.torrent\r\n"));
    EXPECT_TRUE(Send("c\r\nr\r\n/t/b.torrent\r\n"));
    QStringList lines;
    EXPECT_EQ(haAddSeveral, TakeHandOverLines(true, lines));
    EXPECT_EQ("[][][/t/a.torrent][c][r][/t/b.torrent]", Lines(lines));
    QStringList again;
    EXPECT_EQ(haNothing, TakeHandOverLines(true, again));
    EXPECT_EQ(0, again.Count());
}

TEST_F(HandOver, TheSendersCopiesAreTakenByTheirMarkAlone) {
    const std::string record =
        "\r\ncopy\r\n/p/Torrent/[1]a.torrent\r\n"  // the sender's copy
        "\r\n\r\n/p/Torrent/[2]a.torrent\r\n"      // a file named as one
        "c\r\nr\r\n/t/b.torrent\r\n";              // neither
    ASSERT_TRUE(Send(record));
    QStringList lines;
    ASSERT_EQ(haAddSeveral, TakeHandOverLines(true, lines));
    const std::vector<QString> copies = TakeCopyMarks(lines);
    ASSERT_EQ(1u, copies.size());
    EXPECT_EQ("/p/Torrent/[1]a.torrent", copies[0].Str());
    // The mark is gone; the triples read as before.
    EXPECT_EQ("[][][/p/Torrent/[1]a.torrent][][][/p/Torrent/[2]a.torrent][c][r][/t/b.torrent]",
              Lines(lines));
}

// The record's items are lines: a source with a line break is left out and told, never sent as
// lines of the sender's choosing. Here a file that is no torrent, so sent as it is, lies under a
// folder whose name would make the next triple mark the user's own "[1]x.torrent" in the store as
// a copy, which the window deletes when it is refused.
TEST_F(HandOver, ALineBreakInASourceCannotForgeACopyMark) {
    qtest::Sandbox box;
    const std::string user = box.Path("prog/Torrent/[1]x.torrent");
    box.WriteFile("prog/Torrent/[1]x.torrent", "d4:infoi1ee");
    const std::string forgedName = "in/x\r\n\r\ncopy\r\n" + user;
    box.WriteFile(forgedName, "no torrent");
    box.WriteFile("in/ok.torrent", "d4:infoi2ee");
    const std::string forged = box.Path(forgedName), broken = "a\nb.torrent";
    QStringList list;
    std::vector<std::string> unsendable;
    EXPECT_EQ(1, BuildHandOverList({forged, box.Path("in/ok.torrent"), broken}, box.Path("prog/"),
                                   box.Dir(), list, &unsendable));
    EXPECT_EQ((std::vector<std::string>{forged, broken}), unsendable);
    QString packed;
    PackArguments(packed, list);
    ASSERT_TRUE(Send(packed.Str()));
    QStringList lines;
    ASSERT_EQ(haOneJob, TakeHandOverLines(true, lines));
    const std::vector<QString> copies = TakeCopyMarks(lines);
    ASSERT_EQ(1u, copies.size());
    EXPECT_EQ(box.Path("prog/Torrent/[1]ok.torrent"), copies[0].Str());
}

TEST_F(HandOver, LineCounts) {
    struct Case {
        const char* text;
        QHandOverAction action;
        const char* lines;
    };
    const Case cases[] = {
        {"Comment\r\nRefer\r\nTorrent\r\n", haOneJob, "[Comment][Refer][Torrent]"},
        {"Comment\nRefer\rTorrent", haOneJob, "[Comment][Refer][Torrent]"},  // any line end
        {"a\r\nb\r\n", haNothing, "[a][b]"},                                 // two lines
        {"a", haNothing, "[a]"},                                             // one
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Send(c.text));
        QStringList lines;
        EXPECT_EQ(c.action, TakeHandOverLines(true, lines)) << c.text;
        EXPECT_EQ(c.lines, Lines(lines)) << c.text;
        EXPECT_EQ(0, HandOverLines().Count());
    }
}

TEST_F(HandOver, RecordsThatAreIgnored) {
    EXPECT_FALSE(Send("a\r\nb\r\nc\r\n", 1));     // wParam is not 0
    EXPECT_FALSE(Send("a\r\nb\r\nc\r\n", 0, 0));  // no count
    EXPECT_FALSE(AcceptHandOverRecord(0, 1, nullptr, 4));
    EXPECT_FALSE(AcceptHandOverRecord(0, 1, "abc", 0));
    std::string big(kMaxHandOverRecord + 1, 'x');
    EXPECT_FALSE(AcceptHandOverRecord(0, 1, big.data(), static_cast<uint32_t>(big.size())));
    EXPECT_EQ(0, HandOverLines().Count());
}

TEST_F(HandOver, PostedCallForAnotherWindowLeavesTheLines) {
    ASSERT_TRUE(Send("a\r\nb\r\nc\r\n"));
    QStringList lines;
    EXPECT_EQ(haNothing, TakeHandOverLines(false, lines));
    EXPECT_EQ(3, HandOverLines().Count());
    EXPECT_EQ(haOneJob, TakeHandOverLines(true, lines));
}

TEST_F(HandOver, RecordWithoutTerminatingZeroIsReadWithinItsLength) {
    // Exactly cbData bytes, none of them zero: a read past the end would leave the buffer.
    std::vector<char> record = {'a', '\r', '\n', 'b', '\r', '\n', 'c', 'd'};
    ASSERT_TRUE(AcceptHandOverRecord(0, 1, record.data(), static_cast<uint32_t>(record.size())));
    ASSERT_TRUE(AcceptHandOverRecord(0, 1, record.data(), 5));  // cut inside the record
    QStringList lines;
    TakeHandOverLines(true, lines);
    EXPECT_EQ("[a][b][cd][a][b]", Lines(lines));
}

}  // namespace

// What a source text names: the sorting that every road adding a job goes through, and the
// texts a start hands on to the window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "client/core/qjobsource.h"
#include "tests/support/sandbox.h"

namespace {

const char* KindName(QJobSourceKind kind) {
    switch (kind) {
        case jsoFile:
            return "file";
        case jsoLink:
            return "link";
        case jsoNoFile:
            return "no file";
        case jsoFolder:
            return "folder";
        case jsoUnfetchable:
            return "unfetchable";
    }
    return "?";
}

TEST(JobSource, SortsEveryKindOfSourceText) {
    qtest::Sandbox box;
    box.WriteFile("term/x.torrent", "d4:infodee");
    box.WriteFile("term/sub/y.torrent", "d4:infodee");
    box.WriteFile("term/-h", "d4:infodee");
    ASSERT_EQ(0, ::mkdir(box.Path("term/folder.torrent").c_str(), 0700));
    const std::string here = box.Path("term/");
    const std::string x = box.Path("term/x.torrent");
    struct Case {
        std::string text;
        const char* kind;
        std::string path;  // of a file
    };
    const Case cases[] = {
        {x, "file", x},                                                     // an absolute path
        {"x.torrent", "file", x},                                           // a name of the folder
        {"./sub/../x.torrent", "file", box.Path("term/sub/../x.torrent")},  // a relative path
        {"-h", "file", box.Path("term/-h")},                                // a file is a file
        {"folder.torrent", "folder", ""},                                   // a folder
        {box.Path("term/folder.torrent"), "folder", ""},                    //
        {"none.torrent", "no file", ""},                                    // names nothing
        {box.Path("term/none.torrent"), "no file", ""},                     //
        {"sub/none.torrent", "no file", ""},  // a folder's name is no host
        {"./none/x.torrent", "no file", ""},  // nor is "."
        {"~/x.torrent", "no file", ""},       // no shell expands "~" here
        {"-v", "no file", ""},                // nor is a switch a source
        {"http://127.0.0.1:8000/x.torrent", "link", ""},
        {"HTTP://h.example/x.torrent", "link", ""},          // any letter case
        {"127.0.0.1:8000/x.torrent", "link", ""},            // an address without its scheme
        {"www.example.org/x.torrent", "link", ""},           // a host with a dot
        {"localhost/x.torrent", "link", ""},                 // "localhost"
        {"LOCALHOST:80/x.torrent", "link", ""},              //
        {"h:8080/x.torrent", "link", ""},                    // a port
        {"h:port/x.torrent", "unfetchable", ""},             // no port: "h:" is a scheme
        {"https://h.example/x.torrent", "unfetchable", ""},  // schemes no job fetches
        {"ftp://h.example/x.torrent", "unfetchable", ""},    //
        {"file://" + x, "unfetchable", ""},                  //
        {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", "unfetchable", ""},
        {"http:/h.example/x.torrent", "unfetchable", ""},  // one slash short of http://
        {"www.example.org", "no file", ""},                // a host, but no path
        {"", "no file", ""},
    };
    for (const Case& c : cases) {
        const QJobSource sorted = SortJobSource(c.text, here);
        EXPECT_STREQ(c.kind, KindName(sorted.Kind)) << c.text;
        EXPECT_EQ(c.path, sorted.Path) << c.text;
    }
    // Without a working folder (a road that made its sources absolute already), a relative text
    // is never a file, whichever folder this program runs in.
    EXPECT_STREQ("no file", KindName(SortJobSource("x.torrent", "").Kind));
    EXPECT_STREQ("link", KindName(SortJobSource("www.example.org/x.torrent", "").Kind));
}

TEST(JobSource, ARefusalNamesTheTextAsGivenAndSaysWhy) {
    struct Case {
        QJobSourceKind kind;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {jsoNoFile, "none.torrent",
         "none.torrent\n\nThere is no such file, and this is not a web address."},
        {jsoFolder, "dl", "dl\n\nThis is a folder, not a torrent file."},
        {jsoUnfetchable, "https://h/x", "https://h/x\n\nOnly http:// addresses can be fetched."},
        {jsoFile, "/t/x.torrent", ""},  // a job takes these
        {jsoLink, "http://h/x", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.message, JobSourceRefusal(c.text, c.kind)) << c.text;
}

// A start resolves only what names something in its folder: the rest goes on as typed, so that
// the window's refusal names what the user gave, not a path of the terminal's folder.
TEST(JobSource, AStartResolvesWhatNamesSomethingInItsFolder) {
    qtest::Sandbox box;
    box.WriteFile("term/x.torrent", "d4:infodee");
    ASSERT_EQ(0, ::mkdir(box.Path("term/sub").c_str(), 0700));
    const std::string here = box.Path("term/");
    struct Case {
        std::string argument, given;
    };
    const Case cases[] = {
        {"x.torrent", box.Path("term/x.torrent")},
        {"./sub/../x.torrent", box.Path("term/sub/../x.torrent")},
        {"sub", box.Path("term/sub")},  // a folder, for the window to refuse as one
        {"none.torrent", "none.torrent"},
        {"127.0.0.1:8000/x.torrent", "127.0.0.1:8000/x.torrent"},
        {"magnet:?xt=urn:btih:00", "magnet:?xt=urn:btih:00"},
        {"~/x.torrent", "~/x.torrent"},
        {"/abs/none.torrent", "/abs/none.torrent"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.given, StartSource(c.argument, here)) << c.argument;
}

}  // namespace

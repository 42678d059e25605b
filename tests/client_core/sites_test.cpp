#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "client/core/qsites.h"
#include "platform/sys/sysfile.h"
#include "tests/support/sandbox.h"

namespace {

// The sites as "name|url|comment" rows, separated by " ; ".
std::string Picture(const std::vector<QSite>& sites) {
    std::string out;
    for (const QSite& s : sites)
        out += (out.empty() ? "" : " ; ") + s.Name + "|" + s.Url + "|" + s.Comment;
    return out;
}

TEST(Sites, AddressRules) {
    struct Case {
        const char* url;
        const char* stored;    // as an added site keeps it
        const char* launched;  // as launching opens it
    };
    const Case cases[] = {
        {"example.org", "http://example.org/", "http://example.org"},    // a bare host
        {"https://a.b/", "http://https://a.b/", "http://https://a.b/"},  // another scheme
        {"http://a.b/page", "http://a.b/page/", "http://a.b/page"},      // ends in a page name
        {"http://a.b/", "http://a.b/", "http://a.b/"},                   // no second "/"
        {"HTTP://A.B/x", "HTTP://A.B/x/", "HTTP://A.B/x"},               // scheme in any case
        {"http:/a.b", "http://http:/a.b/", "http://http:/a.b"},          // not quite the scheme
        {"/", "http:///", "http:///"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizeSiteUrl(c.url), c.stored) << c.url;
        EXPECT_EQ(SiteLaunchTarget(c.url), c.launched) << c.url;
    }
}

TEST(Sites, FindsAnAddressInAnyLetterCaseButNotNormalised) {
    const std::vector<QSite> sites = {{"a", "http://a.b/", ""}, {"b", "http://c.d/x/", ""}};
    struct Case {
        const char* url;
        int index;
    };
    const Case cases[] = {
        {"http://a.b/", 0},   {"HTTP://A.B/", 0},  // letters in any case
        {"http://c.d/x/", 1}, {"a.b", -1},         // not normalised before the search
        {"http://a.b", -1},   {"", -1},            // no final "/"; an empty address
    };
    for (const Case& c : cases) EXPECT_EQ(FindSiteByUrl(sites, c.url), c.index) << c.url;
}

TEST(Sites, SiteOfATorrentAddress) {
    struct Case {
        const char* address;
        bool http;
        const char *host, *site;
    };
    const Case cases[] = {
        {"http://a.b/t/x.torrent", true, "a.b", "http://a.b/"},
        {"HTTP://h:8080/x", true, "h:8080", "HTTP://h:8080/"},
        {"http://h", true, "h", "http://h"},  // no path: the whole rest
        {"http:///x", true, "", "http:///"},
        {"https://a.b/x.torrent", false, "", ""},  // only http addresses are collected
        {"/tmp/x.torrent", false, "", ""},         // a local file
        {"http:/", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string host, site;
        EXPECT_EQ(SiteOfAddress(c.address, host, site), c.http) << c.address;
        EXPECT_EQ(host + " " + site, std::string(c.host) + " " + c.site) << c.address;
    }
}

TEST(Sites, ReadsEntriesByPosition) {
    qtest::Sandbox box;
    struct Case {
        std::string bytes;
        const char* sites;
    };
    const Case cases[] = {
        {"ld4:Site9:http://s/ed2:Nc4:http1:xee", "Site|http://s/| ; Nc|http|x"},
        {"ll1:a1:b1:c1:dee", "a|b|c"},            // a list entry; a fourth text ignored
        {"ld1:aed1:b1:cee", "b|c|"},              // one text: skipped
        {"ldel1:a1:beL1:x1:yee", "a|b| ; x|y|"},  // no text: skipped; upper-case opening
        {"l1:xd1:n1:uee", "n|u|"},                // a text as an entry: skipped
        {"d1:ad1:n1:uee", "n|u|"},                // a dictionary as the whole
        {"ld1:ni3eee", ""},                       // a key with its number is one child
        {"ld0:3:urlee", "|url|"},                 // an empty text is still a child
        {"le", ""},
    };
    for (const Case& c : cases) {
        box.WriteFile("sites.torrent", c.bytes);
        std::vector<QSite> sites = {{"old", "old", ""}};
        EXPECT_TRUE(ReadSitesFile(box.Path("sites.torrent").c_str(), sites)) << c.bytes;
        EXPECT_EQ(Picture(sites), c.sites) << c.bytes;
    }
    // No tree: the sites stay as they were.
    for (const char* bytes : {"", "x", "ld1:a1:b"}) {
        box.WriteFile("sites.torrent", bytes);
        std::vector<QSite> sites = {{"old", "u", ""}};
        EXPECT_FALSE(ReadSitesFile(box.Path("sites.torrent").c_str(), sites)) << bytes;
        EXPECT_EQ(Picture(sites), "old|u|");
    }
    std::vector<QSite> none;
    EXPECT_FALSE(ReadSitesFile(box.Path("missing").c_str(), none));
}

TEST(Sites, WritesNonEmptyTextsAndReadsBackWhatItWrote) {
    qtest::Sandbox box;
    const std::string path = box.Path("sites.torrent");
    ASSERT_TRUE(WriteSitesFile({}, path.c_str()));
    EXPECT_EQ(box.ReadFile("sites.torrent"), "le");

    const std::vector<QSite> sites = {
        {"Site", "http://s.example/", "with a comment"},
        {"Bare", "http://b/", ""},  // the comment left out
        {"", "http://h.example:81/p/", "no name"},
        {"", "https://t.example/x", ""},  // an edited address with another scheme
        {"", "example.org", ""},          // an edited address without one
    };
    ASSERT_TRUE(WriteSitesFile(sites, path.c_str()));
    EXPECT_EQ(box.ReadFile("sites.torrent"),
              "ld4:Site17:http://s.example/14:with a commente"
              "d4:Bare9:http://b/e"
              "d12:h.example:8122:http://h.example:81/p/7:no namee"
              "d9:t.example19:https://t.example/xe"
              "d11:example.org11:example.orgee");
    std::vector<QSite> back;
    ASSERT_TRUE(ReadSitesFile(path.c_str(), back));
    EXPECT_EQ(Picture(back),
              "Site|http://s.example/|with a comment ; Bare|http://b/| ; "
              "h.example:81|http://h.example:81/p/|no name ; t.example|https://t.example/x| ; "
              "example.org|example.org|");
    EXPECT_FALSE(WriteSitesFile(sites, ""));
}

TEST(Sites, AShortWriteLeavesTheFormerFile) {
    qtest::Sandbox box;
    const std::string path = box.Path("sites.torrent");
    std::vector<QSite> sites = {{"old", "http://127.0.0.1/", ""}};
    ASSERT_TRUE(WriteSitesFile(sites, path.c_str()));
    const std::string before = box.ReadFile("sites.torrent");
    for (int i = 0; i < 50; ++i) sites.push_back({"new", "http://127.0.0.2/", "comment"});

    // A child process whose files may not grow past 64 bytes, as a full disk or quota would cut
    // the write; SIGXFSZ ignored, so the write fails instead of ending the process.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(WriteSitesFile(sites, path.c_str()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut write was reported as done";
    EXPECT_EQ(box.ReadFile("sites.torrent"), before);
    EXPECT_FALSE(sys::PathExists((path + ".tmp").c_str()));
}

}  // namespace

/*
 * Runs the job-file helpers on real files in a sandbox: ResolveDataPath builds a job's data path
 * from folder, sub-folder and name, DropJobOnCategory and MoveJobFiles move that data and rewrite
 * the entry, and DeletePath removes it. Picture turns a folder tree into one comparable string, so
 * each test can check the disk before and after a call. ErrorHost keeps every error text the
 * helpers report, so refusals can be counted. Entry fills a job so that it looks like one whose
 * torrent has been read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/core/qcategories.h"
#include "client/core/qjobfiles.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

// Keeps the error texts in the order they were shown; a test checks their count, and sometimes
// their wording.
class ErrorHost : public QClientHost {
  public:
    void ShowFileOperationError(const QString& text) override { errors.push_back(text.Str()); }
    std::vector<std::string> errors;
};

// The files below a folder as "path=content ...", sorted; "<none>" when it is missing.
std::string Picture(const std::string& root) {
    std::error_code ec;
    if (!fs::exists(root, ec)) return "<none>";
    std::vector<std::string> lines;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::end(it);
         it.increment(ec)) {
        // Folders show only through the files inside them, so a tree left with nothing but empty
        // folders pictures as "".
        if (!it->is_regular_file()) continue;
        std::string rel = it->path().lexically_relative(root).string();
        std::ifstream in(it->path());
        lines.push_back(rel + "=" + std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // Sorting makes the result independent of the order in which the directory is walked.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : " ") + l;
    return out;
}

// The name and four pieces make the torrent count as read; the category is set so a test can see
// whether a call replaced it.
void Entry(QItemTagEx& e, const std::string& saveTo, const char* name, const char* rename = "") {
    e.Option.SaveTo = QString(std::string_view(saveTo));
    e.Option.Rename = rename;
    e.Option.Category = "Quorlavin.Downloaded";
    e.ExRecommend = name;
    e.ExPieces = 4;
}

TEST(JobFiles, DataPathTakesTheNameAsOneComponent) {
    struct Case {
        const char* folder;
        const char* rename;
        const char* name;
        QDataPathResult result;
        const char* path;
    };
    const Case cases[] = {
        {"/d/", "", "Film", dpOk, "/d/Film"},
        {"/d/", "", "Album/", dpOk, "/d/Album"},                // a multi-file torrent's folder
        {"/d//x/./", "sub/./in/", "f", dpOk, "/d/x/sub/in/f"},  // normalised
        {"/d/", "", "", dpNoName, ""},
        {"/d/", "", "..", dpUnsafe, ""},
        {"/d/", "", ".", dpUnsafe, ""},
        {"/d/", "", "a/../../x", dpUnsafe, ""},
        {"/d/", "", "/etc", dpUnsafe, ""},
        {"/d/", "", "x/y", dpUnsafe, ""},
        {"/d/", "", "Album//", dpUnsafe, ""},  // one trailing "/" only
        {"/d/", "../up/", "f", dpUnsafe, ""},  // the sub-folder climbs out
        {"/d/", "a/../../", "f", dpUnsafe, ""},
        {"/d/", "/abs/", "f", dpUnsafe, ""},  // or is absolute
        {"", "", "f", dpUnsafe, ""},          // no folder at all
        {"/", "", "f", dpOk, "/f"},
    };
    for (const Case& c : cases) {
        // Starting from "stale" shows that every refusal also clears the output: each case that is
        // not dpOk expects "".
        QString path("stale");
        EXPECT_EQ(ResolveDataPath(c.folder, c.rename, c.name, path), c.result)
            << c.folder << "|" << c.rename << "|" << c.name;
        EXPECT_EQ(path.Str(), c.path) << c.name;
    }
}

TEST(JobFiles, DropOntoCategories) {
    qtest::Sandbox box;
    ErrorHost host;
    QClientCore core(&host);
    const QString d(std::string_view(box.Path("dl/")));
    box.WriteFile("dl/Film/a.bin", "A");
    QItemTagEx e;
    Entry(e, d.Str(), "Film");

    // The trash: the data go to the default folder's "Deleted/" and the entry is marked.
    EXPECT_TRUE(DropJobOnCategory(core, &e, "Quorlavin.TrashBox", TrashFolder(d), true));
    EXPECT_EQ(Picture(box.Path("dl")), "Deleted/Film/a.bin=A");
    EXPECT_EQ(e.Option.SaveTo.Str(), box.Path("dl/Deleted/"));
    EXPECT_EQ(e.Option.Category, "Quorlavin.TrashBox");
    EXPECT_TRUE(e.ExDeleted);
    EXPECT_EQ(core.DeletedCount, 1);

    // Another node clears the mark; a folder without the trailing "/" is taken as a folder.
    EXPECT_TRUE(DropJobOnCategory(core, &e, "Quorlavin.Downloaded.Music",
                                  QString(std::string_view(box.Path("dl/Music"))), false));
    EXPECT_EQ(Picture(box.Path("dl")), "Music/Film/a.bin=A");
    EXPECT_EQ(e.Option.SaveTo.Str(), box.Path("dl/Music/"));
    EXPECT_FALSE(e.ExDeleted);
    EXPECT_EQ(core.DeletedCount, 0);

    // A running entry changes only its mark.
    e.SeenRunning = true;
    EXPECT_TRUE(DropJobOnCategory(core, &e, "Quorlavin.TrashBox", TrashFolder(d), true));
    EXPECT_TRUE(e.ExDeleted);
    EXPECT_EQ(e.Option.Category, "Quorlavin.Downloaded.Music");
    EXPECT_EQ(e.Option.SaveTo.Str(), box.Path("dl/Music/"));
    EXPECT_EQ(Picture(box.Path("dl")), "Music/Film/a.bin=A");

    // An entry whose data are not on disk only gets its category and folder.
    QItemTagEx none;
    Entry(none, d.Str(), "Nothing");
    EXPECT_TRUE(DropJobOnCategory(core, &none, "Quorlavin.Downloaded.Game",
                                  QString(std::string_view(box.Path("dl/Game/"))), false));
    EXPECT_EQ(none.Option.SaveTo.Str(), box.Path("dl/Game/"));
    EXPECT_EQ(none.Option.Category, "Quorlavin.Downloaded.Game");
    EXPECT_FALSE(fs::exists(box.Path("dl/Game")));
    // Likewise an entry whose torrent has not been read yet (no name, no pieces).
    QItemTagEx link;
    // An empty name with zero pieces is a torrent not yet read, so the move succeeds with no error
    // and only updates SaveTo. An empty name with four pieces is refused in the next test.
    Entry(link, d.Str(), "");
    link.ExPieces = 0;
    EXPECT_TRUE(MoveJobFiles(&host, &link, "Quorlavin.Downloads", d));
    EXPECT_EQ(link.Option.SaveTo, d);
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
}

TEST(JobFiles, UnsafeOrRefusedMovesLeaveEverythingWhereItIs) {
    struct Case {
        const char* name;
        const char* rename;
        const char* why;
    };
    const Case cases[] = {
        {"..", "", "the parent of the download folder"},
        {"a/../../x", "", "a name that climbs out"},
        {"/etc", "", "an absolute name"},
        {"x/y", "", "a name of two parts"},
        {"", "", "a torrent read without a name"},
        {"Film", "../", "a sub-folder that climbs out"},
    };
    for (const Case& c : cases) {
        // Each case gets a new sandbox. "dl/x/y" is real, so a two-part name that was taken as a
        // path would find data to move.
        qtest::Sandbox box;
        ErrorHost host;
        box.WriteFile("dl/Film/a.bin", "A");
        box.WriteFile("dl/x/y", "Y");
        box.WriteFile("other", "O");
        // The snapshot covers the whole sandbox, so the test also catches a stray move outside
        // "dl/".
        const std::string before = Picture(box.Dir());
        QItemTagEx e;
        Entry(e, box.Path("dl/"), c.name, c.rename);
        EXPECT_FALSE(MoveJobFiles(&host, &e, "Quorlavin.Downloaded.Music",
                                  QString(std::string_view(box.Path("new/")))))
            << c.why;
        EXPECT_EQ(Picture(box.Dir()), before) << c.why;
        EXPECT_EQ(e.Option.SaveTo.Str(), box.Path("dl/")) << c.why;
        // Even when it is refused, the entry takes the target category; only its files and SaveTo
        // stay as they were.
        EXPECT_EQ(e.Option.Category, "Quorlavin.Downloaded.Music") << c.why;
        // Every refusal reports exactly one error to the host.
        EXPECT_EQ(host.errors.size(), 1u) << c.why;
    }
}

TEST(JobFiles, ExistingTargetIsRefusedAndCaseIsExact) {
    qtest::Sandbox box;
    ErrorHost host;
    box.WriteFile("dl/Film/a.bin", "A");
    // The target "dl/Music/Film" already exists, so the move is refused rather than merged.
    box.WriteFile("dl/Music/Film/old", "O");
    QItemTagEx e;
    Entry(e, box.Path("dl/"), "Film");
    EXPECT_FALSE(MoveJobFiles(&host, &e, "Quorlavin.Downloaded.Music",
                              QString(std::string_view(box.Path("dl/Music/")))));
    EXPECT_EQ(Picture(box.Path("dl")), "Film/a.bin=A Music/Film/old=O");
    EXPECT_EQ(e.Option.SaveTo.Str(), box.Path("dl/"));
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_NE(host.errors[0].find("File exists"), std::string::npos) << host.errors[0];

    // A folder differing only in letter case is another folder: the data really move.
    e.Option.SaveTo = QString(std::string_view(box.Path("dl/Music/")));
    e.ExRecommend = "old";
    e.Option.Rename = "Film";
    EXPECT_TRUE(MoveJobFiles(&host, &e, "Quorlavin.Downloaded.Music",
                             QString(std::string_view(box.Path("dl/music/")))));
    EXPECT_EQ(Picture(box.Path("dl")), "Film/a.bin=A music/Film/old=O");
    EXPECT_EQ(e.Option.SaveTo.Str(), box.Path("dl/music/"));
    // A Rename given without its "/" gets one after the move.
    EXPECT_EQ(e.Option.Rename, "Film/");
}

TEST(JobFiles, MoveAcrossDevicesAndDelete) {
    qtest::Sandbox box;
    ErrorHost host;
    // Under /dev/shm the data usually sit on another file system than the sandbox, which tests the
    // copy-and-delete path. When both have the same st_dev, the test is skipped.
    std::string shm = "/dev/shm/qtest-XXXXXX";
    ASSERT_TRUE(::mkdtemp(shm.data()));
    // Removes the temporary folder even when an ASSERT returns early.
    struct Cleanup {
        std::string dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{shm};
    struct stat a, b;
    ASSERT_EQ(::stat(box.Dir().c_str(), &a), 0);
    ASSERT_EQ(::stat(shm.c_str(), &b), 0);
    if (a.st_dev == b.st_dev)
        GTEST_SKIP() << box.Dir() << " and " << shm
                     << " are on the same device: no move across file systems to test";
    box.WriteFile("dl/Album/1.ogg", "one");
    box.WriteFile("dl/Album/cd2/2.ogg", "two");
    QItemTagEx e;
    // A trailing "/" marks a multi-file torrent's folder. The whole tree, with "cd2" inside it,
    // moves, and the target "music" gains its "/".
    Entry(e, box.Path("dl/"), "Album/");
    EXPECT_TRUE(MoveJobFiles(&host, &e, "Quorlavin.Downloaded.Music",
                             QString(std::string_view(shm + "/music"))));
    EXPECT_EQ(Picture(shm), "music/Album/1.ogg=one music/Album/cd2/2.ogg=two");
    EXPECT_EQ(Picture(box.Path("dl")), "");
    EXPECT_EQ(e.Option.SaveTo.Str(), shm + "/music/");
    EXPECT_TRUE(host.errors.empty());

    QString data;
    // After the move the data path is "<shm>/music/Album".
    ASSERT_EQ(JobDataPath(e, data), dpOk);
    EXPECT_TRUE(DeletePath(&host, data));
    EXPECT_EQ(Picture(shm), "");
    // Deleting a path that is already gone still counts as success.
    EXPECT_TRUE(DeletePath(&host, data));  // already gone
    EXPECT_FALSE(DeletePath(&host, ""));
    EXPECT_FALSE(DeletePath(&host, "/"));
    ASSERT_EQ(host.errors.size(), 1u);  // the root's refusal; an empty path is no operation
}

}  // namespace

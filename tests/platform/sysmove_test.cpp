/*
 * Exercises MovePath and DeletePath on sandbox trees. Picture renders a tree as one sorted line of
 * entries, so a whole tree compares as one string. MakeTree and TreePicture build and describe a
 * tree with a binary file, an empty file, nested folders and a relative link, and ShmFolder
 * supplies a folder on /dev/shm for moves to another file system. The tests check that moves
 * create missing parent folders, refuse with errno codes while leaving both sides unchanged, copy
 * across devices with modes and links kept before removing the source, and that deletes remove
 * links without following them.
 */
#include "platform/sys/sysmove.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Binary read of the whole file; a file that cannot be opened gives an empty string.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A tree as one sorted line: "dir/" for a folder, "name=content" for a file, "name->target" for a
// link, "name|" for a special file; paths relative to the root.
std::string Picture(const std::string& root) {
    // The set sorts the lines, so iteration order does not affect the result.
    std::set<std::string> lines;
    std::error_code ec;
    // symlink_status checks the root itself, so a root that is a dangling link still counts as
    // present.
    if (!fs::exists(fs::symlink_status(root, ec))) return "<none>";
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::end(it);
         it.increment(ec)) {
        std::string rel = it->path().lexically_relative(root).string();
        if (it->is_symlink())
            lines.insert(rel + "->" + fs::read_symlink(it->path()).string());
        else if (it->is_directory())
            lines.insert(rel + "/");
        else if (!it->is_regular_file())
            lines.insert(rel + "|");  // a FIFO or other special file, never opened
        else
            lines.insert(rel + "=" + ReadAll(it->path().string()));
    }
    std::string out;
    // Single spaces between lines; for example, a folder holding only "keep" with content "k"
    // gives "keep=k".
    for (const std::string& l : lines) out += (out.empty() ? "" : " ") + l;
    return out;
}

void MakeTree(const qtest::Sandbox& box, const std::string& root) {
    box.WriteFile(root + "/a.txt", "alpha");
    box.WriteFile(root + "/sub/b.bin", std::string("b\0b", 3));
    box.WriteFile(root + "/sub/deeper/c", "");
    // The target is relative to sub, so it points at the tree's a.txt, and its text must survive a
    // move unchanged.
    fs::create_symlink("../a.txt", box.Path(root + "/sub/link"));
}

// MakeTree's picture (the zero byte checks that the copy is binary).
std::string TreePicture() {
    return "a.txt=alpha sub/ sub/b.bin=" + std::string("b\0b", 3) +
           " sub/deeper/ sub/deeper/c= sub/link->../a.txt";
}

// A folder on the shared-memory tmpfs, for moves to another file system.
struct ShmFolder {
    std::string dir;
    ShmFolder() {
        std::string t = "/dev/shm/qtest-XXXXXX";
        // mkdtemp fills in XXXXXX in place; on failure `dir` stays empty, which the test asserts.
        // A '/' is appended so names can be concatenated directly.
        if (::mkdtemp(t.data())) dir = t + "/";
    }
    ~ShmFolder() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

TEST(SysMove, MovesATreeAndMakesTheMissingFolders) {
    qtest::Sandbox box;
    MakeTree(box, "from");
    sys::PathError err;
    // Neither "x" nor "x/y" exists; the move must create them, and the trailing slash still makes
    // "to" the tree's new name.
    ASSERT_TRUE(sys::MovePath(box.Path("from").c_str(), box.Path("x/y/to/").c_str(), &err))
        << err.Text;
    EXPECT_EQ(Picture(box.Path("x/y/to")), TreePicture());
    EXPECT_EQ(Picture(box.Path("from")), "<none>");
    // A single file, to a name differing only in letter case: another name on this system.
    box.WriteFile("Data", "d");
    // On a case-sensitive file system "Data" and "data" are two names, so this is a real rename.
    ASSERT_TRUE(sys::MovePath(box.Path("Data").c_str(), box.Path("data").c_str(), &err));
    EXPECT_EQ(box.ReadFile("data"), "d");
    EXPECT_FALSE(fs::exists(box.Path("Data")));
}

TEST(SysMove, RefusesWithoutTouchingEitherSide) {
    qtest::Sandbox box;
    MakeTree(box, "from");
    box.WriteFile("file", "old");
    box.WriteFile("folder/keep", "k");
    struct Case {
        std::string from, to;
        int code;
        const char* why;
    };
    const Case cases[] = {
        {"from", "file", EEXIST, "an existing file is never replaced"},
        {"from", "folder", EEXIST, "nor an existing folder"},
        {"from", "from", EEXIST, "the same path"},
        {"from", "from/sub/in", EINVAL, "a folder into itself"},
        {"missing", "new", ENOENT, "no source"},
        {"from", "file/below", ENOTDIR, "a file in the way of the target's folder"},
    };
    for (const Case& c : cases) {
        sys::PathError err;
        EXPECT_FALSE(sys::MovePath(box.Path(c.from).c_str(), box.Path(c.to).c_str(), &err))
            << c.why;
        EXPECT_EQ(err.Code, c.code) << c.why << ": " << err.Text;
        // The error text holds ": ", as in a path followed by a reason.
        EXPECT_NE(err.Text.find(": "), std::string::npos) << c.why;
        // Each refused case leaves the source tree exactly as MakeTree built it.
        EXPECT_EQ(Picture(box.Path("from")), TreePicture()) << c.why;
    }
    EXPECT_EQ(box.ReadFile("file"), "old");
    EXPECT_EQ(Picture(box.Path("folder")), "keep=k");
    sys::PathError err;
    // An empty source path is refused with EINVAL.
    EXPECT_FALSE(sys::MovePath("", box.Path("x").c_str(), &err));
    EXPECT_EQ(err.Code, EINVAL);
}

TEST(SysMove, AcrossFileSystemsCopiesWholeThenRemovesTheSource) {
    qtest::Sandbox box;
    ShmFolder shm;
    ASSERT_FALSE(shm.dir.empty());
    struct stat a, b;
    ASSERT_EQ(::stat(box.Dir().c_str(), &a), 0);
    ASSERT_EQ(::stat(shm.dir.c_str(), &b), 0);
    // /dev/shm may share the sandbox's device, and then no move crosses a file system.
    if (a.st_dev == b.st_dev)
        GTEST_SKIP() << box.Dir() << " and " << shm.dir
                     << " are on the same device: no move across file systems to test";
    MakeTree(box, "from");
    // A mode other than the default checks that the copy keeps permission bits.
    ASSERT_EQ(::chmod(box.Path("from/a.txt").c_str(), 0640), 0);
    sys::PathError err;
    ASSERT_TRUE(sys::MovePath(box.Path("from").c_str(), (shm.dir + "new/to").c_str(), &err))
        << err.Text;
    EXPECT_EQ(err.Text, "");
    EXPECT_EQ(Picture(shm.dir + "new/to"), TreePicture());
    EXPECT_EQ(Picture(box.Path("from")), "<none>");
    struct stat st;
    ASSERT_EQ(::stat((shm.dir + "new/to/a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A FIFO cannot be copied: the move fails, the source stays whole and no partial copy is
    // left behind.
    MakeTree(box, "again");
    // A FIFO placed deep in the tree makes the copy fail partway.
    ASSERT_EQ(::mkfifo(box.Path("again/sub/deeper/pipe").c_str(), 0600), 0);
    const std::string before = Picture(box.Path("again"));
    EXPECT_FALSE(sys::MovePath(box.Path("again").c_str(), (shm.dir + "again").c_str(), &err));
    EXPECT_EQ(err.Code, ENOTSUP);
    EXPECT_NE(err.Text.find("pipe"), std::string::npos) << err.Text;
    EXPECT_EQ(Picture(box.Path("again")), before);
    EXPECT_EQ(Picture(shm.dir + "again"), "<none>");
    // A target already on the other side is refused before anything is copied.
    box.WriteFile("one", "1");
    ASSERT_TRUE(sys::MovePath(box.Path("one").c_str(), (shm.dir + "one").c_str(), &err));
    box.WriteFile("one", "2");
    // The first move put "one" on the other side, so a second move to the same name gets EEXIST
    // and both files keep their content.
    EXPECT_FALSE(sys::MovePath(box.Path("one").c_str(), (shm.dir + "one").c_str(), &err));
    EXPECT_EQ(err.Code, EEXIST);
    EXPECT_EQ(ReadAll(shm.dir + "one"), "1");
    EXPECT_EQ(box.ReadFile("one"), "2");
}

TEST(SysMove, DeletePath) {
    qtest::Sandbox box;
    MakeTree(box, "tree");
    box.WriteFile("outside", "stays");
    // One link points outside the tree and one at the sandbox itself; following either would
    // delete what must stay.
    fs::create_symlink(box.Path("outside"), box.Path("tree/to-outside"));
    fs::create_directory_symlink(box.Dir(), box.Path("tree/to-box"));
    sys::PathError err;
    // Links are removed, never followed.
    ASSERT_TRUE(sys::DeletePath(box.Path("tree/").c_str(), &err)) << err.Text;
    EXPECT_EQ(Picture(box.Path("tree")), "<none>");
    EXPECT_EQ(box.ReadFile("outside"), "stays");
    // A path that is already gone counts as deleted.
    EXPECT_TRUE(sys::DeletePath(box.Path("tree").c_str(), &err));  // nothing there: done
    EXPECT_TRUE(sys::DeletePath(box.Path("outside").c_str(), &err));
    EXPECT_FALSE(fs::exists(box.Path("outside")));

    box.WriteFile("dir/f", "f");
    struct Case {
        std::string path;
        int code;
    };
    // Root in any spelling gives EPERM; an empty path or a trailing "." or ".." gives EINVAL.
    const Case refused[] = {
        {"", EINVAL},                  // empty
        {"/", EPERM},                  // the root
        {"//", EPERM},                 // the root, spelt otherwise
        {box.Path("dir/.."), EINVAL},  // would be the sandbox itself
        {box.Path("dir/."), EINVAL},   // the folder through "."
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(sys::DeletePath(c.path.c_str(), &err)) << c.path;
        EXPECT_EQ(err.Code, c.code) << c.path;
    }
    EXPECT_EQ(box.ReadFile("dir/f"), "f");
}

}  // namespace

#include "toolkit/qfile.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sys/sysfile.h"
#include "tests/support/sandbox.h"

namespace {

TEST(QFile, OpenCreateAndTransfers) {
    qtest::Sandbox box;
    QFile f;
    EXPECT_FALSE(f.Open(box.Path("missing").c_str(), true));  // read-only needs the file
    EXPECT_TRUE(f.Open(box.Path("made").c_str(), false));     // read-write creates it
    EXPECT_TRUE(sys::PathExists(box.Path("made").c_str()));

    EXPECT_EQ(f.WriteAt("hello world", 11, 0), 11);
    EXPECT_EQ(f.WriteAt("W", 1, 6), 1);
    char buf[32] = {};
    EXPECT_EQ(f.ReadAt(buf, 5, 0), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(f.ReadAt(buf, 6, -1), 6);  // continues at the current position
    EXPECT_EQ(std::string(buf, 6), " World");
    EXPECT_EQ(f.ReadAt(buf, 10, 8), 3);    // short at the end
    EXPECT_EQ(f.ReadAt(buf, 10, 100), 0);  // past the end
    EXPECT_EQ(f.ReadAt(buf, 0, 0), -1);    // length 0
    EXPECT_EQ(f.ReadAt(nullptr, 4, 0), -1);
    f.Close();
    EXPECT_EQ(f.ReadAt(buf, 4, 0), -3);   // positioned on a closed file
    EXPECT_EQ(f.ReadAt(buf, 4, -1), -1);  // unpositioned on a closed file
    f.Close();                            // closing twice only resets

    ASSERT_TRUE(f.Open(box.Path("made").c_str(), true));
    EXPECT_TRUE(f.readOnly);
    EXPECT_EQ(f.WriteAt("x", 1, 0), -1);              // read-only refuses writes
    ASSERT_TRUE(f.Create(box.Path("made").c_str()));  // an existing file is emptied
    EXPECT_EQ(sys::FileSize(f.handle), 0);
    EXPECT_EQ(f.name, box.Path("made"));
}

TEST(QFile, PositionsPast4GiB) {
    qtest::Sandbox box;
    QFile f;
    ASSERT_TRUE(f.Create(box.Path("sparse").c_str()));
    const int64_t far = (5LL << 30) + 7;  // beyond 32-bit positions, sparse on disk
    EXPECT_EQ(f.WriteAt("tail", 4, far), 4);
    EXPECT_EQ(sys::FileSize(f.handle), far + 4);
    char buf[4];
    EXPECT_EQ(f.ReadAt(buf, 4, far), 4);
    EXPECT_EQ(std::string(buf, 4), "tail");
}

TEST(ForceFolder, Cases) {
    struct Case {
        const char* path;
        bool lastIsFolder;
        const char* madeFolder;  // must be a folder afterwards
        const char* notMade;     // must not exist afterwards (or null)
    };
    const Case cases[] = {
        {"a/b/c.txt", false, "a/b", "a/b/c.txt"},   // the last part is a file name
        {"d/e/f.txt", true, "d/e/f.txt", nullptr},  // unless asked to make it a folder
        {"g/h/", false, "g/h", nullptr},            // a trailing "/" makes every part a folder
    };
    for (const auto& c : cases) {
        qtest::Sandbox box;
        EXPECT_TRUE(ForceFolder(box.Path(c.path).c_str(), c.lastIsFolder)) << c.path;
        EXPECT_TRUE(sys::IsDirectory(box.Path(c.madeFolder).c_str())) << c.path;
        if (c.notMade) {
            EXPECT_FALSE(sys::PathExists(box.Path(c.notMade).c_str())) << c.path;
        }
    }
    EXPECT_FALSE(ForceFolder("", false));
    EXPECT_FALSE(ForceFolder(nullptr, true));
    qtest::Sandbox box;
    box.WriteFile("file", "x");
    EXPECT_FALSE(ForceFolder(box.Path("file/sub/x").c_str(), false));  // a file is in the way
}

}  // namespace

/*
 * Exercises the sys file wrappers inside a sandbox folder: opening, sparse truncation past 4 GiB,
 * a path's write time, free disk space, refusing to open a folder as a file, replacing a file's
 * contents through a temporary sibling, and finding the program folder. Each test makes its own
 * Sandbox, so nothing is shared between tests.
 */
#include "platform/sys/sysfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/sandbox.h"

namespace {

TEST(SysFile, WriteTimeRoundTripAndSparseSize) {
    qtest::Sandbox box;
    std::string p = box.Path("f");
    sys::FileHandle f = sys::OpenFile(p.c_str(), sys::OpenMode::CreateAlways);
    ASSERT_NE(f, sys::kNoFile);
    // 6LL << 30 is 6442450944 bytes, more than 32 bits hold, so both Truncate and FileSize must
    // carry the size as 64 bits.
    EXPECT_TRUE(sys::Truncate(f, 6LL << 30));  // sparse beyond 4 GiB
    EXPECT_EQ(sys::FileSize(f), 6LL << 30);
    sys::CloseFile(f);

    // 2004-01-04 09:05:03.1234567 as 100 ns units since 1601.
    const int64_t t = (1073207103LL + 11644473600LL) * 10000000LL + 1234567;
    ASSERT_TRUE(sys::SetPathWriteTime(p.c_str(), t));
    EXPECT_EQ(sys::PathWriteTime(p.c_str()), t);  // an unchanged file gives the same value
    // A path that does not exist reports -1 rather than a time.
    EXPECT_EQ(sys::PathWriteTime(box.Path("none").c_str()), -1);
    EXPECT_GT(sys::FreeDiskSpace(box.Dir().c_str()), 0);
    EXPECT_EQ(sys::OpenFile(box.Dir().c_str(), sys::OpenMode::ReadExisting), sys::kNoFile);
}

TEST(SysFile, ReplaceFileContentsKeepsTheOldFileOnFailure) {
    qtest::Sandbox box;
    std::string p = box.Path("state");
    ASSERT_TRUE(sys::ReplaceFileContents(p.c_str(), "one", 3));
    ASSERT_TRUE(sys::ReplaceFileContents(p.c_str(), "second", 6));
    EXPECT_EQ(box.ReadFile("state"), "second");
    // The temporary sibling is the target's name plus ".tmp", and no such file is left after a
    // successful replace.
    EXPECT_FALSE(sys::PathExists((p + ".tmp").c_str()));
    // A target that cannot be replaced (a folder of that name) fails and leaves it alone.
    ASSERT_TRUE(sys::MakeDirectory(box.Path("dir").c_str()));
    EXPECT_FALSE(sys::ReplaceFileContents(box.Path("dir").c_str(), "x", 1));
    EXPECT_TRUE(sys::IsDirectory(box.Path("dir").c_str()));
    EXPECT_FALSE(sys::PathExists(box.Path("dir.tmp").c_str()));
}

TEST(SysFile, ProgramFolderFromTheEnvironment) {
    setenv("Q_PROGRAM_FOLDER", "/tmp/qprog", 1);
    // The variable's value comes back with a '/' appended.
    EXPECT_EQ(sys::ProgramFolder(), "/tmp/qprog/");
    unsetenv("Q_PROGRAM_FOLDER");
    std::string folder = sys::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    // Without the variable a folder is still found, and it also ends in '/'.
    EXPECT_EQ(folder.back(), '/');
}

}  // namespace

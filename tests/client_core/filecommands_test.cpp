// What the Files page opens, on real files: a file row only inside the job's data, the data
// itself without a row, the folder part for "explore", and nothing for what is unsafe or gone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "client/core/qfilecommands.h"
#include "tests/support/sandbox.h"

namespace {

TEST(FilesPageTarget, OpensOnlyWhatLiesInTheJobsData) {
    qtest::Sandbox box;
    for (const char* d : {"dl", "dl/sub", "dl/multi", "dl/multi/x"})
        ASSERT_EQ(::mkdir(box.Path(d).c_str(), 0755), 0) << d;
    for (const char* f : {"dl/single.iso", "dl/sub/one.iso", "dl/multi/x/y.bin"})
        box.WriteFile(f, "x");
    struct Case {
        const char* row;  // below the sandbox ("/..." as it stands); null: no row selected
        const char* saveTo;
        const char* rename;
        const char* name;
        bool folder;
        const char* opens;  // below the sandbox; "" for nothing
    };
    const Case cases[] = {
        {nullptr, "dl", "", "single.iso", false, "dl/single.iso"},  // "SaveTo" gains its "/"
        {nullptr, "dl/", "sub", "one.iso", true, "dl/sub/"},        // so does "Rename"
        {nullptr, "dl/", "", "multi", true, "dl/"},                 // a folder: where it lies
        {nullptr, "dl/", "", "gone.iso", false, ""},                // no data on disk
        {nullptr, "dl/", "", "..", false, ""},                      // an unsafe name
        {nullptr, "", "", "single.iso", false, ""},                 // no "SaveTo"
        {"dl/multi/x/y.bin", "dl/", "", "multi", false, "dl/multi/x/y.bin"},  // a file of the job
        {"dl/multi/x/y.bin", "dl/", "", "multi", true, "dl/multi/x/"},
        {"dl/single.iso", "dl/", "", "single.iso", false, "dl/single.iso"},  // the one file
        {"dl/sub/one.iso", "dl/", "", "multi", false, ""},                   // another job's file
        {"dl/multi/../sub/one.iso", "dl/", "", "multi", false, ""},  // climbing out of the data
        {"/etc/passwd", "dl/", "", "multi", false, ""},              // anywhere else
        {"dl/multi/x/gone", "dl/", "", "multi", false, ""},          // a file not on disk
        {"dl/multi/x/y.bin", "dl/", "", "..", false, ""},            // the job's name is unsafe
    };
    for (const Case& c : cases) {
        QItemTagEx e;
        e.Option.SaveTo = QString(*c.saveTo ? box.Path(c.saveTo).c_str() : "");
        e.Option.Rename = QString(c.rename);
        e.ExRecommend = QString(c.name);
        QString row(c.row ? (*c.row == '/' ? std::string(c.row) : box.Path(c.row)).c_str() : "");
        EXPECT_EQ(FilesPageTarget(&e, c.row ? &row : nullptr, c.folder).Str(),
                  *c.opens ? box.Path(c.opens) : "")
            << (c.row ? c.row : "no row") << " " << c.name;
    }
    EXPECT_TRUE(FilesPageTarget(nullptr, nullptr, false).IsEmpty());  // no job

    // Without a row the entry keeps the "/" that were added; an empty "Rename" stays empty.
    QItemTagEx e;
    e.Option.SaveTo = QString(box.Path("dl").c_str());
    e.ExRecommend = QString("gone.iso");
    FilesPageTarget(&e, nullptr, false);
    EXPECT_EQ(e.Option.SaveTo.Str(), box.Path("dl/"));
    EXPECT_TRUE(e.Option.Rename.IsEmpty());
    e.Option.Rename = QString("sub");
    FilesPageTarget(&e, nullptr, true);
    EXPECT_EQ(e.Option.Rename.Str(), "sub/");
}

}  // namespace

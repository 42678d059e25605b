#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/core/qcategories.h"
#include "toolkit/qmemorystream.h"

namespace {

// A tree as "Name(image:folder)[children]"; a node without a folder shows only its image.
std::string Picture(const QCategory& node) {
    std::string s = node.Name.Str() + "(" + std::to_string(node.ImageIndex);
    if (node.HasFolder) s += ":" + node.Folder.Str();
    s += ")";
    if (!node.Children.empty()) {
        s += "[";
        for (size_t i = 0; i < node.Children.size(); ++i)
            s += (i ? " " : "") + Picture(node.Children[i]);
        s += "]";
    }
    return s;
}

std::string Encode(QElement* e) {
    QMemoryStream out;
    if (!e || !BencodeEncode(e, out)) return "<none>";
    return std::string(out.c_str(), size_t(out.length));
}

std::unique_ptr<QElement> Parse(const std::string& text) {
    return std::unique_ptr<QElement>(BencodeParse(text.data(), int32_t(text.size())));
}

std::string Str(const std::string& s) {
    return std::to_string(s.size()) + ":" + s;
}

const QString kD("/home/u/dl/");

TEST(Categories, DefaultsAreWrittenAsTheFolderValue) {
    std::unique_ptr<QElement> none;
    QCategory tree = CategoryTreeFromElement(none.get(), kD);
    std::unique_ptr<QListElement> value(CategoryTreeToElement(tree));
    const std::string d = kD.Str();
    std::string expected = "ld10:Downloadedi12e" + Str(d) + "l";
    const std::pair<const char*, int> subs[] = {{"Anime", 25}, {"Book", 21},    {"Game", 6},
                                                {"Music", 7},  {"Privacy", 24}, {"Software", 8},
                                                {"Video", 9}};
    for (auto [name, image] : subs)
        expected += "d" + Str(name) + "i" + std::to_string(image) + "e" + Str(d + name + "/") + "e";
    expected += "eee";
    EXPECT_EQ(Encode(value.get()), expected);

    // Read back, the tree is the same.
    std::unique_ptr<QElement> parsed = Parse(expected);
    EXPECT_EQ(Picture(CategoryTreeFromElement(parsed.get(), kD)), Picture(tree));
    EXPECT_EQ(Picture(tree.Children.back()), "TrashBox(4:/home/u/dl/Deleted/)");
    EXPECT_EQ(CategoryNodeCount(tree), 11);
}

TEST(Categories, StoredValuesAndTheImageRule) {
    const std::string frame = "Quorlavin(0)[Downloads(1) ";
    const std::string trash = "TrashBox(4:/home/u/dl/Deleted/)]";
    const std::string defaults = Picture(CategoryTreeFromElement(nullptr, kD));
    struct Case {
        const char* stored;  // null: no "Folder" key
        std::string categories;
    };
    const Case cases[] = {
        {"le", ""},                                  // an empty list: no categories
        {"d3:cat4:/c/de", "*"},                      // not a list: the defaults
        {"3:abc", "*"},                              // likewise
        {nullptr, "*"},                              // no key: the defaults
        {"ld3:cat4:/c/dleee", "cat(3:/c/d)"},        // image 0 with a child list
        {"ld3:cat4:/c/dee", "cat(2:/c/d)"},          // image 0 without one
        {"ld3:cati40e4:/c/dleee", "cat(3:/c/d)"},    // 40 is out of range alike
        {"ld3:cati40e4:/c/dee", "cat(2:/c/d)"},      //
        {"ld3:cati31e4:/c/dee", "cat(31:/c/d)"},     // the highest stored image kept
        {"ld3:cati7e4:/c/d3:abcee", "cat(7:/c/d)"},  // a non-list item 2 is ignored
        {"ld3:catl4:/c/deee", ""},                   // item 1 is no scalar: skipped
        {"ld4:/c/dee", ""},                          // no item 1: skipped
        {"ll3:cat4:/c/dee", ""},                     // not a dictionary: skipped
        {"ldl1:xe4:/c/dee", ""},                     // item 0 without text: no name
        // A bad sub-category is skipped with its own children, its siblings stay.
        {"ld1:a2:/aldl1:zeed1:b1:zeeed1:c2:/cee", "a(3:/a)[b(2:z)] c(2:/c)"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QElement> stored = c.stored ? Parse(c.stored) : nullptr;
        if (c.stored) {
            ASSERT_TRUE(stored) << c.stored;
        }
        const std::string got = Picture(CategoryTreeFromElement(stored.get(), kD));
        if (c.categories == "*")
            EXPECT_EQ(got, defaults) << (c.stored ? c.stored : "null");
        else
            EXPECT_EQ(got, frame + c.categories + (c.categories.empty() ? "" : " ") + trash)
                << c.stored;
    }
}

TEST(Categories, NamelessOrFolderlessCategoriesAreNotReadBack) {
    QCategory tree = CategoryTreeFromElement(Parse("le").get(), kD);
    auto add = [&](const char* name, bool hasFolder, const char* folder) {
        QCategory c;
        c.Name = name;
        c.HasFolder = hasFolder;
        c.Folder = folder;
        c.ImageIndex = 9;
        tree.Children.insert(tree.Children.end() - 1, c);
        return &tree.Children[tree.Children.size() - 2];
    };
    add("", true, "/x/");
    add("empty", true, "");
    QCategory* kept = add("kept", true, "/k/");
    QCategory gone;
    gone.Name = "no-folder";  // a node without a folder is left out with its sub-tree
    QCategory below;
    below.Name = "below";
    below.HasFolder = true;
    below.Folder = "/b/";
    gone.Children.push_back(below);
    kept->Children.push_back(gone);
    std::unique_ptr<QListElement> value(CategoryTreeToElement(tree));
    EXPECT_EQ(Encode(value.get()), "ld3:/x/ed5:emptyi9eed4:kepti9e3:/k/ee");
    EXPECT_EQ(Picture(CategoryTreeFromElement(value.get(), kD)),
              "Quorlavin(0)[Downloads(1) kept(9:/k/) TrashBox(4:/home/u/dl/Deleted/)]");

    // A tree of fewer than two nodes gives no value; root and one child, an empty list.
    QCategory root;
    EXPECT_EQ(CategoryTreeToElement(root), nullptr);
    root.Children.emplace_back();
    std::unique_ptr<QListElement> empty(CategoryTreeToElement(root));
    EXPECT_EQ(Encode(empty.get()), "le");
}

TEST(Categories, NameRule) {
    const std::pair<const char*, bool> cases[] = {
        {"Songs", true}, {"Old Songs", true}, {"a.b", false}, {"a\\b", false}, {"a/b", false},
        {"", false},     {"  ", false},       {"\t", false},  {".", false},    {"élan", true},
    };
    for (auto [name, valid] : cases) EXPECT_EQ(IsValidCategoryName(name), valid) << name;
}

TEST(Categories, RenameJobCategory) {
    QClientCore core;
    const char* before[] = {
        "Quorlavin.Downloaded.Music",      // renamed
        "Quorlavin.Downloaded.Music.Pop",  // a sub-category keeps its path
        "Quorlavin.Downloaded.music",      // letter case counts
        "Quorlavin.Downloaded.Musical",    // only the whole path
        "",
    };
    for (const char* category : before) {
        auto* e = new QItemTagEx;
        e->Option.Category = category;
        core.JobList.Add(e);
    }
    RenameJobCategory(core, "Quorlavin.Downloaded.Music", "Quorlavin.Downloaded.Songs");
    EXPECT_TRUE(core.JobListChanged);
    std::string after;
    for (int32_t i = 0; i < core.JobList.count; ++i)
        after += core.JobAt(i)->Option.Category.Str() + "|";
    EXPECT_EQ(after,
              "Quorlavin.Downloaded.Songs|Quorlavin.Downloaded.Music.Pop|"
              "Quorlavin.Downloaded.music|Quorlavin.Downloaded.Musical||");
    // An empty path on either side changes no entry, but still marks the list.
    core.JobListChanged = false;
    RenameJobCategory(core, "", "Quorlavin.X");
    RenameJobCategory(core, "Quorlavin.Downloaded.Songs", "");
    EXPECT_TRUE(core.JobListChanged);
    EXPECT_EQ(core.JobAt(0)->Option.Category, "Quorlavin.Downloaded.Songs");
}

}  // namespace

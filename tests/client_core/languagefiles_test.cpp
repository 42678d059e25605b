/*
 * Checks the language-file helpers: listing a folder's .lng files, reading a file's menu name from
 * its About section, and turning legacy single-byte text into UTF-8. The menu-name cases depend on
 * that conversion, since a name that is not valid UTF-8 comes back converted.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/core/qlanguagefiles.h"
#include "tests/support/sandbox.h"

namespace {

// Binary mode writes the test bytes unchanged, and the temporary stream closes the file before the
// next line reads it.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(LanguageFiles, ListsLngFilesInAnyCaseSortedByName) {
    qtest::Sandbox box;
    std::string folder = box.Path("language");
    std::filesystem::create_directory(folder);
    Write(folder + "/zulu.lng", "");
    Write(folder + "/Alpha.LNG", "");
    Write(folder + "/beta.Lng", "");
    Write(folder + "/notes.txt", "");
    Write(folder + "/lng", "");
    std::filesystem::create_directory(folder + "/dir.lng");
    // The extension matches in any case, but only as a real extension on a regular file: a bare
    // "lng" and a folder named "dir.lng" are left out.
    EXPECT_EQ((std::vector<std::string>{"Alpha.LNG", "beta.Lng", "zulu.lng"}),
              ListLanguageFiles(folder));
    EXPECT_TRUE(ListLanguageFiles(box.Path("missing")).empty());
    EXPECT_TRUE(ListLanguageFiles("").empty());
}

TEST(LanguageFiles, MenuNameComesFromTheAboutSection) {
    qtest::Sandbox box;
    struct {
        const char* text;
        const char* name;
    } cases[] = {
        {"[About]\nName=Deutsch\n", "Deutsch"},
        {"[about]\nname = Fran\xE7"
         "ais \n",
         "Fran\xC3\xA7"
         "ais"},                                               // a Windows-1252 line
        {"[About]\nName=Espa\xC3\xB1ol\n", "Espa\xC3\xB1ol"},  // already UTF-8
        {"[About]\nName=\n", ""},
        {"[Other]\nName=X\n", ""},
    };
    for (const auto& c : cases) {
        Write(box.Path("x.lng"), c.text);
        // Every case overwrites the same file. Section and key names match in any case, and the
        // value is trimmed. A missing section, an empty value or a missing file each give an empty
        // name.
        EXPECT_EQ(c.name, LanguageMenuName(box.Path("x.lng"))) << c.text;
    }
    EXPECT_EQ("", LanguageMenuName(box.Path("none.lng")));
}

TEST(LanguageFiles, LegacyBytesBecomeTheirWindows1252Characters) {
    EXPECT_EQ("\xE2\x82\xAC 5", LegacyTextToUtf8("\x80 5"));                // euro sign
    EXPECT_EQ("\xE2\x80\x9Cq\xE2\x80\x9D", LegacyTextToUtf8("\x93q\x94"));  // curly quotes
    EXPECT_EQ("\xC3\xBC", LegacyTextToUtf8("\xFC"));
    EXPECT_EQ("plain", LegacyTextToUtf8("plain"));
    // A cut sequence makes the whole text legacy.
    EXPECT_EQ("\xC3\x83\xC2\xA9\xC3\x83", LegacyTextToUtf8("\xC3\xA9\xC3"));
}

}  // namespace

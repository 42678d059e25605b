#include "platform/sys/sysini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/sandbox.h"

namespace {

const char* const kFile =
    "; kept as it stands\n"
    "[Advanced]\n"
    "  FastUpdate = 1  \n"
    "Empty=\n"
    "Number=-42abc\n"
    "Plus=+7\n"
    "Letters=abc\n"
    "Huge=4294967297\n"
    "NoEquals\n"
    "[proxy]\r\n"
    "User=first\r\n"
    "[Proxy]\n"
    "User=second\n";

TEST(SysIni, ReadsAsThePrivateProfileDoes) {
    sys::IniFile ini;
    ini.LoadText(kFile);
    struct Case {
        const char* section;
        const char* key;
        const char* text;  // GetString with the fallback "dflt" and a large buffer
        int32_t number;    // GetInt with the fallback 99
    };
    const Case cases[] = {
        {"ADVANCED", "fastupdate", "1", 1},     // names without regard to case, blanks trimmed
        {"Advanced", "Empty", "", 0},           // present but empty: not the fallback
        {"Advanced", "Missing", "dflt", 99},    // missing key: the fallback
        {"Nowhere", "User", "dflt", 99},        // missing section: the fallback
        {"Advanced", "Number", "-42abc", -42},  // leading sign and digits only
        {"Advanced", "Plus", "+7", 7},          // a plus sign
        {"Advanced", "Letters", "abc", 0},      // no digits at all
        {"Advanced", "Huge", "4294967297", 1},  // wraps as a 32-bit sum
        {"Advanced", "NoEquals", "dflt", 99},   // a line without "=" is no key
        {"Proxy", "User", "first", 0},          // the first section of a name wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.GetString(c.section, c.key, "dflt", 1000), c.text);
        EXPECT_EQ(ini.GetInt(c.section, c.key, 99), c.number);
    }
}

TEST(SysIni, BufferLimitKeepsOneByteForTheTerminatingZero) {
    sys::IniFile ini;
    ini.LoadText("[Proxy]\nUser=" + std::string(300, 'u') + "\n");
    EXPECT_EQ(ini.GetString("Proxy", "User", "", 254), std::string(253, 'u'));
    EXPECT_EQ(ini.GetString("Proxy", "User", "", 126).size(), 125u);
    EXPECT_EQ(ini.GetString("Proxy", "Pass", std::string(200, 'd'), 126).size(), 125u);
}

TEST(SysIni, WritesInPlaceAndKeepsEverythingElse) {
    sys::IniFile ini;
    ini.LoadText(
        "; note\n"
        "[advanced]\n"
        "Foreign=kept\n"
        "fastupdate=0\n"
        "\n"
        "[Other]\n"
        "x=1\n");
    ini.SetString("Advanced", "FastUpdate", "1");  // changed where it stands, its spelling kept
    ini.SetInt("Advanced", "TipLeft", -1);         // added after the section's last key
    ini.SetString("Proxy", "Pass", "a\nb=c");      // a new section; the value is one line
    ini.SetString("OTHER", "X", "2");
    EXPECT_EQ(ini.Text(),
              "; note\n"
              "[advanced]\n"
              "Foreign=kept\n"
              "fastupdate=1\n"
              "TipLeft=-1\n"
              "\n"
              "[Other]\n"
              "x=2\n"
              "\n"
              "[Proxy]\n"
              "Pass=a\n");
}

TEST(SysIni, SavesWithTheModeAskedAndLoadsBack) {
    qtest::Sandbox box;
    std::string path = box.Path("user.ini");
    sys::IniFile ini;
    EXPECT_FALSE(ini.Load(path.c_str()));
    ini.SetString("Proxy", "Pass", "secret");
    ASSERT_TRUE(ini.Save(path.c_str(), 0600));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    sys::IniFile again;
    ASSERT_TRUE(again.Load(path.c_str()));
    EXPECT_EQ(again.GetString("proxy", "pass", "", 254), "secret");
}

}  // namespace

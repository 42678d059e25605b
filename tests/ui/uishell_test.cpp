#include "platform/ui/uishell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(UiDesktopExecTest, ArgumentsQuotedByTheDesktopEntryRules) {
    struct Case {
        const char* arg;
        bool always;
        const char* written;
    };
    const Case cases[] = {
        {"/usr/bin/quorlavin", true, "\"/usr/bin/quorlavin\""},  // the program is always quoted
        {"/start", false, "/start"},                             // a plain word stays as it is
        {"/opt/my app/q", false, "\"/opt/my app/q\""},           // a blank needs quotes
        {"a\"b", false, "\"a\\\\\"b\""},                         // \" inside, its backslash doubled
        {"a\\b", false, "\"a\\\\\\\\b\""},                       // a backslash becomes four
        {"$HOME", false, "\"\\\\$HOME\""},                       // $ escaped inside quotes
        {"50%", false, "50%%"},                                  // % doubled, no field code
        {"", false, "\"\""},                                     // an empty argument survives
    };
    for (const Case& c : cases) EXPECT_EQ(DesktopExecArgument(c.arg, c.always), c.written) << c.arg;
}

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
  public:
    explicit EnvGuard(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            const char* v = std::getenv(n);
            saved_.push_back({n, v ? std::optional<std::string>(v) : std::nullopt});
        }
    }
    ~EnvGuard() {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(UiAutostartTest, EntryNamesStayInTheAutostartFolder) {
    EnvGuard guard{"XDG_CONFIG_HOME", "HOME"};
    setenv("XDG_CONFIG_HOME", "/tmp/qcfg", 1);
    EXPECT_EQ(AutostartFile("QVTracker"), "/tmp/qcfg/autostart/QVTracker.desktop");
    for (const char* bad : {"", ".", "..", "../evil", "a/b"})
        EXPECT_EQ(AutostartFile(bad), "") << bad;
    setenv("XDG_CONFIG_HOME", "relative", 1);  // ignored: not absolute
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(AutostartFolder(), "/home/u/.config/autostart");
}

TEST(UiTrayRecorderTest, RecordsEachCall) {
    TTrayRecorder rec;
    TNotifyIconData d;
    d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    std::snprintf(d.szTip, sizeof(d.szTip), "%s", "Tracker");
    rec.NotifyIcon(NIM_ADD, d, nullptr);
    rec.NotifyIcon(NIM_DELETE, d, nullptr);
    ASSERT_EQ(rec.Lines.size(), 2u);
    EXPECT_EQ(rec.Lines[0], "ADD flags=7 tip=Tracker icon=0");
    EXPECT_EQ(rec.Lines[1], "DELETE");
    EXPECT_EQ(RegisterWindowMessage("TaskbarCreated"), RegisterWindowMessage("TaskbarCreated"));
    EXPECT_NE(RegisterWindowMessage("A"), RegisterWindowMessage("B"));
}

}  // namespace

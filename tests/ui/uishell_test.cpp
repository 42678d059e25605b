#include "platform/ui/uishell.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/sysinstance.h"
#include "tests/support/sandbox.h"
#include "tests/ui/nullbackend.h"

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

// A backend that keeps the watches, so that the test plays the event loop.
class WatchingBackend : public TNullBackend {
  public:
    bool WatchHandle(int fd, std::function<void()> onReadable) override {
        watches[fd] = std::move(onReadable);
        return true;
    }
    void UnwatchHandle(int fd) override { watches.erase(fd); }
    // Runs the watch of every handle that has bytes (or a hang-up) waiting, once.
    void RunReady() {
        std::vector<int> ready;
        for (const auto& [fd, f] : watches) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 0) > 0) ready.push_back(fd);
        }
        for (int fd : ready) {
            auto it = watches.find(fd);
            if (it == watches.end()) continue;
            auto run = it->second;
            run();
        }
    }
    std::map<int, std::function<void()>> watches;
};

TEST(UiInstanceChannelTest, RecordsAreReadThroughTheBackendsWatches) {
    qtest::Sandbox box;
    WatchingBackend backend;
    SetUiBackend(&backend);
    {
        sys::InstanceServer server;
        std::vector<std::string> got;
        server.OnRecord = [&got](const sys::InstanceRecord& r) { got.push_back(r.Bytes); };
        ASSERT_TRUE(server.Listen(box.Path("ch.sock")));
        ASSERT_TRUE(WatchInstanceServer(server));
        EXPECT_EQ(backend.watches.size(), 1u);

        bool confirmed = false;
        std::thread sender([&] {
            int fd = sys::ConnectInstance(box.Path("ch.sock"));
            confirmed = sys::SendInstanceRecord(fd, {0, 1, "a\r\nb\r\nc\r\n"}, 10000);
            sys::CloseInstanceConnection(fd);
        });
        for (int i = 0; i < 500 && got.empty(); ++i) {
            backend.RunReady();
            usleep(2000);
        }
        sender.join();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], "a\r\nb\r\nc\r\n");
        EXPECT_TRUE(confirmed);
        // The connection's watch went with it; the listening one stays until unwatched.
        EXPECT_EQ(backend.watches.size(), 1u);
        UnwatchInstanceServer(server);
        EXPECT_TRUE(backend.watches.empty());
    }
    SetUiBackend(nullptr);
}

TEST(UiLauncherTest, InstalledRecorderTakesEveryOpen) {
    TLauncherRecorder rec;
    TLauncher* previous = SetLauncher(&rec);
    EXPECT_TRUE(ShellOpen("http://127.0.0.1/help"));
    EXPECT_FALSE(ShellOpen(""));  // nothing to open
    rec.Result = false;
    EXPECT_FALSE(ShellOpen("/tmp/x"));
    EXPECT_EQ(SetLauncher(previous), &rec);
    EXPECT_EQ(rec.Targets, (std::vector<std::string>{"http://127.0.0.1/help", "", "/tmp/x"}));
    EXPECT_NE(&Launcher(), &rec);
}

// The real launcher runs the first xdg-open on PATH: a stub that writes its argument count and
// arguments, one a line, and exits with the code in its name's folder.
TEST(UiLauncherTest, RealLauncherHandsTheTargetAsOneArgument) {
    qtest::Sandbox box;
    EnvGuard guard{"PATH"};
    const std::string bin = box.Path("bin");
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    box.WriteFile("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" +
                                      box.Path("argv") + "\"\nexit \"$(cat \"" + box.Path("code") +
                                      "\")\"\n");
    ASSERT_EQ(::chmod((bin + "/xdg-open").c_str(), 0755), 0);
    const char* old = std::getenv("PATH");
    setenv("PATH", (bin + ":" + (old ? old : "/usr/bin:/bin")).c_str(), 1);

    const char* targets[] = {
        "/home/u/My Files/a b.iso",                // blanks stay inside the one argument
        "x; touch pwned",                          // a shell would run the second command
        "$(touch pwned) `touch pwned` \"q\" 'q'",  // nor are substitutions or quotes read
        "http://127.0.0.1/a?b=1&c=2",              // & would send a shell job to the background
    };
    for (const char* t : targets) {
        box.WriteFile("code", "0");
        box.WriteFile("argv", "");
        EXPECT_TRUE(Launcher().Open(t)) << t;
        EXPECT_EQ(box.ReadFile("argv"), std::string("1\n") + t + "\n");
    }
    EXPECT_NE(::access(box.Path("pwned").c_str(), F_OK), 0);
    EXPECT_NE(::access("pwned", F_OK), 0);

    box.WriteFile("code", "3");  // the desktop could not open it
    EXPECT_FALSE(Launcher().Open("/nowhere"));
    box.WriteFile("argv", "untouched");
    EXPECT_FALSE(Launcher().Open(""));  // an empty target starts nothing
    EXPECT_EQ(box.ReadFile("argv"), "untouched");
}

// The user's defaults kept line for line: ours set under [Default Applications] in place of
// another program's, every other line and group untouched, and on withdrawal only our line
// taken out.
TEST(UiFileTypeEntryTest, DefaultsFileKeepsEveryLineButOurs) {
    struct Case {
        const char* before;   // mimeapps.list before ("" : none)
        const char* written;  // after the entry is written
        const char* removed;  // after it is withdrawn
    };
    const Case cases[] = {
        // no file yet
        {"", "[Default Applications]\napplication/x-bittorrent=q.desktop\n",
         "[Default Applications]\n"},
        // another group only: ours goes into a group of its own, after a blank line
        {"[Added Associations]\napplication/x-bittorrent=o.desktop;\n",
         "[Added Associations]\napplication/x-bittorrent=o.desktop;\n\n[Default Applications]\n"
         "application/x-bittorrent=q.desktop\n",
         "[Added Associations]\napplication/x-bittorrent=o.desktop;\n\n[Default Applications]\n"},
        // another program's default is replaced in place, a repeat of it dropped
        {"[Default Applications]\ntext/plain=t.desktop\napplication/x-bittorrent=o.desktop\n"
         "image/png=i.desktop\napplication/x-bittorrent = o2.desktop\n",
         "[Default Applications]\ntext/plain=t.desktop\napplication/x-bittorrent=q.desktop\n"
         "image/png=i.desktop\n",
         "[Default Applications]\ntext/plain=t.desktop\nimage/png=i.desktop\n"},
        // a last line without its line break
        {"[Default Applications]\ntext/plain=t.desktop",
         "[Default Applications]\napplication/x-bittorrent=q.desktop\ntext/plain=t.desktop\n",
         "[Default Applications]\ntext/plain=t.desktop\n"},
    };
    EnvGuard guard{"XDG_CONFIG_HOME", "XDG_DATA_HOME", "PATH"};
    setenv("PATH", "/nonexistent", 1);  // no desktop database tool
    for (const Case& c : cases) {
        qtest::Sandbox box;
        setenv("XDG_CONFIG_HOME", box.Path("cfg").c_str(), 1);
        setenv("XDG_DATA_HOME", box.Path("data").c_str(), 1);
        EXPECT_EQ(MimeAppsFile(), box.Path("cfg/mimeapps.list"));
        if (*c.before) {
            ASSERT_EQ(::mkdir(box.Path("cfg").c_str(), 0755), 0);
            box.WriteFile("cfg/mimeapps.list", c.before);
        }
        ASSERT_TRUE(WriteFileTypeEntry("q", "Q", "/opt/q/q", "application/x-bittorrent"));
        EXPECT_EQ(box.ReadFile("cfg/mimeapps.list"), c.written) << c.before;
        EXPECT_TRUE(RemoveFileTypeEntry("q", "/opt/q/q", "application/x-bittorrent"));
        EXPECT_EQ(box.ReadFile("cfg/mimeapps.list"), c.removed) << c.before;
        EXPECT_NE(::access(box.Path("data/applications/q.desktop").c_str(), F_OK), 0);
    }
}

// The desktop file is another install's once its Exec line names another program: withdrawing
// leaves it and its default. The database tool runs on the folder after each change, and only
// where it is installed.
TEST(UiFileTypeEntryTest, AnotherInstallsEntryStaysAndTheDatabaseFollows) {
    qtest::Sandbox box;
    EnvGuard guard{"XDG_CONFIG_HOME", "XDG_DATA_HOME", "PATH"};
    setenv("XDG_CONFIG_HOME", box.Path("cfg").c_str(), 1);
    setenv("XDG_DATA_HOME", box.Path("data").c_str(), 1);
    const std::string bin = box.Path("bin");
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    box.WriteFile("bin/update-desktop-database",
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + box.Path("runs") + "\"\n");
    ASSERT_EQ(::chmod((bin + "/update-desktop-database").c_str(), 0755), 0);
    setenv("PATH", bin.c_str(), 1);

    ASSERT_TRUE(WriteFileTypeEntry("q", "Q", "/opt/a b/q", "application/x-bittorrent"));
    const std::string entry = box.ReadFile("data/applications/q.desktop");
    EXPECT_NE(entry.find("\nExec=\"/opt/a b/q\" %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=application/x-bittorrent;\n"), std::string::npos) << entry;
    EXPECT_EQ(box.ReadFile("runs"), box.Path("data/applications") + "\n");

    const std::string defaults = box.ReadFile("cfg/mimeapps.list");
    // The program moved: the entry of the old place is not this one's to take away.
    EXPECT_TRUE(RemoveFileTypeEntry("q", "/opt/new/q", "application/x-bittorrent"));
    EXPECT_EQ(box.ReadFile("data/applications/q.desktop"), entry);
    EXPECT_EQ(box.ReadFile("cfg/mimeapps.list"), defaults);
    EXPECT_TRUE(RemoveFileTypeEntry("q", "/opt/a b/q", "application/x-bittorrent"));
    EXPECT_NE(::access(box.Path("data/applications/q.desktop").c_str(), F_OK), 0);
    EXPECT_EQ(box.ReadFile("runs"),
              box.Path("data/applications") + "\n" + box.Path("data/applications") + "\n");
    // An id that would leave the folder writes nothing.
    EXPECT_FALSE(WriteFileTypeEntry("../q", "Q", "/opt/q", "application/x-bittorrent"));
}

}  // namespace

// The built client on a desktop as a user has it: a window manager (openbox) and a notification
// area (trayer, an XEmbed tray) on the test's X server, started and stopped by the test, and
// real keys and clicks through the X server (xdotool). The window is watched through its probe
// folder (Q_CLIENT_PROBE) and through the X window tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/core/qclientcore.h"
#include "client/core/qconfigfile.h"
#include "tests/client_ui/clientsandbox.h"
#include "tests/client_ui/probefiles.h"
#include "tests/support/childprocess.h"
#include "tests/support/httpserver.h"
#include "tests/support/sandbox.h"

namespace {

using qtest::Joined;
using qtest::LineOf;
using qtest::Lines;
using Clock = std::chrono::steady_clock;
using Process = qtest::SpawnedProcess;

// A window of the X tree as `xwininfo -root -tree` lists it.
struct XWindow {
    std::string id, name, wmClass;
    int width = 0, height = 0, x = 0, y = 0;  // x and y on the screen
};

std::vector<XWindow> ParseTree(const std::string& tree) {
    std::vector<XWindow> windows;
    std::istringstream in(tree);
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find("0x");
        if (at == std::string::npos) continue;
        XWindow w;
        w.id = line.substr(at, line.find(' ', at) - at);
        size_t from = at;
        if (line.compare(line.find(' ', at) + 1, 14, "(has no name):") != 0) {
            size_t q1 = line.find('"', at), q2 = line.find("\": ", q1 + 1);
            if (q1 == std::string::npos || q2 == std::string::npos) continue;
            w.name = line.substr(q1 + 1, q2 - q1 - 1);
            from = q2 + 1;
        }
        size_t c = line.find("(\"", from);
        if (c != std::string::npos) w.wmClass = line.substr(c + 2, line.find('"', c + 2) - c - 2);
        size_t g = line.find("  ", line.find(')', from));
        if (g == std::string::npos ||
            std::sscanf(line.c_str() + g, " %dx%d%*[-+]%*d%*[-+]%*d +%d+%d", &w.width, &w.height,
                        &w.x, &w.y) != 4)
            continue;
        windows.push_back(w);
    }
    return windows;
}

struct ClientDesktopTest : ::testing::Test {
    qtest::Sandbox box;
    std::string probe, client;
    // Stopped in the reverse order: the program, then the tray, then the window manager.
    std::unique_ptr<Process> wm, tray, program;

    void SetUp() override {
        ASSERT_TRUE(qtest::HaveProgram(Q_CLIENT_EXE)) << "the client program is not built";
        ASSERT_TRUE(qtest::HaveProgram("/usr/bin/openbox")) << "needs the Debian package openbox";
        ASSERT_TRUE(qtest::HaveProgram("/usr/bin/trayer")) << "needs the Debian package trayer";
        ASSERT_TRUE(qtest::HaveProgram("/usr/bin/xdotool")) << "needs the Debian package xdotool";
        ASSERT_TRUE(qtest::HaveProgram("/usr/bin/xwininfo"))
            << "needs the Debian package x11-utils";
        ASSERT_TRUE(qtest::HaveProgram("/usr/bin/mktorrent"))
            << "needs the Debian package mktorrent";
        probe = box.Path("probe/");
        client = box.Path("client/");
        for (const char* d : {"probe", "client", "client/language", "home", "xdg", "data"})
            mkdir(box.Path(d).c_str(), 0755);
        qtest::UseSandboxHome(box.Path("home"), box.Path("xdg"), box.Path("home/data"),
                              box.Path("run"));
        ASSERT_TRUE(qtest::WriteClientConfig(client, box.Path("data/")));
        StartDesktop();
    }

    // What a tool prints (at most 20 s).
    std::string Out(const std::vector<std::string>& argv) {
        const std::string log = box.Path("tool.out");
        Process p(argv, log);
        p.Wait(20);
        return box.ReadFile("tool.out");
    }
    bool Run(const std::vector<std::string>& argv) {
        Process p(argv, box.Path("tool.log"));
        return p.Wait(20) == 0;
    }
    bool XDo(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"/usr/bin/xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return Run(argv);
    }
    // Polls `done` every 100 ms for at most `seconds` (a safety net: callers wait on effects).
    static bool WaitFor(const std::function<bool()>& done, double seconds = 30) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (Clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }
    std::vector<XWindow> Tree() { return ParseTree(Out({"/usr/bin/xwininfo", "-root", "-tree"})); }

    void StartDesktop() {
        wm = std::make_unique<Process>(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"},
                                       box.Path("openbox.log"));
        ASSERT_TRUE(WaitFor([&] {
            return Out({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") !=
                   std::string::npos;
        })) << box.ReadFile("openbox.log");
        tray = std::make_unique<Process>(
            std::vector<std::string>{"/usr/bin/trayer", "--edge", "top", "--align", "right",
                                     "--widthtype", "request", "--height", "24", "--SetDockType",
                                     "true"},
            box.Path("trayer.log"));
        ASSERT_TRUE(WaitFor([&] {
            for (const XWindow& w : Tree())
                if (w.name == "panel" && w.wmClass == "panel") return true;
            return false;
        })) << box.ReadFile("trayer.log");
    }

    void Start(bool withProbe, const std::vector<std::string>& args = {}) {
        setenv("Q_PROGRAM_FOLDER", client.c_str(), 1);
        if (withProbe)
            setenv("Q_CLIENT_PROBE", probe.c_str(), 1);
        else
            unsetenv("Q_CLIENT_PROBE");
        std::vector<std::string> all{Q_CLIENT_EXE};
        all.insert(all.end(), args.begin(), args.end());
        program = std::make_unique<Process>(all, box.Path("client.log"));
        ASSERT_TRUE(program->Started());
        ASSERT_TRUE(WaitFor([&] {
            XWindow main = MainWindow();
            return !main.id.empty() && Mapped(main);
        })) << box.ReadFile("client.log");
    }

    // The program's windows: the main window, the notification-area icon (the small one inside
    // the tray), the mini bar, the dialogs and menus.
    std::vector<XWindow> ProgramWindows() {
        std::vector<XWindow> mine;
        for (const XWindow& w : Tree())
            if (w.wmClass == "quorlavin") mine.push_back(w);
        return mine;
    }
    // The main window is the largest that GTK made a normal window, shown or hidden: the icon
    // is on the screen before it, and GTK keeps a larger window of its own that it never shows.
    XWindow MainWindow() {
        XWindow best;
        for (const XWindow& w : ProgramWindows())
            if (w.width * w.height > best.width * best.height && TypeOf(w.id) == "NORMAL") best = w;
        return best;
    }
    bool TrayIcon(XWindow& icon) {
        for (const XWindow& w : ProgramWindows())
            if (w.width > 4 && w.width <= 64 && w.height > 4 && w.height <= 64 && w.y < 40 &&
                Mapped(w)) {
                icon = w;
                return true;
            }
        return false;
    }
    bool Mapped(const XWindow& w) {
        return Out({"/usr/bin/xwininfo", "-id", w.id}).find("Map State: IsViewable") !=
               std::string::npos;
    }
    // The window type GTK gave a window, as the part after "_NET_WM_WINDOW_TYPE_" ("NORMAL",
    // "DIALOG", "DROPDOWN_MENU", "POPUP_MENU", "TOOLTIP", ...), empty for none.
    std::string TypeOf(const std::string& id) {
        std::string out = Out({"/usr/bin/xprop", "-id", id, "_NET_WM_WINDOW_TYPE"});
        size_t at = out.find("_NET_WM_WINDOW_TYPE_");
        return at == std::string::npos
                   ? std::string()
                   : out.substr(at + 20, out.find_first_of(", \n", at + 20) - at - 20);
    }
    // The type of each of the program's windows on the screen.
    std::vector<std::string> ShownTypes() {
        std::istringstream ids(
            Out({"/usr/bin/xdotool", "search", "--onlyvisible", "--classname", "^quorlavin$"}));
        std::vector<std::string> types;
        for (std::string id; std::getline(ids, id);)
            if (!id.empty()) types.push_back(TypeOf(id));
        return types;
    }
    // What the keys of a test wait for: the menus and the dialogs on the screen. The program's
    // other windows (a hint passing by) do not count.
    struct Screen {
        int menus, dialogs;
        bool operator==(const Screen&) const = default;
    };
    Screen Shown() {
        Screen screen{0, 0};
        for (const std::string& t : ShownTypes()) {
            if (t.find("MENU") != std::string::npos) ++screen.menus;
            if (t == "DIALOG") ++screen.dialogs;
        }
        return screen;
    }
    bool WaitShown(Screen screen) {
        return WaitFor([&] { return Shown() == screen; });
    }
    static std::string Describe(Screen s) {
        return std::to_string(s.menus) + " menus, " + std::to_string(s.dialogs) + " dialogs";
    }
    // Real keys, one after the other, each once the menus and dialogs it leads to are shown;
    // a key that moves inside an open menu changes neither and waits for nothing.
    void Keys(const std::vector<std::pair<std::string, Screen>>& steps) {
        for (const auto& [key, screen] : steps) {
            ASSERT_TRUE(XDo({"key", key})) << key;
            if (screen.menus < 0) continue;
            ASSERT_TRUE(WaitShown(screen))
                << key << ": " << Describe(Shown()) << ", not " << Describe(screen)
                << "; active window " << ActiveWindow() << ", main window " << MainWindow().id;
        }
    }
    // The window the desktop names the active one (_NET_ACTIVE_WINDOW), its id as xwininfo
    // writes it; the keys go to it.
    std::string ActiveWindow() {
        std::string out = Out({"/usr/bin/xprop", "-root", "_NET_ACTIVE_WINDOW"});
        size_t at = out.find("0x");
        return at == std::string::npos ? std::string()
                                       : out.substr(at, out.find_first_of(", \n", at) - at);
    }
    // The main window takes the keyboard: it is on the screen and the desktop names it the
    // active window. The desktop drops a request to activate a window it has not mapped yet
    // (and xdotool's --sync then gives up without a word), so the request goes again until it
    // took. The pointer rests on the bare desktop, away from the window's hints.
    void FocusMain() {
        XWindow main;
        ASSERT_TRUE(WaitFor([&] {
            main = MainWindow();
            return !main.id.empty() && Mapped(main);
        })) << Out({"/usr/bin/xwininfo", "-root", "-tree"});
        ASSERT_TRUE(WaitFor([&] {
            if (ActiveWindow() == main.id) return true;
            XDo({"windowactivate", main.id});
            return WaitFor([&] { return ActiveWindow() == main.id; }, 3);
        })) << "active "
            << ActiveWindow() << ", not the main window " << main.id << "\n"
            << Out({"/usr/bin/xprop", "-id", ActiveWindow(), "WM_NAME", "_NET_WM_WINDOW_TYPE"})
            << Out({"/usr/bin/xwininfo", "-root", "-tree"});
        ASSERT_TRUE(XDo({"mousemove", "2", "760"}));
    }
    std::vector<std::string> Status() { return Lines(probe + "status.txt"); }
    bool ShownAs(bool shown) {
        return LineOf(Status(), "visible ") == (shown ? "visible 1" : "visible 0") &&
               Mapped(MainWindow()) == shown;
    }
    void Command(const std::string& line) {
        std::ofstream(probe + "commands", std::ios::app) << line << "\n";
    }
    std::vector<std::string> Dump(const std::string& name) { return qtest::ProbeDump(probe, name); }
    // The screen points of a dump's "at <index> <x> <y>" lines, by index.
    static std::vector<std::pair<int, int>> Points(const std::vector<std::string>& dump) {
        std::vector<std::pair<int, int>> points;
        for (const std::string& l : dump) {
            int i = 0, x = 0, y = 0;
            if (std::sscanf(l.c_str(), "at %d %d %d", &i, &x, &y) == 3 && i == int(points.size()))
                points.push_back({x, y});
        }
        return points;
    }
    // The selected page of the detail tabs, -1 when none reads as selected.
    int DetailPage() {
        for (const std::string& l : Dump("tcTorrent")) {
            int i = 0;
            if (l.find(" sel=1 ") != std::string::npos &&
                std::sscanf(l.c_str(), "page %d", &i) == 1)
                return i;
        }
        return -1;
    }
    // The program's tool-tip windows on the screen.
    int ToolTipsShown() {
        int n = 0;
        for (const std::string& t : ShownTypes()) n += t == "TOOLTIP";
        return n;
    }
    bool MovePointer(int x, int y) {
        return XDo({"mousemove", std::to_string(x), std::to_string(y)});
    }
};

// Language, English again, then Insert: the menu command whose handler shows a modal box (the
// restart notice) after the menu bar changed its captions comes back safely, every time. Each
// key goes out as soon as the one before has shown its effect: the bar built again after the
// start and after each language change is in place before the program takes the next key.
TEST_F(ClientDesktopTest, LanguageChosenTwiceThenMenuCommandsKeepTheProgramRunning) {
    box.WriteFile("client/language/de.lng",
                  "[About]\nName=Deutsch\n[Strings]\nTfrmMain.File1=&Datei\n");
    const Screen none{0, 0}, menu{1, 0}, submenu{2, 0}, dialog{0, 1}, moved{-1, 0};
    // Without the probe the restart notice is a real message box with its own loop.
    ASSERT_NO_FATAL_FAILURE(Start(false));
    ASSERT_NO_FATAL_FAILURE(FocusMain());
    ASSERT_TRUE(WaitShown(none)) << Describe(Shown());
    for (int round = 0; round < 2; ++round) {
        // Option, Language, then German (one down) or English (the first item); the notice,
        // answered with Return.
        std::vector<std::pair<std::string, Screen>> steps{{"alt+o", menu}, {"l", submenu}};
        if (round == 0) steps.push_back({"Down", moved});
        steps.push_back({"Return", dialog});
        steps.push_back({"Return", none});
        ASSERT_NO_FATAL_FAILURE(Keys(steps)) << "round " << round;
        EXPECT_EQ(program->Wait(0), -1) << box.ReadFile("client.log");
    }
    // Insert opens the job dialog; Escape closes it.
    ASSERT_NO_FATAL_FAILURE(Keys({{"Insert", dialog}, {"Escape", none}}));
    EXPECT_EQ(program->Wait(0), -1) << box.ReadFile("client.log");
    // Ctrl+Q with no job running ends the program with 0.
    ASSERT_TRUE(XDo({"key", "ctrl+q"}));
    EXPECT_EQ(program->Wait(30), 0) << box.ReadFile("client.log");

    // With the probe: after a language change, the other menu commands open their dialogs,
    // each answered by the probe, and the probe goes on answering.
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_NO_FATAL_FAILURE(FocusMain());
    ASSERT_TRUE(WaitShown(none)) << Describe(Shown());
    ASSERT_NO_FATAL_FAILURE(Keys({{"alt+o", menu}, {"l", submenu}, {"Down", moved}}));
    ASSERT_TRUE(XDo({"key", "Return"}));
    ASSERT_TRUE(WaitFor([&] { return Lines(probe + "dialogs.txt").size() == 1; }));
    struct Step {
        std::vector<std::string> keys;
        const char* dialog;
    };
    const Step steps[] = {
        {{"alt+e", "Return"}, "TfrmJob"},  // Edit, Add Job
        {{"alt+h", "a"}, "TfrmAbout"},     // Help, About
        {{"alt+o", "p"}, "TfrmOption"},    // Option, Preferences
        {{"Insert"}, "TfrmJob"},
    };
    size_t count = 1;
    for (const Step& step : steps) {
        for (size_t i = 0; i < step.keys.size(); ++i) {
            ASSERT_TRUE(XDo({"key", step.keys[i]}));
            if (i + 1 < step.keys.size()) {
                ASSERT_TRUE(WaitShown(menu)) << step.dialog << ": " << Describe(Shown());
            }
        }
        ++count;
        ASSERT_TRUE(WaitFor([&] { return Lines(probe + "dialogs.txt").size() == count; }))
            << step.dialog << "\n"
            << Joined(Lines(probe + "dialogs.txt")) << box.ReadFile("client.log");
        EXPECT_EQ(Lines(probe + "dialogs.txt").back().rfind(step.dialog, 0), 0u)
            << Joined(Lines(probe + "dialogs.txt"));
        ASSERT_TRUE(WaitShown(none)) << step.dialog << ": " << Describe(Shown());
    }
    const int tick = qtest::ProbeTick(Status());
    ASSERT_TRUE(WaitFor([&] { return qtest::ProbeTick(Status()) >= tick + 2; }));
    box.WriteFile("probe/close", "");
    EXPECT_EQ(program->Wait(30), 0) << box.ReadFile("client.log");
}

// The client's icon sits in the tray; a left click hides and shows the main window, a right
// click opens the tray menu, and once the window is hidden the first "Open/Hide" and a double
// click on the mini bar's image each bring it back.
TEST_F(ClientDesktopTest, TrayIconTogglesTheWindowAndOpensItsMenuAndTheWindowComesBack) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    XWindow icon;
    ASSERT_TRUE(WaitFor([&] { return TrayIcon(icon); }))
        << Out({"/usr/bin/xwininfo", "-root", "-tree"});
    ASSERT_TRUE(WaitFor([&] { return ShownAs(true); })) << Joined(Status());
    EXPECT_EQ(
        system(("/usr/bin/import -window root '" + std::string(Q_BUILD_DIR) + "/client_tray.png'")
                   .c_str()),
        0);
    const std::string cx = std::to_string(icon.x + icon.width / 2);
    const std::string cy = std::to_string(icon.y + icon.height / 2);
    auto clickIcon = [&](const char* button) {
        return XDo({"mousemove", cx, cy, "click", button});
    };

    ASSERT_TRUE(clickIcon("1"));
    ASSERT_TRUE(WaitFor([&] { return ShownAs(false); }))
        << Joined(Status()) << icon.id << " at " << cx << "," << cy;
    ASSERT_TRUE(clickIcon("1"));
    ASSERT_TRUE(WaitFor([&] { return ShownAs(true); })) << Joined(Status());

    // Minimised by the desktop: hidden to the tray, the mini bar shown.
    auto minimise = [&] {
        ASSERT_TRUE(XDo({"windowminimize", MainWindow().id}));
        ASSERT_TRUE(WaitFor([&] { return ShownAs(false); })) << Joined(Status());
    };
    ASSERT_NO_FATAL_FAILURE(minimise());
    // The tray menu's first item, "Open/Hide Quorlavin", shows it at the first try.
    ASSERT_TRUE(clickIcon("3"));
    ASSERT_TRUE(WaitFor([&] { return Shown().menus == 1; })) << Describe(Shown());
    ASSERT_TRUE(XDo({"key", "Down", "Return"}));
    ASSERT_TRUE(WaitFor([&] { return ShownAs(true); })) << Joined(Status());

    // A double click on the mini bar's image (at its left end) does the same.
    ASSERT_NO_FATAL_FAILURE(minimise());
    XWindow bar;
    for (const XWindow& w : ProgramWindows())
        if (w.height > 8 && w.height < 40 && w.width > 100 && Mapped(w)) bar = w;
    ASSERT_FALSE(bar.id.empty()) << Out({"/usr/bin/xwininfo", "-root", "-tree"});
    ASSERT_TRUE(
        XDo({"mousemove", std::to_string(bar.x + 10), std::to_string(bar.y + bar.height / 2),
             "click", "--repeat", "2", "--delay", "80", "1"}));
    ASSERT_TRUE(WaitFor([&] { return ShownAs(true); })) << Joined(Status());

    box.WriteFile("probe/close", "");
    EXPECT_EQ(program->Wait(30), 0) << box.ReadFile("client.log");
}

// A right click on a job row, and the Menu key, open the job list's menu; its first item
// starts the job of that row.
TEST_F(ClientDesktopTest, JobListMenuOpensOnARightClickAndTheMenuKeyAndActsOnTheRow) {
    std::vector<std::string> torrents;
    for (int i = 0; i < 2; ++i) {
        std::string name = box.Path("data/f" + std::to_string(i) + ".bin");
        box.WriteFile("data/f" + std::to_string(i) + ".bin",
                      std::string(size_t(30000 + i), char('a' + i)));
        torrents.push_back(box.Path("t" + std::to_string(i) + ".torrent"));
        Process mk({"/usr/bin/mktorrent", "-a",
                    "http://127.0.0.1:" + std::to_string(qtest::FreeLoopbackPort()) + "/announce",
                    "-l", "15", "-o", torrents.back(), name},
                   box.Path("mktorrent.log"));
        ASSERT_EQ(mk.Wait(30), 0) << box.ReadFile("mktorrent.log");
    }
    // Added without a start.
    box.WriteFile("probe/answers", "TfrmJob rbManual=1 btOK\nTfrmJob rbManual=1 btOK\n");
    ASSERT_NO_FATAL_FAILURE(Start(true, torrents));
    auto jobs = [&] { return !LineOf(Status(), "job 1 ").empty(); };
    ASSERT_TRUE(WaitFor(jobs)) << Joined(Status()) << box.ReadFile("client.log");
    auto running = [&](int job) {
        return LineOf(Status(), "job " + std::to_string(job) + " ").find(" running=1 ") !=
               std::string::npos;
    };
    ASSERT_FALSE(running(0));
    ASSERT_FALSE(running(1));
    const std::string dumpFile = probe + "dump-lvJobList.txt";
    unlink(dumpFile.c_str());
    Command("dump lvJobList");
    ASSERT_TRUE(WaitFor([&] { return !Lines(dumpFile).empty(); }));
    int x1 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(LineOf(Lines(dumpFile), "at 1 ").c_str(), "at 1 %d %d", &x1, &y1), 2)
        << Joined(Lines(dumpFile));
    ASSERT_NO_FATAL_FAILURE(FocusMain());

    // A right click on row 1 (nothing selected before): the menu opens, Start Download starts
    // that job and no other.
    ASSERT_TRUE(XDo({"mousemove", std::to_string(x1), std::to_string(y1), "click", "3"}));
    ASSERT_TRUE(WaitShown(Screen{1, 0})) << Describe(Shown());
    EXPECT_EQ(system(("/usr/bin/import -window root '" + std::string(Q_BUILD_DIR) +
                      "/client_joblist_menu.png'")
                         .c_str()),
              0);
    ASSERT_TRUE(XDo({"key", "Down", "Return"}));
    ASSERT_TRUE(WaitFor([&] { return running(1); })) << Joined(Status());
    EXPECT_FALSE(running(0)) << Joined(Status());
    ASSERT_TRUE(WaitShown(Screen{0, 0})) << Describe(Shown());

    // The Menu key opens it for the selected row: row 0, clicked first.
    int x0 = 0, y0 = 0;
    ASSERT_EQ(std::sscanf(LineOf(Lines(dumpFile), "at 0 ").c_str(), "at 0 %d %d", &x0, &y0), 2);
    ASSERT_TRUE(XDo({"mousemove", std::to_string(x0), std::to_string(y0), "click", "1"}));
    ASSERT_TRUE(WaitFor([&] {
        unlink(dumpFile.c_str());
        Command("dump lvJobList");
        WaitFor([&] { return !Lines(dumpFile).empty(); }, 10);
        return LineOf(Lines(dumpFile), "row 0 ").find(" sel=1 ") != std::string::npos;
    })) << Joined(Lines(dumpFile));
    ASSERT_TRUE(XDo({"key", "Menu"}));
    ASSERT_TRUE(WaitShown(Screen{1, 0})) << Describe(Shown());
    ASSERT_TRUE(XDo({"key", "Down", "Return"}));
    ASSERT_TRUE(WaitFor([&] { return running(0); })) << Joined(Status());

    box.WriteFile("probe/close", "");
    EXPECT_EQ(program->Wait(30), 0) << box.ReadFile("client.log");
}

// A click on a job row and a key right after it (at once, or 50, 150 or 300 ms later) act on
// the clicked row, never on the row selected before, with both cores busy. The jobs are
// finished seeds, as in the report: the row of a seed that stops or goes to the trash leaves
// "Downloads", so each round's click follows a row count change. Stop (Ctrl+P) stops the
// clicked job and no other; Delete (Ctrl+Delete, answered with the trash) moves the clicked
// job and no other.
TEST_F(ClientDesktopTest, AKeyRightAfterAClickOnAJobRowActsOnThatRow) {
    const int kDelays[] = {0, 50, 150, 300};
    const int kRounds = 2;
    // Job 0 is A; each round uses up one more job, for Stop and then for Delete.
    const int kJobs = 1 + 2 * kRounds * 4;
    std::vector<std::string> torrents;
    std::string answers;
    for (int i = 0; i < kJobs; ++i) {
        const std::string file = "data/f" + std::to_string(i) + ".bin";
        box.WriteFile(file, std::string(size_t(20000 + i), char('a' + i % 26)));
        torrents.push_back(box.Path("t" + std::to_string(i) + ".torrent"));
        Process mk({"/usr/bin/mktorrent", "-a",
                    "http://127.0.0.1:" + std::to_string(qtest::FreeLoopbackPort()) + "/announce",
                    "-l", "15", "-o", torrents.back(), box.Path(file)},
                   box.Path("mktorrent.log"));
        ASSERT_EQ(mk.Wait(30), 0) << box.ReadFile("mktorrent.log");
        answers += "TfrmJob rbManual=1 btOK\n";
    }
    for (int i = 0; i < kJobs; ++i) answers += "TfrmDeleteJob Button1\n";
    box.WriteFile("probe/answers", answers);
    ASSERT_NO_FATAL_FAILURE(Start(true, torrents));
    auto job = [&](int i) { return LineOf(Status(), "job " + std::to_string(i) + " "); };
    auto running = [&](int i) { return job(i).find(" running=1 ") != std::string::npos; };
    auto deleted = [&](int i) { return job(i).find(" deleted=1 ") != std::string::npos; };
    // Each job comes through its own dialog, one a probe tick: on a loaded machine under the
    // sanitizers the seventeen take over a minute.
    ASSERT_TRUE(WaitFor([&] { return !job(kJobs - 1).empty(); }, 300))
        << Joined(Status()) << box.ReadFile("client.log");
    std::vector<std::string> rows = Dump("lvJobList");
    std::vector<std::pair<int, int>> at = Points(rows);
    ASSERT_GE(at.size(), 2u) << Joined(rows);
    ASSERT_NO_FATAL_FAILURE(FocusMain());
    auto point = [&](int row) {
        return std::vector<std::string>{"mousemove", std::to_string(at[size_t(row)].first),
                                        std::to_string(at[size_t(row)].second)};
    };
    // The rows the list reads as selected, as "0 " for row 0 alone.
    auto selected = [&] {
        std::string s;
        for (const std::string& l : Dump("lvJobList")) {
            int i = 0;
            if (l.find(" sel=1 ") != std::string::npos && std::sscanf(l.c_str(), "row %d", &i) == 1)
                s += std::to_string(i) + " ";
        }
        return s;
    };
    // Row `row` chosen alone, and seen so, then `key` once it is.
    auto choose = [&](int row, const std::string& key) {
        std::vector<std::string> click = point(row);
        click.insert(click.end(), {"click", "1"});
        ASSERT_TRUE(XDo(click));
        ASSERT_TRUE(WaitFor([&] { return selected() == std::to_string(row) + " "; }, 10))
            << selected();
        if (!key.empty()) {
            ASSERT_TRUE(XDo({"key", key}));
        }
    };
    // Row 0 (A) chosen, then a click on row 1 (B) and `key` `ms` later, in one go.
    auto clickThenKey = [&](int ms, const std::string& key) {
        ASSERT_NO_FATAL_FAILURE(choose(0, ""));
        std::vector<std::string> steps = point(1);
        steps.insert(steps.end(), {"click", "1"});
        if (ms > 0) steps.insert(steps.end(), {"sleep", std::to_string(ms / 1000.0)});
        steps.insert(steps.end(), {"key", key});
        ASSERT_TRUE(XDo(steps));
    };

    // Every job runs (as a seed), the rows in job order.
    Command("click StartAll1");
    ASSERT_TRUE(WaitFor([&] {
        for (int i = 0; i < kJobs; ++i)
            if (!running(i)) return false;
        return true;
    })) << Joined(Status());
    // Both cores busy from here on.
    std::vector<std::unique_ptr<Process>> busy;
    for (int i = 0; i < 2; ++i)
        busy.push_back(std::make_unique<Process>(
            std::vector<std::string>{"/bin/sh", "-c", "while :; do :; done"},
            box.Path("busy.log")));

    int next = 1;  // the job of row 1
    for (const char* key : {"ctrl+p", "ctrl+Delete"})
        for (int round = 0; round < kRounds; ++round)
            for (int ms : kDelays) {
                SCOPED_TRACE(std::string(key) + ", " + std::to_string(ms) + " ms, round " +
                             std::to_string(round));
                ASSERT_LT(next, kJobs);
                ASSERT_NO_FATAL_FAILURE(clickThenKey(ms, key));
                auto stop = std::string(key) == "ctrl+p";
                auto done = [&](int i) { return stop ? !running(i) : deleted(i); };
                ASSERT_TRUE(WaitFor([&] { return done(0) || done(next); })) << Joined(Status());
                ASSERT_FALSE(done(0)) << "the job selected before was acted on";
                // Its row has left the view: the next job's row is row 1 now.
                if (++next == kJobs) break;
                ASSERT_TRUE(WaitFor([&] {
                    return LineOf(Dump("lvJobList"), "row 1 ")
                               .find("/t" + std::to_string(next) + ".torrent") != std::string::npos;
                })) << Joined(Dump("lvJobList"));
            }
    EXPECT_EQ(program->Wait(0), -1) << box.ReadFile("client.log");
    busy.clear();
    box.WriteFile("probe/close", "");
    EXPECT_EQ(program->Wait(30), 0) << box.ReadFile("client.log");
}

// The main window shrunk by the desktop as far as it lets it (and back) keeps GTK quiet: no
// control is given less room than it can be drawn in. Grown back, it shows the split between
// the job list and the detail pane where it was: the detail tabs as far below the window's top.
TEST_F(ClientDesktopTest, MainWindowShrunkAsFarAsTheDesktopAllowsPrintsNoGtkMessage) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_NO_FATAL_FAILURE(FocusMain());
    const std::string id = MainWindow().id;
    auto size = [&] { return LineOf(Dump("frmMain"), "size "); };
    // How far below the window's client top the first detail tab is, -1 when unknown.
    auto split = [&] {
        const auto window = Points(Dump("frmMain"));
        const auto tabs = Points(Dump("tcTorrent"));
        return window.empty() || tabs.empty() ? -1 : tabs[0].second - window[0].second;
    };
    std::string last = size();
    ASSERT_FALSE(last.empty());
    // The size the split is read at; then the size a user met the messages at, a sliver, the
    // least of all, and a short wide one; each after a larger size, so that every one is a
    // change the window takes up.
    const std::pair<int, int> sizes[] = {{900, 700}, {314, 150}, {900, 700}, {40, 400}, {900, 700},
                                         {1, 1},     {900, 700}, {1000, 60}, {900, 700}};
    int chosen = -1;
    for (const auto& [w, h] : sizes) {
        ASSERT_TRUE(XDo({"windowsize", id, std::to_string(w), std::to_string(h)}));
        EXPECT_TRUE(WaitFor([&] { return size() != last; })) << w << "x" << h << ": still " << last;
        last = size();
        if (w == 314) {
            EXPECT_EQ(system(("/usr/bin/import -window root '" + std::string(Q_BUILD_DIR) +
                              "/client_small_window.png'")
                                 .c_str()),
                      0);
        }
        if (w != 900) continue;
        if (chosen < 0) {
            chosen = split();
            ASSERT_GT(chosen, 0);
        } else {
            EXPECT_EQ(split(), chosen) << "after " << last;
        }
    }
    EXPECT_EQ(system(("/usr/bin/import -window root '" + std::string(Q_BUILD_DIR) +
                      "/client_regrown_window.png'")
                         .c_str()),
              0);
    box.WriteFile("probe/close", "");
    EXPECT_EQ(program->Wait(30), 0) << box.ReadFile("client.log");
    const std::string log = box.ReadFile("client.log");
    for (const char* bad : {"Gtk-CRITICAL", "Gtk-WARNING", "GLib-GObject-CRITICAL"})
        EXPECT_EQ(log.find(bad), std::string::npos) << log;
}

// The hint of a tool button and of a detail tab shows while the pointer rests on it and goes
// when the pointer moves on, also onto the pages below the tab strip, which have none of their
// own; a hint drawn over the next tab never takes the click meant for that tab.
TEST_F(ClientDesktopTest, HintsGoWithThePointerAndNeverTakeAClick) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_NO_FATAL_FAILURE(FocusMain());
    const auto buttons = Points(Dump("ToolBar1"));
    const auto tabs = Points(Dump("tcTorrent"));
    ASSERT_GE(buttons.size(), 2u) << Joined(Dump("ToolBar1"));
    ASSERT_GE(tabs.size(), 3u) << Joined(Dump("tcTorrent"));
    ASSERT_EQ(ToolTipsShown(), 0);

    // Rests on the point until GTK has shown the hint there. As a hand does, the pointer
    // moves a pixel now and then: GTK starts its delay on a move, and one move right after a
    // click (which hides a hint) may come before the program has taken the new hint.
    auto hover = [&](std::pair<int, int> p) {
        ASSERT_TRUE(MovePointer(p.first, p.second));
        for (int nudge = 0; nudge < 10 && ToolTipsShown() == 0; ++nudge) {
            ASSERT_TRUE(MovePointer(p.first + 1 + nudge % 2, p.second + 1));
            const int tick = qtest::ProbeTick(Status());
            WaitFor([&] { return ToolTipsShown() == 1 || qtest::ProbeTick(Status()) >= tick + 2; });
        }
        ASSERT_EQ(ToolTipsShown(), 1) << "no hint at " << p.first << "," << p.second;
    };
    // Moves on to `to`: the hint goes, and none comes back there while the program's probe
    // ticks three times (its timer runs in the same loop as GTK's hint delay).
    auto leave = [&](int x, int y) {
        ASSERT_TRUE(MovePointer(x, y));
        ASSERT_TRUE(MovePointer(x + 2, y + 1));
        ASSERT_TRUE(WaitFor([&] { return ToolTipsShown() == 0; }))
            << "the hint stays with the pointer at " << x << "," << y;
        const int tick = qtest::ProbeTick(Status());
        WaitFor([&] { return qtest::ProbeTick(Status()) >= tick + 3 || ToolTipsShown() > 0; });
        EXPECT_EQ(ToolTipsShown(), 0) << "a hint came back with the pointer at " << x << "," << y;
    };
    // A tool button, then the job list below the bar; a tab, then the page beside the strip.
    ASSERT_NO_FATAL_FAILURE(hover(buttons[0]));
    ASSERT_NO_FATAL_FAILURE(leave(buttons[0].first + 20, buttons[0].second + 150));
    ASSERT_NO_FATAL_FAILURE(hover(tabs[1]));
    ASSERT_NO_FATAL_FAILURE(leave(tabs[1].first + 200, tabs[1].second));
    // And off the window to the bare desktop.
    ASSERT_NO_FATAL_FAILURE(hover(buttons[1]));
    ASSERT_NO_FATAL_FAILURE(leave(2, 760));

    // Ten clicks in a row, each on the tab below the one whose hint is shown (where GTK puts
    // the hint), each changing the page.
    int page = DetailPage();
    ASSERT_GE(page, 0);
    ASSERT_TRUE(XDo({"mousemove", std::to_string(tabs[2].first), std::to_string(tabs[2].second),
                     "click", "1"}));
    EXPECT_TRUE(WaitFor([&] { return DetailPage() == 2; })) << "plain click";
    ASSERT_TRUE(XDo({"mousemove", std::to_string(tabs[0].first), std::to_string(tabs[0].second),
                     "click", "1"}));
    EXPECT_TRUE(WaitFor([&] { return DetailPage() == 0; })) << "plain click";
    for (int click = 0; click < 10; ++click) {
        const int next = (page + 1) % int(tabs.size());
        ASSERT_NO_FATAL_FAILURE(hover(tabs[page])) << "click " << click;
        ASSERT_TRUE(XDo({"mousemove", std::to_string(tabs[next].first),
                         std::to_string(tabs[next].second), "click", "1"}));
        ASSERT_TRUE(WaitFor([&] { return DetailPage() == next; }))
            << "click " << click << " on tab " << next << " left page " << DetailPage();
        page = next;
    }

    // A hint shown when the window goes to the tray ("Open/Hide", the pointer resting on the
    // button) goes with the window; once the window is back none is left over: the one that
    // comes under the resting pointer goes when the pointer moves on, and hints still come.
    ASSERT_NO_FATAL_FAILURE(hover(buttons[0]));
    Command("click OpenHideQuorlavin1");
    ASSERT_TRUE(WaitFor([&] { return ShownAs(false); })) << Joined(Status());
    ASSERT_TRUE(WaitFor([&] { return ToolTipsShown() == 0; })) << "a hint stays, window hidden";
    int tick = qtest::ProbeTick(Status());
    WaitFor([&] { return qtest::ProbeTick(Status()) >= tick + 3 || ToolTipsShown() > 0; });
    EXPECT_EQ(ToolTipsShown(), 0) << "a hint came back with the window hidden";
    Command("click OpenHideQuorlavin1");
    ASSERT_TRUE(WaitFor([&] { return ShownAs(true); })) << Joined(Status());
    ASSERT_NO_FATAL_FAILURE(leave(2, 760));
    ASSERT_NO_FATAL_FAILURE(hover(buttons[1]));
    ASSERT_NO_FATAL_FAILURE(leave(2, 760));

    box.WriteFile("probe/close", "");
    EXPECT_EQ(program->Wait(30), 0) << box.ReadFile("client.log");
}

}  // namespace

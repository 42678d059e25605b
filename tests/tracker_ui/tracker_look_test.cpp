// The built tracker under Xvfb with a window manager (openbox): its window and its options
// laid out by the desktop's own fonts and checked control by control through the widget layer
// (texts whole, controls inside their parents, no overlaps, no "&" drawn), with screenshots in
// the build folder (look/form-<Name>-<n>.png); GTK prints no critical or warning meanwhile.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "tests/support/childprocess.h"
#include "tests/support/httpserver.h"
#include "tests/support/layoutshots.h"
#include "tests/support/sandbox.h"
#include "tests/tracker/trackerhelpers.h"
#include "tracker/core/qtracker.h"

namespace {

using Process = qtest::SpawnedProcess;

std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

TEST(TrackerLook, TheWindowAndItsOptionsShowTheirTextsWholeAtTheSmallScreenSize) {
    ASSERT_TRUE(qtest::HaveProgram(Q_TRACKER_EXE)) << "the tracker program is not built";
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/import")) << "needs the Debian package imagemagick";
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/openbox")) << "needs the Debian package openbox";
    qtest::Sandbox box;
    qtest::LayoutShots look;
    look.probe = box.Path("probe/");
    look.shots = std::string(Q_BUILD_DIR) + "/look/";
    mkdir(look.probe.c_str(), 0755);
    mkdir(look.shots.c_str(), 0755);
    QTracker t;
    t.ListenAddress = "127.0.0.1";
    t.Port = qtest::FreeLoopbackPort();
    t.AutoStart = 0;
    t.AutoRun = 0;
    t.SavePath = QString(std::string_view(box.Path("stdata/")));
    ASSERT_TRUE(t.SaveConfig(box.Path("tracker.cfg").c_str()));
    setenv("Q_PROGRAM_FOLDER", box.Dir().c_str(), 1);
    setenv("Q_TRACKER_PROBE", look.probe.c_str(), 1);
    setenv("XDG_CONFIG_HOME", box.Path("xdg").c_str(), 1);
    Process wm({"/usr/bin/openbox"}, box.Path("openbox.log"));
    ASSERT_TRUE(wm.Started());
    box.WriteFile("probe/answers", "TfrmOption layout\n");
    box.WriteFile("probe/commands", "layout frmMain\nclick TrackerSettings1\n");
    Process tracker({Q_TRACKER_EXE}, box.Path("tracker.log"));
    ASSERT_TRUE(tracker.Started());
    look.Shoot(2);
    EXPECT_EQ(look.layouts, 2u) << Joined(look.forms) << box.ReadFile("tracker.log");
    EXPECT_TRUE(look.faults.empty()) << Joined(look.faults);
    EXPECT_TRUE(look.Ampersands().empty()) << Joined(look.Ampersands());
    std::ofstream(look.shots + "tracker-labels.txt") << Joined(look.labels);
    box.WriteFile("probe/close", "");
    EXPECT_EQ(tracker.Wait(30), 0) << box.ReadFile("tracker.log");
    std::string log = box.ReadFile("tracker.log");
    for (const char* bad : {"Gtk-CRITICAL", "Gtk-WARNING", "GLib-GObject-CRITICAL"})
        EXPECT_EQ(log.find(bad), std::string::npos) << log;
}

}  // namespace

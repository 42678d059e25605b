// Shared set-up of the tracker window tests: a sandbox as program folder and as the desktop's
// config folder, scripted dialogs, and a tracker.cfg written before the window reads it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/ui/uidialogs.h"
#include "platform/ui/uiforms.h"
#include "platform/ui/uishell.h"
#include "tests/support/sandbox.h"
#include "tracker/core/consolelog.h"
#include "tracker/core/qtracker.h"
#include "tracker/ui/soption.h"

namespace trkui {

struct WindowTest : ::testing::Test {
    qtest::Sandbox box;
    TScriptedDialogs dialogs;
    TScriptedFolderPicker picker;
    TMemoryClipboard clipboard;
    std::string oldProgram, oldXdg;
    bool hadProgram = false, hadXdg = false;

    void SetUp() override {
        if (const char* p = std::getenv("Q_PROGRAM_FOLDER")) hadProgram = true, oldProgram = p;
        if (const char* x = std::getenv("XDG_CONFIG_HOME")) hadXdg = true, oldXdg = x;
        setenv("Q_PROGRAM_FOLDER", box.Dir().c_str(), 1);
        // The autostart entry must never reach the real desktop session.
        setenv("XDG_CONFIG_HOME", box.Path("xdg").c_str(), 1);
        unsetenv("Q_TRACKER_PROBE");
        SetDialogService(&dialogs);
        SetFolderPicker(&picker);
        SetClipboardService(&clipboard);
        SetConsoleOutput(true);
        Drain();
    }
    void TearDown() override {
        FreeTrackerOptionDialog();
        TCustomForm::SetModalHook(nullptr);
        SetDialogService(nullptr);
        SetFolderPicker(nullptr);
        SetClipboardService(nullptr);
        SetConsoleOutput(true);
        if (hadProgram)
            setenv("Q_PROGRAM_FOLDER", oldProgram.c_str(), 1);
        else
            unsetenv("Q_PROGRAM_FOLDER");
        if (hadXdg)
            setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        Drain();
    }
    // Empties the console buffer.
    static void Drain() {
        QStringList lines;
        for (int i = 0; i < 1000 && !FlushConsole(lines); ++i) {
        }
    }
    std::string ConfigPath() const { return box.Path("tracker.cfg"); }
    std::string AutostartEntry() const { return box.Path("xdg/autostart/QVTracker.desktop"); }
    // Writes tracker.cfg: loopback on `port`, the given switches, state files in the sandbox.
    void WriteConfig(int port, bool autoStart, bool autoRun) const {
        QTracker t;
        t.ListenAddress = "127.0.0.1";
        t.Port = port;
        t.AutoStart = autoStart;
        t.AutoRun = autoRun;
        t.SavePath = QString(std::string_view(box.Path("stdata/")));
        ASSERT_TRUE(t.SaveConfig(ConfigPath().c_str()));
    }
};

}  // namespace trkui

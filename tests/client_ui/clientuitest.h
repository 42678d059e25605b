// Shared set-up of the client window tests: a sandbox as program folder and home, scripted
// dialogs, and the main window made over them without a display.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/core/qclientcore.h"
#include "client/core/qcommandline.h"
#include "client/ui/mainfrm.h"
#include "platform/ui/uidialogs.h"
#include "platform/ui/uidrag.h"
#include "platform/ui/uiforms.h"
#include "platform/ui/uishell.h"
#include "tests/support/sandbox.h"

namespace cltui {

struct MainWindowTest : ::testing::Test {
    qtest::Sandbox box;
    TScriptedDialogs dialogs;
    TMemoryClipboard clipboard;
    std::vector<std::pair<std::string, std::string>> savedEnv;
    std::unique_ptr<TfrmMain> form;
    // The modal forms shown, by class, and what each answered.
    std::vector<std::string> shown;
    std::function<int(TCustomForm*)> answer = [](TCustomForm*) { return int(mrCancel); };

    void SetEnv(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        savedEnv.emplace_back(name, old ? std::string(old) : std::string("\x01"));
        setenv(name, value.c_str(), 1);
    }
    void SetUp() override {
        SetEnv("Q_PROGRAM_FOLDER", box.Dir());
        SetEnv("HOME", box.Path("home"));
        SetEnv("XDG_CONFIG_HOME", box.Path("xdg"));
        SetEnv("XDG_DATA_HOME", box.Path("xdgdata"));
        SetDialogService(&dialogs);
        SetClipboardService(&clipboard);
        TCustomForm::SetModalHook([this](TCustomForm* f) {
            shown.push_back(f->ClassName());
            return answer(f);
        });
        HandOverLines().Clear();
        StartupComplete = false;
    }
    void TearDown() override {
        form.reset();
        TCustomForm::SetModalHook(nullptr);
        SetDialogService(nullptr);
        SetClipboardService(nullptr);
        HandOverLines().Clear();
        StartupComplete = false;
        for (auto it = savedEnv.rbegin(); it != savedEnv.rend(); ++it) {
            if (it->second == "\x01")
                unsetenv(it->first.c_str());
            else
                setenv(it->first.c_str(), it->second.c_str(), 1);
        }
    }
    TfrmMain* Make() {
        form.reset();
        form = std::make_unique<TfrmMain>(nullptr);
        return form.get();
    }
    // A real drag of the selected job rows onto node `index`, as the pointer does it.
    void DropOn(int index) {
        TfrmMain* f = form.get();
        TTreeNode* node = f->tvFolder->Items[index];
        int y = 0;
        while (y < 1000 && f->tvFolder->GetNodeAt(4, y) != node) ++y;
        ASSERT_LT(y, 1000);
        f->SetVisible(true);  // a drag goes only over shown controls
        f->lvJobList->BeginDrag(true);
        ASSERT_TRUE(DragMoveTo(f->tvFolder, 4, y));
        f->lvJobList->EndDrag(true);
    }
};

// The main window made at set-up, for tests whose commands run its tick: the update check that
// the tick may start reaches nothing outside.
struct TickingWindowTest : MainWindowTest {
    TfrmMain* f = nullptr;

    void SetUp() override {
        MainWindowTest::SetUp();
        SetEnv("Q_UPDATE_URL", "http://127.0.0.1:9/QVupdate.txt");
        CheckNewVersionEnabled = false;
        f = Make();
    }
    void TearDown() override {
        form.reset();
        CheckNewVersionEnabled = true;
        MainWindowTest::TearDown();
    }
};

}  // namespace cltui

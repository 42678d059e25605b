/*
 * Runs QFolderDialog against a scripted folder picker and QAutoRun against a desktop autostart
 * directory inside a sandbox. The picker fixture installs the script before each test and removes
 * it afterwards, so that Execute's requests and answers can be checked one by one. The autostart
 * fixture points XDG_CONFIG_HOME at the sandbox and restores the previous value on teardown, then
 * inspects the written entry's Exec line.
 */
#include "components/qfolderdialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/sys/sysfile.h"
#include "platform/ui/uishell.h"
#include "tests/components/testform.h"
#include "tests/support/sandbox.h"

namespace {

struct QFolderDialogPickerTest : ::testing::Test {
    qtest::Sandbox box;
    TScriptedFolderPicker picker;
    void SetUp() override { SetFolderPicker(&picker); }
    // Removing the picker leaves none installed, which is the state NoPickerInstalledReturnsFalse
    // depends on.
    void TearDown() override { SetFolderPicker(nullptr); }
};

TEST_F(QFolderDialogPickerTest, ChosenFolderGetsOneTrailingSeparator) {
    TTestForm form;
    auto* dialog = new QFolderDialog(&form);
    dialog->Title = "Data Backup";
    dialog->Folder = box.Dir();
    // Each Execute consumes one answer, and std::nullopt stands for the user cancelling.
    picker.Answers = {std::string("/srv/data"), std::string("/"), std::string("/srv/data/"),
                      std::nullopt};
    // "/srv/data" gains a trailing separator, "/" is kept as it is, and "/srv/data/" does not get
    // a second one.
    const char* expected[] = {"/srv/data/", "/", "/srv/data/"};
    for (const char* e : expected) {
        ASSERT_TRUE(dialog->Execute());
        EXPECT_EQ(dialog->Folder, e);
    }
    EXPECT_FALSE(dialog->Execute());  // cancelled: Folder kept
    EXPECT_EQ(dialog->Folder, "/srv/data/");
    // The cancelled call is still recorded, which makes four requests.
    ASSERT_EQ(picker.Requests.size(), 4u);
    EXPECT_EQ(picker.Requests[0].Title, "Data Backup");
    EXPECT_EQ(picker.Requests[0].Owner, &form);
    EXPECT_EQ(picker.Requests[0].Initial, box.Dir());
}

TEST_F(QFolderDialogPickerTest, StartsAtFolderOnlyWhenItIsAnExistingFolder) {
    QFolderDialog dialog(nullptr);
    box.WriteFile("file.txt", "x");
    struct Case {
        std::string folder, initial;
    };
    const Case cases[] = {
        {box.Dir(), box.Dir()},      // an existing folder
        {box.Path("file.txt"), ""},  // a file: the picker's default place
        {box.Path("missing"), ""},   // missing
        {"", ""},                    // none given
    };
    for (const Case& c : cases) {
        dialog.Folder = c.folder;
        // The answers list is empty, so every call cancels, but the request with its Initial value
        // is still recorded.
        EXPECT_FALSE(dialog.Execute());  // the script is empty: cancel
        EXPECT_EQ(picker.Requests.back().Initial, c.initial) << c.folder;
        EXPECT_EQ(picker.Requests.back().Owner, nullptr);
    }
}

TEST(QFolderDialogTest, NoPickerInstalledReturnsFalse) {
    QFolderDialog dialog(nullptr);
    dialog.Folder = "/tmp";
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Folder, "/tmp");
}

// Points XDG_CONFIG_HOME at a sandbox for the test.
struct QAutoRunTest : ::testing::Test {
    qtest::Sandbox box;
    std::string saved;
    bool hadSaved = false;
    void SetUp() override {
        if (const char* v = std::getenv("XDG_CONFIG_HOME")) {
            saved = v;
            hadSaved = true;
        }
        std::string dir = box.Dir();
        // box.Dir() ends in a separator (Entry appends straight after it), so it is removed before
        // the value is exported.
        dir.pop_back();
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    void TearDown() override {
        if (hadSaved)
            setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    std::string Entry() { return box.Dir() + "autostart/QVTracker.desktop"; }
    std::string ExecLine() {
        std::ifstream in(Entry());
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("Exec=", 0) == 0) return line;
        // Returned both when the file is missing and when it has no Exec line.
        return "<none>";
    }
};

TEST_F(QAutoRunTest, EnabledWritesTheEntryAndDisabledRemovesIt) {
    QAutoRun run(nullptr);
    run.Title = "QVTracker";
    run.Params = "/start";
    run.SetEnabled(true);
    ASSERT_TRUE(sys::PathExists(Entry().c_str()));
    const std::string exe = Application()->ExeName();
    // These characters would need escaping, so the expected line below could not be built by plain
    // concatenation.
    ASSERT_EQ(exe.find_first_of("\"`$\\% "), std::string::npos)
        << "the test binary's path needs no escapes";
    EXPECT_EQ(ExecLine(), "Exec=\"" + exe + "\" /start");
    // Set to true again: an equal value writes nothing.
    sys::DeleteFile(Entry().c_str());
    // The file was deleted, so if it stays absent the setter must have skipped the equal value.
    run.SetEnabled(true);
    EXPECT_FALSE(sys::PathExists(Entry().c_str()));
    run.SetEnabled(false);
    run.Params.clear();
    run.SetEnabled(true);
    // With empty Params, nothing follows the quoted path, not even a space.
    EXPECT_EQ(ExecLine(), "Exec=\"" + exe + "\"");
    run.SetEnabled(false);
    EXPECT_FALSE(sys::PathExists(Entry().c_str()));
}

TEST_F(QAutoRunTest, LoadingWithEnabledOffRemovesAnEntryOfThatNameOnly) {
    box.WriteFile("autostart/QVTracker.desktop", "[Desktop Entry]\n");
    box.WriteFile("autostart/Other.desktop", "[Desktop Entry]\n");
    TTestForm form;
    auto* run = new QAutoRun(&form);
    run->Title = "QVTracker";
    run->Params = "/start";
    // The control is owned by a form that has not finished loading, so the entry must survive
    // until LoadedTree.
    run->SetEnabled(false);  // while loading: stored only
    EXPECT_TRUE(sys::PathExists(Entry().c_str()));
    LoadedTree(&form);
    EXPECT_FALSE(sys::PathExists(Entry().c_str()));
    EXPECT_TRUE(sys::PathExists(box.Path("autostart/Other.desktop").c_str()));
}

TEST_F(QAutoRunTest, EmptyTitleTouchesNothing) {
    QAutoRun run(nullptr);
    run.SetEnabled(true);
    run.Apply();
    // With no Title, not even the autostart directory is created.
    EXPECT_FALSE(sys::PathExists(box.Path("autostart").c_str()));
}

}  // namespace

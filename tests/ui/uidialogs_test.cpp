/*
 * Tests dialogs and the clipboard against in-memory services. TScriptedDialogs answers file and
 * message dialogs from queued answers and records what it was asked. TMemoryClipboard keeps
 * clipboard text in memory. The fixture installs the scripted dialogs before each test and clears
 * them after it, so every Execute and MessageBox call below is answered by the script.
 */
#include "platform/ui/uidialogs.h"

#include <gtest/gtest.h>

#include "platform/ui/uiforms.h"

namespace {

struct UiDialogTest : ::testing::Test {
    TScriptedDialogs dialogs;
    void SetUp() override { SetDialogService(&dialogs); }
    void TearDown() override { SetDialogService(nullptr); }
};

TEST_F(UiDialogTest, SaveDialogAddsTheDefaultExtensionOnlyWhenMissing) {
    TForm form(nullptr);
    auto* save = new TSaveDialog(&form);
    save->DefaultExt = "log";
    save->Filter = "Console Log|*.log|All Files|*.*";
    struct Case {
        std::optional<std::string> answer;
        bool accepted;
        const char* fileName;
    };
    const Case cases[] = {
        {std::string("/tmp/console"), true, "/tmp/console.log"},      // no extension: added
        {std::string("/tmp/console.txt"), true, "/tmp/console.txt"},  // has one: kept
        {std::string("/tmp/a.b/console"), true,
         "/tmp/a.b/console.log"},                       // a dot in the folder only
        {std::nullopt, false, "/tmp/a.b/console.log"},  // cancelled: unchanged
    };
    for (const Case& c : cases) {
        // Each case queues one file answer. A std::nullopt answer is a cancel, which leaves
        // FileName as the previous case set it.
        dialogs.Files.push_back(c.answer);
        EXPECT_EQ(save->Execute(), c.accepted);
        EXPECT_EQ(save->FileName, c.fileName);
    }
    EXPECT_EQ(dialogs.FileFilters.back(), "Console Log|*.log|All Files|*.*");
}

TEST_F(UiDialogTest, MessageBoxAnswersFromTheScriptOrTheDefaultButton) {
    struct Case {
        uint32_t flags;
        int answer;
    };
    const Case cases[] = {
        {MB_OK | MB_ICONERROR, IDOK},         // a failure notice
        {MB_YESNO | MB_ICONQUESTION, IDYES},  // a question: Yes is the default
        {MB_YESNO | MB_DEFBUTTON2, IDNO},     // No as the default
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
    };
    // With nothing queued, MessageBox returns the default button: the first button unless
    // MB_DEFBUTTON2 picks the second.
    for (const Case& c : cases)
        EXPECT_EQ(MessageBox(nullptr, "text", "Quorlavin", c.flags), c.answer) << c.flags;
    // A queued answer overrides the default Yes, and the service records the message text.
    dialogs.Answers.push_back(IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Sure?", "Quorlavin", MB_YESNO), IDNO);
    EXPECT_EQ(dialogs.Messages.back().Text, "Sure?");
}

TEST(UiClipboardTest, TextThroughTheService) {
    TMemoryClipboard memory;
    SetClipboardService(&memory);
    EXPECT_FALSE(Clipboard()->HasText());
    EXPECT_EQ(Clipboard()->AsText(), "");
    Clipboard()->SetAsText("http://127.0.0.1/a.torrent");
    EXPECT_EQ(Clipboard()->AsText(), "http://127.0.0.1/a.torrent");
    // The service is set back to null so that later tests do not share this clipboard.
    SetClipboardService(nullptr);
}

}  // namespace

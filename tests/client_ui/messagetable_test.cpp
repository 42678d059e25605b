/*
 * Checks that LoadMessageTable takes its texts from a language file read through QLanguage, that
 * the component records each key with its English default, and that a late load only warns. Load
 * writes the file into the sandbox, points lang at it and fills the shared table for the form.
 * SetUp and TearDown reset that table and install or remove the scripted dialog service, so each
 * test starts from the English texts and its dialogs are only recorded.
 */
#include "client/ui/messagetable.h"

#include <gtest/gtest.h>

#include <string>

#include "client/core/msgtable.h"
#include "components/qlanguage.h"
#include "platform/ui/uidialogs.h"
#include "platform/ui/uiforms.h"
#include "tests/support/sandbox.h"

namespace {

// The table loaded through the real language component from a file.
struct LanguageTableTest : ::testing::Test {
    qtest::Sandbox box;
    QLanguage lang{nullptr};
    TScriptedDialogs dialogs;
    TForm form{nullptr};

    void SetUp() override {
        ResetMessageTable();
        SetDialogService(&dialogs);
    }
    void TearDown() override {
        SetDialogService(nullptr);
        ResetMessageTable();
    }
    void Load(const std::string& body) {
        box.WriteFile("test.lng", body);
        lang.SetLanguage(box.Path("test.lng"));
        // False marks a load at start-up, so the file's texts go into the table and no dialog is
        // shown.
        LoadMessageTable(&form, &lang, false);
    }
};

TEST_F(LanguageTableTest, TheFilesTextsReplaceTheEnglishOnes) {
    Load(
        "[About]\n"
        "Name=Test\n"
        "statusbar=%d laufen (%d laden, %d verteilen), %d warten, %d geplant\n"
        "DELETEALL=Alles loeschen?;Nur die Torrent-Dateien.\n"
        "Downloads=Heruntergeladen\n"
        "TrashBox=Papierkorb\n");
    EXPECT_STREQ(MessageText(miSTATUSBAR),
                 "%d laufen (%d laden, %d verteilen), %d warten, %d geplant");
    // A ';' in the file becomes a line break, while Downloads and TrashBox keep their own texts
    // although the file names them.
    EXPECT_STREQ(MessageText(miDELETEALL), "Alles loeschen?\nNur die Torrent-Dateien.");
    EXPECT_STREQ(MessageText(miDownloads), "Downloads");
    EXPECT_STREQ(MessageText(miTrashBox), "TrashBox");
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(LanguageTableTest, RecordedDefaultsGiveBackTheEnglishTexts) {
    Load("[About]\nName=Test\nSTOPPED=Angehalten!\n");
    const std::string english =
        "Are you sure to delete all jobs???\nNOTE: Only torrent files will be deleted, "
        "downloaded files will be remained!";
    // Collected holds every looked-up key with its English default in file form, ';' for the line
    // break, including keys the file translates, such as STOPPED.
    ASSERT_NE(lang.Collected(), nullptr);
    EXPECT_GE(lang.Collected()->IndexOf("DELETEALL=Are you sure to delete all jobs???;NOTE: Only "
                                        "torrent files will be deleted, downloaded files will be "
                                        "remained!"),
              0);
    EXPECT_GE(lang.Collected()->IndexOf("STOPPED=Job Thread Stopped!"), 0);
    // Back to the defaults: the two-line English text again.
    lang.SetLanguage("");
    std::string text;
    ASSERT_TRUE(lang.GetText("DELETEALL", text));
    EXPECT_EQ(text, english);
}

TEST_F(LanguageTableTest, ALanguageChosenAfterStartUpOnlyTellsTheUser) {
    Application()->Title = "Quorlavin";
    box.WriteFile("late.lng", "STOPPED=Angehalten!\n");
    lang.SetLanguage(box.Path("late.lng"));
    // True keeps the English table, so STOPPED is unchanged, and shows one message captioned with
    // the application title.
    LoadMessageTable(&form, &lang, true);
    EXPECT_STREQ(MessageText(miSTOPPED), "Job Thread Stopped!");
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Text,
              "You should restart Quorlavin for all the changes to take effect!");
    EXPECT_EQ(dialogs.Messages[0].Caption, "Quorlavin");
    EXPECT_EQ(dialogs.Messages[0].Flags, 0x30u);
}

}  // namespace

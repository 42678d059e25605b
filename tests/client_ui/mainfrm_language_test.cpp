// The Language menu built from the language folder, the start-up choice and the menu's choices.
#include <filesystem>
#include <fstream>

#include "tests/client_ui/clientuitest.h"

namespace cltui {
namespace {

struct LanguageMenuTest : MainWindowTest {
    std::string folder;
    void Write(const std::string& file, const std::string& text) {
        std::ofstream(folder + file, std::ios::binary) << text;
    }
    TfrmMain* Start(const char* configured) {
        folder = box.Path("language") + "/";
        std::filesystem::create_directories(folder);
        Write("b.lng", "[About]\nName=Same\n[Strings]\nTfrmMain.Option1=Optionen\n");
        Write("a.lng", "[About]\nName=Same\n[Strings]\nTfrmMain.Option1=Choix\n");
        Write("c.lng", "[Strings]\nTfrmMain.Option1=None\n");
        TfrmMain* f = Make();
        f->InitFolders(QString(box.Dir().c_str()));
        f->LanguageFile = configured;
        LoadStartupLanguage(f);
        return f;
    }
};

TEST_F(LanguageMenuTest, OneItemPerNamedFileAndTheStartUpCheckIgnoresCase) {
    TfrmMain* f = Start("B.LNG");
    ASSERT_EQ(3, f->Language1->Count());  // English and the two files named "Same"
    EXPECT_EQ(2, f->LanguageFileCount);
    EXPECT_EQ("Same", f->Language1->Items(1)->Caption());
    EXPECT_EQ("Same", f->Language1->Items(2)->Caption());
    EXPECT_FALSE(f->EnglishDefault1->Checked());
    EXPECT_FALSE(f->Language1->Items(1)->Checked());  // a.lng
    EXPECT_TRUE(f->Language1->Items(2)->Checked());   // b.lng
    EXPECT_EQ(folder + "B.LNG", f->mLanguage->Language());
}

TEST_F(LanguageMenuTest, ChoosingAnItemWhoseFileWentAwayFallsBackToEnglish) {
    TfrmMain* f = Start("");
    EXPECT_TRUE(f->EnglishDefault1->Checked());
    f->Language1->Items(1)->Click();
    EXPECT_EQ("a.lng", f->LanguageFile);
    EXPECT_EQ(folder + "a.lng", f->mLanguage->Language());
    EXPECT_TRUE(f->Language1->Items(1)->Checked());

    std::filesystem::remove(folder + "b.lng");
    f->Language1->Items(2)->Click();
    EXPECT_TRUE(f->EnglishDefault1->Checked());
    EXPECT_FALSE(f->Language1->Items(2)->Checked());
    EXPECT_TRUE(f->LanguageFile.IsEmpty());
    EXPECT_EQ("", f->mLanguage->Language());
}

}  // namespace
}  // namespace cltui

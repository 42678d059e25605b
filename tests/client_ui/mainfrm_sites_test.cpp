// The "Favorite Sites" page without a display: adding, asking about a known address, editing,
// deleting, launching, collecting the sites of torrents, and sites.torrent at start and on save.
#include <sys/stat.h>
#include <unistd.h>

#include "client/core/msgtable.h"
#include "client/ui/ssite.h"
#include "tests/client_ui/clientuitest.h"

namespace cltui {
namespace {

struct SitesTest : MainWindowTest {
    // The rows as "name|url|comment", separated by " ; ".
    std::string Rows() {
        std::string out;
        TListItems& rows = form->lvFavour->Items;
        for (int i = 0; i < rows.Count(); ++i) {
            TListSubItems& cells = rows[i]->SubItems();
            out += (i ? " ; " : "") + rows[i]->Caption() + "|" + cells.Strings(0) + "|" +
                   cells.Strings(1);
        }
        return out;
    }
    // Enabled of the delete, edit and launch buttons as "101".
    std::string Buttons() {
        std::string out;
        for (TToolButton* b : {form->sbDeleteSite, form->sbEditSite, form->sbLaunchSite})
            out += b->Enabled() ? "1" : "0";
        return out;
    }
    // The next site dialog takes these texts and OK; `seen` gets what it was opened with.
    void AnswerSiteDialog(std::string name, std::string url, std::string comment,
                          std::string* seen = nullptr) {
        answer = [=](TCustomForm* f) {
            auto* d = static_cast<TfrmSite*>(f);
            if (seen)
                *seen =
                    d->edName->Text() + "|" + d->edUrl->Text() + "|" + d->mmComment->Lines.Text();
            d->edName->SetTextByUser(name);
            d->edUrl->SetTextByUser(url);
            d->mmComment->Lines.SetText(comment);
            d->Button1->Click();
            return d->ModalResult();
        };
    }
    void Select(const std::vector<int>& rows) { form->lvFavour->SetSelectionByUser(rows); }
};

TEST_F(SitesTest, AddedAddressesAreStoredNormalised) {
    TfrmMain* f = Make();
    const char* urls[] = {"example.org", "https://a.b/", "http://a.b/page"};
    for (const char* url : urls) {
        AnswerSiteDialog("n", url, "");
        f->sbAddSite->Click();
    }
    answer = [](TCustomForm*) { return int(mrCancel); };
    f->sbAddSite->Click();
    EXPECT_EQ(Rows(), "n|http://example.org/| ; n|http://https://a.b/| ; n|http://a.b/page/|");
    EXPECT_EQ(shown, std::vector<std::string>(4, "TfrmSite"));
    EXPECT_FALSE(f->Sites->Add("n", "", true, ""));  // an empty address adds nothing
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(SitesTest, AKnownAddressInOtherLettersAsksWhetherToReplace) {
    TfrmMain* f = Make();
    ASSERT_TRUE(f->Sites->Add("A", "http://a.b/", false, "ca"));
    EXPECT_TRUE(dialogs.Messages.empty());

    dialogs.Answers = {IDYES};  // the row takes the new name and comment, keeps its address
    ASSERT_TRUE(f->Sites->Add("B", "HTTP://A.B/", false, "cb"));
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Text, MessageText(miQUERYSITE));
    EXPECT_EQ(dialogs.Messages[0].Text,
              "There's a site has the same url, would you like to replace the current site?");
    EXPECT_EQ(dialogs.Messages[0].Caption, Application()->Title);
    EXPECT_EQ(dialogs.Messages[0].Flags, MB_YESNO | MB_ICONWARNING);
    EXPECT_EQ(Rows(), "B|http://a.b/|cb");

    dialogs.Answers = {IDNO};  // No: a second row all the same
    ASSERT_TRUE(f->Sites->Add("C", "http://A.b/", false, ""));
    EXPECT_EQ(Rows(), "B|http://a.b/|cb ; C|http://A.b/|");

    // Typed without the scheme or the final "/": not found, no question.
    ASSERT_TRUE(f->Sites->Add("D", "a.b", false, ""));
    ASSERT_TRUE(f->Sites->Add("E", "http://a.b", false, ""));
    EXPECT_EQ(dialogs.Messages.size(), 2u);
    EXPECT_EQ(Rows(), "B|http://a.b/|cb ; C|http://A.b/| ; D|http://a.b/| ; E|http://a.b/|");
}

TEST_F(SitesTest, TheFileIsLoadedAtStartAndWrittenByTheSaveButton) {
    // Two texts load with an empty comment; a one-text entry is skipped; addresses normalised.
    box.WriteFile("sites.torrent", "ld1:n6:a.b/x/1:ced1:mel1:o1:pee");
    TfrmMain* f = Make();
    EXPECT_EQ(Rows(), "n|http://a.b/x/|c ; o|http://p/|");
    EXPECT_EQ(Buttons(), "000");

    f->svSaveSite->Click();
    EXPECT_EQ(box.ReadFile("sites.torrent"), "ld1:n13:http://a.b/x/1:ced1:o9:http://p/ee");
    Select({0, 1});
    dialogs.Answers = {IDYES};
    f->sbDeleteSite->Click();
    f->svSaveSite->Click();
    EXPECT_EQ(box.ReadFile("sites.torrent"), "le");
    EXPECT_EQ(dialogs.Messages.size(), 1u);  // the deletion's question only

    // The file cannot be replaced: the save button says so.
    ASSERT_EQ(::unlink(box.Path("sites.torrent").c_str()), 0);
    ASSERT_EQ(::mkdir(box.Path("sites.torrent").c_str(), 0755), 0);
    f->svSaveSite->Click();
    ASSERT_EQ(dialogs.Messages.size(), 2u);
    EXPECT_EQ(dialogs.Messages[1].Text, "Save Sites information to disk failed!");
    EXPECT_EQ(dialogs.Messages[1].Flags, MB_OK | MB_ICONERROR);

    // A file that does not parse leaves the list empty at start.
    ASSERT_EQ(::rmdir(box.Path("sites.torrent").c_str()), 0);
    box.WriteFile("sites.torrent", "ld1:n1:u");
    Make();
    EXPECT_EQ(Rows(), "");
}

TEST_F(SitesTest, TorrentsFromOneWebHostAddOneRowNamedAfterTheHost) {
    TfrmMain* f = Make();
    f->AddSiteFromUrl("http://t.example/a/1.torrent");  // before start-up completed: nothing
    EXPECT_EQ(Rows(), "");
    StartupComplete = true;
    for (const char* url :
         {"http://t.example/a/1.torrent", "http://T.EXAMPLE/b/2.torrent",
          "/tmp/x.torrent",  // a local file
          "https://s.example/3.torrent", "", "http://h.example", "http://h.example"})
        f->AddSiteFromUrl(url);
    EXPECT_EQ(Rows(), "t.example|http://t.example/| ; h.example|http://h.example/|");
    f->Core.AppOption.Collect = false;
    f->AddSiteFromUrl("http://o.example/x.torrent");
    EXPECT_EQ(Rows(), "t.example|http://t.example/| ; h.example|http://h.example/|");
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(SitesTest, TheSelectionDrivesTheButtons) {
    TfrmMain* f = Make();
    for (const char* n : {"a", "b", "c"}) f->Sites->Add(n, n, true, "");
    struct Case {
        std::vector<int> selected;
        const char* buttons;
    };
    const Case cases[] = {
        {{0}, "111"},     // one row
        {{0, 2}, "111"},  // another added: the last event names a selected row
        {{2}, "100"},     // one lost: the event names a row that left the selection
        {{}, "000"},
    };
    for (const Case& c : cases) {
        Select(c.selected);
        EXPECT_EQ(Buttons(), c.buttons) << c.selected.size();
    }
}

TEST_F(SitesTest, EditingKeepsThePlaceAndTheTypedAddress) {
    TfrmMain* f = Make();
    for (const char* n : {"a", "b", "c"}) f->Sites->Add(n, n, true, n);
    f->sbEditSite->Click();  // nothing selected: no dialog
    EXPECT_TRUE(shown.empty());
    std::string seen;
    AnswerSiteDialog("B2", "b.example", "note", &seen);
    Select({1});
    f->sbEditSite->Click();
    EXPECT_EQ(seen, "b|http://b/|b\n");
    EXPECT_EQ(Rows(), "a|http://a/|a ; B2|b.example|note ; c|http://c/|c");
    EXPECT_TRUE(dialogs.Messages.empty());  // no duplicate test
}

TEST_F(SitesTest, DeletingAsksFirst) {
    TfrmMain* f = Make();
    for (const char* n : {"a", "b", "c"}) f->Sites->Add(n, n, true, "");
    f->sbDeleteSite->Click();  // nothing selected: no question
    EXPECT_TRUE(dialogs.Messages.empty());
    Select({0, 2});
    dialogs.Answers = {IDNO};
    f->sbDeleteSite->Click();
    EXPECT_EQ(Rows(), "a|http://a/| ; b|http://b/| ; c|http://c/|");
    dialogs.Answers = {IDYES};
    f->sbDeleteSite->Click();
    EXPECT_EQ(Rows(), "b|http://b/|");
    ASSERT_EQ(dialogs.Messages.size(), 2u);
    EXPECT_EQ(dialogs.Messages[1].Text, "Are you sure to delete all selected sites?");
    EXPECT_EQ(dialogs.Messages[1].Flags, MB_YESNO | MB_ICONWARNING);
    EXPECT_EQ(Buttons(), "000");
}

TEST_F(SitesTest, LaunchingOpensTheAddressWithTheSchemeInFront) {
    TfrmMain* f = Make();
    f->Sites->Add("a", "http://a.example/", true, "");
    f->Sites->Add("b", "b", true, "");
    // Edited addresses are kept as typed; launching puts the scheme in front.
    f->lvFavour->Items[1]->SubItems().SetString(0, "b.example/x y&z");
    TLauncherRecorder rec;
    TLauncher* previous = SetLauncher(&rec);
    f->sbLaunchSite->Click();  // nothing selected: nothing opened
    Select({0});
    f->sbLaunchSite->Click();
    Select({1});
    f->lvFavour->DblClick();
    SetLauncher(previous);
    EXPECT_EQ(rec.Targets,
              (std::vector<std::string>{"http://a.example/", "http://b.example/x y&z"}));

    // The real launcher: xdg-open gets the address as its one argument.
    const std::string bin = box.Path("bin");
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    box.WriteFile("bin/xdg-open",
                  "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + box.Path("argv") + "\"\n");
    ASSERT_EQ(::chmod((bin + "/xdg-open").c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    SetEnv("PATH", bin + ":" + (path ? path : "/usr/bin:/bin"));
    f->sbLaunchSite->Click();
    EXPECT_EQ(box.ReadFile("argv"), "1\nhttp://b.example/x y&z\n");
}

}  // namespace
}  // namespace cltui

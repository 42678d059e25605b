// The comment, add-several, site and about dialogs on their models, without a display.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/ui/jobfrm.h"
#include "client/ui/sabout.h"
#include "client/ui/scomment.h"
#include "client/ui/smulti.h"
#include "client/ui/ssite.h"
#include "tests/client_ui/clientuitest.h"

namespace cltui {
namespace {

struct SmallDialogTest : MainWindowTest {
    void SetUp() override {
        MainWindowTest::SetUp();
        // The main window first, as in the program: the first form made without an owner becomes
        // the application's main form, and the kept dialogs must not.
        Make();
    }
};

TEST_F(SmallDialogTest, TheCommentIsStoredTrimmedOnOkAndKeptOnCancel) {
    struct Case {
        const char* typed;
        int button;
        const char* stored;
        bool result;
    };
    const Case cases[] = {
        {"   fast seed\t", mrOk, "fast seed", true},  // blanks and a tab at the ends
        {"\n line one\nline two \n\n", mrOk, "line one\nline two", true},  // inner break kept
        {"  changed  ", mrCancel, "old", false},  // Cancel: the old comment
    };
    for (const Case& c : cases) {
        std::string shownText;
        answer = [&](TCustomForm* f) {
            auto* d = static_cast<TfrmComment*>(f);
            shownText = d->mmComment->Lines.Text();
            d->mmComment->Lines.SetText(c.typed);
            (c.button == mrOk ? d->Button1 : d->Button2)->Click();
            return d->ModalResult();
        };
        std::string comment = "old";
        EXPECT_EQ(ShowCommentDialog(comment), c.result) << c.typed;
        EXPECT_EQ(comment, c.stored) << c.typed;
        EXPECT_EQ(shownText, "old\n");
    }
}

// Rows as "comment|url|refer" with "*" before a checked one, joined by "; ".
std::string Rows(TListView* view) {
    std::string s;
    for (int i = 0; i < view->Items.Count(); ++i) {
        TListItem* r = view->Items[i];
        if (i) s += "; ";
        s += (r->Checked() ? "*" : "") + r->Caption();
        for (int j = 0; j < r->SubItems().Count(); ++j) s += "|" + r->SubItems().Strings(j);
    }
    return s;
}

struct AddMultiTest : SmallDialogTest {
    QStringList list;
    std::vector<std::string> jobs;  // the sources the job dialog was shown for
    void SetUp() override {
        SmallDialogTest::SetUp();
        for (const char* t :
             {"c1", "r1", " http://a/1.torrent ", "c2", "r2", "http://b/2.torrent", "c3"})
            list.Add(t, int32_t(std::strlen(t)), 0);
    }
    // Answers the add-several dialog with `act` and cancels each job dialog it leads to.
    void Answer(std::function<void(TfrmAddMulti*)> act) {
        answer = [this, act](TCustomForm* f) {
            if (auto* j = dynamic_cast<TfrmJob*>(f)) {
                jobs.push_back(j->edTorrent->Text());
                return int(mrCancel);
            }
            act(static_cast<TfrmAddMulti*>(f));
            return f->ModalResult();
        };
    }
};

TEST_F(AddMultiTest, SevenTextsGiveTwoRowsAndOkWithNoneCheckedAddsNothing) {
    std::string rows;
    Answer([&](TfrmAddMulti* d) {
        rows = Rows(d->lvUrls);
        d->Button1->Click();
    });
    EXPECT_TRUE(ShowAddMultiDialog(list));
    EXPECT_EQ(rows, "c1| http://a/1.torrent |r1; c2|http://b/2.torrent|r2");
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(frmAddMulti->lvUrls->Items.Count(), 0);  // emptied after use
}

TEST_F(AddMultiTest, CheckedRowsBecomeJobsFirstToLastAndCancelAddsNone) {
    struct Case {
        std::function<void(TfrmAddMulti*)> check;
        int button;
        bool result;
        std::vector<std::string> jobs;
    };
    const Case cases[] = {
        {[](TfrmAddMulti* d) { d->Button3Click(d->Button3); },
         mrOk,
         true,
         {"http://a/1.torrent", "http://b/2.torrent"}},  // select all; the URL trimmed
        {[](TfrmAddMulti* d) {
             d->lvUrls->SetCheckedByUser(0, true);
             d->Button5Click(d->Button5);
         },
         mrOk,
         true,
         {"http://b/2.torrent"}},  // invert leaves the second
        {[](TfrmAddMulti* d) { d->Button3Click(d->Button3); }, mrCancel, false, {}},
    };
    for (const Case& c : cases) {
        jobs.clear();
        Answer([&](TfrmAddMulti* d) {
            c.check(d);
            (c.button == mrOk ? d->Button1 : d->Button2)->Click();
        });
        EXPECT_EQ(ShowAddMultiDialog(list), c.result);
        EXPECT_EQ(jobs, c.jobs);
    }
}

TEST_F(AddMultiTest, AColumnClickSortsAscendingIgnoringCase) {
    list.Clear();
    for (const char* t : {"beta", "r", "http://Z", "Alpha", "r", "http://y", "alpha2", "r",
                          "HTTP://x", "_under", "r", "http://w"})
        list.Add(t, int32_t(std::strlen(t)), 0);
    std::vector<std::string> orders;
    Answer([&](TfrmAddMulti* d) {
        for (int column : {0, 1, 1}) {
            d->lvUrls->ColumnClick(column);
            std::string s;
            for (int i = 0; i < d->lvUrls->Items.Count(); ++i)
                s += d->lvUrls->Items[i]->Caption() + " ";
            orders.push_back(s);
        }
        d->Button2->Click();
    });
    ShowAddMultiDialog(list);
    // "_" (0x5F) sorts before every letter, whose case counts for nothing; a second click on
    // the same header sorts the same way again.
    EXPECT_EQ(orders,
              (std::vector<std::string>{"_under Alpha alpha2 beta ", "_under alpha2 Alpha beta ",
                                        "_under alpha2 Alpha beta "}));
    EXPECT_EQ(frmAddMulti->SortColumn, 1);
}

TEST_F(AddMultiTest, ARequestWhileOpenGetsASecondFormAndTheFirstKeepsItsRows) {
    std::vector<TCustomForm*> forms;
    std::string before, after;
    answer = [&](TCustomForm* f) {
        forms.push_back(f);
        auto* d = static_cast<TfrmAddMulti*>(f);
        if (forms.size() == 1) {
            before = Rows(d->lvUrls);
            QStringList other;
            other.Add("c9", 2, 0);
            other.Add("r9", 2, 0);
            other.Add("http://c/9", 10, 0);
            EXPECT_FALSE(ShowAddMultiDialog(other));
            after = Rows(d->lvUrls);
        }
        d->Button2->Click();
        return d->ModalResult();
    };
    EXPECT_FALSE(ShowAddMultiDialog(list));
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0], frmAddMulti);
    EXPECT_NE(forms[1], frmAddMulti);
    EXPECT_EQ(before, after);
}

TEST_F(SmallDialogTest, TheSiteDialogWritesBackTrimmedTextsAndNeedsANameAndAUrl) {
    struct Case {
        const char *name, *url, *comment;
        int button;
        bool result;
        const char* back;  // name|url|comment after the call
    };
    const Case cases[] = {
        {" Site ", "  http://s/  ", " note\t", mrOk, true, "Site|http://s/|note"},
        {"Site", "   ", "c", mrOk, false, "Site||c"},                   // a URL of blanks only
        {"", "http://s/", "", mrOk, false, "|http://s/|"},              // no name
        {" Site ", " u ", " c ", mrCancel, false, "old|older|oldest"},  // Cancel: unchanged
    };
    for (const Case& c : cases) {
        std::string seen;
        answer = [&](TCustomForm* f) {
            auto* d = static_cast<TfrmSite*>(f);
            seen = d->edName->Text() + "|" + d->edUrl->Text() + "|" + d->mmComment->Lines.Text();
            d->edName->SetTextByUser(c.name);
            d->edUrl->SetTextByUser(c.url);
            d->mmComment->Lines.SetText(c.comment);
            (c.button == mrOk ? d->Button1 : d->Button2)->Click();
            return d->ModalResult();
        };
        std::string name = "old", url = "older", comment = "oldest";
        EXPECT_EQ(ShowSiteDialog(name, url, comment), c.result) << c.back;
        EXPECT_EQ(name + "|" + url + "|" + comment, c.back);
        EXPECT_EQ(seen, "old|older|oldest\n");
    }
    // Asked again while open: refused at once, the open one untouched.
    bool second = true;
    answer = [&](TCustomForm* f) {
        std::string n = "x", u = "y", m = "z";
        second = ShowSiteDialog(n, u, m);
        EXPECT_EQ(static_cast<TfrmSite*>(f)->edName->Text(), "a");
        return int(mrCancel);
    };
    std::string n = "a", u = "b", m = "c";
    EXPECT_FALSE(ShowSiteDialog(n, u, m));
    EXPECT_FALSE(second);
    EXPECT_EQ(shown.back(), "TfrmSite");
}

TEST_F(SmallDialogTest, TheAboutCaptionIsTheTitleASpaceAndTheVersion) {
    std::string caption, link;
    bool underlined = false, hand = false;
    answer = [&](TCustomForm* f) {
        auto* a = static_cast<TfrmAbout*>(f);
        caption = a->Caption();
        underlined = a->Label1->Font.Style & fsUnderline;
        hand = a->Label1->Cursor == crHandPoint;
        return int(mrOk);
    };
    ShowAboutDialog("v1.2.0.228");
    EXPECT_EQ(caption, Application()->Title + " v1.2.0.228");
    EXPECT_TRUE(underlined && hand);
}

}  // namespace
}  // namespace cltui

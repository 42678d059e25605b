// The delete question on its model: which boxes are usable, and which answers OK gives.
#include "client/ui/sdelete.h"

#include <string>

#include "tests/client_ui/clientuitest.h"

namespace cltui {
namespace {

struct DeleteJobTest : MainWindowTest {
    void SetUp() override {
        MainWindowTest::SetUp();
        // The main window first, as in the program: the first form made without an owner becomes
        // the application's main form, and the kept dialogs must not.
        Make();
    }
    // The answers as "jobs files trash ok", each 0 or 1.
    std::string Ask(bool trashAllowed) {
        bool jobs = true, files = true, trash = true;
        const bool ok = ShowDeleteJobDialog(jobs, files, trash, trashAllowed);
        return std::string{char('0' + jobs),  ' ', char('0' + files), ' ',
                           char('0' + trash), ' ', char('0' + ok)};
    }
    // The boxes as "<checked><enabled>" each: torrent, downloaded, trash.
    static std::string Boxes(TfrmDeleteJob* f) {
        std::string s;
        for (TCheckBox* b : {f->cbTorrent, f->cbDownloaded, f->cbTrash})
            s += std::string{char('0' + b->Checked()), char('0' + b->Enabled()), ' '};
        return s;
    }
};

TEST_F(DeleteJobTest, TheTrashBoxGovernsTheDeleteBoxesAndTheAnswers) {
    struct Case {
        bool allowed;
        bool torrent, downloaded, trash;  // the states the user leaves
        const char* boxes;                // as the user sees them before OK
        const char* answers;
    };
    const Case cases[] = {
        // trash chosen: the delete boxes are greyed and ignored, though left checked
        {true, true, true, true, "10 10 11 ", "0 0 1 1"},
        // trash unchecked: the delete boxes answer
        {true, true, false, false, "11 01 01 ", "1 0 0 1"},
        {true, false, true, false, "01 11 01 ", "0 1 0 1"},
        // nothing chosen: OK counts as no answer
        {true, false, false, false, "01 01 01 ", "0 0 0 0"},
        // trash not allowed: its box is greyed, still checked, and never answered
        {false, false, false, true, "01 01 10 ", "0 0 0 0"},
        {false, true, true, true, "11 11 10 ", "1 1 0 1"},
    };
    for (const Case& c : cases) {
        std::string seen;
        answer = [&](TCustomForm* f) {
            auto* d = static_cast<TfrmDeleteJob*>(f);
            if (d->cbTrash->Enabled()) d->cbTrash->SetCheckedByUser(false);
            d->cbTorrent->SetCheckedByUser(c.torrent);
            d->cbDownloaded->SetCheckedByUser(c.downloaded);
            if (d->cbTrash->Enabled())
                d->cbTrash->SetCheckedByUser(c.trash);
            else
                d->cbTrash->SetChecked(c.trash);
            seen = Boxes(d);
            d->Button1->Click();
            return d->ModalResult();
        };
        EXPECT_EQ(Ask(c.allowed), c.answers) << c.boxes;
        EXPECT_EQ(seen, c.boxes) << c.answers;
    }
    EXPECT_EQ(frmDeleteJob->Caption(), "Delete job");
}

TEST_F(DeleteJobTest, CheckingTheTrashAgainGreysTheDeleteBoxesAndCancelAnswersNothing) {
    std::string states;
    answer = [&](TCustomForm* f) {
        auto* d = static_cast<TfrmDeleteJob*>(f);
        d->cbTrash->SetCheckedByUser(false);
        d->cbTorrent->SetCheckedByUser(false);
        d->cbDownloaded->SetCheckedByUser(false);
        states = Boxes(d);
        d->cbTorrent->SetCheckedByUser(true);
        d->cbTrash->SetCheckedByUser(true);
        states += "| " + Boxes(d);
        EXPECT_TRUE(d->DialogKey(VK_ESCAPE));
        return d->ModalResult();
    };
    EXPECT_EQ(Ask(true), "0 0 0 0");
    EXPECT_EQ(states.substr(states.find('|') + 2), "10 00 11 ");
    EXPECT_EQ(states.substr(3, 3), "01 ");
    // The shared form kept its boxes for the next use.
    EXPECT_TRUE(frmDeleteJob->cbTorrent->Checked());
}

TEST_F(DeleteJobTest, ASecondRequestWhileOpenGetsAFormOfItsOwn) {
    std::vector<TCustomForm*> forms;
    std::string inner;
    answer = [&](TCustomForm* f) {
        forms.push_back(f);
        auto* d = static_cast<TfrmDeleteJob*>(f);
        if (forms.size() == 1) {
            inner = Ask(true);
            d->Button2->Click();
        } else {
            d->cbTrash->SetCheckedByUser(true);
            d->Button1->Click();
        }
        return d->ModalResult();
    };
    EXPECT_EQ(Ask(true), "0 0 0 0");
    EXPECT_EQ(inner, "0 0 1 1");
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0], frmDeleteJob);
    EXPECT_NE(forms[1], frmDeleteJob);
}

}  // namespace
}  // namespace cltui

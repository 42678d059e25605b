// The self-closing question driven tick by tick through its timer handler, without a display.
#include "client/ui/sauto.h"

#include <string>

#include "tests/client_ui/clientuitest.h"
#include "toolkit/qutility.h"

namespace cltui {
namespace {

struct AutoCloseTest : MainWindowTest {
    void SetUp() override {
        MainWindowTest::SetUp();
        // The main window first, as in the program: the first form made without an owner becomes
        // the application's main form, and the kept dialogs must not.
        Make();
    }
};

TEST_F(AutoCloseTest, CountsDownInTheCaptionAndAnswersNoOnTheTickAfterTheLast) {
    struct Case {
        int seconds;
        int ticks;             // ticks the test gives before it presses Go itself
        const char* captions;  // after tick 1, after tick 60 (or the last one given)
        bool result;
    };
    const Case cases[] = {
        {60, 100, "Quorlavin ( 59 )|Quorlavin ( 0 )", false},  // closes itself on tick 61
        {0, 100, "Quorlavin|Quorlavin", true},                 // no countdown: waits for Go
        {-5, 100, "Quorlavin|Quorlavin", true},                // a negative count is none
    };
    for (const Case& c : cases) {
        std::string captions, labels;
        int given = 0;
        answer = [&](TCustomForm* f) {
            auto* a = static_cast<TfrmAutoClose*>(f);
            EXPECT_TRUE(a->StayOnTop);
            EXPECT_TRUE(a->Timer1->Enabled());
            EXPECT_EQ(a->Caption(), "Quorlavin");
            labels = a->Label1->Caption() + "|" + a->Label2->Caption();
            while (a->ModalResult() == mrNone && given < c.ticks) {
                a->Timer1->Timer();
                ++given;
                if (given == 1) captions = a->Caption();
                if (given == 60) captions += "|" + a->Caption();
            }
            if (a->ModalResult() == mrNone) a->btGo->Click();
            return a->ModalResult();
        };
        EXPECT_EQ(ShowAutoCloseDialog("New?", "Quorlavin", c.seconds), c.result) << c.seconds;
        EXPECT_EQ(given, c.seconds > 0 ? c.seconds + 1 : c.ticks) << c.seconds;
        EXPECT_EQ(captions, c.captions) << c.seconds;
        EXPECT_EQ(labels, "New?|Ver: 1.2.0.228");
        EXPECT_FALSE(frmAutoClose->Timer1->Enabled());
    }
}

TEST_F(AutoCloseTest, EnterAnswersGoEscNothingAndASecondCallWhileUpIsRefused) {
    struct Case {
        uint16_t key;
        bool used;    // the form took the key
        bool result;  // what the question answers afterwards
    };
    const Case cases[] = {{VK_RETURN, true, true},     // the default button
                          {VK_ESCAPE, false, false}};  // bound to nothing: closed as Cancel
    for (const Case& c : cases) {
        bool second = true;
        int after = -1;
        answer = [&](TCustomForm* f) {
            second = ShowAutoCloseDialog("Again?", "Other", 60);
            EXPECT_EQ(f->Caption(), "Quorlavin");  // the second call touched nothing
            EXPECT_EQ(f->DialogKey(c.key), c.used);
            after = f->ModalResult();
            if (after == mrNone) f->Close();  // the title bar's close box
            return f->ModalResult();
        };
        EXPECT_EQ(ShowAutoCloseDialog("New?", "Quorlavin", 60), c.result) << c.key;
        EXPECT_FALSE(second);
        EXPECT_EQ(after, c.used ? int(mrOk) : int(mrNone));
    }
}

TEST_F(AutoCloseTest, TheVersionLineShowsTheNewerVersionOnceRecorded) {
    SetGlobalVersionWord(0x01030005);
    std::string label;
    answer = [&](TCustomForm* f) {
        label = static_cast<TfrmAutoClose*>(f)->Label2->Caption();
        return int(mrCancel);
    };
    EXPECT_FALSE(ShowAutoCloseDialog("New?", "Quorlavin", 60));
    SetGlobalVersionWord(kProgramVersion);
    EXPECT_EQ(label, "Ver: 1.3.0.5");
}

}  // namespace
}  // namespace cltui

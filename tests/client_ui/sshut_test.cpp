// The shut-down countdown driven tick by tick through its timer handler, without a display,
// and the power-off request that follows it.
#include "client/ui/sshut.h"

#include <unistd.h>

#include <string>

#include "tests/client_ui/clientuitest.h"

namespace cltui {
namespace {

// Fixture: the power-off recorder lists, in order, which of the three files exist when the
// power-off is asked for, then "poweroff". `accept` and `refusal` script the answer and the error
// code.
struct ShutdownTest : MainWindowTest {
    std::vector<std::string> calls;
    bool accept = true;
    int refusal = 0;
    void SetUp() override {
        MainWindowTest::SetUp();
        SetPowerOffRequest([this](int& error) {
            // What the program had saved by the time the power-off was asked for.
            for (const char* f : {"jobs.torrent", "user.ini", "config.torrent"})
                if (access(box.Path(f).c_str(), F_OK) == 0) calls.push_back(f);
            calls.push_back("poweroff");
            // The error code matters only on refusal, where the dialog shows it in a message.
            error = accept ? 0 : refusal;
            return accept;
        });
    }
    void TearDown() override {
        // The recorder captures `this`, so it is cleared before the fixture goes away.
        SetPowerOffRequest(nullptr);
        MainWindowTest::TearDown();
    }
};

TEST_F(ShutdownTest, CountsDownTextAndBarThenShutsDownOnTheTickAfterTheLast) {
    struct Case {
        int seconds;
        int total;  // what is counted down
    };
    // A count of 0 or below falls back to 15 seconds.
    const Case cases[] = {{15, 15},  // the periodic driver's call
                          {0, 15},   // no count given
                          {-4, 15},  // a negative count
                          {3, 3}};   // a short one
    for (const Case& c : cases) {
        std::string texts, bars;
        int ticks = 0;
        answer = [&](TCustomForm* f) {
            auto* s = static_cast<TfrmShutdown*>(f);
            EXPECT_TRUE(s->StayOnTop);
            texts = s->Label1->Caption();
            // The bound of 100 ticks stops the loop should the countdown never end.
            while (s->ModalResult() == mrNone && ticks < 100) {
                s->Timer1Timer(s->Timer1);
                ++ticks;
                if (s->ModalResult() != mrNone) break;
                // substr(33) cuts the 33-character "The computer will be shutdown in " prefix,
                // leaving for example "14 seconds.".
                texts += "|" + s->Label1->Caption().substr(33);
                bars += std::to_string(s->ProgressBar1->Position()) + " ";
            }
            return s->ModalResult();
        };
        calls.clear();
        EXPECT_TRUE(ShowShutdownDialog(c.seconds)) << c.seconds;
        // One tick for each second of the count, plus one more that closes the dialog and asks for
        // the power-off: 15 gives 16 ticks.
        EXPECT_EQ(ticks, c.total + 1) << c.seconds;
        EXPECT_EQ(calls, std::vector<std::string>{"poweroff"});
        EXPECT_EQ(frmShutdown, nullptr);
        if (c.total == 15) {
            EXPECT_EQ(texts,
                      "The computer will be shutdown in 15 seconds.|14 seconds.|13 seconds.|12 "
                      "seconds.|11 seconds.|10 seconds.|9 seconds.|8 seconds.|7 seconds.|6 "
                      "seconds.|5 seconds.|4 seconds.|3 seconds.|2 seconds.|1 seconds.|0 seconds.")
                << c.seconds;
            // The bar's position is elapsed seconds × 100 / total, truncated: 1 × 100 / 15 = 6, 2
            // × 100 / 15 = 13, 15 × 100 / 15 = 100.
            EXPECT_EQ(bars, "6 13 20 26 33 40 46 53 60 66 73 80 86 93 100 ") << c.seconds;
        } else {
            EXPECT_EQ(bars, "33 66 100 ");
        }
    }
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(ShutdownTest, EscCancelsAndASecondCallWhileUpIsRefused) {
    Make();
    form->Core.AppOption.Shutdown = true;
    bool second = true;
    answer = [&](TCustomForm* f) {
        auto* s = static_cast<TfrmShutdown*>(f);
        EXPECT_EQ(frmShutdown, s);
        s->Timer1Timer(s->Timer1);
        second = ShowShutdownDialog(15);
        // Esc cancels: the dialog returns false, no power-off is asked for, and the Shutdown
        // option stays set.
        EXPECT_TRUE(s->DialogKey(VK_ESCAPE));
        return s->ModalResult();
    };
    EXPECT_FALSE(ShowShutdownDialog(15));
    EXPECT_FALSE(second);
    EXPECT_EQ(shown, std::vector<std::string>{"TfrmShutdown"});
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(form->Core.AppOption.Shutdown);
    // The next drop of the counts shows it again.
    answer = [](TCustomForm* f) {
        static_cast<TfrmShutdown*>(f)->Button1->Click();
        return f->ModalResult();
    };
    // Button1 closes the dialog as the timer's end does: the dialog returns true and asks for the
    // power-off.
    EXPECT_TRUE(ShowShutdownDialog(15));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "poweroff");
}

TEST_F(ShutdownTest, TheFilesAreSavedBeforeARefusedRequestIsShownWithItsNumber) {
    Make();
    accept = false;
    refusal = 13;
    answer = [](TCustomForm* f) {
        // Return accepts the dialog just as the countdown's end would.
        EXPECT_TRUE(static_cast<TfrmShutdown*>(f)->DialogKey(VK_RETURN));
        return f->ModalResult();
    };
    EXPECT_TRUE(ShowShutdownDialog(15));
    // All three files already exist when the power-off is asked for, so saving comes before the
    // request.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"jobs.torrent", "user.ini", "config.torrent", "poweroff"}));
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    // A refused request is shown with its error code, here 13, in a message box with only an OK
    // button.
    EXPECT_EQ(dialogs.Messages[0].Text, "Can't shutdown computer, Error Code: 13");
    EXPECT_EQ(dialogs.Messages[0].Flags, MB_OK);
}

}  // namespace
}  // namespace cltui

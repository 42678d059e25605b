#include "components/qanimatedbutton.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/components/testform.h"

namespace {

constexpr TColor kForm = 0x336699;
constexpr TColor kFrames[3] = {0x0000C0, 0x00C000, 0xC00000};

class CountingAnimated : public QAnimatedButton {
  public:
    using QAnimatedButton::QAnimatedButton;
    void Invalidate() override {
        ++invalidates;
        QAnimatedButton::Invalidate();
    }
    int invalidates = 0;
};

struct QAnimatedButtonTest : ::testing::Test {
    TTestForm form;
    TImageList* images = nullptr;
    CountingAnimated* button = nullptr;
    int completes = 0;
    std::string stopArgs;  // the Stop argument OnComplete received, one letter a call
    void SetUp() override {
        images = new TImageList(&form);
        images->Width = images->Height = 10;
        for (TColor c : kFrames) {
            TBitmap b(10, 10);
            b.Canvas().Brush.Color = c;
            b.Canvas().FillRect(Rect(0, 0, 10, 10));
            images->Add(b);
        }
        button = Make(10, 10);
    }
    CountingAnimated* Make(int left, int top) {
        auto* b = new CountingAnimated(&form);
        b->SetParent(&form);
        b->SetBounds(left, top, 10, 10);
        b->OnComplete = [this](TObject*, bool& stop) {
            ++completes;
            stopArgs += stop ? 'T' : 'F';
        };
        return b;
    }
    // The frame a button shows: 'A', 'B', 'C', or '-' for nothing drawn.
    static char Shown(const TBitmap& shot, const TControl* b) {
        TColor c = shot.Pixel(b->Left() + 5, b->Top() + 5);
        for (int i = 0; i < 3; ++i)
            if (c == kFrames[i]) return char('A' + i);
        return c == kForm ? '-' : '?';
    }
    char Shown(const TControl* b) { return Shown(form.Snapshot(), b); }
    // Ticks the button's own timer `n` times, painting after each; the frames shown.
    std::string Tick(int n) {
        std::string seen;
        for (int i = 0; i < n; ++i) {
            if (button->OwnTimer()) button->OwnTimer()->Timer();
            seen += Shown(button);
        }
        return seen;
    }
};

TEST_F(QAnimatedButtonTest, FrameSequenceWithOneCompletionPerCycle) {
    button->SetImages(images);
    button->SetActive(true);
    ASSERT_TRUE(button->Active());
    EXPECT_EQ(button->Frame(), -1);
    EXPECT_EQ(Shown(button), 'A');  // started, not yet ticked: the first frame
    EXPECT_EQ(button->OwnTimer()->Interval(), 100);
    EXPECT_EQ(Tick(7), "ABCABCA");
    EXPECT_EQ(completes, 2);
    EXPECT_EQ(stopArgs, "FF");  // Loop proposes to carry on
}

TEST_F(QAnimatedButtonTest, CompletionAnswerStopsOrCarriesOn) {
    struct Case {
        bool loop;
        int answer;  // -1: leave the proposal, else the value the handler sets
        const char* seen;
        bool activeAfter;
        char proposed;
    };
    const Case cases[] = {
        {true, -1, "ABCAB", true, 'F'},    // looping on
        {true, 1, "ABC--", false, 'F'},    // the handler stops a looping button
        {false, -1, "ABC--", false, 'T'},  // one pass, then stopped and drawing nothing
        {false, 0, "ABCAB", true, 'T'},    // the handler carries a one-pass button on
    };
    for (const Case& c : cases) {
        completes = 0;
        stopArgs.clear();
        button->Loop = c.loop;
        button->OnComplete = [&](TObject*, bool& stop) {
            ++completes;
            stopArgs += stop ? 'T' : 'F';
            if (c.answer >= 0) stop = c.answer == 1;
        };
        button->SetImages(images);
        button->SetActive(true);
        std::string seen = Tick(3);
        int before = button->invalidates;
        button->OwnTimer()->Timer();
        // A stopping completion does not repaint.
        EXPECT_EQ(button->invalidates, before + (c.activeAfter ? 1 : 0)) << c.loop << c.answer;
        seen += Shown(button);
        seen += Tick(1);
        EXPECT_EQ(seen, c.seen) << c.loop << c.answer;
        EXPECT_EQ(button->Active(), c.activeAfter);
        EXPECT_EQ(stopArgs, std::string(1, c.proposed)) << c.loop << c.answer;
        if (!c.activeAfter) {
            EXPECT_EQ(button->Frame(), -1);
            ASSERT_NE(button->OwnTimer(), nullptr);  // kept, only disabled
            EXPECT_FALSE(button->OwnTimer()->Enabled());
        }
        button->SetActive(false);
        button->SetImages(nullptr);
    }
}

TEST_F(QAnimatedButtonTest, StoppedButtonDrawsNothingButOnPaintRuns) {
    int paints = 0;
    button->OnPaint = [&](TObject*) { ++paints; };
    button->SetImages(images);
    EXPECT_EQ(Shown(button), '-');
    EXPECT_EQ(paints, 1);
}

TEST_F(QAnimatedButtonTest, StartingNeedsImagesAndAPositiveInterval) {
    // Active before Images: stays off, and a later Images does not start it.
    button->SetActive(true);
    EXPECT_FALSE(button->Active());
    button->SetImages(images);
    EXPECT_FALSE(button->Active());
    EXPECT_EQ(button->OwnTimer(), nullptr);
    // A non-positive interval refuses to start.
    button->SetInterval(0);
    EXPECT_FALSE(button->Start());
    EXPECT_FALSE(button->Active());
    // Changing the interval while stopped does not start it.
    button->SetInterval(50);
    EXPECT_FALSE(button->Active());
    // While running it restarts from the first frame with the new period.
    ASSERT_TRUE(button->Start());
    EXPECT_EQ(Tick(2), "AB");
    button->SetInterval(70);
    EXPECT_TRUE(button->Active());
    EXPECT_EQ(button->Frame(), -1);
    EXPECT_EQ(button->OwnTimer()->Interval(), 70);
    EXPECT_EQ(Tick(1), "A");
    // Delay is only stored.
    button->Delay = 500;
    EXPECT_EQ(Tick(1), "B");
}

TEST_F(QAnimatedButtonTest, EmptiedImagesStopAndFreeTheTimer) {
    for (bool byTick : {true, false}) {
        button->SetImages(images);
        ASSERT_TRUE(button->Start());
        TImageList empty(nullptr);
        button->SetImages(&empty);
        if (byTick)
            button->OwnTimer()->Timer();
        else
            form.Snapshot();
        EXPECT_EQ(button->OwnTimer(), nullptr) << byTick;
        EXPECT_FALSE(button->Active());
        button->SetImages(nullptr);
    }
}

TEST_F(QAnimatedButtonTest, HiddenButtonKeepsItsFrameWhileTheTimerTicks) {
    button->SetImages(images);
    button->SetActive(true);
    EXPECT_EQ(Tick(2), "AB");
    button->Hide();
    for (int i = 0; i < 5; ++i) button->OwnTimer()->Timer();
    EXPECT_EQ(button->Frame(), 1);
    EXPECT_TRUE(button->OwnTimer()->Enabled());
    button->Show();
    EXPECT_EQ(Tick(1), "C");
}

TEST_F(QAnimatedButtonTest, AutoSizeAndStretch) {
    button->SetBounds(10, 10, 30, 20);
    button->SetImages(images);
    button->SetAutoSize(true);
    EXPECT_EQ(button->BoundsRect(), Bounds(10, 10, 10, 10));
    button->SetAutoSize(false);
    button->SetBounds(10, 10, 30, 20);
    button->Stretch = true;
    button->SetActive(true);
    TBitmap shot = form.Snapshot();
    EXPECT_EQ(shot.Pixel(10 + 29, 10 + 19), kFrames[0]);  // scaled over the whole control
    EXPECT_EQ(shot.Pixel(10 + 30, 10 + 19), kForm);
    EXPECT_TRUE(button->Active());
    button->SetActive(false);
    EXPECT_EQ(button->OwnTimer(), nullptr);
}

TEST_F(QAnimatedButtonTest, ManagerStepsEachButtonOnceAndDropsAStoppedOne) {
    auto* manager = new QAnimateManager(&form);
    auto* once = Make(30, 10);
    once->Loop = false;
    button->SetImages(images);
    once->SetImages(images);
    // Not active yet: registering starts nothing.
    button->SetManager(manager);
    EXPECT_EQ(manager->SharedTimer(), nullptr);
    manager->SetActive(true);
    ASSERT_NE(manager->SharedTimer(), nullptr);
    EXPECT_TRUE(manager->SharedTimer()->Enabled());
    EXPECT_EQ(manager->SharedTimer()->Interval(), 100);
    once->SetManager(manager);
    EXPECT_TRUE(manager->AddClient(button));  // twice: still one entry
    EXPECT_FALSE(manager->AddClient(nullptr));
    ASSERT_EQ(manager->Clients().size(), 2u);
    EXPECT_FALSE(button->Active());  // managed buttons have no running timer of their own
    // Managed but not stepped yet: the first frame.
    TBitmap shot = form.Snapshot();
    EXPECT_EQ(Shown(shot, button), 'A');
    EXPECT_EQ(Shown(shot, once), 'A');
    std::string seen, seenOnce;
    for (int i = 0; i < 5; ++i) {
        manager->SharedTimer()->Timer();
        shot = form.Snapshot();
        seen += Shown(shot, button);
        seenOnce += Shown(shot, once);
    }
    EXPECT_EQ(seen, "ABCAB");      // one step a tick, though added twice
    EXPECT_EQ(seenOnce, "ABC--");  // completed with Stop: dropped, drawing nothing
    EXPECT_EQ(once->Manager(), nullptr);
    EXPECT_EQ(button->Manager(), manager);
    ASSERT_EQ(manager->Clients().size(), 1u);
    EXPECT_EQ(manager->Clients()[0], button);
    // The interval reaches the running timer.
    manager->SetInterval(40);
    EXPECT_EQ(manager->SharedTimer()->Interval(), 40);
    // The last client leaving stops the timer; the manager's end clears the button's link.
    EXPECT_TRUE(manager->RemoveClient(once));  // not registered: still "a button and a list"
    EXPECT_TRUE(manager->SharedTimer()->Enabled());
    EXPECT_TRUE(manager->RemoveClient(button));
    EXPECT_FALSE(manager->SharedTimer()->Enabled());
    manager->AddClient(button);
    EXPECT_TRUE(manager->SharedTimer()->Enabled());
    delete manager;
    EXPECT_EQ(button->Manager(), nullptr);
}

TEST_F(QAnimatedButtonTest, FreedPartnersAreForgotten) {
    auto* manager = new QAnimateManager(&form);
    auto* other = Make(30, 10);
    other->SetManager(manager);
    button->SetManager(manager);
    delete other;  // a freed button leaves the manager's list
    ASSERT_EQ(manager->Clients().size(), 1u);
    EXPECT_EQ(manager->Clients()[0], button);
    // Taking the button to another manager: off the old list, its own timer freed.
    button->SetImages(images);
    button->SetActive(true);
    auto* second = new QAnimateManager(&form);
    button->SetManager(second);
    EXPECT_TRUE(manager->Clients().empty());
    EXPECT_EQ(button->OwnTimer(), nullptr);
    // A freed image list is forgotten: the next paint and step find no images.
    delete images;
    images = nullptr;
    EXPECT_EQ(button->Images(), nullptr);
    EXPECT_EQ(Shown(button), '-');
    EXPECT_FALSE(button->Step());
}

}  // namespace

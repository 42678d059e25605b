/*
 * Tests the UI layer's core behaviour with no display. The areas covered are component ownership,
 * loading and removal notices, string lists, mouse capture, aligned layout, modal results, change
 * events, the screen's form list and stacking order, nested busy cursors and menus. Each test
 * builds forms and controls in memory and drives them with calls such as MouseInput, SetBounds or
 * ShowModal. It then checks strings or counters kept by the handlers. Where a backend call must be
 * seen, a test installs a TNullBackend subclass and removes it before the subclass goes out of
 * scope.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/uiforms.h"
#include "platform/ui/uimenus.h"
#include "platform/ui/uistdctrls.h"
#include "tests/ui/nullbackend.h"

namespace {

// Appends to a string that the caller owns, so the string must outlive the recorder.
class Recorder : public TComponent {
  public:
    Recorder(TComponent* owner, std::string& log) : TComponent(owner), log_(log) {}
    // IsLoading is read before TComponent::Loaded runs, so the log shows the state the component
    // was in when it was loaded.
    void Loaded() override {
        log_ += Name + (IsLoading() ? ":loading " : ":? ");
        TComponent::Loaded();
    }
    // Only removals are logged; other operations pass silently.
    void Notification(TComponent* c, TOperation op) override {
        if (op == opRemove) log_ += Name + "-sees-" + c->Name + "-go ";
    }

  private:
    std::string& log_;
};

TEST(UiComponentTest, OwnershipLoadingAndRemovalNotices) {
    std::string log;
    auto* root = new TComponent(nullptr);
    // The root is marked loading before its children exist. When LoadedTree reaches each child,
    // the expected log shows it still loading, and afterwards the root no longer is.
    root->SetLoading();
    auto* a = new Recorder(root, log);
    a->Name = "a";
    auto* b = new Recorder(root, log);
    b->Name = "b";
    auto* outsider = new Recorder(nullptr, log);
    outsider->Name = "x";
    // x has no owner, so it learns of a's removal only through this request; the log shows x told
    // before a's sibling b.
    outsider->FreeNotification(a);
    LoadedTree(root);
    EXPECT_EQ(log, "a:loading b:loading ");
    EXPECT_FALSE(root->IsLoading());
    // FindComponent ignores case: "B" finds b.
    EXPECT_EQ(root->FindComponent("B"), b);
    log.clear();
    delete a;
    EXPECT_EQ(log, "x-sees-a-go b-sees-a-go ");
    EXPECT_EQ(root->ComponentCount(), 1);
    log.clear();
    // Deleting root frees b, and the log stays empty. outsider has no owner, so it must be deleted
    // by hand.
    delete root;  // frees b with it
    EXPECT_EQ(log, "");
    delete outsider;
}

TEST(UiStringListTest, LinesAndCaseInsensitiveSearch) {
    struct Case {
        const char* text;
        int count;
        const char* last;
    };
    const Case cases[] = {
        {"a\r\nb\nc\rd", 4, "d"},  // CR LF, LF and CR all end a line
        {"a\n\nb\n", 3, "b"},      // an empty line is kept
        {"", 0, ""},               // nothing
        {"\r\n", 1, ""},           // one empty line
    };
    for (const Case& c : cases) {
        TStringList l;
        // SetText splits at CR LF, lone LF and lone CR, and a trailing line end adds no empty
        // line: "\r\n" gives one empty line and "a\n\nb\n" gives three lines.
        l.SetText(c.text);
        ASSERT_EQ(l.Count(), c.count) << c.text;
        if (c.count) {
            EXPECT_EQ(l.Strings(c.count - 1), c.last);
        }
    }
    TStringList l;
    l.Add("Alpha");
    l.Add("beta");
    EXPECT_EQ(l.IndexOf("BETA"), 1);
    EXPECT_EQ(l.IndexOf("gamma"), -1);
    // The comparison ignores case and gives -1 because 'c' sorts before 'd'.
    EXPECT_EQ(CompareText("abc", "ABD"), -1);
    EXPECT_EQ(Trim(std::string("\t x y \n", 7)), "x y");
}

TEST(UiControlTest, CaptureKeepsTheMouseWithThePressedControl) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 100, 100);
    auto* box = new TPaintBox(&form);
    box->SetParent(&form);
    box->SetBounds(10, 10, 20, 20);
    LoadedTree(&form);
    std::string log;
    box->OnMouseMove = [&](TObject*, TShiftState, int x, int y) {
        log += "move" + std::to_string(x) + "," + std::to_string(y) + " ";
    };
    box->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int x, int) {
        log += "up" + std::to_string(x) + " ";
    };
    box->OnClick = [&](TObject*) { log += "click "; };
    form.OnClick = [&](TObject*) { log += "formclick "; };
    // Coordinates are the form's. The box spans 10..30, so (15,15) presses inside it and captures
    // the mouse. The move to (60,60) still reaches the box, in its own coordinates 60-10=50.
    form.MouseInput(WM_LBUTTONDOWN, 0, 15, 15);
    form.MouseInput(WM_MOUSEMOVE, ssLeft, 60, 60);  // dragged off: still the box's
    // The mouse-up still goes to the box (up50), but with the release outside the box, neither the
    // box nor the form gets a click.
    form.MouseInput(WM_LBUTTONUP, 0, 60, 60);       // released outside: no click
    form.MouseInput(WM_LBUTTONDOWN, 0, 80, 80);     // the form's own area
    form.MouseInput(WM_LBUTTONUP, 0, 80, 80);
    EXPECT_EQ(log, "move50,50 up50 formclick ");
    box->SetEnabled(false);  // a disabled windowless control lets the press through
    log.clear();
    form.MouseInput(WM_LBUTTONDOWN, 0, 15, 15);
    form.MouseInput(WM_LBUTTONUP, 0, 15, 15);
    EXPECT_EQ(log, "formclick ");
}

TEST(UiControlTest, AlignedChildrenShareTheClientArea) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    struct Case {
        TAlign align;
        int w, h;
        TRect bounds;
    };
    // Children are laid out in the order they join. The top bar takes 0..20 of 200 rows and the
    // bottom bar 176..200. Left and right then share the band 20..176, and alClient gets 40..250
    // of the 300 columns.
    const Case cases[] = {
        {alTop, 0, 20, Rect(0, 0, 300, 20)},        // tool bar across the top
        {alBottom, 0, 24, Rect(0, 176, 300, 200)},  // status bar
        {alLeft, 40, 0, Rect(0, 20, 40, 176)},      // between the two
        {alRight, 50, 0, Rect(250, 20, 300, 176)},
        {alClient, 0, 0, Rect(40, 20, 250, 176)},  // what is left
    };
    std::vector<TPaintBox*> boxes;
    for (const Case& c : cases) {
        auto* box = new TPaintBox(&form);
        box->Align = c.align;
        box->SetBounds(0, 0, c.w, c.h);
        box->SetParent(&form);
        boxes.push_back(box);
    }
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(boxes[i]->BoundsRect(), cases[i].bounds) << i;
    form.SetBounds(0, 0, 400, 300);  // a new size lays them out again
    // At 400 x 300, the client child spans 40..400-50=350 across and 20..300-24=276 down.
    EXPECT_EQ(boxes[4]->BoundsRect(), Rect(40, 20, 350, 276));
}

TEST(UiFormTest, ModalResultFromTheButtonAndTheHook) {
    TForm form(nullptr);
    auto* ok = new TButton(&form);
    ok->SetParent(&form);
    ok->ModalResult = mrOk;
    form.FinishCreate();
    // The hook stands in for the modal loop. It sees the form modal and clicks the button, whose
    // mrOk ends the loop. ShowModal passes back what the hook returns.
    TCustomForm::SetModalHook([&](TCustomForm* f) {
        EXPECT_TRUE(f->Modal());
        ok->Click();
        return f->ModalResult();
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_FALSE(form.Modal());
    TCustomForm::SetModalHook(nullptr);
    EXPECT_EQ(form.ShowModal(), mrCancel);  // no display, no script: cancelled
}

TEST(UiFormTest, EditChangeAndCheckBoxClickFollowTheirState) {
    TForm form(nullptr);
    auto* ed = new TEdit(&form);
    auto* cb = new TCheckBox(&form);
    form.FinishCreate();
    int changes = 0, clicks = 0;
    ed->OnChange = [&](TObject*) { ++changes; };
    cb->OnClick = [&](TObject*) { ++clicks; };
    // Each value is set twice but fires one event, so events follow changes of state, not calls.
    ed->SetText("6969");
    ed->SetText("6969");
    cb->SetChecked(true);
    cb->SetChecked(true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(clicks, 1);
}

TEST(UiScreenTest, FormsInCreationOrderAndBringToFrontStacksOnlyVisibleOnes) {
    struct Backend : TNullBackend {
        std::string raised;
        void BringToFront(TCustomForm* f) override { raised += f->Name; }
    } backend;
    // Other forms may already exist, so indices are counted from the total before a, b and c,
    // which are listed in creation order.
    const int base = Screen()->FormCount();
    TForm a(nullptr), b(nullptr), c(nullptr);
    a.Name = "a";
    b.Name = "b";
    c.Name = "c";
    auto stack = [] {
        std::string s;
        for (TCustomForm* f : TCustomForm::VisibleForms()) s += f->Name;
        return s;
    };
    ASSERT_EQ(Screen()->FormCount(), base + 3);
    EXPECT_EQ(Screen()->Forms(base), &a);
    EXPECT_EQ(Screen()->Forms(base + 2), &c);
    EXPECT_EQ(Screen()->Forms(base + 3), nullptr);  // past the last one
    EXPECT_EQ(Screen()->Forms(-1), nullptr);
    a.Show();
    b.Show();
    EXPECT_EQ(stack(), "ab");
    SetUiBackend(&backend);
    a.BringToFront();
    EXPECT_EQ(stack(), "ba");
    c.BringToFront();  // a hidden form is not raised: the desktop would show it
    EXPECT_EQ(stack(), "ba");
    a.BringToFront();  // already in front
    SetUiBackend(nullptr);
    EXPECT_EQ(stack(), "ba");
    // The backend hears a twice: the hidden c is skipped, while the last call reaches it even
    // though a is already in front.
    EXPECT_EQ(backend.raised, "aa");
}

TEST(UiScreenTest, HourglassScopesNestAndReachTheBackendOnChangeOnly) {
    struct Backend : TNullBackend {
        std::string log;
        void ScreenCursorChanged(bool busy) override { log += busy ? "busy " : "normal "; }
    } backend;
    SetUiBackend(&backend);
    {
        // Only the outermost scope's start and end reach ScreenCursorChanged, which gives "busy
        // normal".
        TBusyCursor outer;
        EXPECT_EQ(Screen()->Cursor(), crHourGlass);
        {
            TBusyCursor inner;  // a wait inside a wait: no second change
        }
        EXPECT_EQ(Screen()->Cursor(), crHourGlass);
    }
    EXPECT_EQ(Screen()->Cursor(), crDefault);
    SetUiBackend(nullptr);
    EXPECT_EQ(backend.log, "busy normal ");
}

TEST(UiMenuTest, ItemsRadioGroupsAndRemoval) {
    TForm form(nullptr);
    auto* menu = new TPopupMenu(&form);
    auto* a = new TMenuItem(&form);
    auto* b = new TMenuItem(&form);
    a->RadioItem = b->RadioItem = true;
    menu->Items()->Add(a);
    menu->Items()->Add(b);
    // a and b are radio items in one menu, so checking b unchecks a.
    a->SetChecked(true);
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    // Deleting an item takes it out of the menu that holds it.
    delete a;
    EXPECT_EQ(menu->Items()->Count(), 1);
    EXPECT_EQ(menu->Items()->Items(0), b);
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    b->SetEnabled(false);
    // A disabled item's Click does not reach OnClick.
    b->Click();
    EXPECT_EQ(clicks, 0);
    auto* main = new TMainMenu(&form);
    form.Menu = main;
    delete main;  // the form forgets a freed main menu
    EXPECT_EQ(form.Menu, nullptr);
}

}  // namespace

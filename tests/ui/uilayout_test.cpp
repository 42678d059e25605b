// The layout rule for texts on the models (fixed text metrics: 6 pixels a character and 13 a
// line at the default font), mnemonics in captions, wrapped text, and the keys that switch
// pages and follow mnemonics.
#include "platform/ui/uilayout.h"

#include <gtest/gtest.h>

#include "platform/ui/uistdctrls.h"

namespace {

TEST(UiMnemonicTest, TheAmpersandMarksTheMnemonicAndIsNeverDrawn) {
    struct Case {
        const char* caption;
        const char* drawn;
        int accel;
        char key;
    };
    const Case cases[] = {
        {"&Category:", "Category:", 0, 'C'},     // first letter
        {"Pa&th:", "Path:", 2, 'T'},             // inside, upper-cased
        {"Save && Quit", "Save & Quit", -1, 0},  // a doubled one draws one ampersand
        {"A&&B &x", "A&B x", 4, 'X'},            // both in one caption
        {"trailing&", "trailing", -1, 0},        // a lone one at the end is dropped
        {"&1 day", "1 day", 0, '1'},             // digits are mnemonics too
        {"plain", "plain", -1, 0},
    };
    for (const Case& c : cases) {
        int accel = -2;
        EXPECT_EQ(StripAccelChar(c.caption, &accel), c.drawn) << c.caption;
        EXPECT_EQ(accel, c.accel) << c.caption;
        EXPECT_EQ(AccelCharOf(c.caption), c.key) << c.caption;
    }
}

TEST(UiWrapTest, WordBreakKeepsEachLineInsideTheWidth) {
    TCanvas c;
    int cw = c.TextWidth("x");
    TRect r = Rect(0, 0, 10 * cw, 0);
    int line = c.TextHeight("Wg");
    // "aaaa bbbb" fits in ten characters; "cccccccccccc" is wider and stands alone.
    int h = c.DrawText("aaaa bbbb cc dd\ncccccccccccc x", r, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(h, 4 * line);  // "aaaa bbbb" "cc dd" "cccccccccccc" "x"
    EXPECT_EQ(r.Width(), 12 * cw);
    TRect one = Rect(0, 0, 10 * cw, 0);
    EXPECT_EQ(c.DrawText("aaaa bbbb cc", one, DT_CALCRECT), line);  // no break asked
}

struct LayoutForm : TForm {
    LayoutForm() : TForm(nullptr) {
        Name = "frmLayout";
        SetBounds(0, 0, 300, 200);
    }
    template <class T>
    T* Add(const char* name, const char* caption, int l, int t, int w, int h,
           TWinControl* parent = nullptr) {
        auto* c = new T(this);
        c->Name = name;
        c->SetParent(parent ? parent : this);
        c->SetCaption(caption);
        c->SetBounds(l, t, w, h);
        return c;
    }
};

TEST(UiLayoutRuleTest, LabelsTakeTheirTextWidthWhereThereIsRoomAndSitOnTheirFieldsLine) {
    LayoutForm f;
    const int cw = TCanvas().TextWidth("x");
    // A label cut to half its text with room before its field; one whose field follows at
    // once; one at the form's edge; a right-aligned one before its field.
    auto* roomy = f.Add<TLabel>("lbRoomy", "&Category:", 8, 10, 4 * cw, 10);
    auto* name = f.Add<TEdit>("edName", "", 8 + 20 * cw, 6, 80, 21);
    auto* tight = f.Add<TLabel>("lbTight", "Jobs in the queue", 8, 40, 5 * cw, 13);
    f.Add<TEdit>("edJobs", "", 8 + 7 * cw, 40, 40, 21);
    auto* edge = f.Add<TLabel>("lbEdge", "A caption that runs past the form", 250, 80, 40, 13);
    auto* right = f.Add<TLabel>("lbRight", "Port:", 60, 120, 2 * cw, 13);
    right->Alignment = DT_RIGHT;
    f.Add<TEdit>("edPort", "", 60 + 2 * cw + 4, 116, 50, 21);
    FitToText(&f);

    EXPECT_EQ(roomy->Width(), 9 * cw);  // "Category:" drawn whole
    EXPECT_EQ(roomy->Height(), 13);
    EXPECT_EQ(roomy->Top(), name->Top() + (21 - 13) / 2);  // centred on the edit's line
    EXPECT_EQ(tight->Width(), 7 * cw - 4);                 // up to the gap before its field
    EXPECT_EQ(edge->Width(), 33 * cw);                     // the form grew for it
    EXPECT_GE(f.Width(), 250 + 33 * cw);
    EXPECT_EQ(right->Left() + right->Width(), 60 + 2 * cw);  // grew to its left
    EXPECT_EQ(right->Width(), 5 * cw);

    // What is left: the tight label, which has no room.
    std::vector<std::string> faults = LayoutFaults(&f);
    ASSERT_EQ(faults.size(), 1u) << faults[0];
    EXPECT_EQ(faults[0].rfind("frmLayout.lbTight clipped: natural", 0), 0u) << faults[0];
}

TEST(UiLayoutRuleTest, ALongTextInAFixedLabelWithRoomForLinesWrapsInsteadOfWideningTheForm) {
    LayoutForm f;
    const int cw = TCanvas().TextWidth("x");
    // A hint with room for four lines; a fixed label one line high beside no field.
    auto* hint = f.Add<TLabel>("lbHint", "Select a category on the left, then edit its name", 8, 8,
                               20 * cw, 4 * 13);
    hint->AutoSize = false;
    auto* line = f.Add<TLabel>("lbLine", "One line that is long", 8, 80, 10 * cw, 13);
    line->AutoSize = false;
    FitToText(&f);

    EXPECT_TRUE(hint->Alignment & DT_WORDBREAK);
    EXPECT_EQ(hint->Width(), 20 * cw);  // wrapped within its width
    EXPECT_EQ(hint->Height(), 4 * 13);
    EXPECT_EQ(f.Width(), 300);  // the form kept its width
    EXPECT_FALSE(line->Alignment & DT_WORDBREAK);
    EXPECT_EQ(line->Width(), 21 * cw);  // too low to wrap: it widens
    EXPECT_TRUE(LayoutFaults(&f).empty()) << LayoutFaults(&f)[0];
}

TEST(UiLayoutRuleTest, FaultsNameControlsOutsideTheirParentAndOverlappingSiblings) {
    LayoutForm f;
    auto* group = f.Add<TGroupBox>("gbOne", "", 8, 8, 100, 60);
    f.Add<TEdit>("edOut", "", 60, 20, 60, 21, group);  // past the group's right edge
    f.Add<TEdit>("edA", "", 8, 100, 60, 21);
    f.Add<TEdit>("edB", "", 50, 110, 60, 21);  // over edA
    auto* hidden = f.Add<TEdit>("edHidden", "", 8, 100, 60, 21);
    hidden->Hide();  // not shown: not counted
    auto* wrapped = f.Add<TLabel>("lbWrap", "a long text that wraps in its box", 120, 8, 60, 60);
    wrapped->Alignment = DT_LEFT | DT_WORDBREAK;
    std::vector<std::string> faults = LayoutFaults(&f);
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0].rfind("frmLayout.gbOne.edOut outside frmLayout.gbOne", 0), 0u) << faults[0];
    EXPECT_EQ(faults[1], "frmLayout.edA overlaps edB");
}

TEST(UiPageKeysTest, CtrlTabStepsThePageControlAndAltLetterFocusesTheLabelsField) {
    LayoutForm f;
    auto* pages = new TPageControl(&f);
    pages->SetParent(&f);
    pages->SetBounds(0, 0, 300, 150);
    for (const char* caption : {"One", "Two", "Three"}) {
        auto* sheet = new TTabSheet(&f);
        sheet->SetCaption(caption);
        sheet->SetPageControl(pages);
    }
    pages->SetActivePageIndex(0);
    int changes = 0;
    pages->OnChange = [&](TObject*) { ++changes; };
    const struct {
        int delta;
        int page;
    } steps[] = {{1, 1}, {1, 2}, {1, 0}, {-1, 2}};  // wrapping both ways
    for (const auto& s : steps) {
        EXPECT_TRUE(f.PageKey(s.delta));
        EXPECT_EQ(pages->ActivePageIndex(), s.page);
    }
    EXPECT_EQ(changes, 4);

    // Without a FocusControl the field beside the label, else the one below it, is chosen.
    auto* beside = f.Add<TLabel>("lbBeside", "&Name:", 8, 160, 40, 13);
    auto* field = f.Add<TEdit>("edName", "", 60, 156, 80, 21);
    auto* above = f.Add<TLabel>("lbAbove", "&Path:", 150, 160, 40, 13);
    auto* below = f.Add<TEdit>("edPath", "", 150, 180, 80, 21);
    EXPECT_EQ(beside->AccelTarget(), field);
    EXPECT_EQ(above->AccelTarget(), below);
    above->FocusControl = field;
    EXPECT_EQ(above->AccelTarget(), field);
    EXPECT_FALSE(f.AccelKey('Q'));  // no label has it
}

}  // namespace

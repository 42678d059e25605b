#include "platform/ui/uisplitter.h"

#include <gtest/gtest.h>

#include "platform/ui/uiforms.h"

namespace {

TEST(UiSplitterTest, DragResizesTheNeighbourWithinTheLimits) {
    struct Case {
        TAlign align;
        int delta;  // pointer movement from where the drag began
        int size;   // the neighbour's size after it
        bool moved;
    };
    // A 400 x 300 form: the neighbour starts at 100, the splitter is 3 wide, MinSize is 30.
    const Case cases[] = {
        {alLeft, 50, 150, true},      // dragged right: wider
        {alLeft, -50, 50, true},      // dragged left: narrower
        {alLeft, -90, 30, true},      // not below MinSize
        {alLeft, 400, 367, true},     // leaves MinSize beside it: 400 - 3 - 30
        {alLeft, 0, 100, false},      // no change: OnMoved stays silent
        {alRight, 50, 50, true},      // a right-aligned pair grows leftwards
        {alTop, 20, 120, true},       // top-aligned: downwards is larger
        {alBottom, -20, 120, true},   // bottom-aligned: upwards is larger
        {alBottom, -400, 267, true},  // 300 - 3 - 30
    };
    for (const Case& c : cases) {
        TForm form(nullptr);
        form.SetBounds(0, 0, 400, 300);
        auto* tvFolder = new TWinControl(&form);
        tvFolder->Align = c.align;
        tvFolder->SetBounds(0, 0, 100, 100);
        tvFolder->SetParent(&form);
        auto* splitter = new TSplitter(&form);
        splitter->Align = c.align;
        splitter->SetBounds(0, 0, 3, 3);
        splitter->SetParent(&form);
        auto* lvJobList = new TWinControl(&form);
        lvJobList->Align = alClient;
        lvJobList->SetParent(&form);
        int moved = 0;
        splitter->OnMoved = [&](TObject*) { ++moved; };

        ASSERT_EQ(splitter->ResizeControl(), tvFolder) << c.align;
        ASSERT_TRUE(splitter->BeginSizing());
        splitter->SizeBy(c.delta / 2);  // the control follows while the pointer moves
        splitter->SizeBy(c.delta);
        splitter->EndSizing();
        bool horizontal = c.align == alLeft || c.align == alRight;
        EXPECT_EQ(horizontal ? tvFolder->Width() : tvFolder->Height(), c.size)
            << c.align << " " << c.delta;
        EXPECT_EQ(moved, c.moved ? 1 : 0) << c.align << " " << c.delta;
        // The splitter and the rest of the form follow the new size.
        if (c.align == alLeft) {
            EXPECT_EQ(splitter->Left(), c.size);
            EXPECT_EQ(lvJobList->Left(), c.size + 3);
        }
    }
}

TEST(UiSplitterTest, NothingToResizeWithoutATouchingNeighbour) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* splitter = new TSplitter(&form);
    splitter->SetParent(&form);
    auto* right = new TWinControl(&form);
    right->Align = alRight;  // another alignment: not the splitter's
    right->SetBounds(0, 0, 50, 0);
    right->SetParent(&form);
    EXPECT_EQ(splitter->ResizeControl(), nullptr);
    EXPECT_FALSE(splitter->BeginSizing());
    splitter->SizeBy(10);  // harmless
    splitter->EndSizing();
    EXPECT_EQ(right->Width(), 50);
}

TEST(UiSplitterTest, AControlFreedDuringADragIsForgotten) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* tvFolder = new TWinControl(&form);
    tvFolder->Align = alLeft;
    tvFolder->SetBounds(0, 0, 100, 0);
    tvFolder->SetParent(&form);
    auto* splitter = new TSplitter(&form);
    splitter->SetParent(&form);
    ASSERT_TRUE(splitter->BeginSizing());
    delete tvFolder;
    EXPECT_FALSE(splitter->Sizing());
    splitter->SizeBy(10);
    splitter->EndSizing();
}

}  // namespace

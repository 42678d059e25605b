#include "platform/ui/uicombobox.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The items as "a b* c": captions, the selected one starred.
std::string Picture(const TCustomCombo& cb) {
    std::string s;
    for (int i = 0; i < cb.ItemCount(); ++i)
        s += (i ? " " : "") + cb.ComboItem(i).Caption + (i == cb.ItemIndex() ? "*" : "");
    return s;
}

TEST(UiComboBoxTest, ItemsWithDataFollowInsertsAndDeletes) {
    TComboBox cb(nullptr);
    TObject x, y;
    EXPECT_EQ(cb.Items.Add("C:\\"), 0);
    EXPECT_EQ(cb.Items.Add("D:\\Data\\", &x), 1);
    cb.Items.Add("E:\\", &y);
    cb.SetItemIndex(1);
    EXPECT_EQ(cb.Text(), "D:\\Data\\");
    struct Step {
        void (*op)(TComboBox&);
        const char* picture;
        const char* text;
    };
    const Step steps[] = {
        {[](TComboBox& c) { c.Items.Insert(0, "A:\\"); }, "A:\\ C:\\ D:\\Data\\* E:\\",
         "D:\\Data\\"},  // an item before the selection moves it along
        {[](TComboBox& c) { c.Items.Delete(0); }, "C:\\ D:\\Data\\* E:\\", "D:\\Data\\"},
        {[](TComboBox& c) { c.Items.SetString(1, "D:\\"); }, "C:\\ D:\\* E:\\",
         "D:\\"},  // the selected caption changes, so does the text
        {[](TComboBox& c) { c.Items.Delete(1); }, "C:\\ E:\\",
         "D:\\"},  // the selected item goes: nothing selected, the typed text stays
        {[](TComboBox& c) { c.SetItemIndex(5); }, "C:\\ E:\\", ""},  // out of range: none
        {[](TComboBox& c) { c.SetItemIndex(1); }, "C:\\ E:\\*", "E:\\"},
    };
    for (const Step& s : steps) {
        s.op(cb);
        EXPECT_EQ(Picture(cb), s.picture);
        EXPECT_EQ(cb.Text(), s.text) << s.picture;
    }
    EXPECT_EQ(cb.Items.Objects(1), &y);  // data travels with its item
    EXPECT_EQ(cb.Items.Objects(0), nullptr);
    EXPECT_EQ(cb.Items.IndexOf("e:\\"), 1);
    cb.Items.SetObject(0, &x);
    EXPECT_EQ(cb.Items.Objects(0), &x);
    cb.Items.Clear();  // items, text and selection
    EXPECT_EQ(cb.Items.Count(), 0);
    EXPECT_EQ(cb.ItemIndex(), -1);
    EXPECT_EQ(cb.Text(), "");
}

TEST(UiComboBoxTest, TextOfEditableAndListCombos) {
    struct Case {
        TComboBoxStyle style;
        const char* set;
        int index;
        const char* text;
    };
    const Case cases[] = {
        {csDropDown, "Music", 1, "Music"},               // the caption of an item keeps it selected
        {csDropDown, "D:\\Other\\", -1, "D:\\Other\\"},  // free text: no item
        {csDropDown, "music", -1, "music"},              // free text is taken as typed
        {csDropDownList, "music", 1, "Music"},           // a list picks the item, any case
        {csDropDownList, "Nothing", -1, ""},             // or none
        {csOwnerDrawFixed, "Video", 2, "Video"},         // an owner-drawn combo is a list too
    };
    for (const Case& c : cases) {
        TComboBox cb(nullptr);
        cb.Style = c.style;
        cb.Items.Add("Anime");
        cb.Items.Add("Music");
        cb.Items.Add("Video");
        cb.SetItemIndex(1);
        cb.SetText(c.set);
        EXPECT_EQ(cb.ItemIndex(), c.index) << c.set;
        EXPECT_EQ(cb.Text(), c.text) << c.set;
    }
}

TEST(UiComboBoxTest, OnlyTheUsersChoicesFireEvents) {
    TComboBox cb(nullptr);
    cb.Items.Add("a");
    cb.Items.Add("b");
    std::string log;
    cb.OnClick = [&](TObject*) { log += "click:" + cb.Text() + " "; };
    cb.OnChange = [&](TObject*) { log += "change:" + cb.Text() + " "; };
    cb.SetItemIndex(0);
    cb.SetText("typed");
    EXPECT_EQ(log, "");
    cb.UserSelect(1);  // the text is the item's before the handlers run
    EXPECT_EQ(log, "click:b change:b ");
    EXPECT_EQ(cb.ItemIndex(), 1);
    log.clear();
    cb.UserTyped("bx");  // typing leaves the item
    EXPECT_EQ(log, "change:bx ");
    EXPECT_EQ(cb.ItemIndex(), -1);
}

TEST(UiComboBoxTest, ExtendedItemsCarryImagesIndentAndData) {
    TComboBoxEx cb(nullptr);
    cb.Style = csExDropDownList;
    std::string music = "C:\\Music\\";
    struct Row {
        const char* caption;
        int image, indent;
        void* data;
    };
    const Row rows[] = {
        {"Quorlavin", 0, 0, nullptr},  // top level, no folder
        {"Downloaded", 12, 2, nullptr},
        {"Music", 7, 4, &music},  // a sub-category with its folder
        {"TrashBox", 4, 2, nullptr},
    };
    for (const Row& r : rows) cb.ItemsEx.AddItem(r.caption, r.image, r.image, -1, r.indent, r.data);
    ASSERT_EQ(cb.ItemsEx.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        const TComboExItem& item = cb.ItemsEx[i];
        EXPECT_EQ(item.Caption, rows[i].caption);
        EXPECT_EQ(item.ImageIndex, rows[i].image);
        EXPECT_EQ(item.SelectedImageIndex, rows[i].image);
        EXPECT_EQ(item.OverlayImageIndex, -1);
        EXPECT_EQ(item.Indent, rows[i].indent);
        EXPECT_EQ(item.Data, rows[i].data);
    }
    EXPECT_EQ(cb.ItemsEx.AddItem("x", 1, 1, -1, -3, nullptr), 4);
    EXPECT_EQ(cb.ItemsEx[4].Indent, 0);  // no negative indent
    cb.SetItemIndex(2);
    EXPECT_EQ(cb.Text(), "Music");
    EXPECT_EQ(*static_cast<std::string*>(cb.ItemsEx[cb.ItemIndex()].Data), "C:\\Music\\");
    cb.ItemsEx.Clear();
    EXPECT_EQ(cb.ItemIndex(), -1);
    EXPECT_EQ(cb.Text(), "");
}

}  // namespace

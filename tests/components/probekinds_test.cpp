// The probe reads and drives the components as it does the layer's own controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/qgauge.h"
#include "components/qskinbuttons.h"
#include "components/qtabcontrol.h"
#include "platform/probe/uiprobe.h"
#include "tests/components/testform.h"

namespace {

// Every dumped line gets a trailing newline, so each expected dump ends in "\n".
std::string Dump(TComponent* c) {
    std::string text;
    for (const std::string& line : ProbeDumpLines(c)) text += line + "\n";
    return text;
}

TEST(ComponentProbeTest, TabControlGaugeAndCheckBoxReportAndTakeTheirState) {
    TTestForm form;
    auto* tabs = new QTabControl(&form);
    tabs->Name = "tcTorrent";
    tabs->SetParent(&form);
    TStringList items;
    for (const char* t : {"Job Information", "Pieces"}) items.Add(t);
    tabs->SetTabs(&items);
    auto* gauge = new TCGauge(&form);
    gauge->Name = "gProgress";
    gauge->SetParent(&form);
    auto* check = new QCheckBox(&form);
    check->Name = "cbSeed";
    check->SetParent(&form);
    check->SetCaption("Seed");
    form.FinishCreate();
    form.Show();
    // The initial selection is made before the handlers are attached, so it leaves no entry in the
    // log.
    tabs->SetTabIndex(0);

    std::string log;
    bool allow = false;
    tabs->OnChanging = [&](TObject*, int index, bool& a) {
        log += "changing" + std::to_string(index) + " ";
        a = allow;
    };
    tabs->OnChange = [&](TObject*) { log += "change" + std::to_string(tabs->TabIndex()) + " "; };
    const TProbeKind* tabKind = ProbeKindOf(tabs);
    ASSERT_NE(tabKind, nullptr);
    // SelectPage still reports true when OnChanging refuses. The log gains "changing1 " and the
    // index stays 0.
    EXPECT_TRUE(tabKind->SelectPage(tabs, 1));  // asked, and refused by OnChanging
    EXPECT_EQ(tabs->TabIndex(), 0);
    allow = true;
    // "#1" selects by index. With allow set, this call adds "changing1 change1 ".
    EXPECT_TRUE(tabKind->SetValue(tabs, "#1"));
    EXPECT_EQ(log, "changing1 changing1 change1 ");
    // Index 2 is past the two pages, so the request fails.
    EXPECT_FALSE(tabKind->SelectPage(tabs, 2));
    // The dump marks the selected page with sel=1. It also lists the common fields, such as
    // checked and text, that a tab control leaves at their defaults.
    EXPECT_EQ(Dump(tabs),
              "class QTabControl\nname tcTorrent\nvisible 1\nenabled 1\nchecked 0\ntext \n"
              "page 0 sel=0 Job Information\npage 1 sel=1 Pieces\n");

    // The progress shows as position, with the default 0..100 range.
    gauge->SetProgress(45);
    EXPECT_EQ(Dump(gauge),
              "class TCGauge\nname gProgress\nvisible 1\nenabled 1\nchecked 0\ntext \n"
              "position 45\nmin 0\nmax 100\n");

    int clicks = 0;
    check->OnClick = [&](TObject*) { ++clicks; };
    const TProbeKind* checkKind = ProbeKindOf(check);
    ASSERT_NE(checkKind, nullptr);
    // Checking fires OnClick once. Setting the same value again leaves the state unchanged and
    // fires nothing.
    EXPECT_TRUE(checkKind->SetValue(check, "1"));
    EXPECT_TRUE(checkKind->SetValue(check, "1"));  // already checked: no click
    EXPECT_TRUE(check->Checked());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Dump(check),
              "class QCheckBox\nname cbSeed\nvisible 1\nenabled 1\nchecked 1\ntext Seed\n");
    // Click toggles the box, so the checked box becomes unchecked.
    EXPECT_TRUE(checkKind->Click(check));
    EXPECT_FALSE(check->Checked());
}

}  // namespace

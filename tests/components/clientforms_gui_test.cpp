// Under Xvfb: two forms shaped like the client's main window and its job dialog, built from the
// widget layer's controls and the skinned tab strip, shown by the real toolkit, saved as PNG
// screenshots (ImageMagick, from the X server) and checked at a few pixels; real keys (xdotool)
// reach the job dialog's up-down and its default button.
#include <gtest/gtest.h>

#include "components/Qskinbutton.h"
#include "components/qskinbitmaps.h"
#include "platform/ui/uicombobox.h"
#include "platform/ui/uisplitter.h"
#include "platform/ui/uitreeview.h"
#include "platform/ui/uiupdown.h"
#include "tests/ui/wxtest.h"

namespace {

using wxtest::PngPixel;
using wxtest::PumpUntil;

constexpr TColor kOddRow = 0xFDE6E6;
constexpr TColor kPeerMap = 0x3070B0;

// Where a windowed control's client point lies in the form's client area (screenshots are
// taken of the form).
TPoint InForm(TWinControl* form, TWinControl* control, int x, int y) {
    TPoint f, c;
    if (!ScreenPoint(form, 0, 0, f) || !ScreenPoint(control, x, y, c)) return TPoint{-1, -1};
    return TPoint{c.x - f.x, c.y - f.y};
}

TImageList* Glyphs(TComponent* owner) {
    auto* list = new TImageList(owner);
    for (TColor c : {clRed, clLime, clBlue, clYellow, clFuchsia}) {
        TBitmap square(16, 16);
        square.Canvas().Brush.Color = c;
        square.Canvas().FillRect(Rect(0, 0, 16, 16));
        list->Add(square);
    }
    return list;
}

template <class T>
T* Make(TComponent* owner, TWinControl* parent, const char* name) {
    auto* c = new T(owner);
    c->Name = name;
    c->SetParent(parent);
    return c;
}

// The main window's layout: tool bar, category tree beside a splitter, the job list, the
// detail notebook chosen by the vertical tab strip, and the status bar with its gauge.
class TfrmMainShape : public TForm {
  public:
    TfrmMainShape() : TForm(nullptr) {
        Name = "frmMain";
        SetCaption("Quorlavin");
        SetBounds(0, 0, 780, 560);
        ilGlyph = Glyphs(this);

        ToolBar1 = Make<TToolBar>(this, this, "ToolBar1");
        ToolBar1->SetImages(ilGlyph);
        ToolBar1->SetFlat(true);
        ToolBar1->SetEdgeBorders(ebTop | ebBottom);
        ToolBar1->ShowHint = true;
        tbAdd = Button("tbAdd", 0, "Add Job");
        tbStart = Button("tbStart", 1, "Start Job");
        Button("ToolButton3", -1, "")->SetStyle(tbsSeparator);
        tbShutdown = Button("tbShutdown", 4, "Shutdown when done");
        tbShutdown->SetStyle(tbsCheck);

        StatusBar1 = Make<TStatusBar>(this, this, "StatusBar1");
        StatusBar1->SetHeight(22);
        const struct {
            int width;
            TAlignment alignment;
        } panels[] = {{300, taLeftJustify}, {148, taCenter}, {100, taLeftJustify},
                      {75, taCenter},       {75, taCenter},  {350, taLeftJustify}};
        for (const auto& p : panels) {
            TStatusPanel* panel = StatusBar1->Panels.Add();
            panel->SetWidth(p.width);
            panel->SetAlignment(p.alignment);
        }
        StatusBar1->Panels[2]->SetStyle(psOwnerDraw);
        StatusBar1->OnDrawPanel = [this](TStatusBar* sb, TStatusPanel* panel, const TRect& r) {
            StatusBar1DrawPanel(sb, panel, r);
        };
        StatusBar1->OnResize = [this](TObject*) {
            if (StatusBar1->Width() > 750)
                StatusBar1->Panels[0]->SetWidth(StatusBar1->Width() - 750);
        };

        tvFolder = Make<TTreeView>(this, this, "tvFolder");
        tvFolder->Align = alLeft;
        tvFolder->SetWidth(160);
        TTreeNode* root = tvFolder->Items.Add(nullptr, "Quorlavin");
        for (const char* folder : {"Downloads", "Downloaded", "Trash"})
            tvFolder->Items.AddChild(root, folder);
        tvFolder->FullExpand();
        Splitter1 = Make<TSplitter>(this, this, "Splitter1");

        pnRight = Make<TPanel>(this, this, "pnRight");
        pnRight->Align = alClient;
        pnDetails = Make<TPanel>(this, pnRight, "pnDetails");
        pnDetails->Align = alBottom;
        pnDetails->SetHeight(200);
        tcTorrent = Make<QTabControl>(this, pnDetails, "tcTorrent");
        tcTorrent->Align = alLeft;
        tcTorrent->SetWidth(33);
        tcTorrent->SetTransparent(true);
        tcTorrent->SetColor(0xDFC5B3);
        TStringList tabs;
        for (const char* t : {"Job Information", "Pieces", "Peers", "Files", "Log"}) tabs.Add(t);
        tcTorrent->SetTabs(&tabs);
        tcTorrent->OnChange = [this](TObject*) { nbTorrent->SetPageIndex(tcTorrent->TabIndex()); };
        nbTorrent = Make<TNotebook>(this, pnDetails, "nbTorrent");
        nbTorrent->Align = alClient;
        for (int i = 0; i < tabs.Count(); ++i) nbTorrent->AddPage(tabs.Strings(i));
        TPage* peers = nbTorrent->Pages(2);
        ToolBar3 = Make<TToolBar>(this, peers, "ToolBar3");
        ToolBar3->SetImages(ilGlyph);
        ToolBar3->SetFlat(true);
        Button("tbStopPeer", 3, "Close selected peer(s).", ToolBar3);
        lvPeers = Make<TListView>(this, peers, "lvPeers");
        lvPeers->Align = alLeft;
        lvPeers->SetWidth(260);
        lvPeers->ViewStyle = vsReport;
        lvPeers->Columns = {{"Peer Address", 160}, {"Speed (KB/s)", 90, taCenter}};
        Make<TSplitter>(this, peers, "Splitter3");
        pbPeer = Make<TPaintBox>(this, peers, "pbPeer");
        pbPeer->Align = alClient;
        pbPeer->OnPaint = [this](TObject*) {
            // As the peer map does: an off-screen bitmap copied onto the box's canvas.
            TBitmap map(pbPeer->Width(), pbPeer->Height());
            map.Canvas().Brush.Color = kPeerMap;
            map.Canvas().FillRect(Rect(0, 0, map.Width(), map.Height()));
            pbPeer->Canvas().Draw(0, 0, map);
        };

        lvJobList = Make<TListView>(this, pnRight, "lvJobList");
        lvJobList->Align = alClient;
        lvJobList->ViewStyle = vsReport;
        lvJobList->MultiSelect = true;
        lvJobList->RowSelect = true;
        lvJobList->Columns = {{"File", 240}, {"Size", 90, taCenter}, {"Status", 120}};
        lvJobList->OnCustomDrawItem = [](TObject* sender, TListItem* item, TCustomDrawState,
                                         bool&) {
            static_cast<TListView*>(sender)->Canvas().Brush.Color =
                item->Index() % 2 ? kOddRow : clWhite;
        };
        lvJobList->Items.BeginUpdate();
        for (int i = 0; i < 10000; ++i) {
            TListItem* row = lvJobList->Items.Add();
            row->SetCaption("job " + std::to_string(i));
            row->SubItems().Add(std::to_string(i % 700) + "MB");
            row->SubItems().Add("Downloading");
        }
        lvJobList->Items.EndUpdate();
        FinishCreate();
        tcTorrent->SetTabIndex(2);
    }
    const char* ClassName() const override { return "TfrmMainShape"; }

    // The gauge of the selected job: black up to the percent, white beyond, the percent text
    // in the middle (white over black, black over white).
    void StatusBar1DrawPanel(TStatusBar* sb, TStatusPanel* panel, const TRect& r) {
        if (panel->Index() != 2) return;
        gauge = r;
        TCanvas& c = sb->Canvas();
        int split = r.Left + r.Width() * StatusProgress / 100 + 1;
        c.Brush.Color = clBlack;
        c.FillRect(Rect(r.Left, r.Top, split, r.Bottom));
        c.Brush.Color = clWhite;
        c.FillRect(Rect(split, r.Top, r.Right, r.Bottom));
        std::string text = std::to_string(StatusProgress) + "%";
        TSize size = c.TextExtent(text);
        c.TransparentText = true;
        c.Font.Color = clRed;
        c.TextOut(r.Left + (r.Width() - size.cx) / 2, r.Top + (r.Height() - size.cy) / 2, text);
    }

    TImageList* ilGlyph;
    TToolBar* ToolBar1;
    TToolButton *tbAdd, *tbStart, *tbShutdown;
    TStatusBar* StatusBar1;
    TTreeView* tvFolder;
    TSplitter* Splitter1;
    TPanel* pnRight;
    TPanel* pnDetails;
    QTabControl* tcTorrent;
    TNotebook* nbTorrent;
    TToolBar* ToolBar3;
    TListView* lvPeers;
    TPaintBox* pbPeer;
    TListView* lvJobList;
    int StatusProgress = 40;
    TRect gauge;

  private:
    TToolButton* Button(const char* name, int image, const char* hint, TToolBar* bar = nullptr) {
        auto* b = new TToolButton(this);
        b->Name = name;
        b->SetImageIndex(image);
        b->SetHint(hint);
        b->SetParent(bar ? bar : ToolBar1);
        return b;
    }
};

TEST(ClientFormsOnScreen, MainWindowShowsItsControlsInAScreenshot) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/import")) << "install the Debian package imagemagick";
    TfrmMainShape form;
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return form.lvJobList->HandleAllocated(); }));
    ASSERT_TRUE(PumpUntil([&] { return !form.gauge.IsEmpty(); }));
    WxPump(500);
    EXPECT_EQ(form.nbTorrent->PageIndex(), 2);  // chosen through the tab strip
    EXPECT_EQ(form.pnRight->Left(), 160 + 3);   // beside the tree and the splitter
    const std::string png = std::string(Q_BUILD_DIR) + "/mainwindow_screenshot.png";
    ASSERT_TRUE(wxtest::Screenshot(&form, png)) << png;

    // The job list: rows 0 and 2 white, row 1 in the alternate colour.
    TRect row1 = form.lvJobList->Items[1]->DisplayRect(drLabel);
    ASSERT_FALSE(row1.IsEmpty());
    int h = row1.Height();
    TPoint odd = InForm(&form, form.lvJobList, 200, row1.Top + h / 2);
    EXPECT_EQ(PngPixel(png, odd.x, odd.y), kOddRow) << "job list row 1";
    EXPECT_EQ(PngPixel(png, odd.x, odd.y - h), clWhite) << "job list row 0";
    EXPECT_EQ(PngPixel(png, odd.x, odd.y + h), clWhite) << "job list row 2";
    EXPECT_EQ(PngPixel(png, odd.x, odd.y + 2 * h), kOddRow) << "job list row 3";

    // The status bar's gauge at 40%: black on the left, white on the right.
    const TRect& g = form.gauge;
    TPoint left = InForm(&form, form.StatusBar1, g.Left + 2, g.Top + 2);
    TPoint right = InForm(&form, form.StatusBar1, g.Right - 2, g.Bottom - 2);
    EXPECT_EQ(PngPixel(png, left.x, left.y), clBlack) << "gauge: done part";
    EXPECT_EQ(PngPixel(png, right.x, right.y), clWhite) << "gauge: the rest";

    // The tab strip: the selected tab is white, the others in the tab colour.
    TPoint strip = InForm(&form, form.pnDetails, form.tcTorrent->Left(), form.tcTorrent->Top());
    TRect selected = form.tcTorrent->TabRect(2), other = form.tcTorrent->TabRect(0);
    EXPECT_EQ(PngPixel(png, strip.x + selected.Left + 20, strip.y + selected.Top + 30),
              kTabSelectedFill)
        << "selected tab";
    EXPECT_EQ(PngPixel(png, strip.x + other.Left + 20, strip.y + other.Top + 30), kTabNormalFill)
        << "another tab";

    // The "Peers" page: its paint box painted on the page's surface, its tool bar's image.
    TPage* peers = form.nbTorrent->Pages(2);
    TPoint map = InForm(&form, peers, form.pbPeer->Left() + form.pbPeer->Width() / 2,
                        form.pbPeer->Top() + form.pbPeer->Height() / 2);
    EXPECT_EQ(PngPixel(png, map.x, map.y), kPeerMap) << "peer map";
    TPoint stop = InForm(&form, form.ToolBar3, 11, 13);
    EXPECT_EQ(PngPixel(png, stop.x, stop.y), clYellow) << "tbStopPeer's image";
    TPoint add = InForm(&form, form.ToolBar1, 11, 13);
    EXPECT_EQ(PngPixel(png, add.x, add.y), clRed) << "tbAdd's image";

    // Another tab chosen by a real click shows its page.
    TPoint files = InForm(&form, form.pnDetails, form.tcTorrent->TabRect(3).Left + 16,
                          form.tcTorrent->TabRect(3).Top + 30);
    ASSERT_TRUE(wxtest::XClick(&form, files.x, files.y));
    EXPECT_TRUE(PumpUntil([&] { return form.nbTorrent->PageIndex() == 3; }));
}

// The job dialog's layout: a page control of two sheets; on the first the torrent, the category
// (an extended combo with images), the folder (an editable combo), counts in edits bound to
// up-downs and two check boxes; on the second the trackers in a list with check boxes; OK (the
// default button) and Cancel below.
class TfrmJobShape : public TForm {
  public:
    TfrmJobShape() : TForm(nullptr) {
        Name = "frmJob";
        SetCaption("Add New Job");
        BorderStyle = bsDialog;
        SetBounds(0, 0, 480, 400);
        ilFolder = Glyphs(this);
        pcMain = Make<TPageControl>(this, this, "pcMain");
        pcMain->SetBounds(8, 8, 464, 340);
        TabSheet1 = Sheet("TabSheet1", "General Settings");
        TabSheet2 = Sheet("TabSheet2", "Additional Tracker");

        Label(TabSheet1, "Torrent:", 12);
        edTorrent = Make<TEdit>(this, TabSheet1, "edTorrent");
        edTorrent->SetBounds(140, 8, 300, 28);
        edTorrent->SetText("/tmp/ubuntu.torrent");
        Label(TabSheet1, "Category:", 48);
        cbCategory = Make<TComboBoxEx>(this, TabSheet1, "cbCategory");
        cbCategory->Style = csExDropDownList;
        cbCategory->Images = ilFolder;
        cbCategory->SetBounds(140, 44, 300, 28);
        cbCategory->ItemsEx.AddItem("Quorlavin", 0, 0, -1, 0, nullptr);
        cbCategory->ItemsEx.AddItem("Downloads", 1, 1, -1, 1, nullptr);
        cbCategory->SetItemIndex(1);
        Label(TabSheet1, "Save To:", 84);
        cbSaveTo = Make<TComboBox>(this, TabSheet1, "cbSaveTo");
        cbSaveTo->SetBounds(140, 80, 300, 28);
        cbSaveTo->Items.Add("/tmp/Downloads/");
        cbSaveTo->SetText("/tmp/Downloads/");
        Edit3 = Counter("Downloader Count:", 120, udDownloader, 8);
        Edit2 = Counter("Uploader Count:", 156, udUploader, 6);
        cbReseed = Make<TCheckBox>(this, TabSheet1, "cbReseed");
        cbReseed->SetBounds(8, 194, 420, 24);
        cbReseed->SetCaption("After download finished, turn to be a seed for (hours):");
        cbReseed->SetChecked(true);
        cbAllocate = Make<TCheckBox>(this, TabSheet1, "cbAllocate");
        cbAllocate->SetBounds(8, 222, 420, 24);
        cbAllocate->SetCaption("Allocate disk space before downloading.");

        lvTracker = Make<TListView>(this, TabSheet2, "lvTracker");
        lvTracker->Align = alClient;
        lvTracker->ViewStyle = vsReport;
        lvTracker->Checkboxes = true;
        lvTracker->GridLines = true;
        lvTracker->RowSelect = true;
        lvTracker->Columns = {{"Name", 120}, {"Tracker", 300}};
        for (const char* name : {"EXAMPLE", "LOCAL"}) {
            TListItem* row = lvTracker->Items.Add();
            row->SetCaption(name);
            row->SubItems().Add("http://127.0.0.1:6969/announce");
        }
        lvTracker->Items[0]->SetChecked(true);

        btOK = Make<TButton>(this, this, "btOK");
        btOK->SetCaption("&OK");
        btOK->Default = true;
        btOK->SetBounds(300, 358, 80, 32);
        btOK->OnClick = [this](TObject*) {
            ++okClicks;
            if (!edTorrent->Text().empty()) SetModalResult(mrOk);
        };
        btCancel = Make<TButton>(this, this, "btCancel");
        btCancel->SetCaption("&Cancel");
        btCancel->Cancel = true;
        btCancel->ModalResult = mrCancel;
        btCancel->SetBounds(390, 358, 80, 32);
        FinishCreate();
    }
    const char* ClassName() const override { return "TfrmJobShape"; }

    TImageList* ilFolder;
    TPageControl* pcMain;
    TTabSheet *TabSheet1, *TabSheet2;
    TEdit *edTorrent, *Edit3, *Edit2;
    TComboBoxEx* cbCategory;
    TComboBox* cbSaveTo;
    TUpDown *udDownloader, *udUploader;
    TCheckBox *cbReseed, *cbAllocate;
    TListView* lvTracker;
    TButton *btOK, *btCancel;
    int okClicks = 0;

  private:
    TTabSheet* Sheet(const char* name, const char* caption) {
        auto* s = new TTabSheet(this);
        s->Name = name;
        s->SetCaption(caption);
        s->SetPageControl(pcMain);
        return s;
    }
    void Label(TWinControl* parent, const char* caption, int top) {
        auto* l = new TLabel(this);
        l->SetCaption(caption);
        l->SetBounds(8, top, 130, 20);
        l->SetParent(parent);
    }
    TEdit* Counter(const char* caption, int top, TUpDown*& upDown, int position) {
        Label(TabSheet1, caption, top + 4);
        auto* edit = new TEdit(this);
        edit->SetBounds(140, top, 70, 28);
        edit->SetParent(TabSheet1);
        upDown = new TUpDown(this);
        upDown->SetBounds(210, top, 20, 28);
        upDown->SetParent(TabSheet1);
        upDown->SetMin(1);
        upDown->SetMax(128);
        upDown->Thousands = false;
        upDown->SetAssociate(edit);
        upDown->SetPosition(position);
        return edit;
    }
};

// The tab row's accent-coloured pixels (GTK marks the selected tab with a coloured line): their
// x range, and one of them with its colour.
struct Accent {
    int first = -1, last = -1;
    int y = -1;
    TColor colour = -1;
};

Accent FindAccent(const TBitmap& shot, int top, int bottom) {
    Accent a;
    for (int y = top; y < bottom && y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x) {
            TColor c = shot.Pixel(x, y);
            if (GetBValue(c) <= GetRValue(c) + 100 || GetBValue(c) <= 150) continue;
            if (a.first < 0 || x < a.first) a.first = x;
            a.last = std::max(a.last, x);
            if (a.y < 0) {
                a.y = y;
                a.colour = c;
            }
        }
    return a;
}

TEST(ClientFormsOnScreen, JobDialogShowsItsPagesAndEnterInACountRunsTheDefaultButton) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/xdotool")) << "install the Debian package xdotool";
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/import")) << "install the Debian package imagemagick";
    TfrmJobShape dialog;
    int changes = 0;
    dialog.pcMain->OnChange = [&](TObject*) { ++changes; };
    Accent first, second;
    const std::string png = std::string(Q_BUILD_DIR) + "/jobdialog_screenshot.png";
    TColor pngAccent = -2;
    bool typed = false;
    // The steps run once the modal loop shows the dialog.
    auto* script = new TTimer(&dialog);
    script->SetInterval(300);
    script->SetOnTimer([&](TObject*) {
        script->SetEnabled(false);
        WxPump(300);
        ASSERT_TRUE(wxtest::Screenshot(&dialog, png)) << png;
        TBitmap shot;
        ASSERT_TRUE(ReadClientArea(&dialog, shot));
        // The tab row lies in the page control's top, above its sheets.
        int tabsTop = 8, tabsBottom = 8 + dialog.TabSheet1->Top();
        first = FindAccent(shot, tabsTop, tabsBottom);
        if (first.y >= 0) pngAccent = PngPixel(png, first.first, first.y);
        dialog.pcMain->SetActivePage(dialog.TabSheet2);  // the program's choice: no event
        WxPump(300);
        ASSERT_TRUE(ReadClientArea(&dialog, shot));
        second = FindAccent(shot, tabsTop, tabsBottom);
        shot.SaveToPng(std::string(Q_BUILD_DIR) + "/jobdialog_trackers.png");
        dialog.pcMain->SetActivePage(dialog.TabSheet1);
        WxPump(300);
        // Real keys into the downloader count, then Enter.
        TPoint edit = InForm(&dialog, dialog.Edit3, 20, dialog.Edit3->Height() / 2);
        ASSERT_TRUE(wxtest::XClick(&dialog, edit.x, edit.y));
        WxPump(100);
        ASSERT_TRUE(wxtest::XKey(dialog.Edit3, "ctrl+a"));
        ASSERT_TRUE(wxtest::XType(dialog.Edit3, "42"));
        WxPump(200);
        ASSERT_TRUE(wxtest::XKey(dialog.Edit3, "Return"));
        typed = true;
    });
    // Should Enter not reach the default button, Cancel ends the dialog so that the test fails
    // instead of waiting for ever.
    auto* guard = new TTimer(&dialog);
    guard->SetInterval(20000);
    guard->SetOnTimer([&](TObject*) {
        guard->SetEnabled(false);
        dialog.btCancel->Click();
    });

    int result = dialog.ShowModal();
    EXPECT_TRUE(typed);
    EXPECT_EQ(result, mrOk) << "Enter in the count's edit runs the default button";
    EXPECT_EQ(dialog.okClicks, 1);
    EXPECT_EQ(dialog.Edit3->Text(), "42");
    EXPECT_EQ(dialog.udDownloader->Position(), 42);
    EXPECT_EQ(dialog.udUploader->Position(), 6);
    EXPECT_EQ(changes, 0);  // the page changes were the program's
    // The selected tab carries the accent line; it moves right with the second sheet.
    ASSERT_GE(first.first, 0) << "no accent line under the selected tab";
    ASSERT_GE(second.first, 0);
    EXPECT_GT(second.first, first.last);
    EXPECT_EQ(pngAccent, first.colour) << "the screenshot shows the same line";
}

}  // namespace

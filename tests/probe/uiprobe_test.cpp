// The probe over a small main window and a job-like dialog, without a display: its words reach
// the models' handlers, its answers close dialogs as a user would, and its files say what the
// models hold.
#include "platform/probe/uiprobe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <type_traits>
#include <vector>

#include "platform/ui/uicombobox.h"
#include "platform/ui/uidialogs.h"
#include "platform/ui/uidrag.h"
#include "platform/ui/uimenus.h"
#include "platform/ui/uishell.h"
#include "platform/ui/uistdctrls.h"
#include "platform/ui/uitreeview.h"
#include "platform/ui/uiupdown.h"
#include "tests/support/sandbox.h"

namespace {

// Every handler writes what it saw into one log, in order.
using Log = std::vector<std::string>;

// Creates a component owned by owner and named name; if constexpr calls SetParent only for
// TControl types, so menus and other non-visual components are owned without being parented.
template <class T>
T* Make(TComponent* owner, TWinControl* parent, const char* name) {
    auto* c = new T(owner);
    c->Name = name;
    if constexpr (std::is_base_of_v<TControl, T>) c->SetParent(parent);
    return c;
}

// A job dialog: two pages, an edit its OK button insists on, a combo, a check box, an up-down.
class TfrmJob : public TForm {
  public:
    explicit TfrmJob(Log& log) : TForm(nullptr), FLog(log) {
        Name = "frmJob";
        SetCaption("Job");
        pcMain = Make<TPageControl>(this, this, "pcMain");
        // Two sheets give page indexes 0 and 1, which an answer of pcMain=#1 and a refused OK
        // switch between.
        for (const char* caption : {"General", "Tracker"}) {
            auto* sheet = new TTabSheet(this);
            sheet->SetCaption(caption);
            sheet->SetPageControl(pcMain);
        }
        edTorrent = Make<TEdit>(this, this, "edTorrent");
        cbSaveTo = Make<TComboBox>(this, this, "cbSaveTo");
        cbSaveTo->Items.Add("/a/");
        cbSaveTo->Items.Add("/b/");
        ckStart = Make<TCheckBox>(this, this, "ckStart");
        udLimit = Make<TUpDown>(this, this, "udLimit");
        lvTracker = Make<TListView>(this, this, "lvTracker");
        // With check boxes on, the answer lvTracker=+1 checks row 1 (t2), which the form test
        // reads back through Items[1]->Checked().
        lvTracker->Checkboxes = true;
        for (const char* t : {"t1", "t2"}) lvTracker->Items.Add()->SetCaption(t);
        btAdd = Make<TButton>(this, this, "btAdd");
        btAdd->OnClick = [this](TObject*) { FLog.push_back("btAdd"); };
        btOK = Make<TButton>(this, this, "btOK");
        // When no answer line is left the probe presses this default button first, and only if the
        // dialog stays open does it fall back to the Cancel button.
        btOK->Default = true;
        // Its own check: a blank torrent keeps the dialog open on the first page.
        btOK->OnClick = [this](TObject*) {
            // find_first_not_of(' ') is npos both for an empty text and for one made only of
            // blanks, so "  " is refused just as "" is.
            if (edTorrent->Text().find_first_not_of(' ') == std::string::npos) {
                FLog.push_back("refused");
                // Returning without a modal result keeps ShowModal running, so the next answer
                // line or the Cancel fallback decides how the dialog ends.
                pcMain->SetActivePageIndex(0);
                return;
            }
            SetModalResult(mrOk);
        };
        btCancel = Make<TButton>(this, this, "btCancel");
        btCancel->Cancel = true;
        // The modal result on the button lets a probe click close the dialog with mrCancel without
        // any handler.
        btCancel->ModalResult = mrCancel;
        FinishCreate();
    }
    const char* ClassName() const override { return "TfrmJob"; }
    TPageControl* pcMain;
    TEdit* edTorrent;
    TComboBox* cbSaveTo;
    TCheckBox* ckStart;
    TUpDown* udLimit;
    TListView* lvTracker;
    TButton *btAdd, *btOK, *btCancel;

  private:
    Log& FLog;
};

class TfrmMain : public TForm {
  public:
    explicit TfrmMain(Log& log) : TForm(nullptr), FLog(log) {
        Name = "frmMain";
        // ProbeText doubles the backslash, so the status line holds two backslashes between
        // Quorlavin and test.
        SetCaption("Quorlavin\\test");
        MainMenu1 = Make<TMainMenu>(this, this, "MainMenu1");
        File1 = Item(MainMenu1->Items(), "File1", "&File");
        Open1 = Item(File1, "Open1", "&Open");
        Open1->SetChecked(true);
        // An unnamed separator: it is added to File1, yet the menu's dump lists only File1, Open1
        // and Hidden1.
        Item(File1, "", "-");
        Hidden1 = Item(File1, "Hidden1", "Hidden");
        // A hidden item cannot be reached: click Hidden1 fails and logs nothing, while the dump
        // still lists it with visible=0.
        Hidden1->SetVisible(false);
        Menu = MainMenu1;
        pmOperation = Make<TPopupMenu>(this, this, "pmOperation");
        // The probe runs OnPopup before clicking a popup item, as opening the menu would; with no
        // row selected Start1 is disabled and the click fails.
        pmOperation->OnPopup = [this](TObject*) {
            FLog.push_back("OnPopup");
            Start1->SetEnabled(lvJobList->SelCount() > 0);
        };
        Start1 = Item(pmOperation->Items(), "Start1", "&Start");
        StatusBar1 = Make<TStatusBar>(this, this, "StatusBar1");
        // The two panels show in the status as the single line panels Ready|2 jobs.
        StatusBar1->Panels.Add()->SetText("Ready");
        StatusBar1->Panels.Add()->SetText("2 jobs");
        pcInfo = Make<TPageControl>(this, this, "pcInfo");
        for (const char* caption : {"Log", "Peers"}) {
            auto* sheet = new TTabSheet(this);
            sheet->SetCaption(caption);
            sheet->SetPageControl(pcInfo);
        }
        pcInfo->OnChange = [this](TObject*) {
            FLog.push_back("page " + std::to_string(pcInfo->ActivePageIndex()));
        };
        lvJobList = Make<TListView>(this, this, "lvJobList");
        lvJobList->MultiSelect = true;
        // Texts with a bar and a newline exercise escaping: row 1 shows as b | 1 | 2, and row 2's
        // newline appears as a backslash and n, followed by its empty subitem.
        const char* rows[][2] = {{"payload/", "5MB"}, {"b", "1 | 2"}, {"c\nd", ""}};
        for (auto& r : rows) {
            TListItem* item = lvJobList->Items.Add();
            item->SetCaption(r[0]);
            item->SubItems().Add(r[1]);
            // Image 10 on every row and the check on row 1 show in the dump as img=10 and chk=1.
            item->SetImageIndex(10);
        }
        lvJobList->Items[1]->SetChecked(true);
        // Only selections are logged, so a select that also deselects another row still adds a
        // single line.
        lvJobList->OnSelectItem = [this](TObject*, TListItem* item, bool selected) {
            if (selected) FLog.push_back("row " + std::to_string(item->Index()));
        };
        lvJobList->OnDblClick = [this](TObject*) {
            // Reads Selected(); the probe's dblclick selects the given row first, logged as row 0
            // before dblclick 0.
            FLog.push_back("dblclick " + std::to_string(lvJobList->Selected()->Index()));
        };
        tvFolder = Make<TTreeView>(this, this, "tvFolder");
        // The bounds give the tree an area in which GetNodeAt finds rows; the drag test aims at 2
        // × ItemHeight + 1 for node 2.
        tvFolder->SetBounds(0, 0, 100, 200);
        TTreeNode* root = tvFolder->Items.Add(nullptr, "Quorlavin");
        tvFolder->Items.AddChild(root, "Downloads")->SetImageIndex(3);
        tvFolder->Items.AddChild(root, "TrashBox");
        // Expanding makes Downloads and TrashBox visible rows, with indexes 1 and 2 after the root
        // at 0.
        tvFolder->FullExpand();
        tvFolder->OnChange = [this](TObject*, TTreeNode* node) {
            FLog.push_back("node " + node->Text());
        };
        tvFolder->OnDblClick = [this](TObject*) {
            FLog.push_back("open " + tvFolder->Selected()->Text());
        };
        // Restores the old text when the new one is empty or the node is the root, so rename 0
        // Root leaves Quorlavin while rename 1 Films takes effect.
        tvFolder->OnEdited = [](TObject*, TTreeNode* node, std::string& s) {
            if (s.empty() || node->Level() == 0) s = node->Text();
        };
        // Any non-null source may be dropped; the drag test only needs lvJobList to be accepted.
        tvFolder->OnDragOver = [](TObject*, TObject* source, int, int, TDragState, bool& accept) {
            accept = source != nullptr;
        };
        tvFolder->OnDragDrop = [this](TObject*, TObject* source, int x, int y) {
            TTreeNode* node = tvFolder->GetNodeAt(x, y);
            // In the command test the earlier selects leave one job row selected, so drag 2 logs
            // drop rows 1 on TrashBox.
            FLog.push_back(std::string("drop ") + (source == lvJobList ? "rows " : "? ") +
                           std::to_string(lvJobList->SelCount()) + " on " +
                           (node ? node->Text() : "none"));
        };
        btGo = Make<TButton>(this, this, "btGo");
        btGo->OnClick = [this](TObject*) { FLog.push_back("btGo"); };
        // Refusing every time lets closebox and a close without an exit command be checked through
        // the log alone, with the window left open.
        OnCloseQuery = [this](TObject*, bool& can) {
            FLog.push_back("closequery");
            can = false;
        };
        FinishCreate();
    }
    const char* ClassName() const override { return "TfrmMain"; }
    TMenuItem* Item(TMenuItem* parent, const char* name, const char* caption) {
        auto* item = new TMenuItem(this);
        item->Name = name;
        item->SetCaption(caption);
        std::string n = name;
        // Each item logs menu plus its name when clicked; the lambda holds its own copy of the
        // name instead of relying on the caller's pointer.
        item->OnClick = [this, n](TObject*) { FLog.push_back("menu " + n); };
        parent->Add(item);
        return item;
    }
    TMainMenu* MainMenu1;
    TMenuItem *File1, *Open1, *Hidden1, *Start1;
    TPopupMenu* pmOperation;
    TStatusBar* StatusBar1;
    TPageControl* pcInfo;
    TListView* lvJobList;
    TTreeView* tvFolder;
    TButton* btGo;

  private:
    Log& FLog;
};

struct UiProbeTest : ::testing::Test {
    // Members are built in declaration order, not initializer order, so box and log exist before
    // the forms take the log and before the probe takes the folder.
    UiProbeTest() : main(log), job(log), probe(&main, box.Dir(), false) {
        // Only the main form is shown; job stays hidden, so bare names resolve against main until
        // a test shows job.
        main.Show();
        // Rows and Nodes are the list and tree that unnamed commands such as select 1, node 2,
        // rename and drag act on, and whose rows the status lists.
        probe.Rows = main.lvJobList;
        probe.Nodes = main.tvFolder;
    }
    // The probe reads dialog answers from this file, one line per showing, keyed by form class or
    // by MessageBox plus a key.
    void Answers(const std::string& text) { box.WriteFile("answers", text); }
    // The probe writes one line for each dialog it answers; before any dialog the file may be
    // missing, which reads as an empty string.
    std::string Dialogs() const {
        return sys_exists("dialogs.txt") ? box.ReadFile("dialogs.txt") : std::string();
    }
    bool sys_exists(const char* name) const { return ::access(box.Path(name).c_str(), F_OK) == 0; }
    qtest::Sandbox box;
    Log log;
    TfrmMain main;
    TfrmJob job;
    TUiProbe probe;
};

TEST(UiProbeTextTest, TextsAreWrittenOnOneLineAndReadBack) {
    // Newline, backslash, tab and carriage return each become a two-character escape, so any text
    // fits on one line.
    EXPECT_EQ(ProbeText("a\nb\\c\td\r"), "a\\nb\\\\c\\td\\r");
    // ProbeQuoted also escapes double quotes and wraps the result in quotes.
    EXPECT_EQ(ProbeQuoted("say \"hi\"\n"), "\"say \\\"hi\\\"\\n\"");
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"click  btOK ", {"click", "btOK"}},                       // blanks separate
        {"edName=\"a b\" btOK", {"edName=a b", "btOK"}},           // quotes after the "="
        {"\"x \\\"y\\\"\\n\" z", {"x \"y\"\n", "z"}},              // escapes inside quotes
        {"path=C:\\dir", {"path=C:\\dir"}},                        // a backslash outside stays
        {"a=\"\" b", {"a=", "b"}},                                 // an empty quoted value
        {"", {}},                                                  // nothing
        {"rename 1 \"New Name\"\r", {"rename", "1", "New Name"}},  // a CR at the end
    };
    for (const Case& c : cases) EXPECT_EQ(ProbeWords(c.line), c.words) << c.line;
    // What ProbeQuoted writes reads back as the same text.
    const std::string odd = "tab\there \"q\" back\\slash\nline";
    // Tabs, quotes, a backslash and a newline all survive the trip through ProbeQuoted and
    // ProbeWords as one word equal to the original.
    EXPECT_EQ(ProbeWords(ProbeQuoted(odd)), std::vector<std::string>{odd});
}

TEST_F(UiProbeTest, EveryCommandReachesItsHandler) {
    int custom = 0;
    probe.SetCommand("hello", [&](const std::vector<std::string>& args) {
        // The handler receives the words after the command name: hello a b passes two, leaving
        // custom at 2.
        custom += int(args.size());
        return true;
    });
    struct Case {
        const char* command;
        bool ok;
        Log log;  // what the handlers saw
    };
    const Case cases[] = {
        {"click btGo", true, {"btGo"}},
        {"click Open1", true, {"menu Open1"}},
        {"click Start1", false, {"OnPopup"}},  // OnPopup disables it: nothing selected yet
        {"select 1", true, {"row 1"}},
        {"click Start1", true, {"OnPopup", "menu Start1"}},  // OnPopup first, as an open does
        {"click Hidden1", false, {}},                        // a hidden item cannot be reached
        {"select lvJobList 2", true, {"row 2"}},
        {"dblclick lvJobList 0", true, {"row 0", "dblclick 0"}},
        {"page pcInfo 1", true, {"page 1"}},
        {"node 2", true, {"node TrashBox"}},
        {"dblclick tvFolder 1", true, {"node Downloads", "open Downloads"}},
        {"rename 1 Films", true, {}},
        {"rename 0 Root", true, {}},  // the handler's veto keeps the root's name
        {"drag 2", true, {"drop rows 1 on TrashBox"}},
        {"select 9", false, {}},  // no such row
        {"node 7", false, {}},
        {"closebox", true, {"closequery"}},
        {"hello a b", true, {}},
        {"frobnicate", false, {}},
        {"click frmJob.btAdd", true, {"btAdd"}},  // a component of another form by its name
        {"click nothing", false, {}},
    };
    // Cases run in order on the same forms: select 1 is what enables the second click Start1, and
    // rename 1 Films is checked after the loop.
    for (const Case& c : cases) {
        // Clearing first means each case compares only what its own command caused.
        log.clear();
        EXPECT_EQ(probe.RunCommand(c.command), c.ok) << c.command;
        EXPECT_EQ(log, c.log) << c.command;
    }
    EXPECT_EQ(main.tvFolder->Items[1]->Text(), "Films");
    EXPECT_EQ(main.tvFolder->Items[0]->Text(), "Quorlavin");
    EXPECT_EQ(custom, 2);
}

TEST_F(UiProbeTest, TicksWriteTheStatusAndApplyOneWholeCommandEach) {
    // Startup returning true shows as startup 1 in the status.
    probe.Startup = [] { return true; };
    probe.StatusLines = [](std::vector<std::string>& lines) {
        lines.push_back("counts jobs=3 deleted=0");
    };
    // The last line has no newline, so it is not yet a whole command.
    box.WriteFile("commands", "click btGo\nselect 2\nclick bt");
    // Each tick rewrites status.txt and applies at most one command, so this first tick runs only
    // click btGo.
    probe.Tick();
    EXPECT_EQ(box.ReadFile("status.txt"),
              "tick 1\n"
              "startup 1\n"
              "visible 1\n"
              "caption Quorlavin\\\\test\n"
              "panels Ready|2 jobs\n"
              "counts jobs=3 deleted=0\n"
              "row 0 payload/ | 5MB\n"
              "row 1 b | 1 | 2\n"
              "row 2 c\\nd | \n");
    EXPECT_EQ(log, (Log{"btGo"}));
    probe.Tick();
    EXPECT_EQ(log, (Log{"btGo", "row 2"}));
    probe.Tick();  // the third line is not whole yet
    EXPECT_EQ(log.size(), 2u);
    // The rewritten file repeats the first two lines; the probe skips the lines it has already
    // applied and runs only the third.
    box.WriteFile("commands", "click btGo\nselect 2\nclick btGo\n");
    probe.Tick();
    EXPECT_EQ(log, (Log{"btGo", "row 2", "btGo"}));
    // Four ticks so far, so the status starts with tick 4.
    EXPECT_EQ(box.ReadFile("status.txt").substr(0, 7), "tick 4\n");
    // A window whose harness reads a layout of its own keeps only the probe's tick line.
    probe.OwnStatus = [] { return std::string(" Running|||\nconsole line\n"); };
    probe.Tick();
    EXPECT_EQ(box.ReadFile("status.txt"), "tick 5\n Running|||\nconsole line\n");
}

TEST_F(UiProbeTest, DumpsShowWhatEachKindHolds) {
    // These selections show as sel=1 on row 0, on node 1 and on page 1 of the job dialog's pages.
    main.lvJobList->Items[0]->SetSelected(true);
    main.tvFolder->SetSelected(main.tvFolder->Items[1]);
    job.pcMain->SetActivePageIndex(1);
    // AddDumpLines appends its lines after the status bar's own panel lines, so gauge 45 comes
    // last.
    probe.AddDumpLines(main.StatusBar1,
                       [](std::vector<std::string>& lines) { lines.push_back("gauge 45"); });
    struct Case {
        const char* name;
        const char* text;
    };
    // Every dump opens with class, name, visible, enabled, checked and text; MainMenu1 and the
    // hidden frmJob show visible 0.
    const Case cases[] = {
        {"lvJobList",
         "class TListView\nname lvJobList\nvisible 1\nenabled 1\nchecked 0\ntext \n"
         "row 0 sel=1 chk=0 img=10 payload/ | 5MB\n"
         "row 1 sel=0 chk=1 img=10 b | 1 | 2\n"
         "row 2 sel=0 chk=0 img=10 c\\nd | \n"},
        {"tvFolder",
         "class TTreeView\nname tvFolder\nvisible 1\nenabled 1\nchecked 0\ntext \n"
         "node 0 level=0 img=-1 sel=0 Quorlavin\n"
         "node 1 level=1 img=3 sel=1 Downloads\n"
         "node 2 level=1 img=-1 sel=0 TrashBox\n"},
        {"StatusBar1",
         "class TStatusBar\nname StatusBar1\nvisible 1\nenabled 1\nchecked 0\ntext \n"
         "panel 0 Ready\npanel 1 2 jobs\ngauge 45\n"},
        {"frmJob.pcMain",
         "class TPageControl\nname pcMain\nvisible 1\nenabled 1\nchecked 0\ntext \n"
         "page 0 sel=0 General\npage 1 sel=1 Tracker\n"},
        {"MainMenu1",
         "class TMainMenu\nname MainMenu1\nvisible 0\nenabled 1\nchecked 0\ntext \n"
         "item File1 checked=0 enabled=1 visible=1 &File\n"
         "item Open1 checked=1 enabled=1 visible=1 &Open\n"
         "item Hidden1 checked=0 enabled=1 visible=0 Hidden\n"},
        {"Open1", "class TMenuItem\nname Open1\nvisible 1\nenabled 1\nchecked 1\ntext &Open\n"},
        {"frmJob", "class TfrmJob\nname frmJob\nvisible 0\nenabled 1\nchecked 0\ntext Job\n"},
        {"frmJob.cbSaveTo",
         "class TComboBox\nname cbSaveTo\nvisible 1\nenabled 1\nchecked 0\ntext \n"
         "item 0 sel=0 /a/\nitem 1 sel=0 /b/\n"},
        {"frmJob.udLimit",
         "class TUpDown\nname udLimit\nvisible 1\nenabled 1\nchecked 0\ntext \n"
         "position 0\nmin 0\nmax 100\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(probe.RunCommand(std::string("dump ") + c.name)) << c.name;
        // Each dump goes to dump-<name>.txt with the name as given, form prefix included, such as
        // dump-frmJob.pcMain.txt.
        EXPECT_EQ(box.ReadFile(std::string("dump-") + c.name + ".txt"), c.text) << c.name;
    }
    // A name that would leave the folder is no component's.
    EXPECT_FALSE(probe.RunCommand("dump ../x"));
    EXPECT_FALSE(probe.RunCommand("dump nothing"));
}

// A harness that drives the real pointer waits for what the window took: the drag under way in
// the status, and in the tree's dump the node a release would drop on, for as long as each
// lasts.
TEST_F(UiProbeTest, ADragUnderWayShowsInTheStatusAndItsDropNodeInTheTreesDump) {
    // Ticking rewrites status.txt, so each call reads the status as it is at that moment.
    auto status = [&] {
        probe.Tick();
        return box.ReadFile("status.txt");
    };
    auto tree = [&] {
        EXPECT_TRUE(probe.RunCommand("dump tvFolder"));
        return box.ReadFile("dump-tvFolder.txt");
    };
    // Rows start at 0, ItemHeight and 2 × ItemHeight; one pixel below the third start lands on
    // node 2.
    const int y = main.tvFolder->ItemHeight * 2 + 1;  // on TrashBox, node 2
    // The drag starts at once, before the pointer is over the tree, so the status shows drag
    // lvJobList but the tree has no drop line yet.
    main.lvJobList->BeginDrag(true);
    EXPECT_NE(status().find("\npanels Ready|2 jobs\ndrag lvJobList\nrow 0 "), std::string::npos);
    EXPECT_EQ(tree().find("\ndrop "), std::string::npos) << "not over the tree yet";
    ASSERT_TRUE(DragMoveTo(main.tvFolder, 4, y));
    // While the pointer is over TrashBox the tree dump gains drop 2 after its node lines.
    EXPECT_NE(tree().find("node 2 level=1 img=-1 sel=0 TrashBox\ndrop 2\n"), std::string::npos);
    // Once cancelled, both the status drag line and the dump's drop line are gone.
    CancelDrag();
    EXPECT_EQ(status().find("\ndrag "), std::string::npos);
    EXPECT_EQ(tree().find("\ndrop "), std::string::npos);
}

TEST_F(UiProbeTest, FormsAreAnsweredLineByLineThroughTheirModels) {
    // The first line sets each field through its model: =#1 picks an index, =+1 checks a list row
    // and a quoted value keeps its blank; then click btAdd runs and the bare btOK closes the
    // dialog.
    Answers(
        "TfrmJob edTorrent=\"/t/a b.torrent\" cbSaveTo=#1 ckStart=1 udLimit=12 "
        "lvTracker=+1 pcMain=#1 click btAdd btOK\n"
        "MessageBox Quorlavin IDNO\n"
        "TfrmJob edTorrent=\"  \" btOK\n"
        "TfrmJob edTorrent=/t/c.torrent btOK\n");
    // A form's key is its class name, so this showing takes the first TfrmJob line.
    EXPECT_EQ(job.ShowModal(), mrOk);
    EXPECT_EQ(job.edTorrent->Text(), "/t/a b.torrent");
    EXPECT_EQ(job.cbSaveTo->ItemIndex(), 1);
    EXPECT_TRUE(job.ckStart->Checked());
    EXPECT_EQ(job.udLimit->Position(), 12);
    EXPECT_TRUE(job.lvTracker->Items[1]->Checked());
    EXPECT_EQ(job.pcMain->ActivePageIndex(), 1);
    EXPECT_EQ(log, (Log{"btAdd"}));

    // The second dialog takes the next line of its key; the blank torrent is refused and the
    // line after it closes the dialog.
    log.clear();
    // The message box's key is its caption, Quorlavin, so it takes the MessageBox line that sits
    // between the TfrmJob lines.
    EXPECT_EQ(MessageBox(&main, "Delete?", "Quorlavin", MB_YESNO | MB_ICONQUESTION), IDNO);
    // The blank torrent is refused and the dialog stays open, so the next TfrmJob line closes it;
    // Dialogs records only the button that closed it.
    EXPECT_EQ(job.ShowModal(), mrOk);
    EXPECT_EQ(log, (Log{"refused"}));
    EXPECT_EQ(job.edTorrent->Text(), "/t/c.torrent");

    // Without a line: the default button, whose check refuses a blank torrent, then Cancel.
    job.edTorrent->SetText("");
    // No answer line remains: the default btOK refuses the empty text, so the probe falls back to
    // btCancel.
    EXPECT_EQ(job.ShowModal(), mrCancel);
    job.edTorrent->SetText("/t/d.torrent");
    EXPECT_EQ(job.ShowModal(), mrOk);
    // 0x24 is MB_YESNO (0x4) with MB_ICONQUESTION (0x20); the flags are written in hex between the
    // key and the quoted text.
    EXPECT_EQ(Dialogs(),
              "TfrmJob -> btOK\n"
              "MessageBox Quorlavin 0x24 \"Delete?\" -> IDNO\n"
              "TfrmJob -> btOK\n"
              "TfrmJob -> btCancel\n"
              "TfrmJob -> btOK\n");
}

TEST_F(UiProbeTest, MessageBoxesAndFileDialogsTakeTheirLinesOrTheirDefaults) {
    // Texts that start with Delete all get the key DELETEALL; an empty key leaves the caption as
    // the key, as the Go on? line shows.
    probe.MessageKey = [](const std::string& text, const std::string&) {
        return text.rfind("Delete all", 0) == 0 ? std::string("DELETEALL") : std::string();
    };
    Answers(
        "MessageBox DELETEALL IDYES\n"
        "OpenDialog Cancel\n"
        "OpenDialog /t/a.torrent\t\"/t/b c.torrent\"\n"
        "SaveDialog /t/out.log\n"
        "FolderDialog /data/\n"
        "ColorDialog #e6e6fd\n");
    struct Case {
        uint32_t flags;
        const char* text;
        int answer;
    };
    const Case boxes[] = {
        {MB_YESNO | MB_DEFBUTTON2, "Delete all 3 jobs?", IDYES},  // its line
        {MB_YESNO | MB_DEFBUTTON2, "Delete all 2 jobs?", IDNO},   // the line is used: default
        {MB_OKCANCEL, "Go on?", IDOK},
        {MB_OK | MB_ICONERROR, "Broken", IDOK},
    };
    // The second Delete all box finds the DELETEALL line used, so MB_DEFBUTTON2 picks No; the
    // OK-Cancel box defaults to its first button, OK.
    for (const Case& c : boxes)
        EXPECT_EQ(MessageBox(&main, c.text, "Quorlavin", c.flags), c.answer);

    TOpenDialog open(&main);
    open.Options = ofAllowMultiSelect | ofFileMustExist;
    EXPECT_FALSE(open.Execute());  // Cancel gives nothing
    // The answer is split at the tab, the quoted name keeps its blank, and FileName is the first
    // of the files.
    ASSERT_TRUE(open.Execute());
    EXPECT_EQ(open.Files.Text(), "/t/a.torrent\n/t/b c.torrent\n");
    EXPECT_EQ(open.FileName, "/t/a.torrent");
    EXPECT_FALSE(open.Execute());  // no line left: cancelled
    TSaveDialog save(&main);
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName, "/t/out.log");
    std::string folder;
    ASSERT_TRUE(FolderPicker()->Browse(&main, "", "", folder));
    EXPECT_EQ(folder, "/data/");
    TColorDialog color(&main);
    ASSERT_TRUE(color.Execute());
    // #e6e6fd reads as red E6, green E6 and blue FD.
    EXPECT_EQ(color.Color, RGB(0xE6, 0xE6, 0xFD));
    EXPECT_FALSE(color.Execute());
    // 0x104 is MB_YESNO with MB_DEFBUTTON2 (0x100); a box that found no line is still logged under
    // its key, with its default answer.
    EXPECT_EQ(Dialogs(),
              "MessageBox DELETEALL 0x104 \"Delete all 3 jobs?\" -> IDYES\n"
              "MessageBox DELETEALL 0x104 \"Delete all 2 jobs?\" -> IDNO\n"
              "MessageBox Quorlavin 0x1 \"Go on?\" -> IDOK\n"
              "MessageBox Quorlavin 0x10 \"Broken\" -> IDOK\n"
              "OpenDialog -> Cancel\n"
              "OpenDialog -> /t/a.torrent\t/t/b c.torrent\n"
              "OpenDialog -> Cancel\n"
              "SaveDialog -> /t/out.log\n"
              "FolderDialog -> /data/\n"
              "ColorDialog -> #e6e6fd\n"
              "ColorDialog -> Cancel\n");
}

TEST_F(UiProbeTest, CloseRunsTheExitCommandWithItsQuestionAnsweredYes) {
    int answer = 0;
    // The exit command runs from the tick that sees the close file, and while it runs the question
    // is answered Yes.
    probe.Exit = [&] {
        answer = MessageBox(&main, "Quit?", "Quorlavin", MB_YESNO | MB_DEFBUTTON2);
    };
    box.WriteFile("close", "");
    probe.Tick();
    EXPECT_EQ(answer, IDYES);
    // The close file is removed once handled, so the next tick does not close again.
    EXPECT_FALSE(sys_exists("close"));
    // Outside the exit command the same question takes its default.
    EXPECT_EQ(MessageBox(&main, "Quit?", "Quorlavin", MB_YESNO | MB_DEFBUTTON2), IDNO);

    // Without an exit command the main form is closed (its query refuses here).
    probe.Exit = nullptr;
    log.clear();
    box.WriteFile("close", "");
    probe.Tick();
    EXPECT_EQ(log, (Log{"closequery"}));
}

TEST_F(UiProbeTest, NamesMeanTheMainWindowsComponentElseTheTopFormsOne) {
    // A bare name is looked up among the main window's components; a dotted name picks a form,
    // then a component of it.
    EXPECT_EQ(ProbeFind("btGo", &main), main.btGo);
    EXPECT_EQ(ProbeFind("frmJob.btOK", &main), job.btOK);
    EXPECT_EQ(ProbeFind("frmJob", &main), &job);
    EXPECT_EQ(ProbeFind("frmMain", &main), &main);
    // A bare name the main window lacks is the open dialog's.
    EXPECT_EQ(ProbeFind("btOK", &main), nullptr);
    job.Show();
    // Showing job makes it the top form, after which the bare btOK resolves to its button; Hide
    // restores the fixture's state.
    EXPECT_EQ(ProbeTopForm(), &job);
    EXPECT_EQ(ProbeFind("btOK", &main), job.btOK);
    job.Hide();
}

}  // namespace

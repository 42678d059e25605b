/*
 * Drives the job dialog's functions without a display, with FakeMain as both the dialog's host and
 * the category editor's host, a memory clipboard, and scripted pickers and message boxes. SetUp
 * points the program and torrent folders into a fresh sandbox, installs the hosts and writes a
 * small bencoded a.torrent that parses. TearDown frees the shared job form and the category editor
 * and then clears every hook and service. Modal dialogs never block: TCustomForm's modal hook
 * either applies a scripted answer of field values and a button, or runs test code against the
 * form and returns a modal result. ShowJobDialog turns that result into the job pointer or
 * nullptr.
 */
#include "client/ui/jobfrm.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/core/qjobsource.h"
#include "engine/qappoption.h"
#include "engine/qengineoptions.h"
#include "engine/qitemtag.h"
#include "engine/qpaths.h"
#include "engine/qworkthread.h"
#include "platform/probe/uiprobe.h"
#include "platform/sys/sysfile.h"
#include "platform/ui/uidialogs.h"
#include "platform/ui/uishell.h"
#include "platform/ui/uitreeview.h"
#include "storage/qannounce.h"
#include "tests/client_ui/fakemain.h"
#include "tests/support/sandbox.h"
#include "toolkit/stllist.h"

namespace {

// clipboard is what the dialog reads when it opens for a new job; oldProgram and hadProgram let
// TearDown put Q_PROGRAM_FOLDER back as it was, or remove it.
struct JobDialogTest : ::testing::Test {
    qtest::Sandbox box;
    jobtest::FakeMain main;
    TMemoryClipboard clipboard;
    std::string oldProgram;
    bool hadProgram = false;

    void SetUp() override {
        // The comma operator sets both fields in the one statement when the variable exists.
        if (const char* p = std::getenv("Q_PROGRAM_FOLDER")) hadProgram = true, oldProgram = p;
        setenv("Q_PROGRAM_FOLDER", box.Dir().c_str(), 1);
        SetTorrentFolder(QString(box.Path("Torrent/").c_str()));
        main.moviesFolder = box.Path("movies/").c_str();
        main.defaultFolder = box.Path("down/").c_str();
        SetJobDialogHost(&main);
        SetCategoryEditorHost(&main);
        SetClipboardService(&clipboard);
        box.WriteFile("a.torrent", "d4:infod6:lengthi1e4:name1:a12:piece lengthi16384e6:pieces20:" +
                                       std::string(20, 'x') + "ee");
    }
    void TearDown() override {
        // The forms are freed while the hosts are still set, so the next test builds them afresh
        // from its own FakeMain.
        FreeJobForm();
        FreeCategoryEditor();
        // A hook left in place would answer the dialogs of the next test.
        TCustomForm::SetModalHook(nullptr);
        SetJobDialogHost(nullptr);
        SetCategoryEditorHost(nullptr);
        SetFolderPicker(nullptr);
        SetClipboardService(nullptr);
        hadProgram ? (void)setenv("Q_PROGRAM_FOLDER", oldProgram.c_str(), 1)
                   : (void)unsetenv("Q_PROGRAM_FOLDER");
    }
    // Answers the next dialog with `values` and then the button.
    void Answer(TModalAnswer answer) {
        // The answer is captured by value because the hook outlives this call.
        TCustomForm::SetModalHook(
            [answer](TCustomForm* form) { return ApplyModalAnswer(form, answer); });
    }
    // A job of the list: a torrent file and a folder.
    void MakeJob(QItemTagEx& job) {
        job.Torrent = box.Path("a.torrent").c_str();
        // LocalTorrent names the same file, so the job has a stored copy that parses.
        job.LocalTorrent = job.Torrent;
        job.Option.SaveTo = box.Path("old/").c_str();
    }
};

TEST_F(JobDialogTest, CategoryPaths) {
    // Indices count the tree in display order: 0 root, 1 Downloads, 2 Movies, 3 Action, 4
    // TrashBox. Any index outside 0..4 and a null node give the root's path.
    EXPECT_EQ(GetCategoryPathByIndex(0), "Quorlavin");
    EXPECT_EQ(GetCategoryPathByIndex(3), "Quorlavin.Movies.Action");
    EXPECT_EQ(GetCategoryPathByIndex(5), "Quorlavin");   // past the end
    EXPECT_EQ(GetCategoryPathByIndex(-1), "Quorlavin");  // before the start
    EXPECT_EQ(GetCategoryPath(nullptr), "Quorlavin");
    // Paths join the captions with dots. A name that matches no node exactly gives index 0, the
    // root.
    EXPECT_EQ(FindCategoryIndex("Quorlavin.Movies"), 2);
    EXPECT_EQ(FindCategoryIndex("Quorlavin.movies"), 0);  // letter case counts
    EXPECT_EQ(FindCategoryIndex("Quorlavin.Gone"), 0);    // a deleted category: the root
    EXPECT_EQ(FindCategoryNode("Quorlavin.Movies.Action"), main.tvFolder.Items[3]);
    EXPECT_EQ(FindCategoryNode(""), main.tvFolder.Items[0]);
    // The root and Downloads carry no Data, so they fall back to the host's default folder; Movies
    // carries &moviesFolder.
    EXPECT_EQ(GetCategoryFolder(main.tvFolder.Items[0]), main.defaultFolder.Str());
    EXPECT_EQ(GetCategoryFolder(main.tvFolder.Items[1]), main.defaultFolder.Str());
    EXPECT_EQ(GetCategoryFolder(main.tvFolder.Items[2]), box.Path("movies/"));

    // The scheme is compared without regard to case; https and a text too short to hold an address
    // are rejected.
    EXPECT_TRUE(IsHttpUrl("HTTP://h/x"));
    EXPECT_FALSE(IsHttpUrl("https://h/x"));
    EXPECT_FALSE(IsHttpUrl("http:/"));
}

// Every tree level adds 2 to the indent: Downloads, Movies and TrashBox sit at level 1 (2), and
// Action at level 2 (4).
TEST_F(JobDialogTest, TheComboListsTheTreeInOrderWithIndents) {
    TfrmJob* form = GetJobForm();
    ASSERT_EQ(form->cbCategory->ItemCount(), 5);
    const int indents[] = {0, 2, 2, 4, 2};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(form->cbCategory->ComboItem(i).Caption, main.tvFolder.Items[i]->Text());
        EXPECT_EQ(form->cbCategory->ComboItem(i).Indent, indents[i]);
    }
}

TEST_F(JobDialogTest, TheClipboardFillsANewJobWhenItNamesATorrent) {
    struct Case {
        const char* clipboard;
        const char* torrent;
        const char* refer;
    };
    const Case cases[] = {
        {"http://h.example/x.torrent", "http://h.example/x.torrent",
         "http://h.example/x.torrent"},            // a link: both fields
        {"/tmp/x.torrent", "/tmp/x.torrent", ""},  // a file name: the torrent only
        {"http://h.example/x.TORRENT", "", ""},    // the extension's case counts
        {"http://h.example/page.html", "", ""},    // not a monitored extension
    };
    // The default options' Refer must neither reach the field nor be overwritten by the loads
    // below.
    main.options.FOption.Refer = "kept out";
    TfrmJob* form = GetJobForm();
    for (const Case& c : cases) {
        clipboard.Content = c.clipboard;
        // A null job loads a new one, and the clipboard is read again on each load.
        LoadFromJob(form, nullptr);
        EXPECT_EQ(form->edTorrent->Text(), c.torrent) << c.clipboard;
        EXPECT_EQ(form->edRefer->Text(), c.refer) << c.clipboard;
    }
    EXPECT_EQ(main.options.FOption.Refer.Str(), "kept out");
}

// On showing, MaxDownload 0 becomes 10 and ReseedTime 5000 becomes 12, and both are written back
// to the job even on Cancel. MaxUpload 0 only appears as the control's position 1.
TEST_F(JobDialogTest, LimitsAreClampedWhenShownAndStayClampedAfterCancel) {
    QItemTagEx job;
    MakeJob(job);
    job.Option.Control.MaxDownload = 0;
    job.Option.Control.ReseedTime = 5000;
    job.Option.Control.MaxUpload = 0;
    int shownDownloaders = 0, shownSeed = 0, shownUploaders = 0;
    TCustomForm::SetModalHook([&](TCustomForm* f) {
        auto* form = static_cast<TfrmJob*>(f);
        shownDownloaders = form->udDownloader->Position();
        shownSeed = form->udSeed->Position();
        shownUploaders = form->udUploader->Position();
        return mrCancel;
    });
    EXPECT_EQ(ShowJobDialog(&job), nullptr);
    EXPECT_EQ(shownDownloaders, 10);
    EXPECT_EQ(shownSeed, 12);
    EXPECT_EQ(shownUploaders, 1);  // the control's lowest position
    EXPECT_EQ(job.Option.Control.MaxDownload, 10);
    EXPECT_EQ(job.Option.Control.ReseedTime, 12);
    EXPECT_EQ(job.Option.Control.MaxUpload, 0);  // what is shown is stored only on OK
    // A cancelled dialog asks nothing of the host.
    EXPECT_TRUE(main.calls.empty());

    // An empty list of values with OK stores the shown upload count of 1.
    Answer({{}, "btOK"});
    EXPECT_EQ(ShowJobDialog(&job), &job);
    EXPECT_EQ(job.Option.Control.MaxUpload, 1);
}

TEST_F(JobDialogTest, OkCreatesTheFolderAndAddsTheSlashes) {
    QItemTagEx job;
    MakeJob(job);
    // The category first: choosing one fills "Save To:" with its folder.
    Answer({{{"cbCategory", "Action"},
             {"cbSaveTo", " " + box.Path("Data") + " "},
             {"edRename", "Films"},
             {"edRefer", " http://r/ "},
             {"rbManual", "1"}},
            "btOK"});
    // The value " <sandbox>/Data " is trimmed, its folder is created, and it is stored with a
    // trailing "/". Rename gains a "/" too, Refer is trimmed, and rbManual maps to jtManual.
    ASSERT_EQ(ShowJobDialog(&job), &job);
    EXPECT_TRUE(sys::IsDirectory(box.Path("Data").c_str()));
    EXPECT_EQ(job.Option.SaveTo.Str(), box.Path("Data/"));
    EXPECT_EQ(job.Option.Rename.Str(), "Films/");
    EXPECT_EQ(job.Option.Refer.Str(), "http://r/");
    EXPECT_EQ(job.Option.Type, jtManual);
    EXPECT_EQ(job.Option.Category.Str(), "Quorlavin.Movies.Action");
    EXPECT_FALSE(job.IsLink);
    // The host is asked to move first, with the folder still without its "/", then to show the
    // job, then to record the folder as recent, this time with the "/".
    const std::vector<std::string> calls = {"move Quorlavin.Movies.Action " + box.Path("Data"),
                                            "show", "recent " + box.Path("Data/")};
    EXPECT_EQ(main.calls, calls);

    // An empty rename stays empty and gets no lone "/".
    Answer({{{"edRename", ""}}, "btOK"});
    ASSERT_EQ(ShowJobDialog(&job), &job);
    EXPECT_EQ(job.Option.Rename.Str(), "");
}

TEST_F(JobDialogTest, AFailedMoveKeepsTheJobsFolder) {
    QItemTagEx job;
    MakeJob(job);
    // With the host refusing the move, the job keeps "old/" although OK was accepted.
    main.moveSucceeds = false;
    Answer({{{"cbSaveTo", box.Path("elsewhere")}}, "btOK"});
    ASSERT_EQ(ShowJobDialog(&job), &job);
    EXPECT_EQ(job.Option.SaveTo.Str(), box.Path("old/"));
}

TEST_F(JobDialogTest, OkStaysOpenOnTheFieldAtFault) {
    TfrmJob* form = GetJobForm();
    struct Case {
        const char* torrent;
        std::string saveTo;
        bool torrentAtFault;
    };
    box.WriteFile("file", "x");
    // A folder below a regular file cannot be created, which is the third case.
    const Case cases[] = {
        {"   ", box.Path("d"), true},                         // blanks only
        {"http://h/a.torrent", "", false},                    // no folder
        {"http://h/a.torrent", box.Path("file/sub"), false},  // cannot be made
    };
    // Each case starts on the second page with no modal result, so the switch back to TabSheet1
    // and the refusal are both seen fresh.
    for (const Case& c : cases) {
        form->pcMain->SetActivePage(form->TabSheet2);
        form->SetModalResult(mrNone);
        form->edTorrent->SetText(c.torrent);
        form->cbSaveTo->SetText(c.saveTo);
        form->btOK->Click();
        EXPECT_EQ(form->ModalResult(), mrNone) << c.torrent << c.saveTo;
        EXPECT_EQ(form->pcMain->ActivePage(), form->TabSheet1);
        EXPECT_EQ(form->ActiveControl,
                  c.torrentAtFault ? static_cast<TWinControl*>(form->edTorrent) : form->cbSaveTo);
    }
    // Refused OK still stores an edited tracker list.
    form->lvTracker->Items.Clear();
    // The row's URL carries blanks that must be trimmed when the list is stored.
    TListItem* row = form->lvTracker->Items.Add();
    row->SetCaption("mine");
    row->SubItems().Add(" http://t.example/announce ");
    form->TrackerListChanged = true;
    form->edTorrent->SetText("");
    // This OK is refused for the empty torrent text, yet the edited tracker list is still written
    // to the host.
    form->btOK->Click();
    ASSERT_EQ(main.trackers.Count(), 1);
    EXPECT_EQ(main.trackers.Get(0)->url.Str(), "http://t.example/announce");
    EXPECT_EQ(main.trackers.Get(0)->name.Str(), "mine");
    // The stored entry has the interval 480 although the row carried none, and the flag is cleared
    // once the list is stored.
    EXPECT_EQ(main.trackers.Get(0)->interval, 480);
    EXPECT_FALSE(form->TrackerListChanged);
}

// SaveToJob sets IsLink unless the text names an existing regular file; a folder counts as a link
// as well.
TEST_F(JobDialogTest, ANameThatIsNoFileIsALink) {
    struct Case {
        std::string torrent;
        bool link;
    };
    const Case cases[] = {
        {box.Path("a.torrent"), false},        // an existing file
        {box.Path("missing.torrent"), true},   // no such file
        {"http://h.example/a.torrent", true},  // a web address
        {box.Dir(), true},                     // a folder is no file
    };
    TfrmJob* form = GetJobForm();
    QItemTagEx job;
    MakeJob(job);
    LoadFromJob(form, &job);
    for (const Case& c : cases) {
        form->edTorrent->SetText(c.torrent);
        ASSERT_TRUE(SaveToJob(form, &job));
        EXPECT_EQ(job.IsLink, c.link) << c.torrent;
    }
    // A null job gives false.
    EXPECT_FALSE(SaveToJob(form, nullptr));
    form->edTorrent->SetText(" ");
    job.Option.Comment = "before";
    // A blank torrent text gives false and leaves the job untouched, as the unchanged Comment
    // shows.
    EXPECT_FALSE(SaveToJob(form, &job));
    EXPECT_EQ(job.Option.Comment.Str(), "before");
}

// JobRunning returns true through main.running; the thread object is never started, so its shared
// state can be read directly.
TEST_F(JobDialogTest, ARunningJobTakesOnlyCommentLimitsAndSeeding) {
    QItemTagEx job;
    MakeJob(job);
    job.Thread = new QWorkThread;  // the entry owns it; never started here
    main.running = true;
    // The engine's ErrorRetry is copied into the job on save; it is set back to 900 at the end for
    // the tests that follow.
    Engine().ErrorRetry = 77;
    TfrmJob* form = GetJobForm();
    LoadFromJob(form, &job);
    EnableForJobState(form, &job);
    EXPECT_FALSE(form->edTorrent->Enabled());
    EXPECT_FALSE(form->GroupBox1->Enabled());
    EXPECT_TRUE(form->mmComment->Enabled());

    // Every field is edited, but only the comment, the limits and the reseed flag may reach a
    // running job.
    form->edTorrent->SetText(box.Path("other.torrent"));
    form->cbSaveTo->SetText(box.Path("new"));
    form->rbManual->SetChecked(true);
    form->cbAllocate->SetChecked(true);
    form->mmComment->Lines.SetText("line one\nline two");
    form->udDownloader->SetPosition(20);
    form->cbReseed->SetChecked(false);
    ASSERT_TRUE(SaveToJob(form, &job));
    EXPECT_EQ(job.Torrent.Str(), box.Path("a.torrent"));
    EXPECT_EQ(job.Option.SaveTo.Str(), box.Path("old/"));
    EXPECT_EQ(job.Option.Type, jtImmediately);
    EXPECT_FALSE(job.Option.Control.Allocate);
    EXPECT_EQ(job.Option.Comment.Str(), "line one\nline two");
    EXPECT_EQ(job.Option.Control.MaxDownload, 20);
    EXPECT_FALSE(job.Option.Control.Reseed);
    EXPECT_EQ(job.Option.Control.ErrorRetry, 77);
    EXPECT_TRUE(main.calls.empty());  // no move asked
    {
        // The new limits are also handed to the job's thread, with LimitsChanged set to 1. The
        // block ends the shared access before the test finishes.
        QJobSharedAccess shared = job.Thread->Shared();
        EXPECT_EQ(shared->LimitsChanged, 1);
        EXPECT_EQ(shared->Limits.MaxDownload, 20);
        EXPECT_FALSE(shared->Limits.Reseed);
    }
    Engine().ErrorRetry = 900;
}

// The new limits reach the thread only under its lock: while another thread holds the lock,
// the write waits.
TEST_F(JobDialogTest, TheThreadsLimitsAreWrittenUnderItsLock) {
    QItemTagEx job;
    MakeJob(job);
    job.Thread = new QWorkThread;
    TfrmJob* form = GetJobForm();
    LoadFromJob(form, &job);
    form->udDownloader->SetPosition(33);

    // The check rests on timing: the holder keeps the lock until release is set, and the 50 ms
    // sleep gives the saver time to block on it.
    std::atomic<bool> held{false}, release{false}, saved{false};
    std::thread holder([&] {
        job.Thread->lock.Lock();
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        job.Thread->lock.Unlock();
    });
    while (!held) std::this_thread::yield();
    std::thread saver([&] {
        SaveToJob(form, &job);
        saved = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(saved);  // still waiting for the lock
    release = true;
    saver.join();
    holder.join();
    EXPECT_TRUE(saved);
    QJobSharedAccess shared = job.Thread->Shared();
    EXPECT_EQ(shared->Limits.MaxDownload, 33);
    EXPECT_EQ(shared->LimitsChanged, 1);
}

TEST_F(JobDialogTest, AdditionalTrackersChangeOnlyWhenThePageWasShown) {
    main.trackers.Add("http://one/announce", "one", 0, 480, 0);
    main.trackers.Add("http://two/announce", "two", 0, 480, 0);
    QItemTagEx job;
    MakeJob(job);
    job.ExTracker.Add("http://two/announce", -1, 0);
    job.ExTracker.Add("HTTP://ONE/announce", -1, 0);  // another URL: case counts

    TCustomForm::SetModalHook([](TCustomForm* f) {
        auto* form = static_cast<TfrmJob*>(f);
        form->lvTracker->Items[0]->SetChecked(true);  // checked without a page change
        form->btOK->Click();
        return form->ModalResult();
    });
    // The tracker page was never shown, so the tick on row 0 is ignored and both entries are kept.
    ASSERT_EQ(ShowJobDialog(&job), &job);
    EXPECT_EQ(job.ExTracker.Count(), 2);

    bool secondChecked = false;
    TCustomForm::SetModalHook([&](TCustomForm* f) {
        auto* form = static_cast<TfrmJob*>(f);
        secondChecked = form->lvTracker->Items[1]->Checked();
        // Selecting the tracker page as a user would makes its rows count on OK. Row 0 starts
        // unticked and row 1 is unticked here, so no entry is left, and the unmatched upper-case
        // one is dropped as well.
        form->pcMain->UserSelectTab(1);
        form->lvTracker->Items[1]->SetChecked(false);
        form->btOK->Click();
        return form->ModalResult();
    });
    ASSERT_EQ(ShowJobDialog(&job), &job);
    EXPECT_TRUE(secondChecked);
    EXPECT_EQ(job.ExTracker.Count(), 0);
}

// The clipboard names a.torrent, so the new job takes it as its torrent and stores a copy in the
// torrent folder. It also gets a start time, and the caller owns the returned job.
TEST_F(JobDialogTest, ANewJobIsMadeImportedAndHandedBack) {
    clipboard.Content = box.Path("a.torrent");
    Answer({{{"cbSaveTo", box.Path("fresh")}}, "btOK"});
    QItemTagEx* job = ShowJobDialog(nullptr);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->Torrent.Str(), box.Path("a.torrent"));
    EXPECT_EQ(job->LocalTorrent.View().substr(0, box.Path("Torrent/").size()),
              box.Path("Torrent/"));
    EXPECT_NE(job->ExStartTime, 0);
    delete job;

    // Cancel on a new job returns nullptr and makes no job.
    Answer({{}, "btCancel"});
    EXPECT_EQ(ShowJobDialog(nullptr), nullptr);
    // An empty save-to text shows the default folder.
    main.options.FOption.SaveTo.Clear();
    std::string shown;
    TCustomForm::SetModalHook([&](TCustomForm* f) {
        shown = static_cast<TfrmJob*>(f)->cbSaveTo->Text();
        return mrCancel;
    });
    ShowJobDialog(nullptr);
    EXPECT_EQ(shown, main.defaultFolder.Str());
}

// A torrent file that does not parse is refused with a message box that names it, and no job
// comes of it; one that parses is taken as before.
TEST_F(JobDialogTest, ATorrentFileThatDoesNotParseIsRefusedWithAMessage) {
    // The scripted dialogs record each message box instead of showing it.
    TScriptedDialogs dialogs;
    SetDialogService(&dialogs);
    const std::string good = box.ReadFile("a.torrent");
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Truncated, non-bencoded and empty contents are all refused.
    const Case cases[] = {
        {"cut short", good.substr(0, good.size() - 30)},
        {"cut in a length", good.substr(0, 5)},
        {"not bencoded", "<html>not found</html>"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box.WriteFile("bad.torrent", c.bytes);
        dialogs.Messages.clear();
        clipboard.Content = box.Path("bad.torrent");
        Answer({{{"cbSaveTo", box.Path("fresh")}}, "btOK"});
        // Each refusal returns nullptr, shows exactly one message naming the file's path and the
        // reason, and leaves the focus on the torrent field.
        EXPECT_EQ(ShowJobDialog(nullptr), nullptr);
        ASSERT_EQ(dialogs.Messages.size(), 1u);
        EXPECT_NE(dialogs.Messages[0].Text.find(box.Path("bad.torrent")), std::string::npos)
            << dialogs.Messages[0].Text;
        EXPECT_NE(dialogs.Messages[0].Text.find("could not be parsed"), std::string::npos);
        EXPECT_EQ(GetJobForm()->ActiveControl, static_cast<TWinControl*>(GetJobForm()->edTorrent));
    }
    std::vector<std::string> stored;
    sys::ListFolder(box.Path("Torrent/").c_str(), stored);
    // No copy of any refused file may be left in the torrent folder.
    EXPECT_TRUE(stored.empty()) << stored.size() << " copies in the torrent folder";

    dialogs.Messages.clear();
    clipboard.Content = box.Path("a.torrent");
    Answer({{{"cbSaveTo", box.Path("fresh")}}, "btOK"});
    QItemTagEx* job = ShowJobDialog(nullptr);
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(dialogs.Messages.empty());
    delete job;
    SetDialogService(nullptr);
}

// An absolute path that names no file is no web address either: OK refuses it by its name as it
// refuses a torrent that does not parse. A job of the list whose file has gone since reads its
// stored copy, and OK still takes it as it is.
// OK refuses a text that no job can take, naming it as typed with the reason, and adds nothing;
// an address without its scheme is a link job, and a name typed into an empty dialog is the
// file of that name in the program's working folder. A job that keeps its stored copy closes
// with OK whatever its old source now names.
TEST_F(JobDialogTest, ATextNoJobCanTakeIsRefusedWithItsReason) {
    TScriptedDialogs dialogs;
    SetDialogService(&dialogs);
    box.WriteFile("folder/x", "");
    // Each refusal message is the typed text, a blank line, then the reason.
    const char* const noFile = "\n\nThere is no such file, and this is not a web address.";
    const char* const unfetchable = "\n\nOnly http:// addresses can be fetched.";
    struct Case {
        std::string typed, message;
    };
    const Case refused[] = {
        {box.Path("missing.torrent"), box.Path("missing.torrent") + noFile},
        {"missing.torrent", std::string("missing.torrent") + noFile},
        {box.Path("folder"), box.Path("folder") + "\n\nThis is a folder, not a torrent file."},
        {"https://h.example/x.torrent", std::string("https://h.example/x.torrent") + unfetchable},
        {"magnet:?xt=urn:btih:00", std::string("magnet:?xt=urn:btih:00") + unfetchable},
    };
    for (const Case& c : refused) {
        dialogs.Messages.clear();
        Answer({{{"edTorrent", c.typed}, {"cbSaveTo", box.Path("fresh")}}, "btOK"});
        EXPECT_EQ(ShowJobDialog(nullptr), nullptr) << c.typed;
        ASSERT_EQ(dialogs.Messages.size(), 1u) << c.typed;
        EXPECT_EQ(dialogs.Messages[0].Text, c.message);
        // Every refusal is shown with only an OK button and the error icon.
        EXPECT_EQ(dialogs.Messages[0].Flags, MB_OK | MB_ICONERROR);
    }

    struct Taken {
        std::string typed, torrent;
        bool link;
    };
    const Taken taken[] = {
        {"127.0.0.1:8000/x.torrent", "127.0.0.1:8000/x.torrent", true},
        {"a.torrent", box.Path("a.torrent"), false},  // in the working folder, below
    };
    // The working folder is moved into the sandbox so that the bare name "a.torrent" resolves
    // there, and it is restored after the loop.
    const std::string was = sys::CurrentFolder();
    ASSERT_EQ(::chdir(box.Dir().c_str()), 0);
    for (const Taken& t : taken) {
        dialogs.Messages.clear();
        Answer({{{"edTorrent", t.typed}, {"cbSaveTo", box.Path("fresh")}}, "btOK"});
        std::unique_ptr<QItemTagEx> job(ShowJobDialog(nullptr));
        ASSERT_NE(job, nullptr) << t.typed;
        // The streamed message is evaluated only on failure, that is when a message exists to
        // index.
        EXPECT_TRUE(dialogs.Messages.empty()) << dialogs.Messages[0].Text;
        EXPECT_EQ(job->Torrent.Str(), t.torrent);
        EXPECT_EQ(job->IsLink, t.link) << t.typed;
    }
    ASSERT_EQ(::chdir(was.c_str()), 0);

    // The stored copy parses, so OK is accepted although the old source names a missing file or an
    // https address.
    box.WriteFile("Torrent/kept.torrent", box.ReadFile("a.torrent"));
    for (const std::string& old : {box.Path("gone.torrent"), std::string("https://h.example/x")}) {
        QItemTagEx job;
        job.Torrent = old.c_str();
        job.LocalTorrent = box.Path("Torrent/kept.torrent").c_str();
        job.Option.SaveTo = box.Path("old/").c_str();
        dialogs.Messages.clear();
        Answer({{}, "btOK"});
        EXPECT_EQ(ShowJobDialog(&job), &job) << old;
        EXPECT_TRUE(dialogs.Messages.empty()) << dialogs.Messages[0].Text;
    }
    SetDialogService(nullptr);
}

TEST_F(JobDialogTest, ASecondDialogWhileOneIsOpenGetsAFormOfItsOwn) {
    QItemTagEx first, second;
    MakeJob(first);
    MakeJob(second);
    TfrmJob* shared = GetJobForm();
    TfrmJob* inner = nullptr;
    bool nested = false;
    TCustomForm::SetModalHook([&](TCustomForm* f) {
        // The nested flag lets only the first call take the outer branch. The inner ShowJobDialog,
        // made while the shared form is modal, gets a form of its own that the hook fills and
        // accepts.
        if (f == shared && !nested) {
            nested = true;
            static_cast<TfrmJob*>(f)->mmComment->Lines.SetText("outer");
            EXPECT_EQ(ShowJobDialog(&second), &second);
            static_cast<TfrmJob*>(f)->btOK->Click();
            return f->ModalResult();
        }
        inner = static_cast<TfrmJob*>(f);
        inner->mmComment->Lines.SetText("inner");
        inner->btOK->Click();
        return inner->ModalResult();
    });
    EXPECT_EQ(ShowJobDialog(&first), &first);
    EXPECT_NE(inner, shared);
    EXPECT_EQ(first.Option.Comment.Str(), "outer");
    EXPECT_EQ(second.Option.Comment.Str(), "inner");
    // After both dialogs close, the shared form is still the one JobForm returns, and each job
    // kept its own comment.
    EXPECT_EQ(JobForm(), shared);
}

}  // namespace

TEST_F(JobDialogTest, SaveAsDefaultTakesTheDialogsValuesButNotAnEmptyFolder) {
    QJobOption& defaults = main.options.FOption;
    defaults.SaveTo = box.Path("keep/").c_str();
    defaults.Rename = "Sub";
    TfrmJob* form = GetJobForm();
    // Item 3 is Action, so the stored category is its dotted path.
    form->cbCategory->SetItemIndex(3);
    // A blank folder keeps the old default "keep/".
    form->cbSaveTo->SetText("  ");
    form->rbSchedule->SetChecked(true);
    form->udDownloader->SetPosition(20);
    form->udUploader->SetPosition(9);
    // "0" is below the control's range, so the last valid position, 9, is stored.
    form->Edit2->SetText("0");  // typed below the range: the last valid position stays
    form->cbAllocate->SetChecked(true);
    form->btDefault->Click();
    EXPECT_EQ(defaults.SaveTo.Str(), box.Path("keep/"));
    EXPECT_EQ(defaults.Category.Str(), "Quorlavin.Movies.Action");
    EXPECT_EQ(defaults.Type, jtScheduled);
    EXPECT_EQ(defaults.Control.MaxDownload, 20);
    EXPECT_EQ(defaults.Control.MaxUpload, 9);
    EXPECT_TRUE(defaults.Control.Allocate);
    // The stored Rename gains a "/".
    EXPECT_EQ(defaults.Rename.Str(), "Sub/");

    // A folder that can be made becomes the default, with its "/"; no category is the root.
    form->cbSaveTo->SetText(box.Path("new"));
    // With no category chosen, the default category is the root.
    form->cbCategory->SetItemIndex(-1);
    form->btDefault->Click();
    EXPECT_EQ(defaults.SaveTo.Str(), box.Path("new/"));
    EXPECT_TRUE(sys::IsDirectory(box.Path("new").c_str()));
    EXPECT_EQ(defaults.Category.Str(), "Quorlavin");
    // Saving defaults never calls the host.
    EXPECT_TRUE(main.calls.empty());  // nothing else is asked of the window
}

TEST_F(JobDialogTest, ChoosingACategoryFillsSaveToWithItsFolder) {
    QString empty;
    TTreeNode* movies = main.tvFolder.Items[2];
    TfrmJob* form = GetJobForm();
    struct Case {
        int item;
        std::string folder;
    };
    // Movies has its own folder; Action has none, so it takes the default rather than its parent's
    // folder, and the root takes the default too.
    const Case cases[] = {
        {2, box.Path("movies/")},       // a category's own folder
        {3, main.defaultFolder.Str()},  // one without a folder: the default
        {0, main.defaultFolder.Str()},  // the root
    };
    for (const Case& c : cases) {
        form->cbCategory->UserSelect(c.item);
        EXPECT_EQ(form->cbSaveTo->Text(), c.folder) << c.item;
    }
    // The combo is refilled after the node's Data changes. The pointer is put back before `empty`
    // goes out of scope, so the tree never points at a destroyed string.
    movies->Data = &empty;  // an empty folder text empties the field
    FillCategoryCombo(form, true);
    form->cbCategory->UserSelect(2);
    EXPECT_EQ(form->cbSaveTo->Text(), "");
    movies->Data = &main.moviesFolder;
}

TEST_F(JobDialogTest, BrowseButtonsFillTheirFields) {
    TScriptedFolderPicker picker;
    SetFolderPicker(&picker);
    TScriptedDialogs dialogs;
    SetDialogService(&dialogs);
    TfrmJob* form = GetJobForm();
    // The blanks are trimmed before the picker opens, and an existing folder is passed as its
    // starting point.
    form->cbSaveTo->SetText(" " + box.Path("") + " ");
    // The second answer, nullopt, stands for a cancelled picker, which leaves the field and the
    // host's calls as they were.
    picker.Answers = {box.Path("picked"), std::nullopt};
    form->btBrowsePath->Click();
    ASSERT_EQ(picker.Requests.size(), 1u);
    EXPECT_EQ(picker.Requests[0].Initial, box.Path(""));  // trimmed, opened where it exists
    EXPECT_EQ(picker.Requests[0].Title, "Please specify a folder");
    // The picked folder gains a "/" and is recorded as recent.
    EXPECT_EQ(form->cbSaveTo->Text(), box.Path("picked/"));
    EXPECT_EQ(main.calls, std::vector<std::string>{"recent " + box.Path("picked/")});
    form->btBrowsePath->Click();  // cancelled: nothing changes
    EXPECT_EQ(form->cbSaveTo->Text(), box.Path("picked/"));
    EXPECT_EQ(main.calls.size(), 1u);

    form->edRefer->SetText("http://r/");
    // A chosen file fills the torrent field and leaves Refer alone; a cancelled dialog changes
    // neither.
    dialogs.Files = {box.Path("b.torrent"), std::nullopt};
    form->btBrowseTorrent->Click();
    EXPECT_EQ(form->edTorrent->Text(), box.Path("b.torrent"));
    form->btBrowseTorrent->Click();
    EXPECT_EQ(form->edTorrent->Text(), box.Path("b.torrent"));
    EXPECT_EQ(form->edRefer->Text(), "http://r/");
    SetDialogService(nullptr);
}

TEST_F(JobDialogTest, TrackerRowButtonsMarkOnlyListChangesAsChanged) {
    main.trackers.Add("http://one/announce", "one", 0, 480, 0);
    main.trackers.Add("http://two/announce", "two", 0, 480, 0);
    main.trackers.Add("http://three/announce", "three", 0, 480, 0);
    // Each case starts from the three rows with the second checked and rows 1 and 2 selected,
    // "name" and "url" in the edits. Rows: caption=url, "*" when checked.
    struct Case {
        const char* button;
        const char* name;
        const char* url;
        bool changed;
        const char* rows;
    };
    // Button1 adds a row with the name and URL trimmed, and Button2 replaces the first selected
    // row but keeps its tick; with a blank URL, neither does anything. Button3 deletes the
    // selected rows. Buttons 4, 5 and 6 tick all rows, invert the ticks and clear them, which does
    // not mark the list as changed.
    const Case cases[] = {
        {"Button1", " new ", " http://new/ ", true,
         "one=http://one/announce two=http://two/announce* three=http://three/announce "
         "new=http://new/"},
        {"Button1", "", "http://anon/", true,  // an empty name is allowed
         "one=http://one/announce two=http://two/announce* three=http://three/announce "
         "=http://anon/"},
        {"Button1", "x", "  ", false,  // no URL: nothing
         "one=http://one/announce two=http://two/announce* three=http://three/announce"},
        {"Button2", "r", "http://r/", true,  // the first selected row only, check kept
         "one=http://one/announce r=http://r/* three=http://three/announce"},
        {"Button2", "r", "", false,
         "one=http://one/announce two=http://two/announce* three=http://three/announce"},
        {"Button3", "", "", true, "one=http://one/announce"},
        {"Button4", "", "", false,
         "one=http://one/announce* two=http://two/announce* three=http://three/announce*"},
        {"Button5", "", "", false,
         "one=http://one/announce* two=http://two/announce three=http://three/announce*"},
        {"Button6", "", "", false,
         "one=http://one/announce two=http://two/announce three=http://three/announce"},
    };
    for (const Case& c : cases) {
        std::string rows;
        bool changed = false;
        // Each case runs in a fresh dialog for a new job, which the hook then cancels.
        TCustomForm::SetModalHook([&](TCustomForm* f) {
            auto* form = static_cast<TfrmJob*>(f);
            TListItems& items = form->lvTracker->Items;
            items[1]->SetChecked(true);
            items[1]->SetSelected(true);
            items[2]->SetSelected(true);
            form->edTrackerName->SetText(c.name);
            form->edTracker->SetText(c.url);
            static_cast<TButton*>(form->FindComponent(c.button))->Click();
            changed = form->TrackerListChanged;
            for (int i = 0; i < items.Count(); ++i) {
                if (i > 0) rows += ' ';
                rows += items[i]->Caption() + "=" + items[i]->SubItems().Strings(0) +
                        (items[i]->Checked() ? "*" : "");
            }
            return int(mrCancel);
        });
        ShowJobDialog(nullptr);
        EXPECT_EQ(changed, c.changed) << c.button << " " << c.url;
        EXPECT_EQ(rows, c.rows) << c.button << " " << c.url;
    }
    // Since every dialog was cancelled, the host's list keeps its three entries.
    EXPECT_EQ(main.trackers.Count(), 3);  // cancelled: the program's list stays
}

TEST_F(JobDialogTest, SelectingATrackerRowFillsTheEdits) {
    main.trackers.Add(" http://one/announce ", " one ", 0, 480, 0);
    TfrmJob* form = GetJobForm();
    FillTrackerList(form, nullptr);
    // Selecting the row trims the name into its edit but copies the URL as stored, blanks
    // included.
    form->lvTracker->Items[0]->SetSelected(true);
    EXPECT_EQ(form->edTrackerName->Text(), "one");
    EXPECT_EQ(form->edTracker->Text(), " http://one/announce ");  // the URL untrimmed
    form->edTracker->SetText("typed");
    form->lvTracker->Items[0]->SetSelected(false);  // deselection changes nothing
    EXPECT_EQ(form->edTracker->Text(), "typed");
}

TEST_F(JobDialogTest, AnAcceptedCategoryEditorRefillsTheComboAtItsFirstItem) {
    TfrmJob* form = GetJobForm();
    form->cbCategory->SetItemIndex(3);
    TCustomForm::SetModalHook([](TCustomForm*) { return int(mrCancel); });
    form->btEditCategory->Click();
    EXPECT_EQ(form->cbCategory->ItemCount(), 5);
    // A cancelled editor leaves the combo's items and selection as they were.
    EXPECT_EQ(form->cbCategory->ItemIndex(), 3);

    TCustomForm::SetModalHook([](TCustomForm*) { return int(mrOk); });
    form->btEditCategory->Click();
    // The accepted editor rebuilds the window's tree, so "Added" appears at index 4, before
    // TrashBox, and the selection goes back to the first item.
    ASSERT_EQ(form->cbCategory->ItemCount(), 6);
    EXPECT_EQ(form->cbCategory->ComboItem(4).Caption, "Added");
    EXPECT_EQ(form->cbCategory->ItemIndex(), 0);
    // Each opening of the editor builds a copy, cancelled or not. Only the accepted one then sets
    // the default folder, rebuilds the window's tree and refills the job list, in that order.
    const std::vector<std::string> calls = {
        "build copy", "build copy", "default " + main.defaultFolder.Str(), "build window", "fill"};
    EXPECT_EQ(main.calls, calls);
}

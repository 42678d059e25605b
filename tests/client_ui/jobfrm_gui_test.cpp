// Under Xvfb: the job dialog shown by the real toolkit from its entry point, its tracker rows
// painted by the main window's row painter, a screenshot saved in the build folder.
#include <gtest/gtest.h>

#include "client/ui/jobfrm.h"
#include "engine/qitemtag.h"
#include "engine/qpaths.h"
#include "platform/wx/uiwx.h"
#include "tests/client_ui/fakemain.h"
#include "tests/support/sandbox.h"
#include "tests/ui/wxtest.h"

namespace {

class WxEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Static storage keeps the argument strings alive for the rest of the process, after SetUp
        // has returned.
        static char arg0[] = "test_client_ui_xvfb";
        static char* argv[] = {arg0, nullptr};
        // A failed start aborts the environment's setup, so no test runs against a backend that
        // never came up.
        ASSERT_TRUE(StartWxBackend(1, argv))
            << "no X display (run under xvfb-run; Debian packages xvfb, xauth)";
    }
    void TearDown() override { StopWxBackend(); }
};
// Registered during static initialisation, before the test runner starts; gtest owns the
// environment and runs its SetUp once before all tests and its TearDown once after them.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

TEST(JobDialogOnScreen, ShowsBothPagesAndTakesOk) {
    // The screenshot program is checked first, so that a missing one fails the test before any
    // window opens.
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/import")) << "install the Debian package imagemagick";
    qtest::Sandbox box;
    jobtest::FakeMain main;
    main.trackers.Add("http://one.example/announce", "one", 0, 480, 0);
    main.trackers.Add("http://two.example/announce", "two", 0, 480, 0);
    SetJobDialogHost(&main);
    // The torrent folder sits inside the sandbox, so that whatever the dialog stores there is
    // removed with it.
    SetTorrentFolder(QString(box.Path("Torrent/").c_str()));
    box.WriteFile("a.torrent", "d4:infod6:lengthi1e4:name1:a12:piece lengthi16384e6:pieces20:" +
                                   std::string(20, 'x') + "ee");
    QItemTagEx job;
    job.Torrent = box.Path("a.torrent").c_str();
    job.Option.SaveTo = box.Path("data/").c_str();
    job.Option.Control.MaxDownload = 0;

    const std::string png = std::string(Q_BUILD_DIR) + "/jobfrm_screenshot.png";
    TColor row0 = -1, row1 = -1;
    TfrmJob* form = GetJobForm();
    // Both timers are children of the form and fire only while the modal loop of ShowJobDialog
    // pumps events.
    auto* script = new TTimer(form);
    script->SetInterval(300);
    script->SetOnTimer([&](TObject*) {
        // Disabled first, because the callback pumps events itself and the timer could otherwise
        // fire again inside it.
        script->SetEnabled(false);
        WxPump(300);
        EXPECT_TRUE(wxtest::Screenshot(form, png)) << png;
        // The job's MaxDownload of 0 is shown as 10.
        EXPECT_EQ(form->Edit3->Text(), "10");  // the clamped downloader count
        form->pcMain->SetActivePage(form->TabSheet2);
        WxPump(300);
        TBitmap shot;
        // If the client area cannot be read, row0 and row1 stay -1 and the colour checks at the
        // end fail.
        if (ReadClientArea(form->lvTracker, shot)) {
            TRect r0 = form->lvTracker->Items[0]->DisplayRect(drLabel);
            TRect r1 = form->lvTracker->Items[1]->DisplayRect(drLabel);
            // Each row is sampled 4 pixels inside the right edge of its label rectangle, at its
            // vertical middle.
            row0 = shot.Pixel(r0.Right - 4, (r0.Top + r0.Bottom) / 2);
            row1 = shot.Pixel(r1.Right - 4, (r1.Top + r1.Bottom) / 2);
        }
        form->btOK->Click();
    });
    // Should the click not end the dialog, Cancel does, so that the test fails at once.
    auto* guard = new TTimer(form);
    guard->SetInterval(20000);
    guard->SetOnTimer([&](TObject*) {
        guard->SetEnabled(false);
        form->btCancel->Click();
    });

    EXPECT_EQ(ShowJobDialog(&job), &job);
    // Both timers are deleted while the form still exists, before FreeJobForm.
    delete script;
    delete guard;
    FreeJobForm();
    SetJobDialogHost(nullptr);
    EXPECT_EQ(job.Option.Control.MaxDownload, 10);
    EXPECT_EQ(job.Option.SaveTo.Str(), box.Path("data/"));
    // White for the even row and kOddRow for the odd one show that the tracker list was painted by
    // the host's RowPainter.
    EXPECT_EQ(row0, clWhite) << "tracker row 0";
    EXPECT_EQ(row1, jobtest::FakeMain::kOddRow) << "tracker row 1";
}

}  // namespace

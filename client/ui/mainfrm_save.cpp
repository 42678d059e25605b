// The main window's saves and its roads out: the close box, the exit command, the end of the
// session and the preferences' OK, and the job list file's commands.
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "client/core/msgtable.h"
#include "client/core/qconfigfile.h"
#include "client/core/qsaveall.h"
#include "client/core/quserini.h"
#include "client/ui/mainfrm.h"
#include "client/ui/soption.h"
#include "platform/ui/uidialogs.h"

namespace {

void EndProcess(int code) {
    std::fflush(nullptr);
    ::_exit(code);
}

TProcessExit gProcessExit = EndProcess;

}  // namespace

void SetProcessExit(TProcessExit exit) {
    gProcessExit = exit ? std::move(exit) : TProcessExit(EndProcess);
}

namespace {

// The config file's writer, which the saver's call of the same name stands for.
void WriteConfigFile(QClientCore& core, QElement* folders) {
    SaveConfigFile(core, folders);
}

// The main window's answers to the core's SaveAll.
class TMainSaver : public QSaveAllHost {
  public:
    explicit TMainSaver(TfrmMain* form) : form_(form) {}
    void SaveJobListFile() override { form_->Stores->WriteJobList(std::string()); }
    void SaveSitesFile() override { form_->Sites->Save(); }
    void SaveTrackerFile() override { form_->Stores->SaveTrackers(); }
    void SaveUserIniFile() override { SaveUserIni(form_->Core.UserIniPath().Str()); }
    void SaveConfigFile() override { WriteConfigFile(form_->Core, form_->Categories->ToNode()); }
    void ShowBusyCursor(bool busy) override {
        if (busy)
            cursor_.emplace();
        else
            cursor_.reset();
    }
    void StopUpdateCheck() override { form_->UpdateNotice->Stop(); }
    void LeaveClipboardChain() override { form_->LeaveClipboardChain(); }
    // The files are flushed and every job has ended: the process ends here, without the static
    // clean-up that threads still running (update check, name lookups) could trip over.
    void ExitProcess() override { gProcessExit(0); }

  private:
    TfrmMain* form_;
    std::optional<TBusyCursor> cursor_;
};

}  // namespace

void TfrmMain::SaveFiles(bool exit, bool keepRunning) {
    TMainSaver saver(this);
    SaveAll(Core, saver, exit, keepRunning);
}

void TfrmMain::FormCloseQuery(TObject* Sender, bool& CanClose) {
    // The exit command asks whenever jobs run; the close box only when it really ends the program.
    if ((Core.AppOption.QuitOnClose || !Sender) && Core.RunningCount > 0 &&
        MessageBox(this, MessageText(miQUERYEXIT), Application()->Title,
                   MB_YESNO | MB_ICONHAND | MB_DEFBUTTON2) != IDYES) {
        CanClose = false;
        return;
    }
    if (Sender) CanClose = Core.AppOption.QuitOnClose;
    if (!CanClose) {
        // Closing the window only hides it to the notification area.
        stTrayIcon->Minimize(this);
        return;
    }
    SaveFiles(false, true);
}

void TfrmMain::FormClose(TObject*, TCloseAction&) {
    SaveFiles(true, false);
}

void TfrmMain::ExitBitTorrent1Click(TObject*) {
    bool canClose = true;
    FormCloseQuery(nullptr, canClose);
    if (!canClose) return;
    OnCloseQuery = nullptr;
    OnClose = nullptr;
    SaveFiles(true, false);
}

void TfrmMain::OnQueryEndSession(TMessage& Message) {
    // The end of the session cannot be refused: no question, the files saved and every job
    // stopped; the road that delivered the message ends the process.
    Message.Result = 1;
    SaveFiles(false, false);
}

void TfrmMain::EndSession() {
    TMessage m;
    m.Msg = WM_QUERYENDSESSION;
    Dispatch(m);
    gProcessExit(0);
}

void TfrmMain::WatchShutdown() {
    PowerLocks->WatchShutdown([this] { SaveFiles(false, true); });
}

void TfrmMain::PreferencesAccepted() {
    ApplyOptions();
    SaveFiles(false, true);
}

void TfrmMain::Preferrence1Click(TObject*) {
    if (ShowOptionDialog(&Core.AppOption)) PreferencesAccepted();
}

void TfrmMain::OpenJobList1Click(TObject*) {
    std::string own = Stores->JobListPath();
    oDialog->FileName = own;
    if (!oDialog->Execute() || oDialog->FileName == own) return;
    Stores->OpenJobList(oDialog->FileName, true);
    // The rows and the detail pages may show entries that the load replaced.
    JobRows->Fill();
    JobRows->Refresh(JobRows->Selected(), true);
}

void TfrmMain::SaveJoblist1Click(TObject*) {
    Stores->WriteJobList(std::string());
}

void TfrmMain::SaveJobListAs1Click(TObject*) {
    sJobList->FileName = Stores->JobListPath();
    // A copy: the program keeps saving to its own file.
    if (sJobList->Execute()) Stores->WriteJobList(sJobList->FileName);
}

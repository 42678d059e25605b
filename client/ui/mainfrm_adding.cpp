// The roads by which a job enters the job list from the window: the open dialog, the Add Job
// command, a source text (command line, hand-over, add-several dialog) and a merged job list;
// and the options applied to the running program.
#include "client/core/msgtable.h"
#include "client/ui/mainfrm.h"
#include "client/ui/smulti.h"
#include "engine/qengineoptions.h"

QJobOption& CopyDefaultJobOptions(TfrmMain* form, QJobOption& option) {
    form->Core.CopyDefaultJobOptions(option);
    return option;
}

void StartJobAndRefresh(TfrmMain* form, QItemTagEx* entry) {
    if (entry && entry->Option.Type != jtManual && !entry->SeenRunning)
        form->Core.StartJob(entry, false);
    UpdateCommandStates(form, SelectedJobRow(form));
}

bool AddJobFromSource(TfrmMain* form, const QString& source, const QString& comment,
                      const QString& refer) {
    if (source.IsEmpty() || form->Core.JobWithSourceExists(source)) return false;
    auto* entry = new QItemTagEx();
    form->Core.CopyDefaultJobOptions(entry->Option);
    entry->Torrent = source;
    entry->Option.Comment = comment;
    entry->Option.Refer = refer;
    if (ShowJobDialog(entry) && form->Core.AddTorrentFile(entry)) {
        StartJobAndRefresh(form, entry);
        return true;
    }
    delete entry;
    return false;
}

void TfrmMain::OpenTorrent1Click(TObject*) {
    oDialog->FileName = Core.TorrentFolder.Str() + "*.torrent";
    if (!oDialog->Execute()) return;
    std::vector<std::string> files;
    for (int i = 0; i < oDialog->Files.Count(); ++i) files.push_back(oDialog->Files.Strings(i));
    if (files.empty()) files.push_back(oDialog->FileName);
    if (files.size() == 1) {
        auto* entry = new QItemTagEx();
        Core.CopyDefaultJobOptions(entry->Option);
        entry->Torrent = QString(std::string_view(files[0]));
        if (ShowJobDialog(entry) && Core.AddTorrentFile(entry))
            StartJobAndRefresh(this, entry);
        else
            delete entry;
        return;
    }
    QStringList triples;
    for (const std::string& f : files) {
        triples.Add("", 0, 0);
        triples.Add("", 0, 0);
        triples.Add(f.c_str(), int32_t(f.size()), 0);
    }
    ShowAddMultiDialog(triples);
}

void TfrmMain::AddTorrent2Click(TObject*) {
    QItemTagEx* entry = ShowJobDialog(nullptr);
    if (!entry) return;
    if (Core.AddTorrentFile(entry))
        StartJobAndRefresh(this, entry);
    else
        delete entry;
}

void TfrmMain::ImportFileList1Click(TObject*) {
    std::string own = Core.ProgramFolder.Str() + "jobs.torrent";
    oDialog->FileName = own;
    if (!oDialog->Execute()) return;
    if (oDialog->FileName == own) return;
    LoadJobList(this, oDialog->FileName, false);
    FillJobListView(this);
}

void ApplyOptions(TfrmMain* form) {
    form->Core.ApplyOptions();
    const QAppOption& o = form->Core.AppOption;
    form->ShowBalloon1->SetChecked(o.ShowToolTip);
    form->CheckNewVersion1->SetChecked(o.CheckNewVersion);
    form->FastResumeJob1->SetChecked(o.FastResumeJob);
    // The options keep red in the lowest byte, as the toolkit's colours do.
    form->wbMainBar->Line0 = TColor(uint32_t(o.DownloadColor) & 0xFFFFFF);
    form->wbMainBar->Line1 = TColor(uint32_t(o.UploadColor) & 0xFFFFFF);
    form->wbMainBar->Invalidate();
    form->tbShutdown->SetDown(o.Shutdown);
    SetAutoRun(o.Startup);
    RegisterTorrentFileType(o.BindContext);
    RegisterBrowserMenu(form, o.WebBrowser);
}

void TfrmMain::ShowJobExists() {
    MessageBox(this, MessageText(miJOBEXIST), Application()->Title, MB_OK);
}

void TfrmMain::ShowNewJobRow(QItemTagEx* entry) {
    TTreeNode* node = tvFolder->Selected();
    if (node && node->AbsoluteIndex() == 1) AddJobRow(lvJobList, entry);
}

void TfrmMain::SaveJobList() {
    ::SaveJobList(this, std::string());
}

void TfrmMain::AddSiteFromUrl(const QString& url) {
    ::AddSiteFromUrl(this, url);
}

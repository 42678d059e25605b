// The roads by which a job enters the job list from the window: the open dialog, the Add Job
// command, a source text (command line, hand-over, add-several dialog) and a merged job list;
// and the options applied to the running program.
#include <string>
#include <string_view>
#include <vector>

#include "client/core/msgtable.h"
#include "client/core/qcommandline.h"
#include "client/core/qimport.h"
#include "client/core/qjobcommands.h"
#include "client/core/qjobrows.h"
#include "client/ui/mainfrm.h"
#include "client/ui/smulti.h"
#include "engine/qengineoptions.h"

bool QAddJobRoad::Offer(QItemTagEx* entry) {
    std::vector<std::string> unparsable;
    QItemTagEx* job = ShowJobDialog(entry, &unparsable);
    // A second start copies any file that may begin a torrent before the window parses it: a
    // copy that OK refused would be left in the store with no job, one more at every try. It is
    // deleted once the dialog has closed, as OK may be pressed on it again until then.
    for (const std::string& path : unparsable) {
        const QString copy{std::string_view(path)};
        if (!(job && job->Torrent == copy) && IsHandedOverCopy(copy)) DeleteFileIfExists(copy);
    }
    if (job && Core.AddTorrentFile(job)) {
        StartAndRefresh(job);
        return true;
    }
    if (job) {
        // The dialog imported the torrent before the list refused it: its copy would be left
        // in the store with no job.
        Core.DeleteRefusedCopy(*job);
        if (IsRefusedHandOverCopy(*job)) DeleteFileIfExists(job->Torrent);
    }
    delete (job ? job : entry);
    return false;
}

bool QAddJobRoad::IsHandedOverCopy(const QString& path) const {
    bool handedOver = false;
    for (const QString& s : HandedOverCopies) handedOver = handedOver || s == path;
    return handedOver && IsStoreCopyName(path, Core.ProgramFolder.Str()) &&
           !Core.JobWithSourceExists(path);
}

bool QAddJobRoad::IsRefusedHandOverCopy(const QItemTagEx& job) const {
    return IsHandedOverCopy(job.Torrent) && Core.JobWithInfoHashExists(job.ExInfoHash);
}

bool QAddJobRoad::FromSource(const QString& source, const QString& comment, const QString& refer) {
    if (source.IsEmpty() || Core.JobWithSourceExists(source)) return false;
    return Offer(Core.NewJobEntry(source, comment, refer));
}

void QAddJobRoad::StartAndRefresh(QItemTagEx* entry) {
    if (entry && entry->Option.Type != 0 && !entry->SeenRunning) Core.StartJob(entry, false);
    Status.UpdateCommandStates(Rows.Selected());
}

void TfrmMain::OpenTorrent1Click(TObject*) {
    oDialog->FileName = Core.TorrentFolder.Str() + "*.torrent";
    if (!oDialog->Execute()) return;
    std::vector<std::string> files;
    for (int i = 0; i < oDialog->Files.Count(); ++i) files.push_back(oDialog->Files.Strings(i));
    if (files.empty()) files.push_back(oDialog->FileName);
    if (files.size() == 1) {
        AddRoad->Offer(Core.NewJobEntry(QString(std::string_view(files[0])), QString(), QString()));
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
    AddRoad->Offer(nullptr);
}

void TfrmMain::ImportFileList1Click(TObject*) {
    std::string own = Core.ProgramFolder.Str() + "jobs.torrent";
    oDialog->FileName = own;
    if (!oDialog->Execute()) return;
    if (oDialog->FileName == own) return;
    Stores->OpenJobList(oDialog->FileName, false);
    JobRows->Fill();
}

void TfrmMain::ApplyOptions() {
    Core.ApplyOptions();
    const QAppOption& o = Core.AppOption;
    ShowBalloon1->SetChecked(o.ShowToolTip);
    CheckNewVersion1->SetChecked(o.CheckNewVersion);
    FastResumeJob1->SetChecked(o.FastResumeJob);
    // The options keep red in the lowest byte, as the toolkit's colours do.
    wbMainBar->Line0 = TColor(uint32_t(o.DownloadColor) & 0xFFFFFF);
    wbMainBar->Line1 = TColor(uint32_t(o.UploadColor) & 0xFFFFFF);
    wbMainBar->Invalidate();
    tbShutdown->SetDown(o.Shutdown);
    SetAutoRun(o.Startup);
    RegisterTorrentFileType(o.BindContext);
    RegisterBrowserMenu(o.WebBrowser);
}

void TfrmMain::ShowJobExists() {
    MessageBox(this, MessageText(miJOBEXIST), Application()->Title, MB_OK);
}

void TfrmMain::RemoveJobRow(QItemTagEx* entry) {
    if (!entry) return;
    bool removed = false;
    for (int i = lvJobList->Items.Count() - 1; i >= 0; --i) {
        if (lvJobList->Items[i]->Data != entry) continue;
        lvJobList->Items[i]->Data = nullptr;
        lvJobList->Items.Delete(i);
        removed = true;
    }
    if (!removed) return;
    JobRows->Refresh(JobRows->Selected(), true);
    StatusLine->UpdateCommandStates(JobRows->Selected());
}

void TfrmMain::ShowNewJobRow(QItemTagEx* entry) {
    TTreeNode* node = tvFolder->Selected();
    if (!node) return;
    // The root shows every job, "Downloads" every one not yet done: a new job is in both.
    const QFolderNodeKind kind = ClassifyFolderNode(node->AbsoluteIndex(), tvFolder->Items.Count());
    if (kind == fnRoot || kind == fnDownloads) JobRows->Add(entry);
}

void TfrmMain::SaveJobList() {
    Stores->WriteJobList(std::string());
}

void TfrmMain::AddSiteFromUrl(const QString& url) {
    Sites->AddFromUrl(url);
}

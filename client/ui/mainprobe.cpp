#include "client/ui/mainprobe.h"

#include "client/core/msgtable.h"
#include "client/ui/mainfrm.h"
#include "platform/ui/uiprobe.h"

namespace {

std::string RateText(const QRate& r) {
    return std::to_string(r.Whole) + "." + std::to_string(r.Tenths);
}

}  // namespace

void MainStatusLines(TfrmMain* form, std::vector<std::string>& lines) {
    lines.push_back("counts jobs=" + std::to_string(form->JobCount) +
                    " deleted=" + std::to_string(form->DeletedCount) +
                    " running=" + std::to_string(form->RunningCount) +
                    " downloading=" + std::to_string(form->DownloadingCount) +
                    " seeding=" + std::to_string(form->SeedingCount) +
                    " queued=" + std::to_string(form->QueuedDownloadCount) +
                    " scheduled=" + std::to_string(form->ScheduledCount));
    lines.push_back("rates up=" + RateText(form->UploadRate) +
                    " down=" + RateText(form->DownloadRate));
    for (int32_t i = 0; i < form->JobList.count; ++i) {
        const QItemTagEx* e = form->JobAt(i);
        if (!e) continue;
        lines.push_back(
            "job " + std::to_string(i) + " state=" + std::to_string(int(e->Status.State)) +
            " running=" + (e->SeenRunning ? "1" : "0") + " type=" + std::to_string(e->Option.Type) +
            " finished=" + std::to_string(e->ExFinished) + " done=" +
            std::to_string(e->Status.DoneBytes) + " total=" + std::to_string(e->Status.TotalBytes) +
            " peers=" + std::to_string(e->Status.ActivePeers) + " seeds=" +
            std::to_string(e->Status.SeedPeers) + " torrent=" + ProbeText(e->Torrent.Str()) +
            " local=" + ProbeText(e->LocalTorrent.Str()) + " saveto=" +
            ProbeText(e->Option.SaveTo.Str()) + " name=" + ProbeText(e->ExRecommend.Str()));
    }
}

std::string MessageKeyOfText(const std::string& text) {
    for (int id = 0; id < kMessageSlotCount; ++id) {
        const char* key = MessageKey(TMessageId(id));
        if (key && text == MessageText(TMessageId(id))) return key;
    }
    return std::string();
}

void AttachMainProbe(TfrmMain* form, TUiProbe& probe) {
    probe.Startup = [] { return StartupComplete; };
    probe.StatusLines = [form](std::vector<std::string>& lines) { MainStatusLines(form, lines); };
    probe.Rows = form->lvJobList;
    probe.Nodes = form->tvFolder;
    probe.MessageKey = [](const std::string& text, const std::string&) {
        return MessageKeyOfText(text);
    };
    probe.Exit = [form] { form->ExitBitTorrent1Click(form->ExitBitTorrent1); };
    probe.AddDumpLines(form->StatusBar1, [form](std::vector<std::string>& lines) {
        lines.push_back("gauge " + std::to_string(form->StatusProgress));
    });
}

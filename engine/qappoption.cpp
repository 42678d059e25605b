/*
 * Saves and loads the client preferences as a dictionary. Every integer and boolean option comes
 * from one table, so both directions use the same keys in the same order. SaveToElement writes the
 * table, then three text items, then the new-job defaults as a nested dictionary after the
 * "FOption" key. LoadFromElement reads the same items and then forces each numeric option into its
 * range. It also removes per-job texts from the new-job defaults.
 */
#include "engine/qappoption.h"

#include "engine/qdictio.h"

using namespace dictio;

namespace {

// One integer item of the dictionary, in the order it is written and read.
struct IntField {
    // Exactly one of flag and number is set, and that choice decides whether an item is read as a
    // boolean or an integer.
    const char* key;
    bool QAppOption::*flag;       // a bool field, or
    int32_t QAppOption::*number;  // an i32 field
    // This value, not the member's initializer, is what an absent key yields. Backup starts as
    // true but loads as false when its key is missing.
    int32_t missing;              // what a missing key reads as
};

// The boolean default is stored as 0 or 1 in the shared integer slot.
constexpr IntField B(const char* key, bool QAppOption::*f, bool missing) {
    return {key, f, nullptr, missing ? 1 : 0};
}
constexpr IntField N(const char* key, int32_t QAppOption::*f, int32_t missing) {
    return {key, nullptr, f, missing};
}

const IntField kIntFields[] = {
    B("MinimizedStart", &QAppOption::MinimizedStart, false),
    B("Startup", &QAppOption::Startup, false),
    B("StartDownload", &QAppOption::StartDownload, false),
    B("AutoSave", &QAppOption::AutoSave, false),
    N("EverySave", &QAppOption::EverySave, 0),
    B("Backup", &QAppOption::Backup, false),
    B("WaitExit", &QAppOption::WaitExit, false),
    B("MoveDownloaded", &QAppOption::MoveDownloaded, false),
    B("Collect", &QAppOption::Collect, false),
    B("WebBrowser", &QAppOption::WebBrowser, false),
    B("QuitOnClose", &QAppOption::QuitOnClose, false),
    N("DoubleClick", &QAppOption::DoubleClick, 4),
    N("ErrorRetry", &QAppOption::ErrorRetry, 0),
    N("ErrorDelay", &QAppOption::ErrorDelay, 0),
    N("MaxRunning", &QAppOption::MaxRunning, 0),
    B("GetAddress", &QAppOption::GetAddress, false),
    N("DefaultPort", &QAppOption::DefaultPort, 0),
    B("DisableUpload", &QAppOption::DisableUpload, false),
    N("DownloadSpeed", &QAppOption::DownloadSpeed, 0),
    N("UploadSpeed", &QAppOption::UploadSpeed, 0),
    B("Monitor", &QAppOption::Monitor, false),
    B("BindContext", &QAppOption::BindContext, false),
    B("DefaultLauncher", &QAppOption::DefaultLauncher, false),
    N("EventLog", &QAppOption::EventLog, 2),
    N("Scale", &QAppOption::Scale, 0),
    B("DisableGlyph", &QAppOption::DisableGlyph, false),
    N("DownloadColor", &QAppOption::DownloadColor, 0x0099FFFF),
    N("UploadColor", &QAppOption::UploadColor, 0x00FFFF99),
    B("Hangup", &QAppOption::Hangup, false),
    B("Shutdown", &QAppOption::Shutdown, false),
    B("MiniBar", &QAppOption::MiniBar, true),
    B("UseQVS", &QAppOption::UseQVS, true),
    B("FreeMemory", &QAppOption::FreeMemory, false),
    N("FreeRatio", &QAppOption::FreeRatio, -1),
    B("QuitOnEmpty", &QAppOption::QuitOnEmpty, true),
    B("RememberSeeds", &QAppOption::RememberSeeds, false),
    B("ShowToolTip", &QAppOption::ShowToolTip, false),
    B("SmallBlock", &QAppOption::SmallBlock, false),
    B("CheckNewVersion", &QAppOption::CheckNewVersion, true),
    B("FastResumeJob", &QAppOption::FastResumeJob, true),
};

// Keeps v when 1 <= v < bound, else gives `otherwise`.
int32_t Below(int32_t v, int32_t bound, int32_t otherwise) {
    // The bound is exclusive, so v must satisfy 1 <= v < bound. Below(50, 100, 1) is 50, while
    // Below(0, 100, 1) and Below(100, 100, 1) are both 1. A stored port of 65535 therefore becomes
    // 6881.
    return v >= 1 && v < bound ? v : otherwise;
}

}  // namespace

QDictionaryElement* QAppOption::SaveToElement(QDictionaryElement* dict) const {
    QDictionaryElement* d = dict ? dict : NewDictionaryElement();
    for (const IntField& f : kIntFields)
        PutInt(d, f.key, f.flag ? (this->*f.flag ? 1 : 0) : this->*f.number);
    PutText(d, "MonitorExt", MonitorExt);
    PutText(d, "Address", Address);
    PutText(d, "TorrentPath", TorrentPath);
    // The key goes in first, and the job-option dictionary is appended as the item after it.
    // LoadFromElement reaches it through After.
    d->Add("FOption", -1, 0);
    d->Append(FOption.SaveToElement());
    return d;
}

bool QAppOption::LoadFromElement(QElement* e) {
    if (!e) return false;
    for (const IntField& f : kIntFields) {
        if (f.flag)
            this->*f.flag = GetBool(e, f.key, f.missing != 0);
        else
            this->*f.number = GetInt(e, f.key, f.missing);
    }
    MonitorExt = GetText(e, "MonitorExt");
    // A missing or empty extension list falls back to torrent files.
    if (MonitorExt.IsEmpty()) MonitorExt = QString(".torrent;");
    Address = GetText(e, "Address");
    TorrentPath = GetText(e, "TorrentPath");
    // Without an "FOption" item the new-job defaults keep their current values.
    if (QElement* f = After(e, "FOption")) FOption.LoadFromElement(f);

    // Each of these lines maps a missing key (read as 0 from the table) or an out-of-range value
    // to the fallback.
    EverySave = Below(EverySave, 100, 1);
    ErrorRetry = Below(ErrorRetry, 1024, 900);
    ErrorDelay = Below(ErrorDelay, 128, 10);
    MaxRunning = Below(MaxRunning, 100, 3);
    DefaultPort = Below(DefaultPort, 65535, 6881);
    DownloadSpeed = Below(DownloadSpeed, 102400, 300);
    UploadSpeed = Below(UploadSpeed, 102400, 100);
    Scale = Below(Scale, 1024, 10);
    // The table's missing value of -1 lands here and becomes 32 MB.
    if (FreeRatio < 0) FreeRatio = 32;
    EnsureTrailingSeparator(TorrentPath);

    // The defaults for new jobs carry no per-job texts.
    FOption.Comment.Clear();
    FOption.Refer.Clear();
    FOption.Rename.Clear();
    EnsureTrailingSeparator(FOption.SaveTo);
    FOption.Control.ForceRange();
    return true;
}

#include "engine/qengineoptions.h"

#include <cstring>
#include <mutex>
#include <string>

#include "engine/qappoption.h"
#include "platform/sys/sysprocess.h"
#include "platform/sys/syssocket.h"
#include "storage/qnotices.h"
#include "storage/qstorageoptions.h"

namespace {

std::mutex g_textMutex;
QString g_portMapAddress;
std::atomic<EngineTextHook> g_textHook{nullptr};

struct KeyText {
    const char* key;
    const char* text;
};

// The built-in English texts of the keys the engine uses.
constexpr KeyText kTexts[] = {
    {"CONNECTING", "Connecting to server: "},
    {"SENDHTTP", "Sending Command..."},
    {"RECVHTTP", "Receiving Response..."},
    {"RECVDATA", "Accept data..."},
    {"REDIRECT", "Redirect: "},
    {"HTTP40X", "Bad request or File not found!"},
    {"DOWNLOADTORRENT", "Downloading Torrent..."},
    {"TORRENTDOWNLOADED", "Torrent Downloaded!"},
    {"PARSETORRENT", "Checking Torrent file..."},
    {"TORRENTCHECKED", "Retrieve peer info from Tracker..."},
    {"ERRORRETRY", "Error occured! Waiting for retry..."},
    {"JOBFINISHED", "Job Finished!"},
    {"UPLOADING", "Uploading..."},
    {"RUNNING", "Downloading..."},
    {"STOPPED", "Job Thread Stopped!"},
    {"WHENJOBREADY", "is ready!"},
    {"WHENJOBDONE", "is done!"},
    {"WRITEFAILED", "Could not write piece "},
    {"RETRACKER", "Update peer info from Tracker ..."},
    {"BUILDPEERS", "Building peer list..."},
    {"INVALIDPEERS", "Incorrect peer info!"},
    {"DISABLEUPLOAD", "Service Disabled!"},
    {"EVLCONNECT", "Connect To:"},
    {"EVRACCEPT", "Accept:"},
    {"EVRCHOKE", "Choked by:"},
    {"EVRUNCHOKE", "UnChoked by:"},
    {"EVRINTERESTED", "Interested by:"},
    {"EVRNOTINTERESTED", "Not Interested by:"},
    {"EVRHAVE", "Receive Have From:"},
    {"EVRBITFIELD", "Receive BitField From:"},
    {"EVRREQUEST", "Receive Request From:"},
    {"EVRPIECE", "Receive Piece From:"},
    {"EVRCANCEL", "Receive Cancel From:"},
    {"EVLCHOKE", "Choked:"},
    {"EVLUNCHOKE", "UnChoked:"},
    {"EVLINTERESTED", "Interested:"},
    {"EVLNOTINTERESTED", "Not Interested:"},
    {"EVLHAVE", "Send Have To:"},
    {"EVLBITFIELD", "Send BitField To:"},
    {"EVLREQUEST", "Send Request To:"},
    {"EVLPIECE", "Send Piece To:"},
    {"EVLCANCEL", "Send Cancel To:"},
    {"EVLCLOSE", "Close:"},
    {"EVLREJECT", "Reject:"},
    {"EVLDROP", "Drop:"},
    {"EVLIGNORE", "Ignore:"},
    {"STRINGOK", "OK"},
    {"STRINGFAILED", "Failed"},
    {"TorrentSavedFile", "File"},
    {"TorrentTorrentFile", "Torrent"},
    {"TorrentCreatTime", "Torrent Time"},
    {"TorrentRefer", "Refer"},
    {"TorrentComment", "Comment"},
    {"TorrentTracker", "Tracker"},
    {"TorrentInfoHash", "HashString"},
    {"TorrentPieceSize", "PieceSize (KB)"},
    {"TorrentUnDownloaded", "Left / Total (Bytes)"},
    {"TorrentTotalPieces", "Downloaded / Total (Pieces)"},
    {"TorrentTotalSize", "Downloaded / Uploaded (MB)"},
    {"TorrentStartTime", "Start Time"},
    {"TorrentElasped", "Elasped / Estimate"},
    {"TorrentAverSpeed", "Aver Download / Upload Speed"},
    {"TorrentAllPeers", "Available Peers / Done Peers"},
    {"TorrentActivePeers", "Connected Peers / Done Peers"},
    {"TorrentCachedPieces", "Cached Pieces"},
    {"TorrentMyStatus", "Status"},
    {"TorrentLocalServer", "Local Uploader"},
};

constexpr const char* kReceivedKeys[9] = {"EVRCHOKE",         "EVRUNCHOKE", "EVRINTERESTED",
                                          "EVRNOTINTERESTED", "EVRHAVE",    "EVRBITFIELD",
                                          "EVRREQUEST",       "EVRPIECE",   "EVRCANCEL"};
constexpr const char* kSentKeys[9] = {"EVLCHOKE",         "EVLUNCHOKE", "EVLINTERESTED",
                                      "EVLNOTINTERESTED", "EVLHAVE",    "EVLBITFIELD",
                                      "EVLREQUEST",       "EVLPIECE",   "EVLCANCEL"};

std::string g_eventTexts[18];
bool g_unitReady = false;

}  // namespace

const char* ReceivedEventNames[11] = {};
const char* SentEventNames[9] = {};

EngineSettings& Engine() {
    static EngineSettings settings;
    return settings;
}

uint32_t EngineBindAddressFor(bool getAddress, const QString& address) {
    if (getAddress) return 0;
    return sys::ParseDottedAddress(address.c_str());
}

void ApplyEngineOptions(const QAppOption& o) {
    EngineSettings& e = Engine();
    e.LogLevel = o.EventLog;
    e.RememberSeeds = o.RememberSeeds;
    e.DisableUpload = o.DisableUpload;
    e.DefaultPort = o.DefaultPort;
    e.BindAddress = EngineBindAddressFor(o.GetAddress, o.Address);
    e.ErrorRetry = o.ErrorRetry;
    e.ErrorDelay = o.ErrorDelay;
    e.QuitOnEmpty = o.QuitOnEmpty;
    e.Shutdown = o.Shutdown;
    e.FreeMemory = o.FreeMemory;
    e.FreeRatio = o.FreeRatio;
    e.GlobalDownloadLimit = o.DownloadSpeed;
    e.GlobalUploadLimit = o.UploadSpeed;
    __atomic_store_n(&ShowToolTipFlag, uint8_t(o.ShowToolTip ? 1 : 0), __ATOMIC_RELAXED);
    __atomic_store_n(&UseQVSFlag, uint8_t(o.UseQVS ? 1 : 0), __ATOMIC_RELAXED);
    __atomic_store_n(&FastResumeJobFlag, uint8_t(o.FastResumeJob ? 1 : 0), __ATOMIC_RELAXED);
}

QString PortMapAddress() {
    std::lock_guard<std::mutex> g(g_textMutex);
    return g_portMapAddress;
}

void SetPortMapAddress(const QString& address) {
    std::lock_guard<std::mutex> g(g_textMutex);
    g_portMapAddress = address;
}

void SetEngineTextHook(EngineTextHook hook) {
    g_textHook = hook;
}

QString EngineText(const char* key) {
    if (!key) return QString();
    if (EngineTextHook hook = g_textHook.load()) {
        QString t = hook(key);
        if (!t.IsEmpty()) return t;
    }
    for (const KeyText& k : kTexts)
        if (std::strcmp(k.key, key) == 0) return QString(k.text);
    return QString();
}

void EngineUnitInit() {
    if (g_unitReady) return;
    g_unitReady = true;
    // Each job holds descriptors for its connections, its listener and its open data files:
    // the usual soft limit of 1024 is far below what the system grants.
    sys::RaiseOpenFileLimit();
    for (int i = 0; i < 9; ++i) {
        g_eventTexts[i] = EngineText(kReceivedKeys[i]).Str();
        g_eventTexts[9 + i] = EngineText(kSentKeys[i]).Str();
        ReceivedEventNames[i] = g_eventTexts[i].c_str();
        SentEventNames[i] = g_eventTexts[9 + i].c_str();
    }
    ReceivedEventNames[9] = ReceivedEventNames[10] = nullptr;
}

void EngineUnitExit() {
    for (auto& t : ReceivedEventNames) t = nullptr;
    for (auto& t : SentEventNames) t = nullptr;
    g_unitReady = false;
}

QTransferCounters& TransferCounters() {
    static QTransferCounters counters;
    return counters;
}

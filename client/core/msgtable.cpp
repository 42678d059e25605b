#include "client/core/msgtable.h"

#include <strings.h>

#include <cstring>
#include <deque>

#include "engine/qengineoptions.h"
#include "storage/qenglishtexts.h"
#include "storage/qstorageoptions.h"

namespace {

struct Slot {
    const char* key;  // null: a slot no language file changes
    const char* english;
};

// A slot whose text the engine or the storage shows as well: key and English text as the
// shared table has them.
constexpr Slot Shared(TEnglishTextId id) {
    return {kEnglishTexts[id].key, kEnglishTexts[id].english};
}

constexpr Slot kSlots[] = {
    Shared(txCONNECTING),
    Shared(txSENDHTTP),
    Shared(txRECVHTTP),
    Shared(txRECVDATA),
    Shared(txREDIRECT),
    Shared(txHTTP40X),
    Shared(txDOWNLOADTORRENT),
    Shared(txTORRENTDOWNLOADED),
    Shared(txPARSETORRENT),
    Shared(txTORRENTCHECKED),
    Shared(txERRORRETRY),
    Shared(txRETRACKER),
    Shared(txBUILDPEERS),
    Shared(txINVALIDPEERS),
    Shared(txRUNNING),
    Shared(txSTOPPED),
    Shared(txUPLOADING),
    Shared(txJOBFINISHED),
    Shared(txDISABLEUPLOAD),
    Shared(txEVRCHOKE),
    Shared(txEVRINTEREST),
    Shared(txEVRUNCHOKE),
    Shared(txEVRNOTINTEREST),
    Shared(txEVRHAVE),
    Shared(txEVRBITFIELD),
    Shared(txEVRREQUEST),
    Shared(txEVRPIECE),
    Shared(txEVRCANCEL),
    Shared(txEVRACCEPT),
    {"EVRREJECT", "Reject By:"},
    {"EVRCLOSE", "Closed By:"},
    Shared(txEVLCHOKE),
    Shared(txEVLINTEREST),
    Shared(txEVLUNCHOKE),
    Shared(txEVLNOTINTEREST),
    Shared(txEVLBITFIELD),
    Shared(txEVLHAVE),
    Shared(txEVLREQUEST),
    Shared(txEVLPIECE),
    Shared(txEVLCANCEL),
    Shared(txEVLCONNECT),
    Shared(txEVLREJECT),
    Shared(txEVLCLOSE),
    Shared(txSTRINGOK),
    Shared(txSTRINGFAILED),
    {"CONNECTINGTIME", "Connecting"},
    {"NOJOBSELECTED", "Please select a job from job list!"},
    {nullptr, "Downloads"},
    {nullptr, "TrashBox"},
    {"SELECTFOLDER", "Please specify a folder"},
    {"JOBEXIST", "Job already exist!"},
    {"QUERYEXIT", "There're some jobs running, are you sure to exit?"},
    {"DELETEALL",
     "Are you sure to delete all jobs???\nNOTE: Only torrent files will be deleted, downloaded "
     "files will be remained!"},
    {"QUERYSITE", "There's a site has the same url, would you like to replace the current site?"},
    {"QUERYDELSITE", "Are you sure to delete all selected sites?"},
    {"SAVESITEERROR", "Save Sites information to disk failed!"},
    {"WEBBROWSER", "Download Using &Quorlavin"},
    {"LANGUAGEOK", "You should restart Quorlavin for all the changes to take effect!"},
    Shared(txTorrentSavedFile),
    Shared(txTorrentTorrentFile),
    Shared(txTorrentCreatTime),
    Shared(txTorrentRefer),
    Shared(txTorrentComment),
    Shared(txTorrentTracker),
    Shared(txTorrentInfoHash),
    Shared(txTorrentPieceSize),
    Shared(txTorrentTotalPieces),
    Shared(txTorrentTotalSize),
    Shared(txTorrentUnDownloaded),
    Shared(txTorrentStartTime),
    Shared(txTorrentElasped),
    Shared(txTorrentAverSpeed),
    Shared(txTorrentAllPeers),
    Shared(txTorrentActivePeers),
    Shared(txTorrentMyStatus),
    Shared(txTorrentLocalServer),
    {"TorrentJobTime", "Job Time"},
    {"TorrentJobSize", "Total Size"},
    {"TorrentJobFinished", "Finished"},
    {"TorrentJobDoneTime", "Done Time"},
    {"TorrentJobPieceSize", "PieceSize (KB)"},
    {"TorrentJobPieces", "Total Pieces"},
    {"STATUSBAR", "%d Running (%d Downloading, %d Seeding), %d Waiting, %d Scheduled"},
    Shared(txTorrentCachedPieces),
    {"QUERYNEWVERSION",
     "A new version of Quorlavin is available, would you like to download it now?"},
    Shared(txWHENFREESPACE),
    Shared(txWHENEXPANDFILE),
    Shared(txWHENALLOCATEDISK),
    Shared(txWHENCHECKTORRENT),
    Shared(txWHENJOBREADY),
    Shared(txWHENJOBDONE),
    {"ShutdownPrompt", "The computer will be shutdown in %d seconds."},
    {"MemoryPoolString", "Mem Pool"},
    Shared(txWHENFASTRESUME),
    {"WARNSUBFOLDER", "Apply the change to sub categories?"},
    {"PROXYOK", "The proxy works fine."},
    {"PROXYFAILED", "The proxy doesn't work or timeout!"},
};
static_assert(sizeof kSlots / sizeof kSlots[0] == kMessageSlotCount);

// The peer-event names by message id (choke, unchoke, interested, not interested, have,
// bitfield, request, piece, cancel); the table lists some of them in another order.
constexpr TMessageId kReceivedIds[9] = {miEVRCHOKE,       miEVRUNCHOKE, miEVRINTEREST,
                                        miEVRNOTINTEREST, miEVRHAVE,    miEVRBITFIELD,
                                        miEVRREQUEST,     miEVRPIECE,   miEVRCANCEL};
constexpr TMessageId kSentIds[9] = {miEVLCHOKE,       miEVLUNCHOKE, miEVLINTEREST,
                                    miEVLNOTINTEREST, miEVLHAVE,    miEVLBITFIELD,
                                    miEVLREQUEST,     miEVLPIECE,   miEVLCANCEL};

// Written by the user-interface thread during start-up only, before any job thread runs; read
// by every thread without a lock afterwards.
const char* g_text[kMessageSlotCount];
bool g_ready = false;
// Replaced texts stay at their address until the process ends (a deque never moves them).
std::deque<std::string> g_owned;

void EnsureReady() {
    if (g_ready) return;
    for (int i = 0; i < kMessageSlotCount; ++i) g_text[i] = kSlots[i].english;
    g_ready = true;
}

// One conversion of a printf format: the flags, width and precision digits and the
// conversion letter. Length modifiers and "*" are not accepted: each would change what the
// formatter reads from its fixed arguments.
bool NextConversion(const char*& p, std::string& conversion) {
    while (*p) {
        if (*p++ != '%') continue;
        if (*p == '%') {
            ++p;
            continue;
        }
        conversion.clear();
        while (*p && std::strchr("-+ #0123456789.", *p)) conversion += *p++;
        if (!*p) {
            conversion += '?';  // a lone "%" at the end
            return true;
        }
        conversion += *p++;
        return true;
    }
    return false;
}

// The letter that ends a conversion text.
char ConversionLetter(const std::string& c) {
    return c.empty() ? '\0' : c.back();
}

// The text of a key for the engine's and the storage's own look-ups, in the engine's spelling
// as well.
QString TableText(const char* key) {
    if (!key) return QString();
    int i = FindMessageKey(EnglishTextKey(key));
    return i < 0 ? QString() : QString(MessageText(TMessageId(i)));
}

void RefillEventNames() {
    for (int i = 0; i < 9; ++i) {
        ReceivedEventNames[i] = MessageText(kReceivedIds[i]);
        SentEventNames[i] = MessageText(kSentIds[i]);
    }
}

}  // namespace

const char* MessageText(TMessageId id) {
    EnsureReady();
    if (id < 0 || id >= kMessageSlotCount) return "";
    return g_text[id];
}

const char* MessageKey(TMessageId id) {
    if (id < 0 || id >= kMessageSlotCount) return nullptr;
    return kSlots[id].key;
}

int FindMessageKey(const std::string& key) {
    for (int i = 0; i < kMessageSlotCount; ++i)
        if (kSlots[i].key && strcasecmp(kSlots[i].key, key.c_str()) == 0) return i;
    return -1;
}

bool SameFormatConversions(const char* english, const char* candidate) {
    if (!english || !candidate) return false;
    const char* a = english;
    const char* b = candidate;
    std::string ca, cb;
    for (;;) {
        bool moreA = NextConversion(a, ca);
        bool moreB = NextConversion(b, cb);
        if (moreA != moreB) return false;
        if (!moreA) return true;
        // Flags, width and precision change the look of a number, never what is read; a "*"
        // or a length modifier stands where the letter is and so differs from it.
        if (ConversionLetter(ca) != ConversionLetter(cb)) return false;
    }
}

TMessageLoad LoadMessageTable(QMessageLanguage& language, bool startupComplete) {
    EnsureReady();
    if (startupComplete) return TMessageLoad::AfterStartup;
    if (!language.HasLanguageFile()) return TMessageLoad::NoLanguage;
    for (int i = 0; i < kMessageSlotCount; ++i) {
        const char* key = kSlots[i].key;
        if (!key) continue;
        std::string text;
        language.GetText(key, text);
        if (g_text[i] && *g_text[i]) language.AddDefault(key, g_text[i]);
        if (text.empty()) continue;
        if ((i == miSTATUSBAR || i == miShutdownPrompt) &&
            !SameFormatConversions(kSlots[i].english, text.c_str()))
            continue;
        g_owned.push_back(std::move(text));
        g_text[i] = g_owned.back().c_str();
    }
    RefillEventNames();
    return TMessageLoad::Loaded;
}

void InstallMessageTableHook() {
    EnsureReady();
    SetEngineTextHook(&TableText);
    SetStorageTextHook(&TableText);
}

void ResetMessageTable() {
    SetEngineTextHook(nullptr);
    SetStorageTextHook(nullptr);
    g_ready = false;
    EnsureReady();
    RefillEventNames();
    g_owned.clear();
}

// The message table: the client's own user-visible texts that belong to no form, each under a
// fixed key, English until a language file replaces them once during start-up.
#pragma once
#include <string>

// The slots in table order. Two slots between NOJOBSELECTED and SELECTFOLDER have no key:
// the names of the built-in category folders, which no language file changes.
enum TMessageId : int {
    miCONNECTING,
    miSENDHTTP,
    miRECVHTTP,
    miRECVDATA,
    miREDIRECT,
    miHTTP40X,
    miDOWNLOADTORRENT,
    miTORRENTDOWNLOADED,
    miPARSETORRENT,
    miTORRENTCHECKED,
    miERRORRETRY,
    miRETRACKER,
    miBUILDPEERS,
    miINVALIDPEERS,
    miRUNNING,
    miSTOPPED,
    miUPLOADING,
    miJOBFINISHED,
    miDISABLEUPLOAD,
    miEVRCHOKE,
    miEVRINTEREST,
    miEVRUNCHOKE,
    miEVRNOTINTEREST,
    miEVRHAVE,
    miEVRBITFIELD,
    miEVRREQUEST,
    miEVRPIECE,
    miEVRCANCEL,
    miEVRACCEPT,
    miEVRREJECT,
    miEVRCLOSE,
    miEVLCHOKE,
    miEVLINTEREST,
    miEVLUNCHOKE,
    miEVLNOTINTEREST,
    miEVLBITFIELD,
    miEVLHAVE,
    miEVLREQUEST,
    miEVLPIECE,
    miEVLCANCEL,
    miEVLCONNECT,
    miEVLREJECT,
    miEVLCLOSE,
    miSTRINGOK,
    miSTRINGFAILED,
    miCONNECTINGTIME,
    miNOJOBSELECTED,
    miDownloads,  // keyless
    miTrashBox,   // keyless
    miSELECTFOLDER,
    miJOBEXIST,
    miQUERYEXIT,
    miDELETEALL,
    miQUERYSITE,
    miQUERYDELSITE,
    miSAVESITEERROR,
    miWEBBROWSER,
    miLANGUAGEOK,
    miTorrentSavedFile,
    miTorrentTorrentFile,
    miTorrentCreatTime,
    miTorrentRefer,
    miTorrentComment,
    miTorrentTracker,
    miTorrentInfoHash,
    miTorrentPieceSize,
    miTorrentTotalPieces,
    miTorrentTotalSize,
    miTorrentUnDownloaded,
    miTorrentStartTime,
    miTorrentElasped,
    miTorrentAverSpeed,
    miTorrentAllPeers,
    miTorrentActivePeers,
    miTorrentMyStatus,
    miTorrentLocalServer,
    miTorrentJobTime,
    miTorrentJobSize,
    miTorrentJobFinished,
    miTorrentJobDoneTime,
    miTorrentJobPieceSize,
    miTorrentJobPieces,
    miSTATUSBAR,
    miTorrentCachedPieces,
    miQUERYNEWVERSION,
    miWHENFREESPACE,
    miWHENEXPANDFILE,
    miWHENALLOCATEDISK,
    miWHENCHECKTORRENT,
    miWHENJOBREADY,
    miWHENJOBDONE,
    miShutdownPrompt,
    miMemoryPoolString,
    miWHENFASTRESUME,
    miWARNSUBFOLDER,
    miPROXYOK,
    miPROXYFAILED,
    kMessageSlotCount
};
constexpr int kMessageKeyCount = kMessageSlotCount - 2;

// The slot's current text; never null.
const char* MessageText(TMessageId id);
// The key of a slot; null for the two keyless slots.
const char* MessageKey(TMessageId id);
// The slot of a key, compared without regard to case as the language files write keys; -1 for
// an unknown key.
int FindMessageKey(const std::string& key);

// What the table asks of the language component.
class QMessageLanguage {
  public:
    virtual ~QMessageLanguage() = default;
    // A language file is loaded (not English, not nothing chosen).
    virtual bool HasLanguageFile() const = 0;
    // The file's text of a key with ";" turned into line breaks; false when it has none.
    virtual bool GetText(const std::string& key, std::string& text) const = 0;
    // Records the English text as the key's default.
    virtual void AddDefault(const std::string& key, const std::string& text) = 0;
};

enum class TMessageLoad {
    Loaded,        // every key asked and recorded, the peer-event names refilled
    NoLanguage,    // English: nothing recorded, nothing refilled
    AfterStartup,  // too late: the caller tells the user that a restart is needed
};
// Loads the table once, during start-up. After start-up the table keeps its texts until the
// program ends.
TMessageLoad LoadMessageTable(QMessageLanguage& language, bool startupComplete);

// True when `candidate` has the same printf conversions, in the same order, as `english`; a
// format text from a language file is passed to the formatter with fixed arguments.
bool SameFormatConversions(const char* english, const char* candidate);

// Lets the engine's and the storage's texts (job status lines, peer-log prefixes, disk notices)
// come from the table.
void InstallMessageTableHook();
// Back to the built-in English texts, the hook removed (tests).
void ResetMessageTable();

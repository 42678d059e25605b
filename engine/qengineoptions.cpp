/*
 * Holds the one program-wide EngineSettings object and fills it from the application options. It
 * keeps the port-mapping address under its own mutex and resolves message-table keys through an
 * optional hook, with the built-in English text as fallback. EngineUnitInit copies the peer-event
 * texts once into fixed strings whose buffers the exported name arrays point at, so a hook must be
 * set before that call to affect those names. EngineUnitExit clears the pointers and the ready
 * flag so a later EngineUnitInit copies again.
 */
#include "engine/qengineoptions.h"

#include <mutex>
#include <string>

#include "engine/qappoption.h"
#include "platform/sys/sysprocess.h"
#include "platform/sys/syssocket.h"
#include "storage/qenglishtexts.h"
#include "storage/qnotices.h"
#include "storage/qstorageoptions.h"

namespace {

// Guards only g_portMapAddress; the settings in EngineSettings are atomics and need no lock.
std::mutex g_textMutex;
QString g_portMapAddress;
std::atomic<EngineTextHook> g_textHook{nullptr};

constexpr const char* kReceivedKeys[9] = {"EVRCHOKE",         "EVRUNCHOKE", "EVRINTERESTED",
                                          "EVRNOTINTERESTED", "EVRHAVE",    "EVRBITFIELD",
                                          "EVRREQUEST",       "EVRPIECE",   "EVRCANCEL"};
constexpr const char* kSentKeys[9] = {"EVLCHOKE",         "EVLUNCHOKE", "EVLINTERESTED",
                                      "EVLNOTINTERESTED", "EVLHAVE",    "EVLBITFIELD",
                                      "EVLREQUEST",       "EVLPIECE",   "EVLCANCEL"};

// Slots 0..8 hold the received texts and 9..17 the sent ones; the exported name arrays point into
// these strings, so the strings must not be reassigned while the names are in use.
std::string g_eventTexts[18];
bool g_unitReady = false;

}  // namespace

const char* ReceivedEventNames[11] = {};
const char* SentEventNames[9] = {};

EngineSettings& Engine() {
    // A function-local static: it is built on the first call, and C++ makes that construction safe
    // when several threads call at once.
    static EngineSettings settings;
    return settings;
}

uint32_t EngineBindAddressFor(bool getAddress, const QString& address) {
    // With "GetAddress" on, the address text is ignored and 0 is used.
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
    // These three switches are stored as single bytes with relaxed atomic stores rather than
    // through EngineSettings.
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
        // An empty hook result falls back to the English text, so a language file need not cover
        // every key.
        if (!t.IsEmpty()) return t;
    }
    const char* english = EnglishText(key);
    return english ? QString(english) : QString();
}

void EngineUnitInit() {
    // A second call does nothing until EngineUnitExit clears the flag.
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

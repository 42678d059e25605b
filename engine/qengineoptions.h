// Program-wide copies of the application options and advanced settings that the job threads
// read, refreshed by the main window whenever the options are applied, and the engine's texts
// of the message table.
#pragma once
#include <atomic>
#include <cstdint>

#include "toolkit/qstring.h"

class QAppOption;

// Read by every job thread without a lock: each value is one atomic word.
struct EngineSettings {
    std::atomic<int32_t> LogLevel{2};         // "EventLog": 1 job lines, 3 per-peer lines
    std::atomic<bool> RememberSeeds{false};   // the ".seeds" peer cache
    std::atomic<bool> DisableUpload{false};   // no listener, no incoming peers
    std::atomic<int32_t> DefaultPort{16881};  // first listening port tried
    // The address jobs listen on and speak from: 0 when "GetAddress" is on, else "Address" as a
    // dotted address (0xFFFFFFFF when it is not one).
    std::atomic<uint32_t> BindAddress{0};
    std::atomic<int32_t> ErrorRetry{900};
    std::atomic<int32_t> ErrorDelay{6};   // seconds between attempts
    std::atomic<bool> QuitOnEmpty{true};  // an empty tracker reply is an error
    std::atomic<bool> Shutdown{false};
    std::atomic<bool> FreeMemory{false};
    std::atomic<int32_t> FreeRatio{32};             // MiB
    std::atomic<int32_t> GlobalDownloadLimit{300};  // "DownloadSpeed", KB/s
    std::atomic<int32_t> GlobalUploadLimit{100};    // "UploadSpeed", KB/s
    // user.ini [Advanced]
    std::atomic<bool> PortMapEx{false};
    std::atomic<bool> FastUpdate{false};
    std::atomic<int32_t> FastUpdateInterval{600};
    std::atomic<int32_t> AutoAdjust{4};
};

EngineSettings& Engine();

// Copies the options that the job threads read (ShowToolTip and UseQVS go to the storage's
// switches as well).
void ApplyEngineOptions(const QAppOption& option);
// The dotted address of "Address" unless "GetAddress" is on; 0 for none.
uint32_t EngineBindAddressFor(bool getAddress, const QString& address);

// "PortMapAddressEx": a text, so it has a lock of its own.
QString PortMapAddress();
void SetPortMapAddress(const QString& address);

// The message table hook: the language file's text for a key, or empty for the built-in
// English text.
using EngineTextHook = QString (*)(const char* key);
void SetEngineTextHook(EngineTextHook hook);
// The text of a key of the message table ("CONNECTING", "ERRORRETRY", ...); empty for an
// unknown key.
QString EngineText(const char* key);

// The peer-event texts copied once at program start, indexed by message id 0..8 (received ones
// have two more null slots).
extern const char* ReceivedEventNames[11];
extern const char* SentEventNames[9];
// At program start: copies the peer-event texts and raises the descriptor limit to the most the
// system grants.
void EngineUnitInit();
void EngineUnitExit();

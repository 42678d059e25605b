// The program's entry into the main window: one instance a program folder (a second start hands
// its sources over to the running window), and the first instance's command line.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TfrmMain;

namespace sys {
class InstanceLock;
class InstanceServer;
struct InstanceRecord;
}  // namespace sys

enum class QStartRole {
    First,       // go on starting: this is the program folder's one instance
    HandedOver,  // another instance runs and has the arguments: end with 1
    Busy,        // another instance holds the lock but never opened its channel: end with 1
};
// A second start waits this long for the first one's channel or for its lock to be freed.
constexpr uint32_t kInstanceWaitMs = 5000;
// How long a second start waits for the running window to take its record.
constexpr int kHandOverTimeoutMs = 10000;
// The single-instance check: a first instance keeps `lock` for its life; a second hands its
// sources over (copied into the torrent store first) and brings the running window forward.
QStartRole EnsureSingleInstance(const std::vector<std::string>& args,
                                const std::string& programFolder,
                                std::unique_ptr<sys::InstanceLock>& lock);
// Listens for later starts on the lock's channel, through the event loop's handle watches.
std::unique_ptr<sys::InstanceServer> OpenHandOverChannel(TfrmMain* form,
                                                         const sys::InstanceLock& lock);
// One received record, given to the window as WM_COPYDATA.
void DeliverHandOver(TfrmMain* form, const sys::InstanceRecord& record);

// The first instance's command line (without the program name); false without a main window.
bool ProcessCommandLine(const std::vector<std::string>& args);
// Replaces the failing allocation's wait: packs the buffer pool, sleeps 200 ms and returns.
void OnOutOfMemory();

// Helpers of the job thread tests: engine settings restored after each test, torrent fixtures
// with a chosen tracker, their data made as tests/data/torrents/gen_data.py makes it, job logs as
// text, and job objects whose body is the test's own.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"

namespace jobtest {

// Saves every engine setting (and the notice switch) and puts them back at the end of a test.
class SettingsGuard {
  public:
    SettingsGuard();
    ~SettingsGuard();

  private:
    std::vector<int64_t> saved_;
    uint8_t toolTip_;
};

// The bytes of a fixture torrent of tests/data/torrents.
std::string FixtureBytes(const std::string& name);
// The torrent with its "announce" value replaced (a byte edit at the front: the info dictionary,
// and so the info hash, stay as they were).
std::string WithAnnounce(const std::string& torrent, const std::string& url);
// Writes a data file of the fixtures: byte i from x = x * 1103515245 + 12345 (mod 2^32) started
// at `seed`, as (x >> 16) & 0xFF.
void MakeData(const std::string& path, int64_t size, uint32_t seed);
// single.bin of single_32k.torrent under `folder` (ending in "/").
void MakeSingleData(const std::string& folder);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// The job object of the tests that drive a job's steps themselves, or run its body on the
// job's thread: it makes the job thread's own members reachable from the test.
class JobProbe : public QWorkThread {
  public:
    using QWorkThread::AcceptIncoming;
    using QWorkThread::AcceptPeer;
    using QWorkThread::AddCandidate;
    using QWorkThread::Announce;
    using QWorkThread::announced;
    using QWorkThread::AnnounceEvent;
    using QWorkThread::ApplyAnnounceList;
    using QWorkThread::BanSender;
    using QWorkThread::BroadcastHave;
    using QWorkThread::BuildAnnounceUrl;
    using QWorkThread::BuildDetailLines;
    using QWorkThread::candidates;
    using QWorkThread::CheckAndAnnounce;
    using QWorkThread::chokeCount;
    using QWorkThread::ChokeRound;
    using QWorkThread::comment;
    using QWorkThread::CompletionHandling;
    using QWorkThread::ConnectCandidate;
    using QWorkThread::ConnectCandidates;
    using QWorkThread::CountIncomingPeers;
    using QWorkThread::CountOutgoingPeers;
    using QWorkThread::CountPeers;
    using QWorkThread::DownloadBudget;
    using QWorkThread::endPhase;
    using QWorkThread::failedSenders;
    using QWorkThread::FailedSendersBytes;
    using QWorkThread::FetchTorrent;
    using QWorkThread::FindPeerByAddress;
    using QWorkThread::FindPeerById;
    using QWorkThread::FlushPendingHaves;
    using QWorkThread::GetStatusText;
    using QWorkThread::GetTorrentFullPath;
    using QWorkThread::handshake;
    using QWorkThread::HasEnoughSources;
    using QWorkThread::have;
    using QWorkThread::HttpStatus;
    using QWorkThread::inProgress;
    using QWorkThread::IsBanned;
    using QWorkThread::IsComplete;
    using QWorkThread::IsOwnPeerId;
    using QWorkThread::lastChokeTime;
    using QWorkThread::lastConnectTime;
    using QWorkThread::limits;
    using QWorkThread::listenSocket;
    using QWorkThread::LoadSeeds;
    using QWorkThread::localTorrent;
    using QWorkThread::LockPeerText;
    using QWorkThread::LockStatusText;
    using QWorkThread::lookupDeadline;
    using QWorkThread::lookupServiceTick;
    using QWorkThread::LookupWait;
    using QWorkThread::MarkCandidateClosed;
    using QWorkThread::MatchHandshake;
    using QWorkThread::NextTrackerUrl;
    using QWorkThread::NoteBlockSource;
    using QWorkThread::NoticeName;
    using QWorkThread::OpenJob;
    using QWorkThread::ParseAnnounceReply;
    using QWorkThread::ParseCompactPeers;
    using QWorkThread::ParsePeerEntry;
    using QWorkThread::peerBindAddress;
    using QWorkThread::peers;
    using QWorkThread::peerSerial;
    using QWorkThread::PeerTick;
    using QWorkThread::pendingHaves;
    using QWorkThread::PieceFailed;
    using QWorkThread::pieceSources;
    using QWorkThread::PublishStatus;
    using QWorkThread::PublishStopped;
    using QWorkThread::PumpPeers;
    using QWorkThread::QueueJobNotice;
    using QWorkThread::rateSecond;
    using QWorkThread::receivedThisSecond;
    using QWorkThread::referrer;
    using QWorkThread::RequestStopSelf;
    using QWorkThread::reRequests;
    using QWorkThread::Reset;
    using QWorkThread::ResolveForJob;
    using QWorkThread::retries;
    using QWorkThread::SaveSeeds;
    using QWorkThread::ScanStartPiece;
    using QWorkThread::ScheduleAnnounce;
    using QWorkThread::scratchA;
    using QWorkThread::scratchB;
    using QWorkThread::SeedingOver;
    using QWorkThread::sentThisSecond;
    using QWorkThread::ServicePoint;
    using QWorkThread::SetCandidateState;
    using QWorkThread::SetPieceFetching;
    using QWorkThread::SortPeersByRate;
    using QWorkThread::StartNetwork;
    using QWorkThread::status;
    using QWorkThread::storage;
    using QWorkThread::StorageLoaded;
    using QWorkThread::torrentText;
    using QWorkThread::trackers;
    using QWorkThread::trackerSocket;
    using QWorkThread::transferStart;
    using QWorkThread::UnlockPeerText;
    using QWorkThread::UnlockStatusText;
    using QWorkThread::UpdateFileLogs;
    using QWorkThread::UpdatePeerLogs;
    using QWorkThread::UploadBudget;
    using QWorkThread::WaitSeconds;
    using QWorkThread::WriteLog;
    using QWorkThread::WriteLogKey;
};

// The job log as "kind|text" lines, time marks left out.
std::vector<std::string> LogLines(QWorkThread& job);
bool HasLine(QWorkThread& job, const std::string& kindAndText);
// Polls `done` (real time) until it holds or `ms` passed.
bool WaitFor(const std::function<bool()>& done, int ms);

// A job object that runs the test's body on its thread, so that the job's waits, service points
// and HTTP callback see a running job.
class ScriptJob : public JobProbe {
  public:
    std::function<void(ScriptJob&)> body;
    std::atomic<bool> finished{false};
    void Execute() override {
        if (body) body(*this);
        finished = true;
    }
    bool Run(std::function<void(ScriptJob&)> b);  // starts the thread; false when it did not
};

// A job object that records the state seen at every service point and may act there.
class TracingJob : public JobProbe {
  public:
    std::vector<int> states;
    std::function<void(TracingJob&)> onService;
    // The first step of every service point, in the loop or inside a storage pass.
    void ApplyAnywhereChanges() override {
        if (states.empty() || states.back() != status.State) states.push_back(status.State);
        if (onService) onService(*this);
        QWorkThread::ApplyAnywhereChanges();
    }
};

}  // namespace jobtest

// The records the main window works on for the whole run (options, job list, download folders,
// counters and rates, the client's paths) and the operations on them that need no window: the
// periodic driver and its scheduler, adding an entry to the job list, the folder list and the
// application of the options. The window holds one QClientCore and answers its QClientHost.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/qappoption.h"
#include "engine/qitemtag.h"
#include "toolkit/qbencode.h"
#include "toolkit/qstring.h"
#include "toolkit/stllist.h"

// Set once, at the end of the first instance's command-line processing; never cleared. Adding
// jobs, the clipboard monitor, the sites and the message table tell start-up from the running
// program by it. Only the user-interface thread touches it.
extern bool StartupComplete;
// The update-check thread's copy of the "CheckNewVersion" option, read without a lock.
extern std::atomic<bool> CheckNewVersionEnabled;

// The clipboard monitor's test: the text's extension (from its last "." to its end, not cut at
// "/", "?" or "#"; none when there is no "." or it ends the text) is an item of `list`, the
// items separated by ";" and compared byte for byte, letter case and blanks included.
bool HasMonitoredExtension(const std::string& text, const std::string& list);

// The period of the main window's timer.
constexpr uint32_t kUpdateTimerInterval = 1050;
// The speed graph takes a sample only when more than this many milliseconds have passed.
constexpr uint32_t kRateInterval = 2000;
// The seconds the automatic shut-down countdown gives the user.
constexpr int32_t kShutdownCountdown = 15;

// A rate as the window shows it, "%d.%d KB/s": whole KB/s and a tenths digit 0..9.
struct QRate {
    uint32_t Whole = 0;
    uint32_t Tenths = 0;
};

// Bytes counted over `elapsedHundredths` hundredths of a second, as KB/s and tenths; with 0
// hundredths the count itself is taken as bytes a second. 64-bit throughout: the 32-bit product
// bytes x 100 wraps above about 43 MB in one window.
QRate RateFromBytes(uint64_t bytes, uint32_t elapsedHundredths);
// "1.4": the whole KB/s, a dot and the tenths.
QString FormatRate(const QRate& rate);

// What the core asks of the main window. Every call has a default that does nothing, so a test
// overrides only what it records.
class QClientHost {
  public:
    virtual ~QClientHost() = default;

    // tUpdate.Enabled = true (the first successful start).
    virtual void EnableUpdateTimer() {}
    // The torrent import that precedes every start; its result is not consulted.
    virtual void ImportTorrentFile(QItemTagEx* entry) {}
    // The tick's steps that draw: the "Downloads" rows, the status bar, the caption, tray and
    // mini-window texts (which call NextActiveJobSummary) and the new-version notice.
    virtual void RefreshDownloadsView() {}
    virtual void UpdateStatusBar() {}
    virtual void UpdateCaptionTexts() {}
    virtual void CheckNewVersion() {}
    // Two samples of the speed graph wbMainBar: line 0 download, line 1 upload (KB/s / Scale).
    virtual void AddSpeedGraphSamples(uint32_t download, uint32_t upload) {}
    // The automatic shut-down countdown.
    virtual void ShowShutdownDialog(int32_t seconds) {}

    // AddTorrentFile's window side: "Job already exist!", the new row while the "Downloads" node
    // is selected, the automatic save of the job list file and the recording of a link's site.
    virtual void ShowJobExists() {}
    virtual void ShowNewJobRow(QItemTagEx* entry) {}
    virtual void SaveJobList() {}
    virtual void AddSiteFromUrl(const QString& url) {}
    // A job is about to leave the list without a command of the user's (a duplicate found once
    // its torrent was fetched): its row goes before the entry is freed.
    virtual void RemoveJobRow(QItemTagEx* entry) {}

    // A file operation of the user's (moving or deleting a job's data) failed: the window shows
    // the text in a message box (OK, error icon).
    virtual void ShowFileOperationError(const QString& text) {}
};

class QClientCore {
  public:
    explicit QClientCore(QClientHost* host = nullptr);
    ~QClientCore();  // stops and frees every entry of the job list
    QClientCore(const QClientCore&) = delete;
    QClientCore& operator=(const QClientCore&) = delete;

    QClientHost* Host;

    // The parsed config.torrent as read at start-up, or null; owned.
    QElement* ConfigRoot = nullptr;
    // The job list, in queue order; owns its QItemTagEx entries.
    StlList JobList;
    QAppOption AppOption;
    // The download folders used so far, each ending in "/", without duplicates (exact compare).
    QStringList PathList;

    // Counters of the periodic driver, recomputed on every tick and kept between ticks by
    // StartJob and StopJob.
    int32_t DeletedCount = 0;
    int32_t RunningCount = 0;
    int32_t ScheduledCount = 0;
    int32_t QueuedDownloadCount = 0;
    int32_t JobCount = 0;
    int32_t DownloadingCount = 0;
    int32_t SeedingCount = 0;
    QRate UploadRate;
    QRate DownloadRate;

    QString LastFolder;
    bool JobListChanged = false;

    // The one-job summary of the caption texts (NextActiveJobSummary).
    struct Summary {
        uint32_t DoneMB = 0;
        uint32_t TotalMB = 0;
        uint32_t Percent = 0;
        QString Name;
    };
    Summary SummaryFigures;
    int32_t SummaryImageIndex = 0;
    int32_t SummaryRotation = 0;

    // Tick count of the speed graph's last sample; 0 before the first.
    uint32_t LastRateTick = 0;
    // tUpdate's Enabled, as StartJob last set it.
    bool UpdateTimerEnabled = false;

    QString ProgramFolder;  // ends in "/"
    QString TorrentFolder;  // ProgramFolder + "Torrent/" unless "TorrentPath" says otherwise
    QString DefaultFolder;  // ends in "/"
    bool ViewStatusBar = true;
    bool ViewToolBar = true;
    QString LanguageFile;  // a file name inside the "language/" folder, or empty

    // The folders of a start: the program folder (a "/" appended when missing), the torrent
    // store beside it and the user's download folder as the default.
    void InitFolders(const QString& programFolder);
    QString ConfigFilePath() const;      // ProgramFolder + "config.torrent"
    QString UserIniPath() const;         // ProgramFolder + "user.ini"
    QString LanguageFolderPath() const;  // ProgramFolder + "language/"

    // The entry at a position of the job list, null past its end.
    QItemTagEx* JobAt(int32_t index) const;
    // The entry waits in a queue: not counted as running, no stop mark, a type that queues.
    static bool IsWaiting(const QItemTagEx* entry);

    // The periodic driver: the body of the main window's timer handler.
    void tUpdateTimer();
    // Starts the entry or, within the running limit, queues it; true when it started or was
    // queued. `force` skips the limit (the check command).
    bool StartJob(QItemTagEx* entry, bool force);
    // Stops the entry and waits for its thread; the stop's result.
    bool StopJob(QItemTagEx* entry);
    // Starts at most one waiting entry; true when one started.
    bool ScheduleQueuedJobs();
    // Fills SummaryFigures and SummaryImageIndex from the running entry whose turn it is; false
    // when nothing runs.
    bool NextActiveJobSummary();

    // Asks every entry to stop, then waits for each; false without a list.
    bool StopAllJobs();
    // StopAllJobs, then, with freeEntries, deletes every entry and empties the list; the running
    // and queue counters become 0.
    void ClearJobs(bool freeEntries);

    // True for an empty source, or when an entry's "Torrent" or "LocalTorrent" equals it without
    // regard to letter case (entries without a source are skipped).
    bool JobWithSourceExists(const QString& source) const;
    // True when a job of the list other than `except` has this info hash (the text of
    // "ExInfoHash"); false for an empty text. Jobs whose hash is still pending are left out.
    bool JobWithInfoHashExists(const QString& infoHash, const QItemTagEx* except = nullptr) const;
    // Makes the entry's info hash known once, as it enters the list: kept when the entry has
    // one, else read from its stored copy (as large a torrent as the job loads); when that gives
    // none (a link not fetched yet, a file that cannot be read) the entry is marked pending, so
    // that the driver checks it when the job learns it. With the import (qimport.cpp), which
    // reads the stored copies.
    static void LearnInfoHash(QItemTagEx* entry);
    // Puts the entry at the end of the job list; false (the caller keeps it) when it lacks a
    // source, a stored copy or a download folder, or when its source or its torrent (by info
    // hash) is already a job's.
    bool AddTorrentFile(QItemTagEx* entry);
    // After AddTorrentFile refused an entry the job dialog had imported: deletes the copy that
    // the import made in the torrent folder, when no job names it. The user's own file (the
    // source itself) is never touched. True when a file was deleted.
    bool DeleteRefusedCopy(const QItemTagEx& entry) const;
    // The driver's check of the jobs whose info hash was pending: one that now has the hash of
    // another job is stopped and taken out of the list with its per-job files and the copy of
    // its torrent that the import made (as DeleteRefusedCopy: never the user's own file, never
    // its data: they are the other job's), and "Job already exist!" is shown. Returns the
    // number of jobs taken out.
    int32_t DropLearnedDuplicates();
    // The new job's options: the defaults ("FOption") without the per-torrent texts.
    void CopyDefaultJobOptions(QJobOption& target) const;
    // A new entry for a source, as every adding road makes it before the job dialog: the default
    // job options, then the source ("Torrent"), the comment and the referrer. The caller owns it.
    QItemTagEx* NewJobEntry(const QString& source, const QString& comment,
                            const QString& referrer) const;
    // The same from the default job options of `options`; without options, an entry with nothing
    // set, which the job dialog fills from its fields for a job the user types in.
    static QItemTagEx* NewJobEntry(const QAppOption* options, const QString& source = QString(),
                                   const QString& comment = QString(),
                                   const QString& referrer = QString());

    // The engine's side of applying the options: the process-wide settings the job threads
    // read, the update check's switch and the torrent folder.
    void ApplyOptions();

    // Records a download folder (created with its parents; nothing when that fails).
    void AddDownloadFolder(const QString& folder);
    // The default folder, "/" appended, created with its parents.
    void SetDefaultFolder(const QString& folder);
    // PathList from "PathList" of ConfigRoot; true when it holds a folder afterwards.
    bool LoadPathList();
    // A new dictionary with one text item per folder of PathList; the caller owns it.
    QDictionaryElement* PathListToElement() const;

  private:
    // The files of an entry DropLearnedDuplicates took out of the list: the import's copy by
    // DeleteRefusedCopy's rule, and its ".bits", ".part" and ".seeds" files unless another job
    // names its stored torrent (they are then that job's). With the driver (qdriver.cpp), its
    // one caller.
    void DeleteDroppedJobFiles(const QItemTagEx& entry) const;
    // The download queue from `from` on: starts the first waiting entry of `type` that starts.
    bool StartFirstWaiting(int32_t from, QJobType type);
    // UploadRate and DownloadRate: the sums of the running jobs' own rates.
    void SumJobRates();
    void SampleSpeedGraph(uint32_t now);
};

// The index of the first item equal to the text (exactly, or without regard to letter case);
// -1 for none.
int32_t QStringListIndexOf(const QStringList& list, const QString& text, bool ignoreCase = false);

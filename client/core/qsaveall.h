// SaveAll: the five files of the program folder written in one step, and the stopping of every
// job that the roads out of the program add to it.
#pragma once

#include "client/core/qclientcore.h"

// The writers and window steps SaveAll calls; the main window answers them, a test records them.
class QSaveAllHost {
  public:
    virtual ~QSaveAllHost() = default;
    // The five files, called in this order; their results are not looked at.
    virtual void SaveJobListFile() = 0;  // jobs.torrent, the old one copied to ".bak" first
    virtual void SaveSitesFile() = 0;    // sites.torrent
    virtual void SaveTrackerFile() = 0;  // tracker.torrent
    virtual void SaveUserIniFile() = 0;  // user.ini
    virtual void SaveConfigFile() = 0;   // config.torrent
    // The hourglass while the jobs are stopped, and back.
    virtual void ShowBusyCursor(bool busy) {}
    // The update check ends and its thread is joined, so that it never runs into the exit.
    virtual void StopUpdateCheck() {}
    // The window leaves the clipboard-viewer chain.
    virtual void LeaveClipboardChain() {}
    // Ends the process with exit code 0 and never returns; the files are written and every job
    // has ended by then, so no static clean-up runs under threads that may still work.
    virtual void ExitProcess();
};

// Writes the five files; unless keepRunning, then stops every job and waits for each (the
// entries stay), leaves the clipboard chain and, with exitProcess, ends the process. A failure in
// a writer is silent; an exception thrown by one ends the writing, and the rest still runs.
void SaveAll(QClientCore& core, QSaveAllHost& host, bool exitProcess, bool keepRunning);

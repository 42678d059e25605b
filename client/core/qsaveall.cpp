/*
 * Writes the program's files through the host and, unless the program keeps running, stops every
 * job and can end the process.
 */
#include "client/core/qsaveall.h"

#include <unistd.h>

#include <cstdio>

void QSaveAllHost::ExitProcess() {
    std::fflush(nullptr);
    ::_exit(0);
}

void SaveAll(QClientCore& core, QSaveAllHost& host, bool exitProcess, bool keepRunning) {
    // Only the writers are inside the try, so a throwing writer skips the later files while the
    // stopping steps still run.
    try {
        host.SaveJobListFile();
        host.SaveSitesFile();
        host.SaveTrackerFile();
        host.SaveUserIniFile();
        host.SaveConfigFile();
    } catch (...) {
    }
    if (keepRunning) return;
    host.ShowBusyCursor(true);
    core.ClearJobs(false);
    host.ShowBusyCursor(false);
    host.StopUpdateCheck();
    host.LeaveClipboardChain();
    if (exitProcess) host.ExitProcess();
}

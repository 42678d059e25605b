// The new-version notice: the main timer's tick starts the update check once and then offers
// each newer version it found, once a run.
#include "client/core/msgtable.h"
#include "client/ui/mainupdate.h"
#include "client/ui/sabout.h"
#include "client/ui/sauto.h"
#include "platform/ui/uishell.h"
#include "toolkit/qutility.h"

uint32_t NotifiedVersion = kProgramVersion;

void QUpdateNotice::Check() {
    QGetUpdate* checker = Checker.get();
    if (!checker) {
        Checker = std::make_unique<QGetUpdate>();
        Checker->Start(nullptr);
        return;
    }
    if (LatestVersion <= NotifiedVersion) return;
    if (!checker->TakeNewerVersion(NotifiedVersion)) return;
    // The question's version line reads the global version word.
    SetGlobalVersionWord(NotifiedVersion);
    if (ShowAutoCloseDialog(MessageText(miQUERYNEWVERSION), Application()->Title, 60))
        ShellOpen(kProductPageUrl);
}

void QUpdateNotice::Stop() {
    if (Checker) Checker->Stop();
}

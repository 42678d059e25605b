// The tracker program: one window over the tracker service. The command line is not read.
#include <cstdio>
#include <exception>

#include "platform/ui/uidialogs.h"
#include "platform/ui/uiforms.h"
#include "platform/ui/uishell.h"
#include "platform/wx/uiwx.h"
#include "tracker/core/qtracker.h"
#include "tracker/ui/crashbox.h"
#include "tracker/ui/mainfrm.h"

int main(int, char** argv) {
    InstallTrackerCrashReport();
    // Every served connection holds a descriptor: the usual soft limit of 1024 is far below
    // what the system grants a tracker.
    RaiseDescriptorLimit();
    // Only the program name goes to the toolkit: the "/start" of the autostart entry and any
    // other argument have no meaning here.
    char* args[] = {argv[0], nullptr};
    if (!StartWxBackend(1, args)) {
        std::fprintf(stderr, "tracker: cannot open the display\n");
        CloseCrashReports();
        return 1;
    }
    Application()->Title = "QVTracker";
    int code = 0;
    TfrmMain* form = nullptr;
    try {
        TrackerService().EchoListenLine = true;
        form = new TfrmMain(TrackerService());
        form->SetMinimizeToTray(TrayAvailable());
        form->Show();
        TfrmMain* main = form;
        WatchStopSignals([main] { main->StopSignalled(); });
        Application()->Run();
        UnwatchStopSignals();
    } catch (const std::exception& e) {
        MessageBox(nullptr, e.what(), Application()->Title, MB_OK | MB_ICONERROR);
        code = 1;
    } catch (...) {
        MessageBox(nullptr, "", Application()->Title, MB_OK | MB_ICONERROR);
        code = 1;
    }
    delete form;
    CloseCrashReports();
    StopWxBackend();
    return code;
}

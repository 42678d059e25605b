// The client program: one instance a program folder; a second start hands its torrents to the
// running window and ends.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "client/core/msgtable.h"
#include "client/ui/mainentry.h"
#include "client/ui/mainfrm.h"
#include "client/ui/mainimages.h"
#include "client/ui/mainprobe.h"
#include "client/ui/sshut.h"
#include "platform/probe/uiprobe.h"
#include "platform/sys/sysfile.h"
#include "platform/sys/sysinstance.h"
#include "platform/sys/syspower.h"
#include "platform/ui/uidialogs.h"
#include "platform/ui/uiforms.h"
#include "platform/ui/uishell.h"
#include "platform/wx/uiwx.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::unique_ptr<sys::InstanceLock> lock;
    switch (EnsureSingleInstance(args, sys::ProgramFolder(), lock)) {
        case QStartRole::First:
            break;
        case QStartRole::HandedOver:
        case QStartRole::Busy:
            return 1;
    }
    // The command line is the program's own: the toolkit sees only the program name.
    char* toolkitArgs[] = {argv[0], nullptr};
    if (!StartWxBackend(1, toolkitArgs)) {
        std::fprintf(stderr, "quorlavin: cannot open the display\n");
        return 1;
    }
    Application()->Title = "Quorlavin";
    // Before the first window: the windows and the notification area take it from there.
    DrawProgramIcon(Application()->Icon);
    // The engine's and the storage's texts come from the message table from the start on.
    InstallMessageTableHook();
    TfrmMain* form = nullptr;
    std::unique_ptr<sys::InstanceServer> channel;
    std::unique_ptr<TUiProbe> probe;
    try {
        form = new TfrmMain(nullptr);
        if (lock) channel = OpenHandOverChannel(form, *lock);
        // The automatic shut-down asks logind; the backend refuses unless the user opted in.
        SetPowerOffRequest([](int& error) {
            error = sys::Power().PowerOff();
            return error == 0;
        });
        probe = TUiProbe::FromEnvironment(form);
        if (probe) {
            AttachMainProbe(form, *probe);
            AttachScreenPoints(form, *probe, &ScreenPoint);
            probe->ScreenPointOf = &ScreenPoint;
        }
        ProcessCommandLine(args);
        // The session's end (or a stop asked of the program) saves and stops everything, once
        // the event loop has come round to it.
        WatchStopSignals([form] { form->EndSession(); });
        // A shut-down announced by logind saves the files before the delay lock goes.
        form->WatchShutdown();
        Application()->Run();
        UnwatchStopSignals();
    } catch (const std::exception& e) {
        MessageBox(nullptr, e.what(), Application()->Title, MB_OK | MB_ICONERROR);
    } catch (...) {
        MessageBox(nullptr, "", Application()->Title, MB_OK | MB_ICONERROR);
    }
    probe.reset();
    channel.reset();
    delete form;
    StopWxBackend();
    return 0;
}

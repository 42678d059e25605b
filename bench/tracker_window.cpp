// The tracker's own window over its service, for the benchmarks: built as the program builds it
// (tracker.cfg read from the program folder, Q_PROGRAM_FOLDER; the service started by its auto
// start), with the console output switched off through the window's own menu handler when
// asked. Ends on SIGTERM or SIGINT the way the program does.
//   tracker_window [quiet]   (under a display)
#include <cstdio>
#include <cstring>

#include "platform/ui/uiforms.h"
#include "platform/ui/uishell.h"
#include "platform/wx/uiwx.h"
#include "tracker/core/qtracker.h"
#include "tracker/ui/mainfrm.h"

int main(int argc, char** argv) {
    const bool quiet = argc == 2 && std::strcmp(argv[1], "quiet") == 0;
    if (argc > 2 || (argc == 2 && !quiet)) {
        std::fprintf(stderr, "usage: %s [quiet]\n", argv[0]);
        return 2;
    }
    RaiseDescriptorLimit();
    char* args[] = {argv[0], nullptr};
    if (!StartWxBackend(1, args)) {
        std::fprintf(stderr, "tracker_window: cannot open the display\n");
        return 1;
    }
    auto* form = new TfrmMain(TrackerService());
    form->Show();
    if (quiet) form->ConsoleOutput1Click(form->ConsoleOutput1);
    WatchStopSignals([form] { form->StopSignalled(); });
    Application()->Run();
    UnwatchStopSignals();
    delete form;
    StopWxBackend();
    return 0;
}

// The job commands of the main window: starting and stopping the selected job or every job, the
// queue order, deleting jobs, the comment, the row selection and the double click on a row.
#include "client/core/qjobcommands.h"
#include "client/ui/mainfrm.h"

void TfrmMain::StopAll2Click(TObject*) {
    StopAllCommand(*this);
    // One tick at once, so that the counters and the views show every job stopped.
    tUpdateTimer(nullptr);
}

/*
 * Keeps a desktop autostart entry named Title in step with Enabled, writing it with the executable
 * path and Params, or removing it.
 */
#include "components/qfolderdialog.h"
#include "platform/ui/uiforms.h"
#include "platform/ui/uishell.h"

void QAutoRun::SetEnabled(bool v) {
    if (v == FEnabled) return;
    FEnabled = v;
    Apply();
}

void QAutoRun::Loaded() {
    TComponent::Loaded();
    Apply();
}

void QAutoRun::Apply() {
    if (Title.empty() || IsLoading() || IsDesigning()) return;
    if (FEnabled)
        WriteAutostartEntry(Title, Application()->ExeName(), Params);
    else
        RemoveAutostartEntry(Title);
}

// The main window's status line: the status bar's counts, rates and pool use with the selected
// job's gauge, and the enabled state of the job commands for the selected row.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "client/core/qclientcore.h"
#include "components/qtrayicon.h"
#include "platform/ui/uilistview.h"
#include "platform/ui/uistatusbar.h"
#include "platform/ui/uitoolbar.h"

// The controls whose enabled state follows the selected job.
struct QCommandControls {
    TToolButton* Start;
    TToolButton* Pause;
    TToolButton* Stop;
    TToolButton* Delete;
    TToolButton* Edit;
    TToolButton* Comment;
    TToolButton* Run;
    // The "Peers" page's tool bar items.
    std::vector<TControl*> Peers;
};

class QStatusLine {
  public:
    QStatusLine(TStatusBar* bar, QTrayIcon* tray, const QClientCore& core,
                const QCommandControls& commands)
        : Bar(bar), Tray(tray), Core(core), Commands(commands) {}

    // Rewrites the counts, rates and pool use, packs the pool when it is worth it, and with
    // `balloon` (and balloons on) repeats the counts over the tray icon.
    void Update(bool balloon);
    // Stores the selected job's progress for the gauge; redraws only on a change.
    void SetProgress(int32_t percent);
    // The gauge panel's owner drawing.
    void DrawGauge(TCanvas& canvas, const TRect& rect);
    // The width the bar needs to show its texts whole in its font as they usually read (a
    // few jobs, a pool of five digits, rates under 100 KB/s), with its other panels' room.
    int TextsWidth() const;
    // Enables the job commands of the main tool bar and the "Peers" page for the row's job.
    void UpdateCommandStates(TListItem* row);

    // The selected job's progress in percent as the gauge shows it.
    int32_t Progress = 0;

  private:
    TStatusBar* Bar;
    QTrayIcon* Tray;
    const QClientCore& Core;
    QCommandControls Commands;
    // The two-colour percent text is drawn here first; kept between paints and made anew only
    // when the text no longer fits, so that repeated paints allocate nothing.
    std::unique_ptr<TBitmap> GaugeText;
};

// The detail pages of the selected job ("Job Information", "Pieces", "Peers", "Files", "Log"):
// choosing and remembering a page and filling the shown one from the running job.
#pragma once
#include <cstdint>

#include "client/ui/mainstatus.h"
#include "components/qtabcontrol.h"
#include "engine/qitemtag.h"
#include "platform/ui/uiextctrls.h"
#include "platform/ui/uilistview.h"
#include "platform/ui/uipages.h"

struct QJobShared;

// The notebook's pages, in tab order.
enum QDetailPage : int32_t { dpInformation, dpPieces, dpPeers, dpFiles, dpLog, kDetailPages };

// The views of the pages, and the list whose selected row they show.
struct QDetailViews {
    TListView* JobList;
    QTabControl* Tabs;
    TNotebook* Pages;
    TListView* Information;
    TPaintBox* PieceMap;
    TListView* Peers;
    TPaintBox* PeerMap;
    TListView* Files;
    TListView* Log;
    // The window: the peer map is repainted only while it is shown.
    TControl* Window;
};

class QDetailPages {
  public:
    QDetailPages(const QDetailViews& views, QStatusLine& status) : V(views), Status(status) {}

    // The pages of the row's job (a null row, or one without an entry, empties them).
    void Refresh(TListItem* row);
    // Puts the tabs on the row's page (with `flag`: the log for a running job, else the
    // information, remembered in the entry), then updates the command states.
    void ShowJobControls(TListItem* row, bool flag);
    // The refreshers of a running job's pages: each only tries the job lock and keeps its page as
    // it is when the job holds it, and fills its page only while that page is shown (the log
    // always). A page just shown waits for the job to build its view anew: until then it shows
    // the entry's stored fields (the information) or nothing.
    void ShowJobInfoLines(QItemTagEx* entry);
    void ShowStoredJobInfo(TListItem* row);
    void ShowPeerRows(QItemTagEx* entry);
    void ShowFileRows(QItemTagEx* entry);
    void FetchPieceMap(QItemTagEx* entry);
    void ShowJobLog(QItemTagEx* entry);
    // The shown `page` of `entry` still waits for its job's view: its map draws no cell.
    bool ViewWaits(const QItemTagEx* entry, int32_t page) const;
    // The tick's turn: a page of the selected job that waits for its view is refreshed, whatever
    // node the tree shows (only the "Downloads" view refreshes its rows and pages every tick),
    // so that the present figures follow within a tick or two of the job's next publication.
    void RefreshWaiting();

  private:
    bool PageShown(int32_t page) const;
    // Whether the shown page may show what the job published for it; when the job lock is
    // `held`, asks the job for the view again through its "wanted" byte.
    bool ViewPresent(QWorkThread* t, bool held, uint8_t QJobShared::*wanted);
    QDetailViews V;
    QStatusLine& Status;
    // The page that the last refresh showed, and of which job. What the job published for a view
    // no page asked of it may be the lines of its start or of the page's last showing, so the
    // page shows them only once the job cleared the byte that the page raised (it built the view
    // since), or once its thread ended (its end publication is its present).
    struct QShownView {
        const QItemTagEx* Entry = nullptr;
        int32_t Page = -1;
        bool Asked = false;    // the page raised the view's byte
        bool Present = false;  // the job built the view since
    };
    QShownView Shown;
};

// The split the user chose between the job list and the detail pane: the pane's height and the
// side's height at that time. It is the intent, kept while the window is too small for it, so
// that a window shrunk and grown back shows the split where it was.
struct QDetailSplit {
    int SideHeight = 0;  // 0: not yet chosen
    int PaneHeight = 0;
    // The side's and the pane's heights as last fitted; a pane of another height was given it
    // by a drag, at the side's height then.
    int FittedSide = 0;
    int FittedPane = -1;
};
// The detail pane (`pane`, at the bottom of `side` below `splitter`) shows the whole strip of
// `tabs` where the job list keeps room for a few rows, and takes half of any height the side
// gains or loses from the chosen split; a pane height it did not fit itself (the splitter's
// drag) becomes the new split.
void FitDetailPane(TWinControl* side, TWinControl* pane, TControl* splitter, QTabControl* tabs,
                   QDetailSplit& split);
// The least height of that side: the whole strip, the splitter and the job list's few rows.
int DetailSideLeastHeight(TControl* splitter, QTabControl* tabs);

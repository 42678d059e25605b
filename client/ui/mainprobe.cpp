/*
 * Feeds the UI probe with the main window's state: status lines of counts, rates, the mini
 * window's flag and one line per job; screen points of tree nodes, job rows, detail tabs, the
 * window origin and tool buttons, added to those controls' dumps; a lookup from a box's text back
 * to its message-table key; and commands to exit and to pick a detail tab. AttachMainProbe and
 * AttachScreenPoints only register closures that capture the form. Those closures run when the
 * probe asks and read the form's state at that moment. Text fields pass through ProbeText before
 * they are joined into a line.
 */
#include "client/ui/mainprobe.h"

#include "client/core/msgtable.h"
#include "client/ui/mainfrm.h"
#include "client/ui/stip.h"
#include "platform/probe/uiprobe.h"

namespace {

// Whole and Tenths joined by a dot, e.g. Whole 12 and Tenths 5 give "12.5".
std::string RateText(const QRate& r) {
    return std::to_string(r.Whole) + "." + std::to_string(r.Tenths);
}

}  // namespace

void MainStatusLines(TfrmMain* form, std::vector<std::string>& lines) {
    lines.push_back("counts jobs=" + std::to_string(form->Core.JobCount) +
                    " deleted=" + std::to_string(form->Core.DeletedCount) +
                    " running=" + std::to_string(form->Core.RunningCount) +
                    " downloading=" + std::to_string(form->Core.DownloadingCount) +
                    " seeding=" + std::to_string(form->Core.SeedingCount) +
                    " queued=" + std::to_string(form->Core.QueuedDownloadCount) +
                    " scheduled=" + std::to_string(form->Core.ScheduledCount));
    lines.push_back("rates up=" + RateText(form->Core.UploadRate) +
                    " down=" + RateText(form->Core.DownloadRate));
    // "1" only when the tip window exists and is visible; a window not yet made reads as "0".
    lines.push_back(std::string("mini ") + (frmTip && frmTip->Visible() ? "1" : "0"));
    // Indices follow JobList's positions, so a null entry is skipped and leaves a gap in the
    // numbering rather than shifting later jobs down.
    for (int32_t i = 0; i < form->Core.JobList.count; ++i) {
        const QItemTagEx* e = form->Core.JobAt(i);
        if (!e) continue;
        // Flags are written as 1 or 0 and the state as its integer value, so a harness can compare
        // the fields as plain text.
        lines.push_back(
            "job " + std::to_string(i) + " state=" + std::to_string(int(e->Status.State)) +
            " running=" + (e->SeenRunning ? "1" : "0") + " type=" + std::to_string(e->Option.Type) +
            " finished=" + std::to_string(e->ExFinished) + " done=" +
            std::to_string(e->Status.DoneBytes) + " total=" + std::to_string(e->Status.TotalBytes) +
            " peers=" + std::to_string(e->Status.ActivePeers) + " seeds=" +
            std::to_string(e->Status.SeedPeers) + " torrent=" + ProbeText(e->Torrent.Str()) +
            " local=" + ProbeText(e->LocalTorrent.Str()) + " saveto=" +
            ProbeText(e->Option.SaveTo.Str()) + " category=" + ProbeText(e->Option.Category.Str()) +
            " deleted=" + (e->ExDeleted ? "1" : "0") + " name=" + ProbeText(e->ExRecommend.Str()));
    }
}

void AttachScreenPoints(TfrmMain* form, TUiProbe& probe, TScreenPointFn screenPoint) {
    // Formats one point, e.g. index 3 at screen (120, 45) gives "at 3 120 45".
    auto at = [](int index, const TPoint& p) {
        return "at " + std::to_string(index) + " " + std::to_string(p.x) + " " +
               std::to_string(p.y);
    };
    probe.AddDumpLines(form->tvFolder, [form, screenPoint, at](std::vector<std::string>& lines) {
        // The middle of each node's row as the tree's own hit test finds it, over its text.
        TTreeView* tree = form->tvFolder;
        for (int i = 0; i < tree->Items.Count(); ++i) {
            TTreeNode* node = tree->Items[i];
            // A column inside the node's text, past its indent: with Indent 19, a level-0 node
            // gives x 31 and a level-1 node gives x 50.
            const int x = tree->Indent() * (node->Level() + 1) + 12;
            int first = -1, last = -1;
            // Scans every pixel row of the tree with the hit test and keeps the first and last
            // rows that hit this node; e.g. rows 32 to 47 give y 39. A node that never hits, such
            // as one scrolled away or collapsed, gets no line.
            for (int y = 0; y < tree->Height(); ++y)
                if (tree->GetNodeAt(x, y) == node) {
                    if (first < 0) first = y;
                    last = y;
                }
            TPoint p;
            if (first >= 0 && screenPoint(tree, x, (first + last) / 2, p))
                lines.push_back(at(i, p));
        }
    });
    probe.AddDumpLines(form->lvJobList, [form, screenPoint, at](std::vector<std::string>& lines) {
        TListView* view = form->lvJobList;
        for (int i = 0; i < view->Items.Count(); ++i) {
            // A point 20 pixels into the label and at its vertical middle; an empty rectangle, or
            // a failed conversion, writes no line.
            TRect r = view->Items[i]->DisplayRect(drLabel);
            TPoint p;
            if (!r.IsEmpty() && screenPoint(view, r.Left + 20, r.Top + r.Height() / 2, p))
                lines.push_back(at(i, p));
        }
    });
    probe.AddDumpLines(form->tcTorrent, [form, screenPoint, at](std::vector<std::string>& lines) {
        // The middle of each detail tab; the strip is drawn on the pane that holds it.
        QTabControl* tabs = form->tcTorrent;
        for (int i = 0; i < tabs->Tabs().Count(); ++i) {
            TRect r = tabs->TabRect(i);
            TPoint p;
            // TabRect is relative to the tab control, but the point is converted on its parent, so
            // the control's Left and Top are added: Left 4 and a tab at 60 with width 80 give x
            // 104.
            if (!r.IsEmpty() && screenPoint(tabs->Parent(), tabs->Left() + r.Left + r.Width() / 2,
                                            tabs->Top() + r.Top + r.Height() / 2, p))
                lines.push_back(at(i, p));
        }
    });
    probe.AddDumpLines(form, [form, screenPoint, at](std::vector<std::string>& lines) {
        // The window's client origin and size, for a click on its frame.
        TPoint p;
        // The client origin is written as index 0, followed by the outer size.
        if (screenPoint(form, 0, 0, p)) lines.push_back(at(0, p));
        lines.push_back("size " + std::to_string(form->Width()) + " " +
                        std::to_string(form->Height()));
    });
    // The middle of each tool button of the main bar, with the button's name.
    probe.AddDumpLines(form->ToolBar1, [form, screenPoint, at](std::vector<std::string>& lines) {
        TToolBar* bar = form->ToolBar1;
        // i counts separators and hidden buttons too, so each index is the button's position in
        // the bar even where lines are skipped.
        for (int i = 0; i < bar->ButtonCount(); ++i) {
            TToolButton* b = bar->Buttons(i);
            TPoint p;
            if (b->Visible() && !b->IsSeparator() &&
                screenPoint(bar, b->Left() + b->Width() / 2, b->Top() + b->Height() / 2, p))
                lines.push_back(at(i, p) + " " + b->Name);
        }
    });
}

// Linear search over every slot; slots without a key are skipped, the lowest id whose text matches
// wins, and no match gives an empty string.
std::string MessageKeyOfText(const std::string& text) {
    for (int id = 0; id < kMessageSlotCount; ++id) {
        const char* key = MessageKey(TMessageId(id));
        if (key && text == MessageText(TMessageId(id))) return key;
    }
    return std::string();
}

void AttachMainProbe(TfrmMain* form, TUiProbe& probe) {
    // Reads StartupComplete each time the probe asks, not once at attach time.
    probe.Startup = [] { return StartupComplete; };
    probe.StatusLines = [form](std::vector<std::string>& lines) { MainStatusLines(form, lines); };
    probe.Rows = form->lvJobList;
    probe.Nodes = form->tvFolder;
    // The second argument is ignored; only the text is looked up.
    probe.MessageKey = [](const std::string& text, const std::string&) {
        return MessageKeyOfText(text);
    };
    // Goes through the same handler as the menu item, with the item as sender.
    probe.Exit = [form] { form->ExitBitTorrent1Click(form->ExitBitTorrent1); };
    // "tab <n>": the detail page n, chosen as a click on its tab chooses it.
    probe.SetCommand("tab", [form](const std::vector<std::string>& args) {
        // Accepts exactly one character whose value is below the tab count: with three tabs "tab
        // 2" selects the third page, while "tab 3", "tab 10" or "tab" without an argument return
        // false.
        if (args.size() != 1 || args[0].size() != 1 || args[0][0] < '0' ||
            args[0][0] - '0' >= form->tcTorrent->Tabs().Count())
            return false;
        form->tcTorrent->SetTabIndex(args[0][0] - '0');
        return true;
    });
    probe.AddDumpLines(form->StatusBar1, [form](std::vector<std::string>& lines) {
        // The percent last stored by SetProgress, not a value read from the drawn gauge.
        lines.push_back("gauge " + std::to_string(form->StatusLine->Progress));
    });
}

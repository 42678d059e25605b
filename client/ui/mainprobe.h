// The main window's part of the probe hook (Q_CLIENT_PROBE): its status lines, its rows and
// nodes, the message table's keys of its boxes and its exit command.
#pragma once
#include <string>
#include <vector>

class TfrmMain;
class TUiProbe;
class TWinControl;
struct TPoint;

// Registers the window's callbacks with the probe.
void AttachMainProbe(TfrmMain* form, TUiProbe& probe);
// The screen point of a client point of a control, as the toolkit places its window.
using TScreenPointFn = bool (*)(TWinControl* control, int x, int y, TPoint& screen);
// Adds to the dumps of tvFolder and lvJobList one "at <index> <x> <y>" line for each shown node
// and row: a screen point on it, where a harness's real pointer finds it; the same for each tab
// of tcTorrent, and for each button of ToolBar1 with the button's name after it.
void AttachScreenPoints(TfrmMain* form, TUiProbe& probe, TScreenPointFn screenPoint);
// The window's own status lines: "counts ...", "rates ...", then one "job ..." line an entry.
void MainStatusLines(TfrmMain* form, std::vector<std::string>& lines);
// The message-table key of a box's text, or empty when the text is not from the table.
std::string MessageKeyOfText(const std::string& text);

// The main window's part of the probe hook (Q_CLIENT_PROBE): its status lines, its rows and
// nodes, the message table's keys of its boxes and its exit command.
#pragma once
#include <string>
#include <vector>

class TfrmMain;
class TUiProbe;

// Registers the window's callbacks with the probe.
void AttachMainProbe(TfrmMain* form, TUiProbe& probe);
// The window's own status lines: "counts ...", "rates ...", then one "job ..." line an entry.
void MainStatusLines(TfrmMain* form, std::vector<std::string>& lines);
// The message-table key of a box's text, or empty when the text is not from the table.
std::string MessageKeyOfText(const std::string& text);

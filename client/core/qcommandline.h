// The command line of a start and the hand-over of a second start's arguments: which arguments
// are sources, the copy of a torrent into the store, the packed text of the record and the
// receiving side's lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/qstring.h"
#include "toolkit/stllist.h"

// A record of the hand-over larger than this is refused.
constexpr uint32_t kMaxHandOverRecord = 1024 * 1024;

// "/start" in any letter case: start hidden in the notification area.
bool IsStartSwitch(const std::string& argument);

// A source of a start's command line as a path that names the same file from any folder: a
// relative path is taken in `workingFolder` (the start's own, as sys::CurrentFolder gives it),
// without its "." parts and with each ".." right after that folder taken as its parent. A web
// address (a scheme such as "http" or "https" and "://"), an absolute path, an empty text, or
// no working folder leave the source as it is.
std::string ResolveCommandLineSource(const std::string& source, const std::string& workingFolder);

// What the first instance takes from its arguments. The walk stops at the first empty
// argument. "/start" is the only switch; on this system every absolute path begins with "/", so
// an argument beginning with "/" is a source when it names something (a folder is refused by the
// job dialog) and is ignored otherwise; every other argument is a source ("-x" included), as
// StartSource gives it: the job keeps a path that names its file whatever folder a later start
// is made in, and a text that names nothing here is refused as it was typed.
struct QCommandLine {
    bool StartHidden = false;
    std::vector<std::string> Sources;
};
QCommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                              const std::string& workingFolder);

// The path a second start hands over in place of `source`: empty for an empty argument,
// "/start" or a "/" argument that names nothing; the source unchanged when it has no
// folder or name part, when it lies in the store already, when it is not a regular file (a
// device, FIFO or folder is never read), when its first bytes cannot begin a torrent (the
// window's job dialog refuses it then) or when the store cannot be made; otherwise the path of
// its copy "store[n]name" for the first free n (the source again when the copy fails). The store
// is programFolder + "Torrent/". `copied`, when given, tells whether the result is such a copy.
QString CopyTorrentToStore(const QString& source, const std::string& programFolder,
                           bool* copied = nullptr);

// Whether `path` has the form of a copy that CopyTorrentToStore makes: in the store of
// `programFolder`, named "[n]" (n a decimal number from 1) followed by a name, with no "." or
// ".." part on the way.
bool IsStoreCopyName(const QString& path, const std::string& programFolder);

// The referrer of a handed-over triple whose path is a copy that the second start made itself:
// the only file of a hand-over that the window may delete, whatever the name of any other. A
// local file has no referrer of its own, so the field is free for it, and every triple reads
// as it always did.
constexpr const char* kHandOverCopyMark = "copy";

// The sender's list: three items a source that CopyTorrentToStore does not turn empty (an empty
// comment, a referrer that is kHandOverCopyMark for its own copy and empty otherwise, the path),
// each argument taken as StartSource gives it in `workingFolder`. An argument with a line break
// cannot be an item of the record: it is left out, and added to `unsendable` when given. Returns
// the number of sources.
int32_t BuildHandOverList(const std::vector<std::string>& arguments,
                          const std::string& programFolder, const std::string& workingFolder,
                          QStringList& list, std::vector<std::string>* unsendable = nullptr);
// Every item followed by CR LF.
void PackArguments(QString& result, const QStringList& list);

// The receiving side's lines, filled by OnCopyData and emptied by OnAddPostedSources.
QStringList& HandOverLines();
// OnCopyData's reading of one record: ignored (false) when wParam is not 0, a field is 0 or the
// record is larger than kMaxHandOverRecord; otherwise its text, read within cbData bytes and up
// to its first zero byte, is split into lines appended to HandOverLines; true: post the call.
bool AcceptHandOverRecord(uintptr_t wParam, uint32_t dwData, const void* data, uint32_t cbData);

// What OnAddPostedSources does with the lines it took.
enum QHandOverAction : int32_t {
    haNothing,     // no lines, or one or two
    haOneJob,      // exactly three: comment, referrer, source of one job dialog
    haAddSeveral,  // more: the add-several dialog reads them as triples
};
// OnAddPostedSources' first steps: unless HandOverLines is empty or the call's parameters are
// not the window's handle (`paramsAreWindow` false: the lines stay), moves every line into
// `lines` and tells what to do with them.
QHandOverAction TakeHandOverLines(bool paramsAreWindow, QStringList& lines);
// The paths of the taken triples that the sender marked as its own copies, each mark cleared:
// the job dialog and add-several see an empty referrer, as before.
std::vector<QString> TakeCopyMarks(QStringList& lines);

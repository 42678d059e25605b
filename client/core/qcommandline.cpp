#include "client/core/qcommandline.h"

#include <strings.h>

#include <cstring>
#include <filesystem>

#include "client/core/qbencodefile.h"
#include "platform/sys/sysfile.h"
#include "toolkit/qfile.h"

namespace {

// A limit on the "[n]" names tried in the store, so a full store cannot hold the sender forever.
constexpr int32_t kMaxStoreNames = 1000000;

bool NamesExistingFile(const std::string& path) {
    return sys::PathExists(path.c_str()) && !sys::IsDirectory(path.c_str());
}

// A folder's absolute, lexically normal text with one trailing "/", so that "a//b/./c/" and
// "a/b/c/" compare equal. Letter case counts: on this file system it names another folder.
std::string NormalFolder(const std::string& folder) {
    std::error_code failed;
    std::filesystem::path p = std::filesystem::absolute(folder, failed);
    std::string text = (failed ? std::filesystem::path(folder) : p).lexically_normal().string();
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

}  // namespace

bool IsStartSwitch(const std::string& argument) {
    return ::strcasecmp(argument.c_str(), "/start") == 0;
}

QCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    QCommandLine result;
    for (const std::string& a : arguments) {
        if (a.empty()) break;
        if (IsStartSwitch(a))
            result.StartHidden = true;
        else if (a[0] != '/' || NamesExistingFile(a))
            result.Sources.push_back(a);
    }
    return result;
}

QString CopyTorrentToStore(const QString& source, const std::string& programFolder) {
    const std::string src = source.Str();
    if (src.empty() || IsStartSwitch(src)) return QString();
    if (src[0] == '/' && !NamesExistingFile(src)) return QString();

    std::string store = programFolder;
    if (!store.empty() && store.back() != '/') store += '/';
    store += "Torrent/";
    const size_t cut = src.find_last_of("/:");
    const std::string folder = cut == std::string::npos ? std::string() : src.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? src : src.substr(cut + 1);
    // A bare name or a URL is handed over as it is; so is anything but a regular file, which a
    // copy would read (a FIFO would hold the sender, a device would never end), and a file that
    // cannot be a torrent (a disc image is not copied whole only to be refused).
    if (name.empty() || folder.empty() || NormalFolder(folder) == NormalFolder(store))
        return source;
    if (!BencodedFileMayBegin(src.c_str())) return source;
    if (!ForceFolder(store.c_str(), true)) return source;

    for (int32_t n = 1; n <= kMaxStoreNames; ++n) {
        std::string target = store + "[" + std::to_string(n) + "]" + name;
        if (sys::PathExists(target.c_str())) continue;
        return sys::CopyFile(src.c_str(), target.c_str(), true) ? QString(target) : source;
    }
    return source;
}

bool IsStoreCopyName(const QString& path, const std::string& programFolder) {
    const std::string text = path.Str();
    const size_t cut = text.find_last_of('/');
    if (cut == std::string::npos || programFolder.empty()) return false;
    std::string store = programFolder;
    if (store.back() != '/') store += '/';
    if (NormalFolder(text.substr(0, cut + 1)) != NormalFolder(store + "Torrent/")) return false;
    const std::string name = text.substr(cut + 1);
    size_t digits = 1;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    return name.size() > digits + 1 && name[0] == '[' && digits > 1 && name[1] != '0' &&
           name[digits] == ']';
}

int32_t BuildHandOverList(const std::vector<std::string>& arguments,
                          const std::string& programFolder, QStringList& list) {
    int32_t count = 0;
    for (const std::string& a : arguments) {
        QString path = CopyTorrentToStore(QString(a), programFolder);
        if (path.IsEmpty()) continue;
        ++count;
        list.Add(nullptr, 0, 0);  // comment
        list.Add(nullptr, 0, 0);  // referrer
        list.Add(path.text, path.length, 0);
    }
    return count;
}

void PackArguments(QString& result, const QStringList& list) {
    std::string packed;
    for (int32_t i = 0; i < list.Count(); ++i) {
        if (const QString* s = list.Get(i)) packed.append(s->View());
        packed.append("\r\n");
    }
    result = QString(packed);
}

QStringList& HandOverLines() {
    static QStringList lines;
    return lines;
}

bool AcceptHandOverRecord(uintptr_t wParam, uint32_t dwData, const void* data, uint32_t cbData) {
    if (wParam != 0 || dwData == 0 || cbData == 0 || !data) return false;
    if (cbData > kMaxHandOverRecord) return false;
    // The text ends at its zero byte or at cbData, whichever comes first: never past the record.
    const char* bytes = static_cast<const char*>(data);
    std::string text(bytes, ::strnlen(bytes, cbData));
    SplitLines(HandOverLines(), text.c_str());
    return true;
}

QHandOverAction TakeHandOverLines(bool paramsAreWindow, QStringList& lines) {
    QStringList& pending = HandOverLines();
    if (pending.Count() == 0 || !paramsAreWindow) return haNothing;
    lines.Assign(pending);
    pending.Clear();
    if (lines.Count() == 3) return haOneJob;
    return lines.Count() > 3 ? haAddSeveral : haNothing;
}

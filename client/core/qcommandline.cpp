#include "client/core/qcommandline.h"

#include <strings.h>

#include <cstring>
#include <filesystem>

#include "client/core/qbencodefile.h"
#include "client/core/qjobsource.h"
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

// A scheme and "://" before any "/": "http://h/a", "https://h/a". "a/b://c" is a path.
bool IsWebAddress(const std::string& source) {
    const size_t scheme = source.find("://");
    return scheme != std::string::npos && scheme > 0 && source.find('/') == scheme + 1;
}

// Whether a "/"-separated path has a "." or ".." part.
bool HasDotPart(const std::string& path) {
    for (size_t from = 0; from <= path.size();) {
        size_t to = path.find('/', from);
        if (to == std::string::npos) to = path.size();
        const std::string_view part(path.data() + from, to - from);
        if (part == "." || part == "..") return true;
        from = to + 1;
    }
    return false;
}

}  // namespace

bool IsStartSwitch(const std::string& argument) {
    return ::strcasecmp(argument.c_str(), "/start") == 0;
}

std::string ResolveCommandLineSource(const std::string& source, const std::string& workingFolder) {
    if (source.empty() || source[0] == '/' || IsWebAddress(source) || workingFolder.empty() ||
        workingFolder[0] != '/')
        return source;
    std::vector<std::string> parts;
    auto split = [](const std::string& path, auto&& take) {
        for (size_t from = 0; from <= path.size();) {
            size_t to = path.find('/', from);
            if (to == std::string::npos) to = path.size();
            if (to > from) take(path.substr(from, to - from));
            from = to + 1;
        }
    };
    split(workingFolder, [&](std::string part) { parts.push_back(std::move(part)); });
    // The working folder holds no symbolic link, so ".." right after it is its parent; after a
    // name of the source, which may be a link, ".." is left for the file system to follow.
    size_t folderParts = parts.size();
    split(source, [&](std::string part) {
        if (part == ".") return;
        if (part == ".." && parts.size() == folderParts) {
            if (folderParts == 0) return;  // the parent of "/" is "/"
            parts.pop_back();
            --folderParts;
            return;
        }
        parts.push_back(std::move(part));
    });
    std::string path;
    for (const std::string& part : parts) path += "/" + part;
    return path.empty() ? std::string("/") : path;
}

QCommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                              const std::string& workingFolder) {
    QCommandLine result;
    for (const std::string& a : arguments) {
        if (a.empty()) break;
        if (IsStartSwitch(a))
            result.StartHidden = true;
        else if (a[0] != '/' || sys::PathExists(a.c_str()))
            result.Sources.push_back(StartSource(a, workingFolder));
    }
    return result;
}

QString CopyTorrentToStore(const QString& source, const std::string& programFolder, bool* copied) {
    if (copied) *copied = false;
    const std::string src = source.Str();
    if (src.empty() || IsStartSwitch(src)) return QString();
    if (src[0] == '/' && !sys::PathExists(src.c_str())) return QString();

    std::string store = programFolder;
    if (!store.empty() && store.back() != '/') store += '/';
    store += "Torrent/";
    const size_t cut = src.find_last_of("/:");
    const std::string folder = cut == std::string::npos ? std::string() : src.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? src : src.substr(cut + 1);
    // A bare name or a URL is handed over as it is; so is anything but a regular file, which a
    // copy would read (a FIFO would hold the sender, a device would never end, a folder is
    // refused by the window), and a file that cannot be a torrent (a disc image is not copied
    // whole only to be refused).
    if (name.empty() || folder.empty() || NormalFolder(folder) == NormalFolder(store) ||
        !NamesExistingFile(src))
        return source;
    if (!BencodedFileMayBegin(src.c_str())) return source;
    if (!ForceFolder(store.c_str(), true)) return source;

    for (int32_t n = 1; n <= kMaxStoreNames; ++n) {
        std::string target = store + "[" + std::to_string(n) + "]" + name;
        if (sys::PathExists(target.c_str())) continue;
        if (!sys::CopyFile(src.c_str(), target.c_str(), true)) return source;
        if (copied) *copied = true;
        return QString(target);
    }
    return source;
}

bool IsStoreCopyName(const QString& path, const std::string& programFolder) {
    const std::string text = path.Str();
    const size_t cut = text.find_last_of('/');
    if (cut == std::string::npos || programFolder.empty()) return false;
    // "store/sub/../[1]x" reads as the store, but through a link "sub" it is another folder.
    if (HasDotPart(text)) return false;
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
                          const std::string& programFolder, const std::string& workingFolder,
                          QStringList& list, std::vector<std::string>* unsendable) {
    int32_t count = 0;
    for (const std::string& a : arguments) {
        // The record's items are lines: a line break inside one would split it into items of
        // the sender's choosing.
        if (a.find_first_of("\r\n") != std::string::npos) {
            if (unsendable) unsendable->push_back(a);
            continue;
        }
        bool copied = false;
        QString path =
            CopyTorrentToStore(QString(StartSource(a, workingFolder)), programFolder, &copied);
        if (path.IsEmpty()) continue;
        ++count;
        list.Add(nullptr, 0, 0);  // comment
        if (copied)
            list.Add(kHandOverCopyMark, int32_t(std::strlen(kHandOverCopyMark)), 0);
        else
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

std::vector<QString> TakeCopyMarks(QStringList& lines) {
    std::vector<QString> copies;
    for (int32_t i = 1; i + 1 < lines.Count(); i += 3) {
        QString* referrer = lines.Get(i);
        const QString* path = lines.Get(i + 1);
        if (!referrer || !path || referrer->View() != kHandOverCopyMark) continue;
        copies.push_back(*path);
        referrer->Clear();
    }
    return copies;
}

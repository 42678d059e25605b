/*
 * Keeps the folder of the local torrent copies, splits "/"-separated paths, and builds file names
 * that no existing file and no earlier call of this process has taken. TorrentFolder returns the
 * folder by reference. SetTorrentFolder adds a trailing "/" and makes the folder.
 * RestoreTorrentFolder stores its text unchanged. MakeUniqueFileName takes its folder as an
 * argument, not from this string.
 */
#include "engine/qpaths.h"

#include <mutex>
#include <set>
#include <string>

#include "platform/sys/sysclock.h"
#include "platform/sys/sysfile.h"
#include "toolkit/qfile.h"
#include "toolkit/qutility.h"

namespace {

QString g_torrentFolder;

// Names handed out by MakeUniqueFileName: two jobs asking within one second, before either
// has created its file, must not share a name.
std::mutex g_givenMutex;
std::set<std::string> g_given;

constexpr int kMaxUniqueTries = 100000;

}  // namespace

const QString& TorrentFolder() {
    return g_torrentFolder;
}

bool SetTorrentFolder(const QString& folder) {
    if (folder.IsEmpty()) return false;
    // For "dl" the stored text is "dl/"; a text already ending in "/" is kept as given.
    g_torrentFolder =
        folder.text[folder.length - 1] == '/' ? folder : QString::ConcatCStr(folder, "/");
    return ForceFolder(g_torrentFolder.text, false);
}

void RestoreTorrentFolder(const QString& folder) {
    g_torrentFolder = folder;
}

QString GetLastPathPart(const QString& text, bool isUrl) {
    (void)isUrl;  // web addresses and paths share the separator "/"
    if (text.IsEmpty()) return QString();
    std::string_view v = text.View();
    size_t slash = v.rfind('/');
    // For "a/b/c.torrent" this gives "c.torrent"; a text without "/" comes back whole, and one
    // ending in "/" gives an empty text.
    return slash == std::string_view::npos ? text : QString(v.substr(slash + 1));
}

QString GetPathDirectory(const QString& path) {
    if (path.IsEmpty()) return QString();
    std::string_view v = path.View();
    size_t slash = v.rfind('/');
    // For "a/b/c" this gives "a/b/".
    return slash == std::string_view::npos ? QString() : QString(v.substr(0, slash + 1));
}

QString MakeUniqueFileName(const QString& folder, const char* extension) {
    if (folder.IsEmpty()) return QString();
    const std::string ext = extension ? extension : ".torrent";
    // Taken once before the lock, so every try shares one stamp and the names differ only by n.
    const std::string stamp = FormatDateTimeCompact(sys::Now()).Str();
    std::lock_guard<std::mutex> g(g_givenMutex);
    for (int n = 0; n < kMaxUniqueTries; ++n) {
        std::string name = folder.Str() + stamp + "[" + std::to_string(n) + "]" + ext;
        if (sys::PathExists(name.c_str()) || g_given.count(name)) continue;
        g_given.insert(name);
        return QString(name);
    }
    return QString();
}

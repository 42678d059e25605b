#include "client/core/qjobfiles.h"

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "client/core/qcategories.h"
#include "platform/sys/sysmove.h"

namespace {

// Drops empty and "." parts; ".." stays as written (a symbolic link makes resolving it here
// unsound, and only the user's own folder may hold one). No trailing "/"; "/" for the root.
std::string Normalise(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::string out;
    while (!path.empty()) {
        size_t cut = path.find('/');
        std::string_view part = path.substr(0, cut);
        path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
        if (part.empty() || part == ".") continue;
        if (!out.empty() || absolute) out += '/';
        out += part;
    }
    return out.empty() && absolute ? "/" : out;
}

bool HasDotDotPart(std::string_view path) {
    while (true) {
        size_t cut = path.find('/');
        if (path.substr(0, cut) == "..") return true;
        if (cut == std::string_view::npos) return false;
        path = path.substr(cut + 1);
    }
}

// The path names something (a dangling link included).
bool Exists(const QString& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

void Report(QClientHost* host, const std::string& text) {
    if (host) host->ShowFileOperationError(QString(std::string_view(text)));
}

}  // namespace

QDataPathResult ResolveDataPath(const QString& folder, const QString& rename, const QString& name,
                                QString& path) {
    path.Clear();
    if (name.IsEmpty()) return dpNoName;
    std::string_view n = name.View();
    if (n.back() == '/') n.remove_suffix(1);  // a multi-file torrent's folder
    if (n.empty() || n == "." || n == ".." || n.find('/') != std::string_view::npos)
        return dpUnsafe;
    std::string_view r = rename.View();
    if (folder.IsEmpty() || (!r.empty() && r.front() == '/') || HasDotDotPart(r)) return dpUnsafe;
    std::string base = Normalise(folder.Str() + "/" + std::string(r));
    std::string full = Normalise(base + "/" + std::string(n));
    // Holds by the checks above; kept as the one rule every caller relies on.
    const std::string inside = base == "/" ? base : base + "/";
    if (full.size() <= inside.size() || full.compare(0, inside.size(), inside) != 0)
        return dpUnsafe;
    path = QString(std::string_view(full));
    return dpOk;
}

QDataPathResult JobDataPath(const QItemTagEx& entry, QString& path) {
    return ResolveDataPath(entry.Option.SaveTo, entry.Option.Rename, entry.ExRecommend, path);
}

bool MovePath(QClientHost* host, const QString& from, const QString& to) {
    if (from.IsEmpty() || to.IsEmpty() || from == to) return true;
    sys::PathError error;
    if (!sys::MovePath(from.c_str(), to.c_str(), &error)) {
        Report(host, "Cannot move \"" + from.Str() + "\" to \"" + to.Str() + "\".\n" + error.Text);
        return false;
    }
    if (!error.Text.empty())
        Report(host, "\"" + from.Str() + "\" was copied to \"" + to.Str() +
                         "\", but not all of it could be removed afterwards.\n" + error.Text);
    return true;
}

bool DeletePath(QClientHost* host, const QString& path) {
    if (path.IsEmpty()) return false;
    if (!Exists(path)) return true;
    sys::PathError error;
    if (sys::DeletePath(path.c_str(), &error)) return true;
    Report(host, "Cannot delete \"" + path.Str() + "\".\n" + error.Text);
    return false;
}

bool MoveJobFiles(QClientHost* host, QItemTagEx* entry, const QString& category,
                  const QString& folder) {
    if (!entry || entry->SeenRunning || category.IsEmpty() || folder.IsEmpty()) return true;
    QJobOption& o = entry->Option;
    if (!(o.Category == category)) o.Category = category;
    o.SaveTo = EnsureTrailingSlash(o.SaveTo);
    o.Rename = EnsureTrailingSlash(o.Rename);
    const QString newFolder = EnsureTrailingSlash(folder);
    // A torrent that was read but gave no name has no data of its own to find; one whose name is
    // not known yet (a link not fetched) has none either and simply takes the new folder.
    if (entry->ExRecommend.IsEmpty() && entry->ExPieces > 0) {
        Report(host, "The download without a name is not moved.");
        return false;
    }
    if (entry->ExRecommend.IsEmpty() || o.SaveTo.IsEmpty()) {
        o.SaveTo = newFolder;
        return true;
    }
    QString source, target;
    if (ResolveDataPath(o.SaveTo, o.Rename, entry->ExRecommend, source) != dpOk ||
        ResolveDataPath(newFolder, o.Rename, entry->ExRecommend, target) != dpOk) {
        Report(host, "\"" + entry->ExRecommend.Str() +
                         "\" is not moved: the name or its folder \"" + o.Rename.Str() +
                         "\" would lead outside the download folder.");
        return false;
    }
    if (source == target) return true;
    if (Exists(source) && !MovePath(host, source, target)) return false;
    o.SaveTo = newFolder;
    return true;
}

bool DropJobOnCategory(QClientCore& core, QItemTagEx* entry, const QString& category,
                       const QString& folder, bool trash) {
    if (!entry) return true;
    // The scheduler starts what waits, and a start restores a deleted job: one left waiting in
    // the trash would come back by itself and download into the trash's folder. Only the user's
    // own start brings it back.
    if (trash && QClientCore::IsWaiting(entry)) core.StopJob(entry);
    const bool moved = MoveJobFiles(core.Host, entry, category, folder);
    if (entry->ExDeleted != trash) core.DeletedCount += trash ? 1 : -1;
    entry->ExDeleted = trash;
    return moved;
}

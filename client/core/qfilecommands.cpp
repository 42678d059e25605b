/*
 * Works out the path the Files page opens for a job. With a row, the row's file is accepted only
 * when it equals the job's data path or lies below it and survives ResolveDataPath. Without a row,
 * it is the job's data path itself. Either way the path must exist, and `folder` then cuts it to
 * its folder part.
 */
#include "client/core/qfilecommands.h"

#include <sys/stat.h>

#include <string>

#include "client/core/qcategories.h"
#include "client/core/qjobfiles.h"

namespace {

// An empty path counts as absent. stat also succeeds for folders, so a folder row passes too.
bool Exists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// The file of a row, checked as the data path is: the part below the job's data is split into
// a sub-folder and a name and joined again by the safe helper.
bool RowInsideData(const QString& data, const QString& row, QString& path) {
    const std::string d = data.Str(), r = row.Str();
    if (r == d) {
        path = data;
        return true;
    }
    // The character after the prefix must be '/'. With data "/d/job", the row "/d/jobx/a" fails,
    // and so does "/d/job/", which has nothing below it.
    if (r.size() <= d.size() + 1 || r.compare(0, d.size(), d) != 0 || r[d.size()] != '/')
        return false;
    const std::string rest = r.substr(d.size() + 1);
    // The rest "sub/a.txt" splits into "sub/" and "a.txt". The rest "a.txt" gives an empty
    // sub-folder.
    const size_t cut = rest.rfind('/');
    const std::string sub = cut == std::string::npos ? std::string() : rest.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? rest : rest.substr(cut + 1);
    return ResolveDataPath(data, QString(std::string_view(sub)), QString(std::string_view(name)),
                           path) == dpOk;
}

}  // namespace

QString FilesPageTarget(QItemTagEx* entry, const QString* rowPath, bool folder) {
    if (!entry) return QString();
    QJobOption& o = entry->Option;
    QString path;
    if (rowPath) {
        QString data;
        if (JobDataPath(*entry, data) != dpOk || !RowInsideData(data, *rowPath, path))
            return QString();
    } else {
        if (o.SaveTo.IsEmpty()) return QString();
        // The slashed values are written back into the job's option, not only used here.
        o.SaveTo = EnsureTrailingSlash(o.SaveTo);
        if (!o.Rename.IsEmpty()) o.Rename = EnsureTrailingSlash(o.Rename);
        if (JobDataPath(*entry, path) != dpOk) return QString();
    }
    std::string p = path.Str();
    if (!Exists(p)) return QString();
    // "/d/job/a.txt" becomes "/d/job/". A path without '/' yields npos + 1 == 0, so the result is
    // empty.
    if (folder) p = p.substr(0, p.rfind('/') + 1);
    return QString(std::string_view(p));
}

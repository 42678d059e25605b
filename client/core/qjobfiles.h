// A job's data on disk: where it lies, moving it with its category, and the file operations
// (move and delete of a path) that report their failures to the user through the host.
#pragma once
#include <cstdint>

#include "client/core/qclientcore.h"
#include "engine/qitemtag.h"
#include "toolkit/qstring.h"

// How a job's data path came out.
enum QDataPathResult : uint8_t {
    dpOk,      // the path is set
    dpNoName,  // no torrent name (ExRecommend) is known yet, so there is no data path
    dpUnsafe,  // the name or the sub-folder would lead outside the download folder
};

// The path of a job's data (a file, or the folder of a multi-file torrent) inside `folder`:
// folder + `rename` + `name`, normalised ("//" and "." parts dropped), without a trailing "/".
// The torrent's name comes from outside, so it is taken only as one path component ("." and
// ".." refused), with one trailing "/" allowed for a multi-file torrent's folder; `rename` must
// be a relative path without "..". The result lies strictly inside folder + rename, or it is
// dpUnsafe and `path` is left empty. An empty folder is dpUnsafe as well: it names no place.
QDataPathResult ResolveDataPath(const QString& folder, const QString& rename, const QString& name,
                                QString& path);
// The same for an entry where its data lies now: "SaveTo" + "Rename" + "ExRecommend".
QDataPathResult JobDataPath(const QItemTagEx& entry, QString& path);

// Moves a path (file or folder) to another path, making the folders above the target. True
// without doing anything when either text is empty or the two are equal (letter case counts).
// An existing target is refused. A failure is shown through the host; false then.
bool MovePath(QClientHost* host, const QString& from, const QString& to);
// Deletes a file or a folder with everything in it. False for an empty path; true when nothing is
// there. A failure is shown through the host; false then.
bool DeletePath(QClientHost* host, const QString& path);

// Gives the entry the category and moves its data into `folder` ("SaveTo" + "Rename" +
// "ExRecommend" to folder + "Rename" + "ExRecommend"), then takes `folder` as its "SaveTo".
// True without doing anything for a null or running entry or an empty category or folder. An
// entry whose data is not on disk only gets the category and the folder. False, with "SaveTo"
// unchanged (the category already set), when the move fails or the data path is unsafe, so that
// the job keeps finding its data where it is.
bool MoveJobFiles(QClientHost* host, QItemTagEx* entry, const QString& category,
                  const QString& folder);
// A job row dropped onto a category node, or moved to the trash by the Delete command:
// MoveJobFiles into the node's folder (failures shown through the core's host), then "ExDeleted"
// is set for the trash node and cleared for any other, whatever the move gave, with the core's
// DeletedCount kept in step (a running entry changes only that mark). A job that waits in a
// queue leaves it on its way to the trash, as a stop takes it out. The move's result.
bool DropJobOnCategory(QClientCore& core, QItemTagEx* entry, const QString& category,
                       const QString& folder, bool trash);

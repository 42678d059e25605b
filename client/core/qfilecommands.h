// What the Files page's open commands reach: one file of the selected job, or the job's data.
#pragma once
#include "engine/qitemtag.h"
#include "toolkit/qstring.h"

// The path the Files page opens for the selected job `entry`.
// With `rowPath` (the selected file row's name: the file's full path as the job thread shows
// it), that file, but only when it lies in the job's data path; a row cannot send the desktop
// anywhere else. Without a row, the job's data path: "SaveTo", and a "Rename" that is not empty,
// first gain their trailing "/" (the entry keeps them), as a folder's name is then joined.
// With `folder`, the folder part of the path (up to and including its last "/") instead.
// Empty when there is nothing to open: no job or an empty "SaveTo", an unsafe data path, a row
// outside the data, or a path that does not exist.
QString FilesPageTarget(QItemTagEx* entry, const QString* rowPath, bool folder);

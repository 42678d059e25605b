// The category tree as data: the fixed frame (the root, "Downloads", the trash), the user's
// categories with their images and folders, the "Folder" value of config.torrent that stores
// them, the rule for category names and the renaming of a category in the job list. The main
// window mirrors a QCategory tree into tvFolder and back; nothing here knows a widget.
#pragma once
#include <cstdint>
#include <vector>

#include "client/core/qclientcore.h"
#include "toolkit/qbencode.h"
#include "toolkit/qstring.h"

// The images of ilFolder that the tree uses.
enum QFolderImage : int32_t {
    fiRoot = 0,
    fiDownloads = 1,
    fiFolderClosed = 2,
    fiFolderOpen = 3,
    fiTrashEmpty = 4,
    fiTrashFull = 5,
    fiGame = 6,
    fiMusic = 7,
    fiSoftware = 8,
    fiVideo = 9,
    fiFinished = 12,
    fiBook = 21,
    fiPrivacy = 24,
    fiAnime = 25,
};

// The fixed nodes' texts; a language file does not replace them.
constexpr const char* kRootNodeText = "Quorlavin";
constexpr const char* kDownloadsNodeText = "Downloads";
constexpr const char* kTrashNodeText = "TrashBox";
// The trash's folder below the default download folder.
constexpr const char* kTrashSubFolder = "Deleted/";

// One node of the tree.
struct QCategory {
    QString Name;
    int32_t ImageIndex = fiFolderClosed;
    // The root and "Downloads" have no folder of their own: they stand for DefaultFolder.
    bool HasFolder = false;
    QString Folder;
    std::vector<QCategory> Children;
};

// The image of a stored category: the stored one when it lies in 1..31, else an open folder
// for a category stored with a list of sub-categories and a closed one without.
int32_t CategoryImageFor(int64_t stored, bool hasChildList);

// The default download folder followed by "Deleted/".
QString TrashFolder(const QString& defaultFolder);
// Appends "/" to a non-empty text that does not end in one.
QString EnsureTrailingSlash(const QString& text);

// Appends the default categories ("Downloaded" with its seven sub-categories) to `root`.
void DefaultCategories(QCategory& root, const QString& defaultFolder);

// Reads one stored category with its sub-tree under `parent`. A dictionary without a name or a
// folder (a scalar item 1) is skipped with its sub-tree; false then.
bool AddCategoryFromElement(QCategory& parent, QElement* dictionary);
// The stored form of one category with its sub-tree; null for a node without a folder, which is
// left out with everything below it. The caller owns the result.
QDictionaryElement* CategoryToElement(const QCategory& node);

// The whole tree as the window shows it: the root, "Downloads", the categories of a stored
// "Folder" value (the defaults for a missing or non-list value; none for an empty list) and the
// trash last, with the folder TrashFolder(defaultFolder).
QCategory CategoryTreeFromElement(QElement* value, const QString& defaultFolder);
// The "Folder" value of such a tree: one dictionary for each child of the root strictly between
// the first ("Downloads") and the last (the trash). Null for a tree of fewer than two nodes.
// The caller owns the result.
QListElement* CategoryTreeToElement(const QCategory& root);
// The nodes of a tree, the root included.
int32_t CategoryNodeCount(const QCategory& root);

// A category name is not blank and holds neither ".", which separates the parts of a category
// path, nor "/" or "\", which separate folders.
bool IsValidCategoryName(const QString& name);

// Gives every entry whose "Category" equals `oldPath` exactly the category `newPath`; entries of
// sub-categories ("<oldPath>.<name>") keep theirs. Marks the job list changed in every case.
void RenameJobCategory(QClientCore& core, const QString& oldPath, const QString& newPath);

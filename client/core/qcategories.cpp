/*
 * Converts the category tree between its QCategory form and the stored list.
 * CategoryTreeFromElement frames the tree with the root, "Downloads" first and the trash last. It
 * fills the middle recursively through AddCategoryFromElement, or with DefaultCategories when
 * there is no stored list. CategoryTreeToElement writes back only that middle, through
 * CategoryToElement. Both directions rely on the same item order: the name with its image, then
 * the folder, then the optional sub-list.
 */
#include "client/core/qcategories.h"

#include <memory>

namespace {

bool IsScalar(QElement* e) {
    return e && e->GetType() == etInteger && e->IsValid();
}

bool IsValidContainer(QElement* e, QElementType type) {
    return e && e->GetType() == type && e->IsValid();
}

QCategory MakeCategory(const QString& name, int32_t image, const QString& folder) {
    QCategory c;
    c.Name = name;
    c.ImageIndex = image;
    c.HasFolder = true;
    c.Folder = folder;
    return c;
}

}  // namespace

int32_t CategoryImageFor(int64_t stored, bool hasChildList) {
    // Stored 12 gives 12, while stored 0 or 40 gives fiFolderOpen (3) with a child list and
    // fiFolderClosed (2) without one.
    if (stored >= 1 && stored <= 31) return int32_t(stored);
    return hasChildList ? fiFolderOpen : fiFolderClosed;
}

QString TrashFolder(const QString& defaultFolder) {
    return QString::ConcatCStr(defaultFolder, kTrashSubFolder);
}

QString EnsureTrailingSlash(const QString& text) {
    // IsEmpty is tested first, so back() is never called on an empty text.
    if (text.IsEmpty() || text.View().back() == '/') return text;
    return QString::ConcatCStr(text, "/");
}

void DefaultCategories(QCategory& root, const QString& defaultFolder) {
    struct Sub {
        const char* name;
        int32_t image;
    };
    static const Sub subs[] = {
        {"Anime", fiAnime},     {"Book", fiBook},         {"Game", fiGame},   {"Music", fiMusic},
        {"Privacy", fiPrivacy}, {"Software", fiSoftware}, {"Video", fiVideo},
    };
    QCategory done = MakeCategory("Downloaded", fiFinished, defaultFolder);
    // Each sub-category's folder is defaultFolder plus the name plus "/", so "/data/Dl/" gives
    // "/data/Dl/Music/".
    for (const Sub& s : subs)
        done.Children.push_back(MakeCategory(
            s.name, s.image, QString::ConcatCStr(QString::ConcatCStr(defaultFolder, s.name), "/")));
    root.Children.push_back(std::move(done));
}

bool AddCategoryFromElement(QCategory& parent, QElement* dictionary) {
    if (!IsValidContainer(dictionary, etDictionary)) return false;
    // Positional items: 0 the name with the image as its integer, 1 the folder, 2 the optional
    // list of sub-categories.
    QElement* item0 = dictionary->ChildAt(0);
    QElement* item1 = dictionary->ChildAt(1);
    if (!item0 || !IsScalar(item1)) return false;
    QCategory node;
    // A non-integer item 0 leaves Name empty, so the check below drops the dictionary together
    // with its whole sub-tree.
    if (IsScalar(item0)) node.Name = ElementToQString(item0);
    node.HasFolder = true;
    node.Folder = ElementToQString(item1);
    // A nameless category could not be told apart by its path, and one without a folder text
    // has nowhere to put its downloads: neither is read.
    if (node.Name.IsEmpty() || node.Folder.IsEmpty()) return false;
    QElement* item2 = dictionary->ChildAt(2);
    const bool hasList = IsValidContainer(item2, etList);
    node.ImageIndex = CategoryImageFor(IsScalar(item0) ? item0->integer : 0, hasList);
    if (hasList)
        for (int32_t i = 0, n = item2->Count(); i < n; ++i)
            AddCategoryFromElement(node, item2->ChildAt(i));
    parent.Children.push_back(std::move(node));
    return true;
}

QDictionaryElement* CategoryToElement(const QCategory& node) {
    if (!node.HasFolder) return nullptr;
    QDictionaryElement* dictionary = NewDictionaryElement();
    if (!dictionary) return nullptr;
    // An empty text is never written, so an empty name or folder leaves its item out and the
    // category is not read back.
    dictionary->Add(node.Name.c_str(), node.Name.length, node.ImageIndex);
    dictionary->Add(node.Folder.c_str(), node.Folder.length, 0);
    std::unique_ptr<QListElement> children(NewListElement());
    for (const QCategory& child : node.Children)
        if (QDictionaryElement* e = CategoryToElement(child)) children->Append(e);
    // The list is attached only when some child wrote a dictionary, so a leaf is stored as two
    // items and reads back with the closed-folder image.
    if (children && children->Count() > 0) dictionary->Append(children.release());
    return dictionary;
}

QCategory CategoryTreeFromElement(QElement* value, const QString& defaultFolder) {
    QCategory root;
    root.Name = kRootNodeText;
    root.ImageIndex = fiRoot;
    QCategory downloads;
    downloads.Name = kDownloadsNodeText;
    downloads.ImageIndex = fiDownloads;
    root.Children.push_back(std::move(downloads));
    // A stored empty list still takes this branch and gives no user categories; only a missing or
    // non-list value gets the defaults.
    if (IsValidContainer(value, etList)) {
        for (int32_t i = 0, n = value->Count(); i < n; ++i)
            AddCategoryFromElement(root, value->ChildAt(i));
    } else {
        DefaultCategories(root, defaultFolder);
    }
    root.Children.push_back(MakeCategory(kTrashNodeText, fiTrashEmpty, TrashFolder(defaultFolder)));
    return root;
}

int32_t CategoryNodeCount(const QCategory& root) {
    int32_t count = 1;
    // A root holding "Downloads", one category with two children, and the trash gives 1+1+3+1 = 6.
    for (const QCategory& child : root.Children) count += CategoryNodeCount(child);
    return count;
}

QListElement* CategoryTreeToElement(const QCategory& root) {
    if (CategoryNodeCount(root) < 2) return nullptr;
    QListElement* list = NewListElement();
    if (!list) return nullptr;
    // Index 0 is "Downloads" and the last index is the trash, so with children [Downloads, A, B,
    // trash] the loop visits 1 and 2. With fewer than three children it writes nothing.
    for (size_t i = 1; i + 1 < root.Children.size(); ++i)
        if (QDictionaryElement* e = CategoryToElement(root.Children[i])) list->Append(e);
    return list;
}

bool IsValidCategoryName(const QString& name) {
    bool visible = false;
    for (char c : name.View()) {
        if (c == '.' || c == '/' || c == '\\') return false;
        // The unsigned cast makes bytes of 0x80 and above count as visible, so a name made only of
        // blanks or control bytes is refused.
        if (static_cast<unsigned char>(c) > ' ') visible = true;
    }
    return visible;
}

void RenameJobCategory(QClientCore& core, const QString& oldPath, const QString& newPath) {
    // The flag is set before the empty check, so even a call with an empty path marks the list
    // changed.
    core.JobListChanged = true;
    if (oldPath.IsEmpty() || newPath.IsEmpty()) return;
    for (int32_t i = 0; i < core.JobList.count; ++i) {
        QItemTagEx* entry = core.JobAt(i);
        if (entry && entry->Option.Category == oldPath) entry->Option.Category = newPath;
    }
}

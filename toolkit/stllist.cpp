/*
 * A growable array of untyped pointers with a built-in 1-based cursor, and a string list over it
 * that owns its QString entries. StlList never deletes what it points to, so QStringList::Clear
 * deletes each string through the cursor before freeing the array. Assign saves and restores the
 * source's cursor around its copy.
 */
#include "toolkit/stllist.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Delegates to move assignment; the members start at their defaults, so the delete[] there acts on
// a null pointer.
StlList::StlList(StlList&& other) noexcept {
    *this = std::move(other);
}

StlList& StlList::operator=(StlList&& other) noexcept {
    if (this != &other) {
        delete[] items;
        items = std::exchange(other.items, nullptr);
        capacity = std::exchange(other.capacity, 0);
        count = std::exchange(other.count, 0);
        cursor = std::exchange(other.cursor, 0);
        savedCursor = std::exchange(other.savedCursor, 0);
        reserved = std::exchange(other.reserved, 0);
    }
    return *this;
}

StlList::~StlList() {
    delete[] items;
    ZeroFields();
}

void StlList::ZeroFields() {
    items = nullptr;
    capacity = count = cursor = savedCursor = reserved = 0;
}

void StlList::Add(void* item) {
    if (!items || capacity <= count) {
        // By 1000, or by half the capacity once that is more: a list of hundreds of thousands
        // (a large torrent's files, a record's items) would otherwise be copied whole for every
        // thousand items added.
        int64_t step = count == 0 ? 128 : std::max(1000, capacity / 2);
        // Growth is clamped at INT32_MAX so the int32 capacity cannot wrap. For example, a full
        // list of capacity 3000 grows by max(1000, 1500) = 1500, to 4500.
        auto grown = static_cast<int32_t>(std::min<int64_t>(int64_t(capacity) + step, INT32_MAX));
        void** bigger = new void*[static_cast<size_t>(grown)];
        if (count > 0) std::memcpy(bigger, items, sizeof(void*) * static_cast<size_t>(count));
        delete[] items;
        items = bigger;
        capacity = grown;
    }
    items[count++] = item;
}

int32_t StlList::IndexOf(const void* item) const {
    if (!items) return -1;
    for (int32_t i = 0; i < count; ++i)
        if (items[i] == item) return i;
    return -1;
}

// No bounds check is made: index must lie in 0..count-1. The tail shifts down one slot and the
// capacity stays the same.
void StlList::RemoveAt(int32_t index) {
    std::memmove(items + index, items + index + 1,
                 sizeof(void*) * static_cast<size_t>(count - index - 1));
    --count;
}

bool StlList::Remove(const void* item) {
    int32_t i = IndexOf(item);
    if (i < 0) return false;
    RemoveAt(i);
    return true;
}

int32_t StlList::RemoveAll(const void* item) {
    if (!items) return 0;
    int32_t removed = 0;
    // Walks from the end, so shifting the tail after a removal never skips an unvisited item.
    for (int32_t i = count - 1; i >= 0; --i)
        if (items[i] == item) {
            RemoveAt(i);
            ++removed;
        }
    return removed;
}

void StlList::Walk(Callback callback, void* arg) {
    if (!callback || !items) return;
    for (int32_t i = 0; i < count; ++i)
        if (!callback(items[i], i, arg)) break;
}

void StlList::ForEachAndFree(Callback callback, void* arg) {
    Walk(callback, arg);
    delete[] items;
    ZeroFields();
}

void StlList::ForEachAndReset(Callback callback, void* arg) {
    Walk(callback, arg);
    count = cursor = savedCursor = reserved = 0;
}

void StlList::ResetCursor() {
    // On an empty list the cursor starts at 1, past the end, so Next returns null at once;
    // otherwise the first Next moves it to 1 and returns items[0].
    cursor = count >= 1 ? 0 : count + 1;
}

void* StlList::Next() {
    ++cursor;
    if (items && cursor >= 1 && cursor <= count) return items[cursor - 1];
    return nullptr;
}

void QStringList::Clear() {
    list.ResetCursor();
    // Walk by the cursor; null entries are skipped, not the end.
    while (list.items && list.cursor < list.count) {
        auto* s = static_cast<QString*>(list.Next());
        delete s;
    }
    // With a null callback, this only frees the array and zeroes the fields.
    list.ForEachAndFree(nullptr, nullptr);
}

void QStringList::Add(const char* text, int32_t length, int32_t tag) {
    auto* s = new QString(text, length);
    s->tag = tag;
    list.Add(s);
}

QStringList& QStringList::Assign(QStringList& source) {
    if (&source == this) return *this;
    Clear();
    source.list.savedCursor = source.list.cursor;
    source.list.ResetCursor();
    while (source.list.items && source.list.cursor < source.list.count) {
        auto* s = static_cast<QString*>(source.list.Next());
        if (!s) continue;
        // An empty source string becomes a default QString instead of a copy of its text; the tag
        // is carried over in both cases.
        auto* copy = s->IsEmpty() ? new QString() : new QString(s->text, s->length);
        copy->tag = s->tag;
        list.Add(copy);
    }
    source.list.cursor = source.list.savedCursor;
    return *this;
}

int32_t SplitLines(QStringList& list, const char* text) {
    if (!text || !*text) return 0;
    int32_t added = 0;
    const char* start = text;
    const char* p = text;
    while (*p) {
        if (*p == '\r' || *p == '\n') {
            list.Add(start, static_cast<int32_t>(p - start), 0);
            ++added;
            // "a\r\nb" yields "a" then "b", while "a\n\nb" yields "a", an empty line, then "b".
            if (p[0] == '\r' && p[1] == '\n') ++p;  // CR LF is one break
            start = ++p;
        } else {
            ++p;
        }
    }
    // A trailing break adds no empty final line, and a text without any break yields one line.
    if (p > start) {
        list.Add(start, static_cast<int32_t>(p - start), 0);
        ++added;
    }
    return added;
}

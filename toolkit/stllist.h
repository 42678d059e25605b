// The growable pointer array, the string list and the line splitter.
#pragma once
#include <cstdint>

#include "toolkit/qstring.h"

// A list of pointers that it does not own by itself. Grows by 128 slots first, then by 1000 at a
// time or by half its capacity, whichever is more; never shrinks.
class StlList {
  public:
    void** items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t cursor = 0;       // 1-based position of the built-in iteration
    int32_t savedCursor = 0;  // where a walking operation keeps the cursor meanwhile
    int32_t reserved = 0;

    // callback(item, index, arg): false stops the walk.
    using Callback = bool (*)(void* item, int32_t index, void* arg);

    StlList() = default;
    StlList(const StlList&) = delete;
    StlList& operator=(const StlList&) = delete;
    StlList(StlList&& other) noexcept;
    StlList& operator=(StlList&& other) noexcept;
    ~StlList();

    void Add(void* item);
    int32_t IndexOf(const void* item) const;
    bool Remove(const void* item);
    int32_t RemoveAll(const void* item);
    void ForEachAndFree(Callback callback, void* arg);
    void ForEachAndReset(Callback callback, void* arg);
    void ResetCursor();
    void* Next();

    template <class T>
    T* At(int32_t index) const {
        return static_cast<T*>(items[index]);
    }

  private:
    void RemoveAt(int32_t index);
    void Walk(Callback callback, void* arg);
    void ZeroFields();
};

// A list of owned QString values.
class QStringList {
  public:
    StlList list;
    QString extra;  // not read or written by the list's operations

    QStringList() = default;
    QStringList(const QStringList&) = delete;
    QStringList& operator=(const QStringList&) = delete;
    ~QStringList() { Clear(); }

    void Clear();
    QStringList& Assign(QStringList& source);
    void Add(const char* text, int32_t length, int32_t tag);
    int32_t Count() const { return list.count; }
    QString* Get(int32_t index) const { return list.At<QString>(index); }
};

// Appends the lines of `text` to `list` (CR, LF or CR LF end a line); returns how many.
int32_t SplitLines(QStringList& list, const char* text);

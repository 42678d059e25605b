/*
 * Keeps a job's trackers as owned QAnnounce records and tracks each one's reply state, finding
 * records by a URL match that ignores ASCII case. SetInterval and SetStrings update every record
 * with a matching URL, while GetStrings reads only the first match. LoadFromElement and
 * SaveToElement convert between the list and an element tree, with tiers as nested lists. Clear
 * and the destructor delete every record.
 */
#include "storage/qannounce.h"

#include <memory>

namespace {

char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Frees `to` first, so an empty or dataless `from` leaves `to` empty rather than keeping its old
// bytes.
void CopyStream(QMemoryStream& to, const QMemoryStream& from) {
    to.Free();
    if (from.data && from.length > 0) to.Append(from.data, from.length);
}

bool IsContainer(QElement* e) {
    return e && e->IsValid() && (e->GetType() == etDictionary || e->GetType() == etList);
}

bool TextIs(QElement* e, const char* word) {
    return ElementToQString(e) == std::string_view(word);
}

}  // namespace

bool SameUrl(const QString& a, const QString& b) {
    const char* x = a.c_str();
    const char* y = b.c_str();
    for (;; ++x, ++y) {
        if (Fold(*x) != Fold(*y)) return false;
        if (!*x) return true;
    }
}

QAnnounceList::~QAnnounceList() {
    Clear();
}

bool QAnnounceList::FreeItem(void* item, int32_t, void*) {
    delete static_cast<QAnnounce*>(item);
    return true;
}

void QAnnounceList::Clear() {
    list.ForEachAndFree(FreeItem, nullptr);
}

QAnnounce* QAnnounceList::Add(const QString& url, const QString& name, int32_t tier,
                              int32_t interval, int32_t lastTime) {
    // Items added with an interval of exactly 60 keep it, while SetInterval turns 60 into 480.
    if (url.IsEmpty()) return nullptr;
    auto* a = new QAnnounce;
    a->url = url;
    a->interval = interval < 60 ? 480 : interval;
    a->tier = tier;
    a->lastTime = lastTime;
    a->name = name;
    list.Add(a);
    return a;
}

QAnnounce* QAnnounceList::Get(int32_t index) const {
    if (index < 0 || index >= list.count) return nullptr;
    return list.At<QAnnounce>(index);
}

void QAnnounceList::SetInterval(const QString& url, int32_t now, int32_t interval) {
    for (int32_t i = 0; i < list.count; ++i) {
        QAnnounce* a = list.At<QAnnounce>(i);
        if (!a || !SameUrl(a->url, url)) continue;
        a->lastTime = now;
        a->cycles += 1;
        a->failures = 0;
        a->interval = interval <= 60 ? 480 : interval;
    }
}

// Every item with a matching URL gets its own copy; the result is false when no URL matched.
bool QAnnounceList::SetStrings(const QString& url, const QMemoryStream& trackerId,
                               const QMemoryStream& last) {
    bool any = false;
    for (int32_t i = 0; i < list.count; ++i) {
        QAnnounce* a = list.At<QAnnounce>(i);
        if (!a || !SameUrl(a->url, url)) continue;
        CopyStream(a->trackerId, trackerId);
        CopyStream(a->last, last);
        any = true;
    }
    return any;
}

// Reads only the first matching item; both outputs are left untouched when nothing matches.
bool QAnnounceList::GetStrings(const QString& url, QMemoryStream& trackerId,
                               QMemoryStream& last) const {
    for (int32_t i = 0; i < list.count; ++i) {
        QAnnounce* a = list.At<QAnnounce>(i);
        if (!a || !SameUrl(a->url, url)) continue;
        CopyStream(trackerId, a->trackerId);
        CopyStream(last, a->last);
        return true;
    }
    return false;
}

// Each nested container raises `tier` before recursing, and the raise stays for later siblings.
// For [[a,b],[c]] from 0, a and b get name "1" and c gets name "2". Every added item has tier
// field 0, interval 480 and lastTime 0.
int32_t QAnnounceList::LoadFromElement(QElement* element, int32_t tier) {
    if (!IsContainer(element)) return 0;
    int32_t added = 0;
    for (int32_t i = 0, n = element->Count(); i < n; ++i) {
        QElement* c = element->ChildAt(i);
        if (!c) break;
        if (c->GetType() == etDictionary || c->GetType() == etList) {
            ++tier;
            added += LoadFromElement(c, tier);
            continue;
        }
        // In a saved dictionary the "Tracker" key is skipped, and "Name" ends the walk so the
        // names list is not read as URLs.
        if (TextIs(c, "Tracker")) continue;
        if (TextIs(c, "Name")) break;
        if (Add(ElementToQString(c), QString::SetInt(tier), 0, 480, 0)) ++added;
    }
    return added;
}

QElement* QAnnounceList::SaveToElement(QElement* dictionary) {
    // An empty list writes nothing, not even the keys.
    if (list.count == 0) return dictionary;
    if (!IsContainer(dictionary)) dictionary = NewDictionaryElement();
    std::unique_ptr<QElement> trackers(NewListElement());
    std::unique_ptr<QElement> names(NewListElement());
    std::unique_ptr<QElement> tierList(NewListElement());
    // Tiers are written in ascending order starting at 0. Each pass writes one tier, then finds
    // the smallest tier above it: for tiers {0,3,1}, the passes go 0, 1, 3.
    for (int32_t current = 0;;) {
        for (int32_t i = 0; i < list.count; ++i) {
            QAnnounce* a = list.At<QAnnounce>(i);
            if (!a || a->tier != current) continue;
            // A name is added only when its URL was accepted, so the "Name" list stays parallel to
            // the flattened URLs; an empty name is written as " ".
            if (!tierList->Add(a->url.c_str(), -1, 0)) continue;
            names->Add(a->name.IsEmpty() ? " " : a->name.c_str(), -1, 0);
        }
        if (tierList->Count() > 0) {
            trackers->Append(tierList.release());
            tierList.reset(NewListElement());
        }
        bool more = false;
        int32_t next = 0;
        for (int32_t i = 0; i < list.count; ++i) {
            QAnnounce* a = list.At<QAnnounce>(i);
            if (a && a->tier > current && (!more || a->tier < next)) {
                next = a->tier;
                more = true;
            }
        }
        if (!more) break;
        current = next;
    }
    dictionary->Add("Tracker", -1, 0);
    dictionary->Append(trackers.release());
    dictionary->Add("Name", -1, 0);
    dictionary->Append(names.release());
    return dictionary;
}

QString QAnnounceList::Describe() const {
    QString result;
    for (int32_t i = 0; i < list.count; ++i) {
        QAnnounce* a = list.At<QAnnounce>(i);
        if (!a) continue;
        result =
            result.IsEmpty() ? a->url : QString::Concat(QString::ConcatCStr(result, "; "), a->url);
    }
    return result;
}

// Interval, name and the reply strings are kept.
void QAnnounceList::ResetState() {
    for (int32_t i = 0; i < list.count; ++i) {
        if (QAnnounce* a = list.At<QAnnounce>(i)) {
            a->lastTime = 0;
            a->cycles = 0;
            a->failures = 0;
        }
    }
}

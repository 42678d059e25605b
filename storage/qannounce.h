// The announce list: the trackers of a job with the state the tracker client keeps for each.
#pragma once
#include <cstdint>

#include "toolkit/qbencode.h"
#include "toolkit/qmemorystream.h"
#include "toolkit/qstring.h"
#include "toolkit/stllist.h"

class QAnnounce {
  public:
    QString url;
    int32_t interval = 480;   // seconds between announces
    int32_t tier = 0;         // group by which the saved form orders the trackers
    int32_t lastTime = 0;     // seconds since 1970 of the last announce cycle; 0 = never
    int32_t cycles = 0;       // replies and restarts
    int32_t failures = 0;     // announces sent since the last reply
    QString name;             // "-1" for the metainfo's announce, the tier for an announce-list URL
    QMemoryStream trackerId;  // "tracker id" of the latest reply, sent back as "&trackerid="
    QMemoryStream last;       // "last" of the latest reply, sent back as "&last="
};

class QAnnounceList {
  public:
    StlList list;  // QAnnounce pointers in the order added; owned

    QAnnounceList() = default;
    QAnnounceList(const QAnnounceList&) = delete;
    QAnnounceList& operator=(const QAnnounceList&) = delete;
    ~QAnnounceList();

    // Null, with nothing added, for an empty URL. An interval below 60 becomes 480.
    QAnnounce* Add(const QString& url, const QString& name, int32_t tier, int32_t interval,
                   int32_t lastTime);
    QAnnounce* Get(int32_t index) const;
    int32_t Count() const { return list.count; }
    // A reply from `url` (every matching item): announced now, the reply's interval (60 or
    // less becomes 480), the failure count cleared.
    void SetInterval(const QString& url, int32_t now, int32_t interval);
    bool SetStrings(const QString& url, const QMemoryStream& trackerId, const QMemoryStream& last);
    bool GetStrings(const QString& url, QMemoryStream& trackerId, QMemoryStream& last) const;
    // Adds the URLs of an element tree (an "announce-list" value or a saved tracker list).
    int32_t LoadFromElement(QElement* element, int32_t tier);
    // Writes the saved form {"Tracker": [[url ...] ...], "Name": [name ...]} into `dictionary`
    // (a new one when it is null or not a container); returns it, or the argument as it came
    // when the list is empty.
    QElement* SaveToElement(QElement* dictionary);
    QString Describe() const;
    // Zeroes the reply state of every item.
    void ResetState();
    void Clear();
    static bool FreeItem(void* item, int32_t index, void* arg);
};

// Case-insensitive (ASCII) comparison of two URLs.
bool SameUrl(const QString& a, const QString& b);

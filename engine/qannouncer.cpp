// The tracker client of a job: which tracker is due, the announce request and its reply.
#include <cstring>
#include <string>

#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"
#include "platform/sys/syssocket.h"
#include "toolkit/qbencode.h"
#include "toolkit/qhttp.h"
#include "toolkit/qutility.h"

namespace {

// Host names in one tracker reply are looked up for at most this long in all.
constexpr uint32_t kReplyLookupMs = 5000;
// A tracker host name is looked up for at most this long.
constexpr uint32_t kTrackerLookupMs = 30000;
// The longest "failure reason" text taken into the job log, in bytes.
constexpr size_t kMaxFailureText = 200;
// An announce whose reply has not begun after this long is given up.
constexpr int32_t kReplyStartSeconds = 30;

bool IsDict(QElement* e) {
    return e && e->GetType() == etDictionary && e->IsValid();
}

// An integer held by a key item; 0 when the item is missing or not valid.
int64_t KeyInteger(QMultiElement* dict, const char* key) {
    QElement* k = dict->FindKey(key);
    return k && k->IsValid() ? k->integer : 0;
}

std::string Escaped(const uint8_t* bytes, int32_t length) {
    return UrlEncode(bytes, length).Str();
}

// An announce without a reply counts against every entry of its URL, in both lists, as a reply
// counts for every one: a tracker listed twice (as "announce" and again in the first tier, the
// usual form) is not waited for twice before the next one is tried.
void ShareFailures(const QString& url, QAnnounceList& a, QAnnounceList& b) {
    int32_t most = 0;
    for (QAnnounceList* list : {&a, &b})
        for (int32_t i = 0; i < list->Count(); ++i)
            if (QAnnounce* e = list->Get(i); e && SameUrl(e->url, url) && e->failures > most)
                most = e->failures;
    for (QAnnounceList* list : {&a, &b})
        for (int32_t i = 0; i < list->Count(); ++i)
            if (QAnnounce* e = list->Get(i); e && SameUrl(e->url, url)) e->failures = most;
}

// Why a tracker gave no answer, as one line of the job log; empty when the job itself ended the
// wait (stopped or paused), which is no fault of the tracker. `timedOut` and `lookupTimedOut` are
// the seconds of the time-out that ended the request or its host-name lookup, if one did.
std::string TrackerFailureText(const HttpOutcome& outcome, int32_t timedOut,
                               int32_t lookupTimedOut) {
    switch (outcome.failure) {
        case HttpFailure::None:
            return std::string();
        case HttpFailure::BadUrl:
            return "Tracker: not an http:// URL";
        case HttpFailure::NoAddress:
            return "Tracker: host not found";
        case HttpFailure::LookupEnded:
            return lookupTimedOut > 0 ? "Tracker: host lookup: no answer in " +
                                            std::to_string(lookupTimedOut) + " s"
                                      : std::string();
        case HttpFailure::Refused:
            return "Tracker: connection refused";
        case HttpFailure::Closed:
            return "Tracker: connection closed without a reply";
        case HttpFailure::GaveUp:
            return timedOut > 0 ? "Tracker: no answer in " + std::to_string(timedOut) + " s"
                                : std::string();
        case HttpFailure::HttpStatus:
            return "Tracker: HTTP " + std::to_string(outcome.status);
        case HttpFailure::BadReply:
            return "Tracker: unreadable reply";
    }
    return std::string();
}

// A tracker's "failure reason" for the job log: outside text, so control characters are dropped
// and its length is bounded (cut before a character, not inside one).
std::string FailureReasonText(const QString& reason) {
    std::string text;
    for (char c : reason.View()) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F) text += c;
    }
    if (text.size() > kMaxFailureText) {
        size_t cut = kMaxFailureText;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    return text;
}

}  // namespace

QString DueTrackerUrl(QAnnounceList& list, int32_t now) {
    return QWorkThread::PickDueAnnounceUrl(list, now);
}

QAnnounce* QWorkThread::PickDueAnnounce(QAnnounceList& list, int32_t now) {
    const bool fast = Engine().FastUpdate.load() && Engine().FastUpdateInterval.load() >= 1;
    QAnnounce* pick = nullptr;
    for (int32_t i = 0; i < list.list.count; ++i) {
        QAnnounce* a = list.list.At<QAnnounce>(i);
        if (!a) continue;
        int32_t interval = fast ? Engine().FastUpdateInterval.load() : a->interval;
        bool due = a->lastTime == 0 || now < a->lastTime ||
                   int64_t(now) - a->lastTime >= int64_t(interval);
        if (!due) continue;
        if (a->failures >= 4) {
            a->lastTime = now;
            a->cycles += 1;
            a->failures = 0;
            continue;
        }
        if (!pick || a->failures < pick->failures) pick = a;
    }
    if (pick) pick->failures += 1;
    return pick;
}

QString QWorkThread::PickDueAnnounceUrl(QAnnounceList& list, int32_t now) {
    QAnnounce* a = PickDueAnnounce(list, now);
    return a ? a->url : QString();
}

int32_t QWorkThread::ScheduleAnnounce(int32_t now) {
    ApplyAnnounceList();
    QAnnounce* tracker = PickDueAnnounce(storage.trackers, now);
    if (!tracker) tracker = PickDueAnnounce(trackers, now);
    if (!tracker && storage.trackers.Count() > 0) {
        QAnnounce* first = storage.trackers.Get(0);
        if (first) {
            int64_t since = int64_t(now) - first->lastTime;
            if (candidates.count == 0) {
                if (since >= 300) tracker = first;
            } else if (!announced && since >= 600) {
                tracker = first;
            }
        }
    }
    if (!tracker) return now;
    AnnounceEvent(tracker);
    WriteLogKey(IsComplete() ? "UPLOADING" : "RUNNING", lkJobState);
    return static_cast<int32_t>(sys::Now());
}

bool QWorkThread::AnnounceEvent(QAnnounce* tracker) {
    WriteLogKey("RETRACKER", lkInformation);
    QString url = tracker->url;  // the announce may rebuild the list that holds the item
    return Announce(url, QString(IsComplete() ? "completed" : "started"));
}

QString QWorkThread::BuildAnnounceUrl(const QString& url, const QString& event,
                                      QMemoryStream& trackerId, QMemoryStream& last) {
    const EngineSettings& e = Engine();
    std::string u = url.Str();
    // A URL that already holds a query (a passkey, say) gets the parameters after an "&".
    u += u.find('?') == std::string::npos ? "?info_hash=" : "&info_hash=";
    if (storage.IsValid() && storage.infoHash.length >= 20) u += Escaped(storage.infoHash.data, 20);
    u += "&peer_id=";
    u += Escaped(handshake + 48, 20);
    const bool listening =
        listenSocket.HasHandle() && listenSocket.localAddress != 0 && listenSocket.listening;
    u += "&port=";
    u += std::to_string(listening && !e.DisableUpload.load() ? status.ListenPort : 6881);
    QString mapped = PortMapAddress();
    if (e.PortMapEx.load() && !mapped.IsEmpty()) {
        u += "&ip=";
        u += mapped.Str();
    } else if (e.DisableUpload.load()) {
        u += "&ip=127.0.0.1";
    }
    u += "&uploaded=" + std::to_string(uint64_t(status.ReportedUploaded));
    u += "&downloaded=" + std::to_string(status.DownloadedBytes);
    // Done bytes past the total (a broken counter) report nothing left, not a wrapped number.
    uint64_t left = status.TotalBytes > status.DoneBytes ? status.TotalBytes - status.DoneBytes : 0;
    u += "&left=" + std::to_string(left);
    if (last.length > 0) {
        u += "&last=" + Escaped(last.data, last.length);
        last.Free();
    }
    if (trackerId.length > 0) {
        u += "&trackerid=" + Escaped(trackerId.data, trackerId.length);
        trackerId.Free();
    }
    if (!event.IsEmpty()) u += "&event=" + event.Str();
    return QString(std::string_view(u));
}

bool QWorkThread::Announce(const QString& url, const QString& event) {
    if (url.IsEmpty()) return false;
    ApplyAnnounceList();
    QMemoryStream trackerId, last;
    if (!storage.trackers.GetStrings(url, trackerId, last))
        trackers.GetStrings(url, trackerId, last);
    QString full = BuildAnnounceUrl(url, event, trackerId, last);

    trackerSocket.Close();
    uint32_t bind = Engine().BindAddress.load();
    trackerSocket.bindAddress = bind != sys::kNoAddress ? bind : 0;
    trackerSocket.SetLookupCallback(&QWorkThread::LookupWait, this);
    lookupServiceTick = sys::TickCount();
    lookupDeadline = lookupServiceTick + kTrackerLookupMs;
    lookupTimedOut = false;
    HttpWaitContext ctx;
    ctx.job = this;
    ctx.stage = -1;
    ctx.timeOut = status.ValidCandidates < 1 ? 150 : 90;
    ctx.replyTimeOut = kReplyStartSeconds;
    QMemoryStream body, raw;
    HttpOutcome outcome;
    bool ok = HttpRequest(trackerSocket, QString("GET"), full, body, raw, &QWorkThread::HttpStatus,
                          &ctx, false, "BitTorrent/Quorlavin", kMaxAnnounceReply, &outcome);
    trackerSocket.Close();

    bool result = false;
    if (!ok) {
        // The job log says why the tracker failed, beside the retry line that may follow.
        const int32_t lookupSeconds = lookupTimedOut ? int32_t(kTrackerLookupMs / 1000) : 0;
        if (std::string why = TrackerFailureText(outcome, ctx.timedOut, lookupSeconds);
            !why.empty())
            WriteLog(QString(std::string_view(why)), lkError);
        ApplyAnnounceList();
        ShareFailures(url, storage.trackers, trackers);
        if (raw.length > 0 && Engine().LogLevel.load() >= 1) {
            QJobSharedAccess s = Shared();
            s->MakeLogRoom(3 + LineBreaks(raw), kMaxLogEntries);
            s->JobLog.Add(nullptr, 0, static_cast<int32_t>(sys::Now()));
            s->JobLog.Add(nullptr, 0, lkAnswerHead);
            SplitLines(s->JobLog, raw.c_str());
        }
    } else {
        WriteLogKey("BUILDPEERS", lkInformation);
        QElement* reply = BencodeParse(body.c_str(), body.length);
        QElement* failure =
            IsDict(reply) ? static_cast<QMultiElement*>(reply)->ValueOf("failure reason") : nullptr;
        std::string reason = failure ? FailureReasonText(ElementToQString(failure)) : "";
        if (!reason.empty()) {
            // The tracker's own words: a failure is an error line, not a reply.
            WriteLog(QString(std::string_view("Tracker: failure reason: " + reason)), lkError,
                     true);
        } else if (!failure && reply && ParseAnnounceReply(reply, trackerId, last)) {
            announced = 1;
            result = true;
        } else {
            if (!IsDict(reply)) WriteLog(QString("Tracker: unreadable reply"), lkError);
            WriteLogKey("INVALIDPEERS", lkError, true);
        }
        delete reply;
        int32_t now = static_cast<int32_t>(sys::Now());
        ApplyAnnounceList();
        storage.trackers.SetInterval(url, now, status.Interval);
        trackers.SetInterval(url, now, status.Interval);
        ApplyAnnounceList();
        storage.trackers.SetStrings(url, trackerId, last);
        trackers.SetStrings(url, trackerId, last);
    }
    if (!result && ctx.notFound) result = true;
    return result;
}

bool QWorkThread::ParseAnnounceReply(QElement* reply, QMemoryStream& trackerId,
                                     QMemoryStream& last) {
    if (!IsDict(reply)) return false;
    auto* d = static_cast<QMultiElement*>(reply);
    int64_t interval = KeyInteger(d, "interval");
    status.Interval = interval >= 61 && interval <= INT32_MAX ? int32_t(interval) : 600;
    int64_t donePeers = KeyInteger(d, "done peers");
    status.DonePeers = donePeers > 0 && donePeers <= INT32_MAX ? int32_t(donePeers) : 0;
    int64_t completed = KeyInteger(d, "num completed");
    status.NumCompleted = completed > 0 && completed <= INT32_MAX ? int32_t(completed) : 0;

    if (QElement* peersValue = d->ValueOf("peers")) {
        lookupServiceTick = sys::TickCount();
        lookupDeadline = lookupServiceTick + kReplyLookupMs;
        if (peersValue->GetType() == etInteger) {
            ParseCompactPeers(peersValue);
        } else {
            int32_t n = peersValue->Count();
            if (n > kMaxPeersPerReply) n = kMaxPeersPerReply;
            for (int32_t i = 0; i < n; ++i) {
                QElement* entry = peersValue->ChildAt(i);
                if (!entry) break;
                ParsePeerEntry(entry);
            }
        }
    }
    QElement* l = d->ValueOf("last");
    if (l && l->IsValid() && l->length >= 1) last.Append(l->text, l->length);
    QElement* t = d->ValueOf("tracker id");
    if (t && t->IsValid() && t->length >= 1) trackerId.Append(t->text, t->length);

    return !(status.DoneBytes < status.TotalBytes && status.ValidCandidates <= 0 &&
             Engine().QuitOnEmpty.load());
}

bool QWorkThread::ParsePeerEntry(QElement* entry) {
    if (!IsDict(entry)) return false;
    auto* d = static_cast<QMultiElement*>(entry);
    QPeerId record;
    QElement* id = d->ValueOf("peer id");
    if (!id || !id->IsValid() || id->length < 20) return false;
    std::memcpy(record.peerId, id->text, 20);
    int64_t port = KeyInteger(d, "port");
    if (port < 1 || port > 65535) return false;
    record.port = int32_t(port);
    QElement* ip = d->ValueOf("ip");
    if (!ip) return false;
    record.addressText = ElementToQString(ip);
    record.address = ResolveForJob(record.addressText, 0);
    if (record.address == 0 || record.address == 0xFFFFFFFFu) return false;
    return AddCandidate(record);
}

int32_t QWorkThread::ParseCompactPeers(const QElement* value) {
    if (!value || !value->IsValid() || value->length < 6) return 0;
    int32_t n = value->length / 6;
    if (n > kMaxPeersPerReply) n = kMaxPeersPerReply;
    int32_t added = 0;
    auto* p = reinterpret_cast<const uint8_t*>(value->text);
    for (int32_t i = 0; i < n; ++i, p += 6) {
        QPeerId record;
        // The four address bytes in the order they came: the first octet in the lowest byte.
        record.address =
            uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        record.port = int32_t(p[4]) << 8 | p[5];
        char dotted[20];
        record.addressText = QString(FormatDottedAddress(dotted, record.address));
        if (record.port < 1 || record.address == 0 || record.address == 0xFFFFFFFFu) continue;
        if (AddCandidate(record)) ++added;
    }
    return added;
}

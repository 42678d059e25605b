// One client of the tracker: the record of an accepted connection. Once its announce has been
// answered and the reply has left, its peer fields join its job as a compact entry, and the
// record itself goes.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/qmemorystream.h"
#include "toolkit/qstring.h"

class QSocket;
class QTorrentJob;
class QTracker;

class QDownloader {
  public:
    QTorrentJob* Job = nullptr;  // set once the announce was entered into the table
    QSocket* Socket = nullptr;   // owned; null once the reply is done and for loaded records
    QString InfoHashText;        // the raw "info_hash" value, still %-escaped
    uint8_t InfoHash[20] = {};
    QString PeerIdText;  // the raw "peer_id" value, still %-escaped
    uint8_t PeerId[20] = {};
    QString Ip;  // the "ip" value, or the connection's address in dotted form
    int32_t Port = 0;
    uint64_t Downloaded = 0;
    uint64_t Uploaded = 0;
    uint64_t Left = 0;   // 0 marks a seed
    int64_t Time = 0;    // seconds since 1970; 64-bit so that 2038 does not wrap it
    int32_t Serial = 0;  // 0 once the client said it stopped
    bool FirstAnnounce = true;

    QTracker* Tracker = nullptr;  // the service whose settings the handlers read
    bool Ready = false;           // the last readiness wait saw the socket ready
    // What the service's readiness set watches the socket for (kPollRead or kPollWrite, until
    // reported; 0 for nothing), and whether the set holds the socket at all.
    uint16_t Watch = 0;
    bool Watched = false;

    // What a read made ahead of the pass gave (Receive's result), else kNoReadAhead: the pass
    // takes it in place of a read of its own.
    static constexpr int32_t kNoReadAhead = INT32_MIN;
    int32_t ReadAhead = kNoReadAhead;
    int32_t ReadAheadFrom = 0;  // the bytes received before that read
    // While the service sends a pass's replies in one go, a reply is queued on the socket
    // instead of being sent at once; EndDeferredReply then ends it as the send would have.
    bool DeferSend = false;
    bool SendDeferred = false;
    int32_t DeferredResult = 0;  // what the deferred send gave (SendPending's result)

    // The record owns `socket` from now on. Time = now, Serial = the next program-wide serial.
    explicit QDownloader(QSocket* socket, QTracker* tracker = nullptr);
    ~QDownloader();
    QDownloader(const QDownloader&) = delete;
    QDownloader& operator=(const QDownloader&) = delete;

    // Joined its job: it has a job, no socket and a port. Its job holds the peer from now on;
    // the record is left to its owner to delete.
    bool IsEntry() const { return Job && !Socket && Port > 0; }
    // Merged, refused or closed: nothing left to serve or to list.
    bool IsDead() const { return !Socket && Port <= 0; }

    // Called once the whole reply has left: true when the record joined its job (its entry is
    // in the job; the record stays its owner's).
    bool Finish();
    // Writes the closing console line and deletes the socket; deletes the record when asked.
    void Close(bool deleteSelf);
    // Drops the socket without a console line (tables being cleared).
    void DropSocket();

    // One pass of the connection: read the request, answer it, send what waits, finish.
    // True when the record has joined its job (the caller stops serving it and deletes it).
    bool HandleRequest(int64_t now);
    // The read of a pass made early, on any thread (only the socket is touched).
    void ReadRequestAhead();
    // The deferred reply's send, on any thread (only the socket is touched).
    void SendDeferredReply();
    // After SendDeferredReply, on the service thread: closes, waits or joins as HandleRequest
    // does after a send. True when the record joined its job.
    bool EndDeferredReply();
    // 0: close; 1: the reply is queued and still leaving; else the Finish result.
    int HandleAnnounce(char* query);
    int HandleQuery(char* query);

    // The complete HTTP reply to an announce, the record's fields filled from the query; the
    // connection's address stands in for a missing "ip". True when the client may join the job
    // after the reply (a failure reason or a stop leaves it out).
    bool AnswerAnnounce(char* query, uint32_t remoteAddress, QMemoryStream& reply);
    // The same into a string, whose room a caller may keep from one reply to the next.
    bool AnswerAnnounce(char* query, uint32_t remoteAddress, std::string& reply);
    // The complete HTTP reply to a query string of the query path.
    void AnswerQuery(char* query, QMemoryStream& reply);

    // The remote address as "a.b.c.d : port" (0.0.0.0 : 0 without a socket).
    QString RemoteText() const;

  private:
    int SendReply(const void* data, int32_t length);
    // Reads what has come of the request (Receive's result).
    int32_t ReadRequest();
    // Ends the connection without joining: socket gone, Job, Serial and Port cleared, Ip empty.
    void CloseConnection();
    void Forget();
};

// Decodes %XX escapes into at most `capacity` bytes (negative: unlimited); a negative `length`
// reads up to the zero byte. Returns the bytes written.
int32_t UrlUnescape(uint8_t* destination, int32_t capacity, const char* source, int32_t length);
// The request line's three words as sscanf(line, "%120s %1000s %120s") takes them, without its
// cost on every request: blanks skipped before each, a word cut at its width (the rest then
// starts the next word), the line read from `line` to `end` or its first zero byte. False when
// fewer than three words are there.
bool SplitRequestLine(const char* line, const char* end, char* method, char* path, char* version);

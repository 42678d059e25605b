// The job entry: one line of the job list, with its options and the last status seen of it.
#pragma once
#include <cstdint>

#include "engine/qjoboption.h"
#include "engine/qworkstatus.h"
#include "toolkit/qbencode.h"
#include "toolkit/qbitfield.h"
#include "toolkit/qstring.h"
#include "toolkit/qthread.h"
#include "toolkit/stllist.h"

class QWorkThread;

// The common base of thread parameter objects.
class QParamData : public QBaseObject {
  public:
    int32_t word = 1;
};

// The persistent part of an entry; a copy of it is what the job thread works on.
class QItemTag : public QParamData {
  public:
    QWorkThread* Thread = nullptr;  // owned; made on the first start and reused
    QWorkStatus Status;             // the window's copy; its State is the entry's state
    QBitField PieceBits;            // read by the window's piece map
    StlList PieceList;              // likewise
    bool IsLink = false;            // Torrent is a web address
    QString Torrent;
    QString LocalTorrent;
    QJobOption Option;
    QString NameText;
    int32_t EntrySerial = 0;

    QItemTag();
    // The thread's copy: texts, options (request flags included) and serial; no thread, a reset
    // status, no counter increment.
    QItemTag(const QItemTag& from);
    QItemTag& operator=(const QItemTag&) = delete;
    ~QItemTag() override;

    // Copies the thread's published status in; the caller holds the job lock.
    void SetStatus(const QWorkStatus& published);

    // Starts the job thread on a copy of the entry; false for an entry without a torrent, a
    // thread that still runs, or a thread that could not be made. The request flags act on
    // this one start: the entry clears them once the copy is made.
    virtual bool Start();
    // Asks the thread to stop without waiting; true when it runs.
    virtual bool RequestStop();

  protected:
    // Stops and deletes the thread object (shared by both destructors).
    void StopThread();
    virtual void OnStatus(const QWorkStatus& published) {}
};

class QItemTagEx : public QItemTag {
  public:
    QString ExRecommend;
    QString ExInfoHash;
    QStringList ExFileList;
    QStringList ExTracker;
    int32_t ExSize = 0;  // MiB
    int32_t ExPieceSize = 0;
    int32_t ExPieces = 0;
    int32_t ExFinished = 0;  // per cent
    int32_t ExStartTime = 0;
    int32_t ExDoneTime = 0;
    bool NotQueued = true;
    bool ExDeleted = false;
    int32_t SpareWord = -1;
    bool SeenRunning = false;
    // The window's: the job's info hash was not known when it entered the list (a link not yet
    // fetched); the driver looks for another job of that hash once the job's status gives it.
    bool InfoHashPending = false;
    int32_t DetailPage = -1;
    int32_t UploadedSinceTick = 0;
    int32_t DownloadedSinceTick = 0;

    QItemTagEx() = default;
    ~QItemTagEx() override;

    bool Start() override;
    bool RequestStop() override;
    // Asks the thread to stop and waits for its end.
    bool Stop();

    bool SetQueued1();  // waiting for a running slot
    bool SetQueued2();  // scheduled

    // Writes into `dict`, or into a new dictionary when null, and returns it.
    QDictionaryElement* SaveToElement(QDictionaryElement* dict) const;
    // Fills the entry; true when Torrent is not empty afterwards.
    bool LoadFromElement(QElement* element);
    // Size and name from the local torrent file; true when the entry has a summary.
    bool LoadTorrentInfo();

  protected:
    void OnStatus(const QWorkStatus& published) override;
};

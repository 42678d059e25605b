// The options of one job: its texts, its type and its limits.
#pragma once
#include <cstdint>

#include "toolkit/qbencode.h"
#include "toolkit/qstring.h"

// How a job starts and which queue it waits in, stored as its number under "Type".
enum QJobType : int32_t {
    jtManual = 0,       // added, never started by the program
    jtImmediately = 1,  // started at once, or waiting in the download queue
    jtScheduled = 2,    // waits in the scheduled queue until no job downloads
};

class QJobControl {
  public:
    int32_t MaxDownload = 10;  // "Downloader Count"
    int32_t MaxUpload = 18;    // "Uploader Count"
    int32_t ErrorRetry = 900;  // not stored in the job dictionary
    int32_t ErrorDelay = 6;    // not stored in the job dictionary
    int32_t UploadRatio = 22;
    int32_t CacheSize = 60;       // "Max cache pieces:"
    bool Reseed = true;           // seed after the download
    int32_t ReseedTime = 12;      // hours of seeding
    int32_t DownloadSpeed = 300;  // KB/s
    int32_t UploadSpeed = 100;    // KB/s
    bool Allocate = false;
    // One-shot requests of the window, carried to one start only; never stored.
    bool RedownloadRequest = false;
    bool RecheckRequest = false;
    bool FastCheckRequest = false;

    // Replaces every field outside its range (the job thread applies the same to its copy).
    void ForceRange();
};

class QJobOption {
  public:
    QString Comment;
    QString Refer;
    QString Category;
    QString SaveTo;  // ends in "/" after a load when not empty
    QString Rename;  // likewise
    QJobType Type = jtImmediately;
    QJobControl Control;

    QJobOption() = default;
    QJobOption(const QJobOption&) = default;
    QJobOption& operator=(const QJobOption&) = default;

    // A new dictionary in the fixed key order; the caller owns it.
    QDictionaryElement* SaveToElement() const;
    // False, and nothing changes, when `element` is null or not a well-formed dictionary.
    bool LoadFromElement(QElement* element);
};

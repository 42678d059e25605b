// The file object: one open file with positioned transfers.
#pragma once
#include <cstdint>

#include "platform/sys/sysfile.h"
#include "toolkit/qstring.h"

class QFile {
  public:
    sys::FileHandle handle = sys::kNoFile;
    bool ownsHandle = true;  // an open handle is closed on reset only when set
    bool readOnly = false;
    QString name;        // the path of the open file; empty when closed
    int extraFlags = 0;  // further open(2) flags used by every open and create

    QFile() = default;
    QFile(const QFile&) = delete;
    QFile& operator=(const QFile&) = delete;
    virtual ~QFile();

    // Opens an existing file for reading, or for reading and writing (created when missing).
    virtual bool Open(const char* path, bool readOnly);
    // Creates the file anew (an existing one is emptied), for reading and writing.
    virtual bool Create(const char* path);
    // With a position of 0 or more the file position moves there first (-3 when the file is not
    // open or the move fails). Then -1 when the file is not open, the buffer is null, the length
    // is below 1 or the transfer fails; else the count (short at the end of the file).
    virtual int32_t ReadAt(void* buffer, int32_t length, int64_t position);
    virtual int32_t WriteAt(const void* buffer, int32_t length, int64_t position);
    virtual void Close();

    bool IsOpen() const { return handle != sys::kNoFile; }

  protected:
    void Reset();
};

// Creates every missing folder along `path`. The part after the last "/" is a file name and is
// not created unless lastIsFolder is set. False at the first folder that cannot be created.
bool ForceFolder(const char* path, bool lastIsFolder);

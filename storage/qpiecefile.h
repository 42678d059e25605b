// One data file of a torrent.
#pragma once
#include <cstdint>

#include "toolkit/qfile.h"
#include "toolkit/qstring.h"

class QPieceFile : public QFile {
  public:
    int32_t number = 0;   // position in the metainfo file list, from 0
    QString fullName;     // folder + torrent name + path; kept while the file is closed
    int64_t length = 0;   // from the metainfo; 64-bit so files of 2 GiB and more keep their size
    int64_t start = 0;    // where its bytes begin in the torrent's data, fixed when it is listed
    uint8_t skipped = 0;  // the user does not want this file
    uint8_t ready = 0;    // the files have been prepared; cleared while this one is filled
};

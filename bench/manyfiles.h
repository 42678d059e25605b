// A torrent of many tiny files and their data, for the benchmarks of large jobs: a job's
// per-file work (its resume record, its stop) shows at 100,000 files, not at ten.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "storage/sha1.h"

namespace manyfiles {

// The name of the torrent, the folder the job writes into under its save folder.
constexpr const char* kName = "a job of many small files";
constexpr int32_t kPieceLength = 16384;
constexpr int32_t kFileLength = 100;

inline std::string Counted(const std::string& s) {
    return std::to_string(s.size()) + ":" + s;
}

// The folder and file names inside the torrent: a hundred folders, names of about the length
// a real job has: the resume record of 100,000 files is some 13 MB.
inline std::string FolderOf(int32_t i) {
    char b[32];
    std::snprintf(b, sizeof b, "folder-%03d", int(i % 100));
    return b;
}
inline std::string FileOf(int32_t i) {
    char b[64];
    std::snprintf(b, sizeof b, "small-file-%06d.dat", int(i));
    return b;
}

// Writes `count` files of kFileLength bytes under save/kName/ and returns the metainfo of
// them (announcing to `announce`). The data differs from file to file.
inline std::string Make(const std::string& save, int32_t count, const std::string& announce) {
    namespace fs = std::filesystem;
    std::string files, hashes, piece;
    std::string data(kFileLength, '\0');
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t k = 0; k < kFileLength; ++k) data[size_t(k)] = char((i * 131 + k * 7) & 0xFF);
        fs::path dir = fs::path(save) / kName / FolderOf(i);
        if (i < 100) fs::create_directories(dir);
        std::ofstream(dir / FileOf(i), std::ios::binary) << data;
        files += "d6:lengthi" + std::to_string(kFileLength) + "e4:pathl" + Counted(FolderOf(i)) +
                 Counted(FileOf(i)) + "ee";
        // The pieces run across file ends, as a torrent's do.
        for (char c : data) {
            piece += c;
            if (piece.size() == size_t(kPieceLength)) {
                uint8_t digest[20];
                Sha1Digest(piece.data(), piece.size(), digest);
                hashes.append(reinterpret_cast<const char*>(digest), 20);
                piece.clear();
            }
        }
    }
    if (!piece.empty()) {
        uint8_t digest[20];
        Sha1Digest(piece.data(), piece.size(), digest);
        hashes.append(reinterpret_cast<const char*>(digest), 20);
    }
    return "d8:announce" + Counted(announce) + "4:infod5:filesl" + files + "e4:name" +
           Counted(kName) + "12:piece lengthi" + std::to_string(kPieceLength) + "e6:pieces" +
           Counted(hashes) + "ee";
}

}  // namespace manyfiles

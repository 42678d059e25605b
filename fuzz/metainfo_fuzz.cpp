// The metainfo load on arbitrary bytes: it must never crash, and every file it accepts must lie
// inside the job's folder.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "storage/qpieces.h"
#include "storage/qpiecetable_seam.h"

namespace {
bool CheckFiles(QPieces& p, int32_t) {
    std::string_view folder = p.folder.View();
    int64_t sum = 0;
    for (int32_t i = 0; i < p.fileCount; ++i) {
        std::string_view full = p.files[i]->fullName.View();
        if (full.substr(0, folder.size()) != folder ||
            full.find("/../") != std::string_view::npos ||
            full.find("/./") != std::string_view::npos || full.size() <= folder.size())
            std::abort();
        sum += p.files[i]->length;
    }
    if (sum != p.total || p.infoHash.length != 20 || p.pieceLength < 1 ||
        p.pieceLength > kMaxPieceLength)
        std::abort();
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    SetPieceTableHook(CheckFiles);
    char* text = static_cast<char*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(text, data, size);
    else
        text[0] = 0;
    QPieces pieces;
    pieces.folder = QString("/downloads/job");
    pieces.LoadMetainfo(text, int32_t(size), 0);
    pieces.Clear();
    std::free(text);
    return 0;
}

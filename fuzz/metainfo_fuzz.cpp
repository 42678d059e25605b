// The metainfo load on arbitrary bytes: it must never crash, every file it accepts must lie
// inside the job's folder and the pieces must cover the files exactly. The job asks to stop at
// the first service point of the opening, so nothing on disk is ever read or created.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "storage/qpieces.h"
#include "storage/qsinglepiece.h"
#include "toolkit/qthread.h"

namespace {

void CheckLoaded(const QPieces& p) {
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
    int64_t covered = 0;
    for (int32_t i = 0; i < p.pieceCount; ++i) {
        const QSinglePiece* piece = p.pieces[i];
        if (!piece || piece->index != i || piece->size < 1 || piece->size > p.pieceLength)
            std::abort();
        covered += piece->size;
    }
    if (covered != p.total || p.have.size != (p.pieceCount + 7) / 8) std::abort();
}

// Looks like a running job that was asked to stop: the service point checks the loaded
// storage and answers stop before the check pass begins.
class StoppingJob : public QThread {
  public:
    QPieces* storage = nullptr;
    StoppingJob() {
        threadId = 1;
        running = true;
        stop = true;
    }
    ~StoppingJob() override {
        threadId = 0;
        running = false;
    }
    void Execute() override {}
    void ApplyPendingChanges() override {}
    bool StorageServicePoint() override {
        CheckLoaded(*storage);
        return QThread::StorageServicePoint();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    char* text = static_cast<char*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(text, data, size);
    else
        text[0] = 0;
    StoppingJob job;
    QPieces pieces;
    job.storage = &pieces;
    pieces.owner = &job;
    pieces.folder = QString("/downloads/job");
    if (pieces.LoadMetainfo(text, int32_t(size), 0)) std::abort();  // the stop always ends it
    pieces.Clear();
    std::free(text);
    return 0;
}

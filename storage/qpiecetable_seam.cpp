#include "storage/qpiecetable_seam.h"

#include <atomic>

#include "storage/qpieces.h"

namespace {
std::atomic<PieceTableHook> gHook{nullptr};
}

void SetPieceTableHook(PieceTableHook hook) {
    gHook.store(hook);
}

bool QPieces::BuildPieceTable(int32_t option) {
    PieceTableHook hook = gHook.load();
    return hook ? hook(*this, option) : false;
}

// No piece exists before the piece table: only the (always empty) array goes.
void QPieces::ReleasePieceTable() {
    delete[] pieces;
    pieces = nullptr;
}

// Stand-in for the piece table while it does not exist yet: QPieces::BuildPieceTable hands the
// loaded metainfo to this hook. The piece table replaces this file and the hook.
#pragma once
#include <cstdint>

class QPieces;

using PieceTableHook = bool (*)(QPieces& pieces, int32_t option);
// Null (the default) makes every load fail: there is no piece table to build.
void SetPieceTableHook(PieceTableHook hook);

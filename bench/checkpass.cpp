// Runs the opening check of a torrent over its data (the full pass) and prints how many pieces
// were found good. q_checkpass TORRENT FOLDER
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "storage/qnotices.h"
#include "storage/qpieces.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: q_checkpass TORRENT FOLDER\n");
        return 2;
    }
    PiecesUnitInit();
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    int status;
    {
        QPieces pieces;
        pieces.folder = QString(argv[2]);
        if (!pieces.LoadMetainfo(text.data(), int32_t(text.size()), 0)) {
            std::fprintf(stderr, "the torrent did not open: %s\n", pieces.loadError.c_str());
            status = 1;
        } else {
            std::printf("%d of %d pieces\n", pieces.donePieces, pieces.pieceCount);
            status = pieces.donePieces == pieces.pieceCount ? 0 : 1;
        }
    }
    PiecesUnitExit();
    return status;
}

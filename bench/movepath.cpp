// Moves one path with sys::MovePath, for move_vs_mv.sh.
#include <cstdio>

#include "platform/sys/sysmove.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: q_movepath FROM TO\n");
        return 2;
    }
    sys::PathError error;
    // On failure MovePath fills error, whose text goes to stderr; exit status 2 means bad usage, 1
    // a failed move.
    if (!sys::MovePath(argv[1], argv[2], &error)) {
        std::fprintf(stderr, "%s\n", error.Text.c_str());
        return 1;
    }
    return 0;
}

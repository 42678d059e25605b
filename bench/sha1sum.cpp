// Prints the SHA-1 of a file the way sha1sum does: "<hex digest>  <name>".
// q_sha1sum [--portable] FILE
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "storage/sha1.h"

int main(int argc, char** argv) {
    int arg = 1;
    // --portable is recognised only as the first argument and forces the portable engine for the
    // whole run.
    if (arg < argc && std::strcmp(argv[arg], "--portable") == 0) {
        Sha1UseEngine(Sha1Engine::Portable);
        ++arg;
    }
    if (arg >= argc) {
        std::fprintf(stderr, "usage: q_sha1sum [--portable] FILE\n");
        return 2;
    }
    int fd = open(argv[arg], O_RDONLY);
    if (fd < 0) {
        std::perror(argv[arg]);
        return 1;
    }
    // Hashes in 1 MiB reads fed to one running context, so memory stays bounded for any file size.
    std::vector<uint8_t> buffer(size_t(1) << 20);
    Sha1Context ctx;
    Sha1Reset(&ctx);
    for (;;) {
        ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            std::perror(argv[arg]);
            return 1;
        }
        // read returns 0 at end of file; a negative result exits with status 1.
        if (n == 0) break;
        Sha1Input(&ctx, buffer.data(), size_t(n));
    }
    close(fd);
    uint8_t digest[20];
    Sha1Result(&ctx, digest);
    // Two lowercase hex digits per byte, then two spaces and the name.
    for (uint8_t b : digest) std::printf("%02x", b);
    std::printf("  %s\n", argv[arg]);
    return 0;
}

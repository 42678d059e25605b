// The screen as a test grabs it (ImageMagick's `import -window root -depth 8 x.ppm`): a P6 image
// read back for pixel checks.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>

namespace qtest {

struct ScreenImage {
    int width = 0, height = 0;
    std::string rgb;
    bool Load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::string magic;
        int maxval = 0;
        in >> magic >> width >> height >> maxval;
        in.get();
        if (magic != "P6" || maxval != 255 || width <= 0 || height <= 0) return false;
        rgb.resize(size_t(width) * size_t(height) * 3);
        in.read(rgb.data(), std::streamsize(rgb.size()));
        return in.gcount() == std::streamsize(rgb.size());
    }
    // 0xRRGGBB
    uint32_t At(int x, int y) const {
        size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return uint32_t(uint8_t(rgb[i])) << 16 | uint32_t(uint8_t(rgb[i + 1])) << 8 |
               uint8_t(rgb[i + 2]);
    }
};

}  // namespace qtest

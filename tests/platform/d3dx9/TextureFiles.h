// Picture files built byte by byte for the texture loader's tests: TGA in either
// origin, DDS with 32-bit or block-compressed levels, 2D or cube.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qvtest {

// Uncompressed 32-bit TGA from 0xAARRGGBB pixels given top row first; with
// `bottomOrigin` the file stores the bottom row first, as its descriptor says.
inline std::string TgaFile(int width, int height, const std::vector<std::uint32_t>& argb, bool bottomOrigin) {
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(width & 0xFF), bytes[13] = char(width >> 8);
    bytes[14] = char(height & 0xFF), bytes[15] = char(height >> 8);
    bytes[16] = 32;
    bytes[17] = char(bottomOrigin ? 0x08 : 0x28);
    for (int row = 0; row < height; ++row) {
        int y = bottomOrigin ? height - 1 - row : row;
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = argb[size_t(y) * width + x];
            bytes += char(p & 0xFF);
            bytes += char((p >> 8) & 0xFF);
            bytes += char((p >> 16) & 0xFF);
            bytes += char(p >> 24);
        }
    }
    return bytes;
}

inline void PutU32(std::string& bytes, size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(value >> (8 * i));
}

// The 128-byte DDS header. `fourCC` 0 gives 32-bit BGRA with alpha.
inline std::string DdsHeader(unsigned width, unsigned height, unsigned mips, std::uint32_t fourCC, bool cube) {
    std::string bytes(128, '\0');
    std::memcpy(&bytes[0], "DDS ", 4);
    PutU32(bytes, 4, 124);
    PutU32(bytes, 8, 0x1007 | (mips > 1 ? 0x20000 : 0));
    PutU32(bytes, 12, height);
    PutU32(bytes, 16, width);
    PutU32(bytes, 28, mips);
    PutU32(bytes, 76, 32);
    if (fourCC) {
        PutU32(bytes, 80, 0x4);
        PutU32(bytes, 84, fourCC);
    } else {
        PutU32(bytes, 80, 0x41);
        PutU32(bytes, 88, 32);
        PutU32(bytes, 92, 0x00FF0000);
        PutU32(bytes, 96, 0x0000FF00);
        PutU32(bytes, 100, 0x000000FF);
        PutU32(bytes, 104, 0xFF000000);
    }
    PutU32(bytes, 108, 0x1008);
    PutU32(bytes, 112, cube ? 0xFE00 : 0);
    return bytes;
}

// A 32-bit DDS whose every level of face f is filled with colours[f] (0xAARRGGBB).
inline std::string DdsFile32(unsigned width, unsigned height, unsigned mips,
                             const std::vector<std::uint32_t>& faceColours) {
    bool cube = faceColours.size() == 6;
    std::string bytes = DdsHeader(width, height, mips, 0, cube);
    for (std::uint32_t colour : faceColours)
        for (unsigned level = 0; level < mips; ++level) {
            unsigned w = std::max(1u, width >> level), h = std::max(1u, height >> level);
            for (unsigned i = 0; i < w * h; ++i)
                for (int b = 0; b < 4; ++b) bytes += char((colour >> (8 * b)) & 0xFF);
        }
    return bytes;
}

} // namespace qvtest

// Layer-internal: the DDS reader. Block-compressed (DXT1, DXT3, DXT5) and 24/32-bit
// RGB files, 2D or cube, with their mip chains. Every size the header states is checked
// against the bytes present before anything is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx9/d3dx9image.h"

namespace qvplat {

constexpr unsigned kDdsMaxEdge = 16384;

struct DdsFile {
    unsigned width = 0, height = 0;
    unsigned mipCount = 1; // levels stored per face
    bool cube = false;     // six faces: +X, -X, +Y, -Y, +Z, -Z
    D3DFORMAT format = D3DFMT_UNKNOWN; // DXT1/3/5, A8R8G8B8 or X8R8G8B8
    // Decoded levels, face-major: faces[face * mipCount + level], BGRA rows top first.
    std::vector<std::vector<std::uint8_t>> levels;
};

// Reads the header (and with `decode` every level) of DDS bytes: D3D_OK or
// D3DXERR_INVALIDDATA for a file that is not a DDS, is cut short, states sizes it
// does not hold, or uses a layout the reader does not know.
HRESULT ReadDds(const std::uint8_t* bytes, size_t size, bool decode, DdsFile& dds);

// Decodes one 4 x 4 block into 16 BGRA texels (row by row).
void DecodeDxtBlock(D3DFORMAT format, const std::uint8_t* block, std::uint8_t out[64]);

} // namespace qvplat

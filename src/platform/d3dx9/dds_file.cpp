// The DDS reader: header checks, then each face's levels decoded to BGRA.
#include "platform/d3dx9/dds_file.h"

#include <algorithm>
#include <cstring>

namespace {

// Checks a DDS file held in memory and turns its levels into rows of 4-byte BGRA pixels. ReadDds
// picks a layout from the pixel format fields, validates dimensions, mip count and cube flags,
// then compares the total byte count with the buffer; decoding starts only after all of that has
// passed. From there a level goes either through the mask-driven RGB path or block by block
// through DecodeDxtBlock. The decoders do no bounds checks of their own, so a new check or format
// belongs before the decode loop.
constexpr size_t kDdsHeaderEnd = 128; // "DDS " and the 124-byte header
constexpr std::uint32_t kDdsdMipMapCount = 0x20000;
constexpr std::uint32_t kDdpfAlphaPixels = 0x1;
constexpr std::uint32_t kDdpfFourCC = 0x4;
constexpr std::uint32_t kDdpfRgb = 0x40;
constexpr std::uint32_t kDdsCaps2Cube = 0x200;
constexpr std::uint32_t kDdsCaps2AllFaces = 0xFC00;
constexpr std::uint32_t kDdsCaps2Volume = 0x200000;

std::uint32_t DdsU32(const std::uint8_t* bytes, size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
}

// Counts halvings of the longer edge down to 1: 256 x 64 gives 9 levels, 5 x 3 gives 3 (5, 2, 1).
unsigned DdsFullChain(unsigned width, unsigned height) {
    unsigned levels = 1;
    for (unsigned size = std::max(width, height); size > 1; size >>= 1) ++levels;
    return levels;
}

// A channel read through its mask, scaled to 8 bits.
struct DdsChannel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;
    explicit DdsChannel(std::uint32_t m) : mask(m) {
        // An absent channel has no lowest set bit, so the loop below would never find one; max
        // stays 0 and Read returns before dividing by it.
        if (!mask) return;
        while (!((mask >> shift) & 1)) ++shift;
        max = mask >> shift;
    }
    std::uint8_t Read(std::uint32_t pixel, std::uint8_t absent) const {
        if (!mask) return absent;
        // Rounds to nearest by adding half the divisor: with mask 0x3FF the value 512 becomes (512
        // * 255 + 511) / 1023 = 128. The product is 64-bit because a wide mask times 255 does not
        // fit in 32 bits.
        return std::uint8_t((std::uint64_t((pixel & mask) >> shift) * 255 + max / 2) / max);
    }
};

struct DdsLayout {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    unsigned blockBytes = 0; // compressed formats
    unsigned pixelBytes = 0; // RGB formats
    std::uint32_t masks[4] = {}; // R, G, B, A
};

bool DdsReadLayout(const std::uint8_t* bytes, DdsLayout& layout) {
    std::uint32_t flags = DdsU32(bytes, 80);
    if (flags & kDdpfFourCC) {
        std::uint32_t fourCC = DdsU32(bytes, 84);
        if (fourCC == D3DFMT_DXT1) layout.blockBytes = 8;
        else if (fourCC == D3DFMT_DXT3 || fourCC == D3DFMT_DXT5) layout.blockBytes = 16;
        else return false;
        layout.format = D3DFORMAT(fourCC);
        return true;
    }
    if (!(flags & kDdpfRgb)) return false;
    std::uint32_t bits = DdsU32(bytes, 88);
    if (bits != 24 && bits != 32) return false;
    layout.pixelBytes = bits / 8;
    for (int i = 0; i < 3; ++i) layout.masks[i] = DdsU32(bytes, 92 + size_t(i) * 4);
    // The alpha mask counts only when the flag announces it; otherwise it is zeroed, the format
    // becomes X8R8G8B8 and every pixel decodes as opaque.
    layout.masks[3] = flags & kDdpfAlphaPixels ? DdsU32(bytes, 104) : 0;
    layout.format = layout.masks[3] ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    return true;
}

// Partial blocks are stored whole, so a 5 x 5 DXT1 level takes 2 * 2 * 8 = 32 bytes and a 1 x 1
// DXT5 level still 16. RGB rows are taken as tightly packed. The result is 64-bit because a 32-bit
// cube at the largest edge exceeds 4 GB in total.
std::uint64_t DdsLevelBytes(const DdsLayout& layout, unsigned width, unsigned height) {
    if (layout.blockBytes)
        return std::uint64_t((width + 3) / 4) * ((height + 3) / 4) * layout.blockBytes;
    return std::uint64_t(width) * height * layout.pixelBytes;
}

void DdsDecodeRgb(const DdsLayout& layout, const std::uint8_t* data, unsigned width, unsigned height,
                  std::uint8_t* out) {
    DdsChannel r(layout.masks[0]), g(layout.masks[1]), b(layout.masks[2]), a(layout.masks[3]);
    size_t count = size_t(width) * height;
    for (size_t i = 0; i < count; ++i, data += layout.pixelBytes, out += 4) {
        std::uint32_t pixel = data[0] | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16;
        if (layout.pixelBytes == 4) pixel |= std::uint32_t(data[3]) << 24;
        out[0] = b.Read(pixel, 0);
        out[1] = g.Read(pixel, 0);
        out[2] = r.Read(pixel, 0);
        out[3] = a.Read(pixel, 255);
    }
}

void DdsDecodeBlocks(D3DFORMAT format, unsigned blockBytes, const std::uint8_t* data, unsigned width,
                     unsigned height, std::uint8_t* out) {
    std::uint8_t texels[64];
    for (unsigned by = 0; by < height; by += 4)
        for (unsigned bx = 0; bx < width; bx += 4, data += blockBytes) {
            qvplat::DecodeDxtBlock(format, data, texels);
            // Texels beyond the level's edge are dropped: in a 5 x 5 level the second block of a
            // row supplies only column 4.
            for (unsigned y = 0; y < 4 && by + y < height; ++y)
                for (unsigned x = 0; x < 4 && bx + x < width; ++x)
                    std::memcpy(out + (size_t(by + y) * width + bx + x) * 4, texels + (y * 4 + x) * 4, 4);
        }
}

// The four colours of a colour block as BGRA; DXT1 blocks with c0 <= c1 have three
// colours and transparent black.
void DxtPalette(const std::uint8_t* block, bool allowThreeColour, std::uint8_t palette[4][4]) {
    std::uint16_t c0 = std::uint16_t(block[0] | block[1] << 8), c1 = std::uint16_t(block[2] | block[3] << 8);
    auto expand = [](std::uint16_t c, std::uint8_t* p) {
        int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
        // The top bits are repeated in the low ones so the range ends at 255: 31 becomes 248 | 7 =
        // 255, and 16 becomes 128 | 4 = 132.
        p[0] = std::uint8_t(b << 3 | b >> 2);
        p[1] = std::uint8_t(g << 2 | g >> 4);
        p[2] = std::uint8_t(r << 3 | r >> 2);
        p[3] = 255;
    };
    expand(c0, palette[0]);
    expand(c1, palette[1]);
    // The order of the raw 16-bit colours selects the mode, so they must be compared before
    // expansion. Equal colours select the three-colour mode.
    bool fourColour = !allowThreeColour || c0 > c1;
    for (int i = 0; i < 3; ++i) {
        int a = palette[0][i], b = palette[1][i];
        if (fourColour) {
            // Thirds, rounded: endpoints 255 and 0 give 170 here and 85 in the next entry.
            palette[2][i] = std::uint8_t((2 * a + b + 1) / 3);
            palette[3][i] = std::uint8_t((a + 2 * b + 1) / 3);
        } else {
            palette[2][i] = std::uint8_t((a + b + 1) / 2);
            palette[3][i] = 0;
        }
    }
    palette[2][3] = 255;
    palette[3][3] = fourColour ? 255 : 0;
}

void DxtAlpha5(const std::uint8_t* block, std::uint8_t alpha[16]) {
    int a0 = block[0], a1 = block[1];
    int values[8] = {a0, a1};
    if (a0 > a1) {
        // Six steps between the endpoints: 255 and 0 give (6 * 255 + 3) / 7 = 219 as the first.
        // The other branch has four steps and fixes the last two entries at 0 and 255.
        for (int i = 1; i < 7; ++i) values[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        for (int i = 1; i < 5; ++i) values[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        values[6] = 0;
        values[7] = 255;
    }
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= std::uint64_t(block[2 + i]) << (8 * i);
    // Each texel takes 3 bits, lowest first; texel 15 uses bits 45 to 47, hence the 64-bit
    // accumulator.
    for (int i = 0; i < 16; ++i) alpha[i] = std::uint8_t(values[(bits >> (3 * i)) & 7]);
}

} // namespace

namespace qvplat {

void DecodeDxtBlock(D3DFORMAT format, const std::uint8_t* block, std::uint8_t out[64]) {
    std::uint8_t alpha[16];
    const std::uint8_t* colour = block;
    if (format == D3DFMT_DXT3) {
        for (int i = 0; i < 16; ++i) {
            int nibble = (block[i / 2] >> (4 * (i & 1))) & 15;
            // Spreads 4 bits over 0 to 255, as 15 * 17 = 255. The low nibble of each byte holds
            // the earlier texel.
            alpha[i] = std::uint8_t(nibble * 17);
        }
        colour = block + 8;
    } else if (format == D3DFMT_DXT5) {
        DxtAlpha5(block, alpha);
        colour = block + 8;
    }
    std::uint8_t palette[4][4];
    DxtPalette(colour, format == D3DFMT_DXT1, palette);
    std::uint32_t indices = DdsU32(colour, 4);
    for (int i = 0; i < 16; ++i) {
        std::memcpy(out + i * 4, palette[(indices >> (2 * i)) & 3], 4);
        // Must follow the copy, which also writes the palette's own alpha of 255.
        if (format != D3DFMT_DXT1) out[i * 4 + 3] = alpha[i];
    }
}

HRESULT ReadDds(const std::uint8_t* bytes, size_t size, bool decode, DdsFile& dds) {
    // The size test comes first because the signature and the header fields read below all lie
    // within the first 128 bytes.
    if (!bytes || size < kDdsHeaderEnd || std::memcmp(bytes, "DDS ", 4) != 0 || DdsU32(bytes, 4) != 124)
        return D3DXERR_INVALIDDATA;
    DdsLayout layout;
    if (!DdsReadLayout(bytes, layout)) return D3DXERR_INVALIDDATA;
    dds.height = DdsU32(bytes, 12);
    dds.width = DdsU32(bytes, 16);
    if (dds.width == 0 || dds.height == 0 || dds.width > kDdsMaxEdge || dds.height > kDdsMaxEdge)
        return D3DXERR_INVALIDDATA;
    std::uint32_t mips = DdsU32(bytes, 8) & kDdsdMipMapCount ? DdsU32(bytes, 28) : 1;
    dds.mipCount = std::max<std::uint32_t>(mips, 1);
    // A 256 x 256 file may state at most 9 levels. This also keeps the shifts by level below the
    // width of the type.
    if (dds.mipCount > DdsFullChain(dds.width, dds.height)) return D3DXERR_INVALIDDATA;
    std::uint32_t caps2 = DdsU32(bytes, 112);
    if (caps2 & kDdsCaps2Volume) return D3DXERR_INVALIDDATA;
    dds.cube = (caps2 & kDdsCaps2Cube) != 0;
    // The decode loop assumes six square faces, so a cube that lacks one is refused.
    if (dds.cube && ((caps2 & kDdsCaps2AllFaces) != kDdsCaps2AllFaces || dds.width != dds.height))
        return D3DXERR_INVALIDDATA;
    dds.format = layout.format;

    unsigned faces = dds.cube ? 6 : 1;
    std::uint64_t needed = 0;
    for (unsigned level = 0; level < dds.mipCount; ++level)
        needed += DdsLevelBytes(layout, std::max(1u, dds.width >> level), std::max(1u, dds.height >> level));
    // The subtraction cannot wrap, since size is at least 128 by now. Extra bytes at the end are
    // accepted.
    if (needed * faces > size - kDdsHeaderEnd) return D3DXERR_INVALIDDATA;
    dds.levels.clear();
    // A header-only read has passed the same size test; it just leaves levels empty.
    if (!decode) return D3D_OK;

    const std::uint8_t* data = bytes + kDdsHeaderEnd;
    dds.levels.reserve(size_t(faces) * dds.mipCount);
    // Faces outside, levels inside: this is both the order in the file and the index order of
    // dds.levels.
    for (unsigned face = 0; face < faces; ++face)
        for (unsigned level = 0; level < dds.mipCount; ++level) {
            unsigned w = std::max(1u, dds.width >> level), h = std::max(1u, dds.height >> level);
            std::vector<std::uint8_t>& out = dds.levels.emplace_back(size_t(w) * h * 4);
            if (layout.blockBytes)
                DdsDecodeBlocks(layout.format, layout.blockBytes, data, w, h, out.data());
            else
                DdsDecodeRgb(layout, data, w, h, out.data());
            // Advances by the same function that computed the total, so the pointer stays within
            // the verified range.
            data += DdsLevelBytes(layout, w, h);
        }
    return D3D_OK;
}

} // namespace qvplat

// Layer-internal: every Windows-1250 glyph of a face rendered once by FreeType into a
// grey atlas (one byte per pixel, rows top first) with the metrics text layout needs.
// The D3DX fonts and the start-up dialogs draw from it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/win/wintypes.h"

namespace qvplat {

struct GlyphAtlas {
    static constexpr int kWidth = 512;

    struct Glyph {
        int advance = 0;
        int left = 0, top = 0, width = 0, height = 0;
        int atlasX = 0, atlasY = 0;
    };

    std::array<Glyph, 256> glyphs{};
    int height = 0;     // rows of the atlas
    int lineHeight = 0; // pixels from one line to the next
    int ascent = 0;     // pixels from a line's top to its baseline
    std::vector<std::uint8_t> pixels;

    // Pixels the bytes [begin, end) advance.
    int LineWidth(const char* begin, const char* end) const;
};

// A positive height is the cell height (ascent + descent) in pixels, a negative one the
// em height. The face is matched by family name; DejaVu Sans when nothing matches.
bool BuildGlyphAtlas(const char* faceName, int height, UINT weight, GlyphAtlas* atlas);

} // namespace qvplat

// Faces found by fontconfig, glyphs rendered by FreeType.
#include "platform/d3dx9/glyph_atlas.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/d3dx9/cp1250.h"
#include "platform/d3dx9/d3dx9font.h"

namespace {

// Turns a font name, weight and height into a single-channel atlas for a one-byte character set.
// BuildGlyphAtlas resets the atlas, gets a font path from FontFileFor, sizes the face with SetSize
// and then lets RenderGlyphs fill in the glyph records and pixels. The size must be set first,
// because both the line metrics and the rendered bitmaps depend on it. FontFileFor tries the
// requested family through MatchFace and then the fallback family, so an uninstalled face still
// gives text where the fallback exists.
const char* kFallbackFace = "DejaVu Sans";

// A font can list several family names, so each is compared, ignoring ASCII case, until the index
// runs out.
bool FamilyMatches(FcPattern* match, const char* face) {
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i)
        if (strcasecmp(reinterpret_cast<const char*>(family), face) == 0) return true;
    return false;
}

// The file of the face's best match at the weight, when its family is the face asked for.
bool MatchFace(const char* face, UINT weight, std::string& file, int& index) {
    if (!FcInit()) return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face));
    // A weight of 0 counts as FW_NORMAL. Fontconfig has its own weight scale, hence the
    // conversion.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(int(weight ? weight : FW_NORMAL)));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* path = nullptr;
    // Fontconfig answers with its nearest font even when the family is not installed, so the match
    // counts only if its family is the requested one.
    bool found = FamilyMatches(match, face) && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
    if (found) {
        // The path belongs to the match pattern and has to be copied before the pattern is
        // destroyed below.
        file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    }
    FcPatternDestroy(match);
    return found;
}

// FreeType metrics are in 1/64 pixel. A positive height is requested as ascender minus descender,
// a negative one as the em size, and 0 becomes an em of 12 pixels.
bool SetSize(FT_Face face, int height, qvplat::GlyphAtlas* atlas) {
    if (height > 0) {
        FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_REAL_DIM, 0, FT_Long(height) * 64, 0, 0};
        if (FT_Request_Size(face, &request) != 0) return false;
        atlas->lineHeight = height;
    } else {
        if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(height < 0 ? -height : 12)) != 0) return false;
        // The descender is negative, so subtracting it adds the depth below the baseline, and 63
        // rounds up: 960 and -250 give 1273 / 64 = 19 pixels.
        atlas->lineHeight = int((face->size->metrics.ascender - face->size->metrics.descender + 63) / 64);
    }
    atlas->ascent = int((face->size->metrics.ascender + 32) / 64);
    return true;
}

// Every defined byte of the encoding, packed in rows with a pixel of space around.
void RenderGlyphs(FT_Face face, qvplat::GlyphAtlas* atlas) {
    const int width = qvplat::GlyphAtlas::kWidth;
    // The bitmaps wait here until packing is finished, since the atlas height is unknown before
    // then and the glyph slot is overwritten by the next load.
    std::vector<std::vector<std::uint8_t>> bitmaps(256);
    int x = 1, y = 1, rowHeight = 0;
    for (int byte = 0x20; byte < 256; ++byte) {
        char32_t code = qvplat::Cp1250ToUnicode(static_cast<unsigned char>(byte));
        // Skipped bytes keep a zeroed glyph record, so they draw nothing and advance by nothing.
        if (code == 0 || byte == 0x7F) continue;
        if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER) != 0) continue;
        FT_GlyphSlot slot = face->glyph;
        qvplat::GlyphAtlas::Glyph& glyph = atlas->glyphs[size_t(byte)];
        glyph.advance = int((slot->advance.x + 32) / 64);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = int(slot->bitmap.width);
        glyph.height = int(slot->bitmap.rows);
        if (glyph.width > width - 2) glyph.width = 0;
        // The extra 1 keeps a free column at the right edge. At x = 500 a glyph 11 wide just fits
        // in 512, while one 12 wide starts a new row.
        if (x + glyph.width + 1 > width) {
            x = 1;
            y += rowHeight + 1;
            rowHeight = 0;
        }
        glyph.atlasX = x;
        glyph.atlasY = y;
        x += glyph.width + 1;
        rowHeight = std::max(rowHeight, glyph.height);
        std::vector<std::uint8_t>& bits = bitmaps[size_t(byte)];
        bits.resize(size_t(glyph.width) * glyph.height);
        // FreeType's pitch can be larger than the glyph width, so rows are copied one at a time
        // into a tightly packed buffer.
        for (int row = 0; row < glyph.height; ++row)
            std::memcpy(&bits[size_t(row) * glyph.width], slot->bitmap.buffer + row * slot->bitmap.pitch,
                        size_t(glyph.width));
    }
    atlas->height = y + rowHeight + 1;
    atlas->pixels.assign(size_t(width) * atlas->height, 0);
    for (int byte = 0; byte < 256; ++byte) {
        const qvplat::GlyphAtlas::Glyph& glyph = atlas->glyphs[size_t(byte)];
        for (int row = 0; row < glyph.height && glyph.width > 0; ++row)
            std::memcpy(&atlas->pixels[size_t(glyph.atlasY + row) * width + glyph.atlasX],
                        &bitmaps[size_t(byte)][size_t(row) * glyph.width], size_t(glyph.width));
    }
}

} // namespace

namespace qvplat {

// The cast to unsigned char keeps bytes from 0x80 up from becoming negative indexes.
int GlyphAtlas::LineWidth(const char* begin, const char* end) const {
    int width = 0;
    for (const char* p = begin; p < end; ++p) width += glyphs[static_cast<unsigned char>(*p)].advance;
    return width;
}

bool BuildGlyphAtlas(const char* faceName, int height, UINT weight, GlyphAtlas* atlas) {
    if (!atlas) return false;
    *atlas = GlyphAtlas{};
    std::string file = FontFileFor(faceName, weight);
    FT_Library library = nullptr;
    if (file.empty() || FT_Init_FreeType(&library) != 0) return false;
    FT_Face face = nullptr;
    bool ok = FT_New_Face(library, file.c_str(), 0, &face) == 0 && SetSize(face, height, atlas);
    if (ok) RenderGlyphs(face, atlas);
    // A face has to be released before the library that owns it.
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

std::string FontFileFor(const char* faceName, UINT weight) {
    std::string file;
    int index = 0;
    if (faceName && *faceName && MatchFace(faceName, weight, file, index)) return file;
    if (MatchFace(kFallbackFace, weight, file, index)) return file;
    return std::string();
}

} // namespace qvplat

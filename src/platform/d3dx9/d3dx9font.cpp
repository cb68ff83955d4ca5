// Fonts: a face found by fontconfig, every Windows-1250 glyph rendered once by FreeType
// into a grey atlas, text drawn as quads in target pixels over the current target.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstring>
#include <strings.h>

#include "platform/d3d9/gl_device.h"
#include "platform/d3dx9/cp1250.h"
#include "platform/d3dx9/d3dx9font.h"

namespace {

const char* kFallbackFace = "DejaVu Sans";
const int kAtlasWidth = 512;

// One FreeType library for all live fonts.
FT_Library g_library = nullptr;
int g_libraryUsers = 0;

bool AcquireLibrary() {
    if (g_libraryUsers == 0 && FT_Init_FreeType(&g_library) != 0) return false;
    ++g_libraryUsers;
    return true;
}

void ReleaseLibrary() {
    if (--g_libraryUsers == 0) {
        FT_Done_FreeType(g_library);
        g_library = nullptr;
    }
}

struct Glyph {
    int advance = 0;
    int left = 0, top = 0, width = 0, height = 0;
    int atlasX = 0, atlasY = 0;
};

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
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(int(weight ? weight : FW_NORMAL)));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* path = nullptr;
    bool found = FamilyMatches(match, face) && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
    if (found) {
        file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    }
    FcPatternDestroy(match);
    return found;
}

// The glyph atlas counts as video memory of the default pool, as the original's glyph
// textures did: a reset is refused until the font has been put into its lost state.
class Font final : public ID3DXFont {
public:
    Font(IDirect3DDevice9* device) : ID3DXFont(qvplat::D3DKind::Font), device_(device) {
        device_->AddRef();
        SetLost(false);
    }
    ~Font() override {
        SetLost(true);
        if (atlas_) glDeleteTextures(1, &atlas_);
        if (face_) FT_Done_Face(face_);
        if (haveLibrary_) ReleaseLibrary();
        device_->Release();
    }

    bool Create(INT height, UINT weight, const char* faceName);
    INT Draw(const char* text, INT count, RECT* rect, DWORD format, D3DCOLOR color);
    IDirect3DDevice9* Device() const { return device_; }
    // Lost: the font holds no default-pool resource and draws nothing.
    void SetLost(bool lost) {
        if (lost == lost_) return;
        lost_ = lost;
        qvd3d::AsDevice(device_)->defaultPoolObjects += lost ? -1 : 1;
    }

private:
    bool SetSize(INT height);
    bool BuildAtlas();
    int LineWidth(const char* begin, const char* end) const;

    IDirect3DDevice9* device_;
    bool lost_ = true;
    bool haveLibrary_ = false;
    FT_Face face_ = nullptr;
    int lineHeight_ = 0, ascent_ = 0;
    std::array<Glyph, 256> glyphs_{};
    GLuint atlas_ = 0;
    int atlasHeight_ = 0;
};

bool Font::SetSize(INT height) {
    if (height > 0) {
        FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_REAL_DIM, 0, FT_Long(height) * 64, 0, 0};
        if (FT_Request_Size(face_, &request) != 0) return false;
        lineHeight_ = height;
    } else {
        if (FT_Set_Pixel_Sizes(face_, 0, FT_UInt(height < 0 ? -height : 12)) != 0) return false;
        lineHeight_ = int((face_->size->metrics.ascender - face_->size->metrics.descender + 63) / 64);
    }
    ascent_ = int((face_->size->metrics.ascender + 32) / 64);
    return true;
}

bool Font::Create(INT height, UINT weight, const char* faceName) {
    if (!AcquireLibrary()) return false;
    haveLibrary_ = true;
    std::string file = qvplat::FontFileFor(faceName, weight);
    if (file.empty() || FT_New_Face(g_library, file.c_str(), 0, &face_) != 0) return false;
    return SetSize(height) && BuildAtlas();
}

// Every defined byte of the encoding, packed in rows with a pixel of space around.
bool Font::BuildAtlas() {
    std::vector<std::vector<std::uint8_t>> bitmaps(256);
    int x = 1, y = 1, rowHeight = 0;
    for (int byte = 0x20; byte < 256; ++byte) {
        char32_t code = qvplat::Cp1250ToUnicode(static_cast<unsigned char>(byte));
        if (code == 0 || byte == 0x7F) continue;
        if (FT_Load_Char(face_, FT_ULong(code), FT_LOAD_RENDER) != 0) continue;
        FT_GlyphSlot slot = face_->glyph;
        Glyph& glyph = glyphs_[byte];
        glyph.advance = int((slot->advance.x + 32) / 64);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = int(slot->bitmap.width);
        glyph.height = int(slot->bitmap.rows);
        if (glyph.width > kAtlasWidth - 2) glyph.width = 0;
        if (x + glyph.width + 1 > kAtlasWidth) {
            x = 1;
            y += rowHeight + 1;
            rowHeight = 0;
        }
        glyph.atlasX = x;
        glyph.atlasY = y;
        x += glyph.width + 1;
        rowHeight = std::max(rowHeight, glyph.height);
        std::vector<std::uint8_t>& bits = bitmaps[byte];
        bits.resize(size_t(glyph.width) * glyph.height);
        for (int row = 0; row < glyph.height; ++row)
            std::memcpy(&bits[size_t(row) * glyph.width], slot->bitmap.buffer + row * slot->bitmap.pitch,
                        size_t(glyph.width));
    }
    atlasHeight_ = y + rowHeight + 1;
    std::vector<std::uint8_t> atlas(size_t(kAtlasWidth) * atlasHeight_, 0);
    for (int byte = 0; byte < 256; ++byte) {
        const Glyph& glyph = glyphs_[byte];
        for (int row = 0; row < glyph.height && glyph.width > 0; ++row)
            std::memcpy(&atlas[size_t(glyph.atlasY + row) * kAtlasWidth + glyph.atlasX],
                        &bitmaps[byte][size_t(row) * glyph.width], size_t(glyph.width));
    }
    glGenTextures(1, &atlas_);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasWidth, atlasHeight_, 0, GL_RED, GL_UNSIGNED_BYTE,
                 atlas.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    qvd3d::AsDevice(device_)->MarkGLDirty();
    return true;
}

int Font::LineWidth(const char* begin, const char* end) const {
    int width = 0;
    for (const char* p = begin; p < end; ++p) width += glyphs_[static_cast<unsigned char>(*p)].advance;
    return width;
}

INT Font::Draw(const char* text, INT count, RECT* rect, DWORD format, D3DCOLOR color) {
    if (!text || !rect) return 0;
    size_t length = std::strlen(text);
    if (count >= 0) length = std::min(length, size_t(count));
    // Lines without their CRs.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n' && !(format & DT_SINGLELINE))
            lines.emplace_back();
        else if (text[i] != '\r' && text[i] != '\n')
            lines.back() += text[i];
    }
    if (length == 0) lines.clear();
    int widest = 0;
    for (const std::string& line : lines)
        widest = std::max(widest, LineWidth(line.data(), line.data() + line.size()));
    int height = int(lines.size()) * lineHeight_;
    if (format & DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    if (lost_) return 0;
    int top = rect->top;
    if (format & DT_BOTTOM)
        top = rect->bottom - height;
    else if (format & DT_VCENTER)
        top = rect->top + (rect->bottom - rect->top - height) / 2;

    std::vector<qvd3d::Device::OverlayVertex> vertices;
    float atlasW = float(kAtlasWidth), atlasH = float(atlasHeight_);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        int lineWidth = LineWidth(line.data(), line.data() + line.size());
        int x = rect->left;
        if (format & DT_RIGHT)
            x = rect->right - lineWidth;
        else if (format & DT_CENTER)
            x = rect->left + (rect->right - rect->left - lineWidth) / 2;
        int baseline = top + int(n) * lineHeight_ + ascent_;
        for (char c : line) {
            const Glyph& glyph = glyphs_[static_cast<unsigned char>(c)];
            if (glyph.width > 0 && glyph.height > 0) {
                float x0 = float(x + glyph.left), y0 = float(baseline - glyph.top);
                float x1 = x0 + float(glyph.width), y1 = y0 + float(glyph.height);
                float u0 = float(glyph.atlasX) / atlasW, v0 = float(glyph.atlasY) / atlasH;
                float u1 = float(glyph.atlasX + glyph.width) / atlasW,
                      v1 = float(glyph.atlasY + glyph.height) / atlasH;
                qvd3d::Device::OverlayVertex quad[6] = {{x0, y0, u0, v0, color}, {x1, y0, u1, v0, color},
                                                        {x0, y1, u0, v1, color}, {x0, y1, u0, v1, color},
                                                        {x1, y0, u1, v0, color}, {x1, y1, u1, v1, color}};
                vertices.insert(vertices.end(), quad, quad + 6);
            }
            x += glyph.advance;
        }
    }
    qvd3d::AsDevice(device_)->DrawOverlay(atlas_, vertices.data(), vertices.size(),
                                          (format & DT_NOCLIP) ? nullptr : rect);
    return height;
}

} // namespace

INT ID3DXFont::DrawTextA(ID3DXSprite*, LPCSTR text, INT count, RECT* rect, DWORD format, D3DCOLOR color) {
    return static_cast<Font*>(this)->Draw(text, count, rect, format, color);
}

HRESULT ID3DXFont::OnLostDevice() {
    static_cast<Font*>(this)->SetLost(true);
    return D3D_OK;
}

HRESULT ID3DXFont::OnResetDevice() {
    static_cast<Font*>(this)->SetLost(false);
    return D3D_OK;
}

HRESULT ID3DXFont::GetDevice(IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = static_cast<Font*>(this)->Device();
    (*device)->AddRef();
    return D3D_OK;
}

HRESULT D3DXCreateFontA(IDirect3DDevice9* device, INT height, UINT, UINT weight, UINT, BOOL, DWORD, DWORD,
                        DWORD, DWORD, LPCSTR faceName, ID3DXFont** font) {
    if (!device || !font) return D3DERR_INVALIDCALL;
    *font = nullptr;
    auto* created = new Font(device);
    if (!created->Create(height, weight, faceName)) {
        created->Release();
        return D3DERR_NOTAVAILABLE;
    }
    *font = created;
    return D3D_OK;
}

namespace qvplat {

std::string FontFileFor(const char* faceName, UINT weight) {
    std::string file;
    int index = 0;
    if (faceName && *faceName && MatchFace(faceName, weight, file, index)) return file;
    if (MatchFace(kFallbackFace, weight, file, index)) return file;
    return std::string();
}

} // namespace qvplat

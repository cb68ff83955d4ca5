// Fonts: the face's glyph atlas in a GL texture, text drawn as quads in target pixels
// over the current target.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/gl_device.h"
#include "platform/d3dx9/d3dx9font.h"
#include "platform/d3dx9/glyph_atlas.h"

namespace {

// The glyph atlas counts as video memory of the default pool, as the original's glyph
// textures did: a reset is refused until the font has been put into its lost state.
class Font final : public ID3DXFont {
public:
    // lost_ starts out true, so the SetLost(false) here passes the early return and adds this font
    // to the device's count.
    Font(IDirect3DDevice9* device) : ID3DXFont(qvplat::D3DKind::Font), device_(device) {
        device_->AddRef();
        SetLost(false);
    }
    // A font still counted is taken off the device's count, and one already lost is not taken off
    // twice. The device reference goes last because SetLost still reaches through device_.
    ~Font() override {
        SetLost(true);
        if (texture_) glDeleteTextures(1, &texture_);
        device_->Release();
    }

    bool Create(INT height, UINT weight, const char* faceName);
    INT Draw(const char* text, INT count, RECT* rect, DWORD format, D3DCOLOR color);
    IDirect3DDevice9* Device() const { return device_; }
    // Lost: the font holds no default-pool resource and draws nothing.
    void SetLost(bool lost) {
        // Repeated calls with the same state change nothing, so one font moves the count by at
        // most one however often the callbacks run.
        if (lost == lost_) return;
        lost_ = lost;
        qvd3d::AsDevice(device_)->defaultPoolObjects += lost ? -1 : 1;
    }

private:
    int LineWidth(const char* begin, const char* end) const { return atlas_.LineWidth(begin, end); }

    IDirect3DDevice9* device_;
    bool lost_ = true;
    qvplat::GlyphAtlas atlas_;
    GLuint texture_ = 0;
};

bool Font::Create(INT height, UINT weight, const char* faceName) {
    // On failure texture_ stays 0 and the destructor has no texture to delete.
    if (!qvplat::BuildGlyphAtlas(faceName, height, weight, &atlas_)) return false;
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // The atlas is one byte per texel with no row padding. GL's default alignment of 4 would
    // expect padded rows whenever the width is not a multiple of four.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, qvplat::GlyphAtlas::kWidth, atlas_.height, 0, GL_RED,
                 GL_UNSIGNED_BYTE, atlas_.pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // The texture binding and unpack alignment were changed by direct GL calls, so the device is
    // told about it.
    qvd3d::AsDevice(device_)->MarkGLDirty();
    return true;
}

INT Font::Draw(const char* text, INT count, RECT* rect, DWORD format, D3DCOLOR color) {
    if (!text || !rect) return 0;
    size_t length = std::strlen(text);
    // A negative count takes the whole string, and a count beyond the terminator is cut back to
    // it.
    if (count >= 0) length = std::min(length, size_t(count));
    // Lines without their CRs.
    std::vector<std::string> lines(1);
    // "a\r\nb" becomes the lines "a" and "b", or the single line "ab" with DT_SINGLELINE. A
    // trailing LF leaves an empty last line that still adds to the height.
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n' && !(format & DT_SINGLELINE))
            lines.emplace_back();
        else if (text[i] != '\r' && text[i] != '\n')
            lines.back() += text[i];
    }
    // The list began with one line, so without this empty text would measure one line high instead
    // of 0.
    if (length == 0) lines.clear();
    int widest = 0;
    for (const std::string& line : lines)
        widest = std::max(widest, LineWidth(line.data(), line.data() + line.size()));
    int height = int(lines.size()) * atlas_.lineHeight;
    if (format & DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    // Checked only after the DT_CALCRECT return, which is why a lost font can still measure.
    if (lost_) return 0;
    int top = rect->top;
    // DT_BOTTOM wins when both flags are set. Centring 40 pixels of text in a rectangle 100 high
    // starts 30 below its top; text taller than the rectangle starts above it.
    if (format & DT_BOTTOM)
        top = rect->bottom - height;
    else if (format & DT_VCENTER)
        top = rect->top + (rect->bottom - rect->top - height) / 2;

    std::vector<qvd3d::Device::OverlayVertex> vertices;
    float atlasW = float(qvplat::GlyphAtlas::kWidth), atlasH = float(atlas_.height);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        int lineWidth = LineWidth(line.data(), line.data() + line.size());
        int x = rect->left;
        if (format & DT_RIGHT)
            x = rect->right - lineWidth;
        else if (format & DT_CENTER)
            x = rect->left + (rect->right - rect->left - lineWidth) / 2;
        // With top 10, line height 16 and ascent 12, the second line (n = 1) has its baseline at
        // 10 + 16 + 12 = 38.
        int baseline = top + int(n) * atlas_.lineHeight + atlas_.ascent;
        for (char c : line) {
            // Plain char may be signed, so without the cast bytes from 0x80 up could index before
            // the table.
            const qvplat::GlyphAtlas::Glyph& glyph = atlas_.glyphs[static_cast<unsigned char>(c)];
            // A glyph with no pixels adds no quad, but its advance below still moves the pen.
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
    qvd3d::AsDevice(device_)->DrawOverlay(texture_, vertices.data(), vertices.size(),
                                          (format & DT_NOCLIP) ? nullptr : rect);
    return height;
}

} // namespace

INT ID3DXFont::DrawTextA(ID3DXSprite*, LPCSTR text, INT count, RECT* rect, DWORD format, D3DCOLOR color) {
    return static_cast<Font*>(this)->Draw(text, count, rect, format, color);
}

HRESULT ID3DXFont::OnLostDevice() {
    // Texture and atlas are kept; only the count and the drawing switch change, so OnResetDevice
    // has nothing to rebuild.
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
    // The constructor has already counted the font and taken a device reference. Dropping the font
    // through Release lets its destructor undo both.
    if (!created->Create(height, weight, faceName)) {
        created->Release();
        return D3DERR_NOTAVAILABLE;
    }
    *font = created;
    return D3D_OK;
}

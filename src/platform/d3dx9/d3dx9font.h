// D3DX fonts: text in Windows-1250 drawn from a glyph atlas (FreeType, fontconfig).
#pragma once

#include <string>

#include "platform/d3d9/d3d9.h"

#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_SINGLELINE 0x00000020
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400

#define FW_NORMAL 400
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DEFAULT_PITCH 0
#define FF_DONTCARE 0

class ID3DXSprite;

class ID3DXFont : public IUnknown {
public:
    // Draws `count` bytes of `text` (-1: up to the terminator) in `rect`; LF breaks lines.
    // DT_CALCRECT only measures, setting the rectangle's right and bottom. Returns the
    // height of the text in pixels.
    INT DrawTextA(ID3DXSprite* sprite, LPCSTR text, INT count, RECT* rect, DWORD format, D3DCOLOR color);
    // Around a device reset: a live font that is not lost makes Reset fail, and a lost
    // one draws nothing (measuring still works).
    HRESULT OnLostDevice();
    HRESULT OnResetDevice();
    HRESULT GetDevice(IDirect3DDevice9** device);

protected:
    using IUnknown::IUnknown;
};
typedef ID3DXFont* LPD3DXFONT;

// A positive height is the cell height (ascent + descent) in pixels, a negative one the
// em height. The face is matched by family name; DejaVu Sans when nothing matches.
HRESULT D3DXCreateFontA(IDirect3DDevice9* device, INT height, UINT width, UINT weight, UINT mipLevels,
                        BOOL italic, DWORD charSet, DWORD outputPrecision, DWORD quality,
                        DWORD pitchAndFamily, LPCSTR faceName, ID3DXFont** font);

namespace qvplat {
// The font file a face name and weight resolve to (for tests and diagnostics).
std::string FontFileFor(const char* faceName, UINT weight);
} // namespace qvplat

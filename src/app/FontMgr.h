// The four fonts of all on-screen text, sized by the screen height, and the text
// drawing every 2D layer uses.
#pragma once

#include "platform/d3dx9/d3dx9font.h"

class EFontMgr {
public:
    static constexpr int kSlots = 8;
    static constexpr int kLineSize = 256;

    void Init() { LoadFontLists(); }
    void LoadFontLists();
    void CreateFonts();
    void OnLostDevice();
    void OnResetDevice();
    void Release();
    void Shutdown() {}
    // Makes slot `index` the active font.
    void SelectFont(DWORD index);

    // Draws with the active font at pixel (x, y), truncated; centred or right-aligned on x.
    void DrawText(const char* text, float x, float y, D3DCOLOR color, bool centred, bool rightAligned);
    // The same in 1024 x 768 layout units.
    void DrawTextScaled(const char* text, float x, float y, D3DCOLOR color, bool centred, bool rightAligned);
    int GetTextWidth(const char* text);

    DWORD m_dwCurrentFont = 0;
    ID3DXFont* m_pFonts[kSlots] = {};
    ID3DXFont* m_pActiveFont = nullptr;
    char m_szNames[kSlots][kLineSize] = {};
    char m_szFaces[kSlots][kLineSize] = {};
};

extern EFontMgr FontMgr;

/*
 * Creates four D3DX fonts sized for the screen height and draws or measures text with the selected
 * one. LoadFontLists belongs before CreateFonts, because the fourth font takes its face from the
 * list. SelectFont sets the active font that the drawing and measuring calls share; without one
 * they do nothing. OnLostDevice and OnResetDevice must stand on either side of a device reset.
 */
#include "app/FontMgr.h"

#include <cstdio>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "platform/win/paths.h"

EFontMgr FontMgr;

namespace {

// Up to eight lines of a list file; false when it cannot be opened.
bool ReadList(const char* name, char (&lines)[EFontMgr::kSlots][EFontMgr::kLineSize]) {
    FILE* file = qvplat::FileOpen(name, "rt");
    if (!file) return false;
    // A shorter file is no error: three lines fill three slots and the result is still true.
    for (int i = 0; i < EFontMgr::kSlots; ++i)
        if (!ReadLine(file, lines[i], EFontMgr::kLineSize - 1)) break;
    std::fclose(file);
    return true;
}

} // namespace

void EFontMgr::LoadFontLists() {
    if (!ReadList("misc\\fonts\\names.txt", m_szNames)) Console.Print("font names can't be read!");
    if (!ReadList("misc\\fonts\\faces.txt", m_szFaces)) Console.Print("font faces can't be read!");
}

// Heights for 768 lines: 20, 22, 18 and 24 pixels, scaled by the screen height.
void EFontMgr::CreateFonts() {
    struct Slot {
        float height;
        const char* face;
    } slots[4] = {{20.0f, "Tahoma"}, {22.0f, "Tahoma"}, {18.0f, "Tahoma"}, {24.0f, m_szFaces[1]}};
    // Frees the fonts of an earlier call, so this can run again after the screen size changes.
    Release();
    for (int i = 0; i < 4; ++i) {
        // The fraction is dropped: with fScaleY 1.5, 18 becomes 27; with 1.25, 22 becomes 27 from
        // 27.5.
        INT height = INT(slots[i].height * g_Settings.fScaleY);
        // A missing device counts as a failure too. Each slot fails alone and stays null, and the
        // loop goes on with the next.
        if (!g_pD3DInterface ||
            FAILED(D3DXCreateFontA(g_pD3DInterface, height, 0, FW_SEMIBOLD, 1, FALSE, DEFAULT_CHARSET,
                                   OUT_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                   slots[i].face, &m_pFonts[i]))) {
            char line[64];
            std::snprintf(line, sizeof line, "TTFont[%d] creation failed!", i);
            Console.Print(line);
            m_pFonts[i] = nullptr;
        }
    }
    SelectFont(0);
}

void EFontMgr::OnLostDevice() {
    for (ID3DXFont* font : m_pFonts)
        if (font) font->OnLostDevice();
}

void EFontMgr::OnResetDevice() {
    for (ID3DXFont* font : m_pFonts)
        if (font) font->OnResetDevice();
}

void EFontMgr::Release() {
    for (ID3DXFont*& font : m_pFonts) {
        if (font) font->Release();
        font = nullptr;
    }
    // It points at one of the fonts just released, so it must not outlive them.
    m_pActiveFont = nullptr;
}

void EFontMgr::SelectFont(DWORD index) {
    // An index out of range keeps the current font. A valid slot without a font is accepted, and
    // text is then not drawn.
    if (index >= DWORD(kSlots)) return;
    m_dwCurrentFont = index;
    m_pActiveFont = m_pFonts[index];
}

void EFontMgr::DrawText(const char* text, float x, float y, D3DCOLOR color, bool centred, bool rightAligned) {
    if (!text || !m_pActiveFont) return;
    // The rectangle is only an anchor without size; DT_NOCLIP lets the text run past it.
    RECT rect{LONG(x), LONG(y), LONG(x), LONG(y)};
    if (centred || rightAligned) {
        int width = GetTextWidth(text);
        // Centring wins when both flags are set. At x 300 with a width of 80, centred text starts
        // at 260 and right-aligned text at 220.
        int shift = centred ? width / 2 : width;
        rect.left -= shift;
        rect.right -= shift;
    }
    m_pActiveFont->DrawTextA(nullptr, text, -1, &rect, DT_NOCLIP, color);
}

void EFontMgr::DrawTextScaled(const char* text, float x, float y, D3DCOLOR color, bool centred,
                              bool rightAligned) {
    DrawText(text, x * g_Settings.fScaleX, y * g_Settings.fScaleY, color, centred, rightAligned);
}

int EFontMgr::GetTextWidth(const char* text) {
    if (!text || !m_pActiveFont) return 0;
    RECT rect{0, 0, 0, 0};
    // DT_CALCRECT draws nothing and widens the rectangle to fit the text, so the colour does not
    // matter.
    m_pActiveFont->DrawTextA(nullptr, text, -1, &rect, DT_NOCLIP | DT_CALCRECT, 0xFFFFFFFF);
    return rect.right - rect.left;
}

// What the console draws: the newest kept lines over the game, the open console view,
// the loading title, and the loading screen with its picture and progress bar.
#include <algorithm>
#include <cstring>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/FontMgr.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "app/Version.h"
#include "game/CutScene.h"
#include "game/MainGame.h"
#include "platform/win/timer.h"

namespace {

// In seconds. It keeps a loader that reports often from spending its time on drawing and
// presenting.
constexpr double kLoadingRedrawInterval = 0.5;

// The top byte of these colours is alpha: FF is opaque, 80 is about half.
constexpr D3DCOLOR kShadowColor = 0xFF000000;
constexpr D3DCOLOR kConsoleGreen = 0xFF80FF80;
constexpr D3DCOLOR kVersionColor = 0x80408040;
constexpr D3DCOLOR kProgressColor = 0xFFA6A392;
constexpr D3DCOLOR kLoadingTitleColor = 0xFFD9D5BF;
// Half-transparent over the black texture "czarne.tga".
constexpr D3DCOLOR kConsoleBarColor = 0x80FFFFFF;

// The overlay uses this step as it is with DrawTextScaled; the open console multiplies it by the
// vertical scale itself.
constexpr float kOverlayLineStep = 21.0f; // layout units between overlay lines
// At 768 rows, 16 lines of 21 starting at 8 end at 344, which leaves room for the input line above
// the bar's lower edge at 384.
constexpr int kOpenConsoleLines = 16;
constexpr DWORD kLoadingTitleFont = 2;

// Pre-transformed vertex with a colour: target pixels, rhw ignored.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};
// The size is also the stride of the vertex buffer. Padding between the fields would no longer
// match the layout that kScreenFVF describes.
static_assert(sizeof(ScreenVertex) == 20);
constexpr DWORD kScreenFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
// A line list shares no corners, so each of the four sides needs its own two vertices.
constexpr UINT kOutlineVertices = 8; // four lines round a rectangle

// The states 2D drawing sets, saved on construction and put back on destruction:
// blending by the vertex alpha, no depth test or write, no culling, no texture, no shaders.
class ScreenDrawStates {
public:
    // Needs a device; the callers make sure there is one. Each old value is read before the new
    // one is set, and the saved arrays share their index with the tables.
    ScreenDrawStates() : device_(g_pD3DInterface) {
        for (size_t i = 0; i < std::size(kRender); ++i) {
            device_->GetRenderState(kRender[i].state, &savedRender_[i]);
            device_->SetRenderState(kRender[i].state, kRender[i].value);
        }
        for (size_t i = 0; i < std::size(kStage); ++i) {
            device_->GetTextureStageState(0, kStage[i].state, &savedStage_[i]);
            device_->SetTextureStageState(0, kStage[i].state, kStage[i].value);
        }
        // GetTexture adds a reference to the texture, which this object holds until its
        // destructor.
        device_->GetTexture(0, &savedTexture_);
        device_->SetTexture(0, nullptr);
        // With no shaders set, the fixed pipeline draws the vertices as kScreenFVF describes them.
        device_->SetVertexShader(nullptr);
        device_->SetPixelShader(nullptr);
        device_->SetFVF(kScreenFVF);
    }
    ~ScreenDrawStates() {
        for (size_t i = 0; i < std::size(kRender); ++i)
            device_->SetRenderState(kRender[i].state, savedRender_[i]);
        for (size_t i = 0; i < std::size(kStage); ++i)
            device_->SetTextureStageState(0, kStage[i].state, savedStage_[i]);
        device_->SetTexture(0, savedTexture_);
        // Gives back the reference that GetTexture added; without this the texture would never be
        // freed.
        if (savedTexture_) savedTexture_->Release();
    }
    // A copy would put the states back a second time and release the same texture reference twice.
    ScreenDrawStates(const ScreenDrawStates&) = delete;
    ScreenDrawStates& operator=(const ScreenDrawStates&) = delete;

private:
    struct RenderValue {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    struct StageValue {
        D3DTEXTURESTAGESTATETYPE state;
        DWORD value;
    };
    // New rows need no other change, since the saved array and both loops take their size from the
    // table.
    static constexpr RenderValue kRender[] = {
        {D3DRS_ALPHABLENDENABLE, TRUE},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
        {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_ZWRITEENABLE, FALSE},
        {D3DRS_ZENABLE, D3DZB_FALSE},
    };
    static constexpr StageValue kStage[] = {
        {D3DTSS_COLOROP, D3DTOP_MODULATE}, {D3DTSS_COLORARG1, D3DTA_TEXTURE},
        {D3DTSS_COLORARG2, D3DTA_DIFFUSE}, {D3DTSS_ALPHAOP, D3DTOP_MODULATE},
        {D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    };

    // Kept so that the states go back to the very device they were read from.
    IDirect3DDevice9* device_;
    DWORD savedRender_[std::size(kRender)] = {};
    DWORD savedStage_[std::size(kStage)] = {};
    IDirect3DBaseTexture9* savedTexture_ = nullptr;
};

// Writes eight vertices, so the target must have room for them.
void FillOutline(ScreenVertex* v, float left, float top, float right, float bottom, D3DCOLOR color) {
    const float corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    for (int side = 0; side < 4; ++side) {
        const float* from = corners[side];
        // The remainder closes the outline: side 3 runs from corner 3, bottom left, back to corner
        // 0, top left.
        const float* to = corners[(side + 1) % 4];
        v[2 * side] = ScreenVertex{from[0], from[1], 0.0f, 1.0f, color};
        v[2 * side + 1] = ScreenVertex{to[0], to[1], 0.0f, 1.0f, color};
    }
}

// Takes the address of the pointer so that it can be cleared. A second call then does nothing, and
// the allocation is counted off only once. The name must be the one given at creation.
void ReleaseOutline(IDirect3DVertexBuffer9** buffer, const char* name) {
    if (!*buffer) return;
    (*buffer)->Release();
    *buffer = nullptr;
    Debug.RemoveAllocation(name);
}

// A managed buffer holding the rectangle's outline, counted under `name`; null when it
// cannot be made or filled.
IDirect3DVertexBuffer9* CreateOutline(const char* name, float left, float top, float right, float bottom,
                                      D3DCOLOR color) {
    // Without a device the result is null, which DrawOutline and ReleaseOutline both accept.
    if (!g_pD3DInterface) return nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (FAILED(g_pD3DInterface->CreateVertexBuffer(kOutlineVertices * sizeof(ScreenVertex),
                                                   D3DUSAGE_WRITEONLY, kScreenFVF, D3DPOOL_MANAGED, &buffer,
                                                   nullptr)))
        return nullptr;
    // Counted as soon as the buffer exists, so the failure path below can use ReleaseOutline and
    // the count stays balanced.
    Debug.AddAllocation(name);
    void* data = nullptr;
    // Offset 0 and size 0 lock the whole buffer.
    if (FAILED(buffer->Lock(0, 0, &data, 0))) {
        ReleaseOutline(&buffer, name);
        return nullptr;
    }
    FillOutline(static_cast<ScreenVertex*>(data), left, top, right, bottom, color);
    buffer->Unlock();
    return buffer;
}

// Expects a ScreenDrawStates object to be alive, as that sets the vertex format and the blending.
void DrawOutline(IDirect3DVertexBuffer9* buffer) {
    if (!buffer) return;
    g_pD3DInterface->SetStreamSource(0, buffer, 0, sizeof(ScreenVertex));
    // The last number counts lines, not vertices: 8 / 2 = 4.
    g_pD3DInterface->DrawPrimitive(D3DPT_LINELIST, 0, kOutlineVertices / 2);
}

} // namespace

// ---- Over the game ----

void EConsole::Render() {
    // Until the level has counted its first frame only the loading title is drawn, and not even
    // that when the loading block is closed.
    if (MainGame.dwLevelFrameCounter == 0) {
        RenderLoadingTitle();
        return;
    }
    FontMgr.SelectFont(0);
    if (m_bVisible)
        RenderOpenConsole();
    else
        RenderOverlayLines();
}

// The newest lines, oldest at the top, each over a black shadow.
void EConsole::RenderOverlayLines() {
    // With 5 lines the ages run 4, 3, 2, 1, 0 at heights 0, 21, 42, 63 and 84. A count of 0 draws
    // nothing.
    unsigned count = m_numConsoleLines; // at most kKeptLines
    for (unsigned i = 0; i < count; ++i) {
        const char* text = KeptLine(int(count - 1 - i));
        float y = kOverlayLineStep * float(i);
        // The shadow goes first, one unit to the right and down, so that the green text covers it.
        FontMgr.DrawTextScaled(text, 3.0f, y + 1.0f, kShadowColor, false, false);
        FontMgr.DrawTextScaled(text, 2.0f, y, kConsoleGreen, false, false);
    }
}

void EConsole::RenderOpenConsole() {
    const float sx = g_Settings.fScaleX, sy = g_Settings.fScaleY;
    if (g_pD3DInterface) {
        m_ConsoleBar.SaveRenderStates(false);
        m_ConsoleBar.Render(true);
        m_ConsoleBar.RestoreRenderStates();
        // Lives to the end of this block, so the earlier states are back before the text is drawn.
        ScreenDrawStates states;
        DrawOutline(m_pVConsoleBar);
    }
    // Cut to whole pixels so that the lines are evenly spaced: a scale of 1.25 gives 26, not
    // 26.25.
    const int step = int(kOverlayLineStep * sy);
    for (int i = 0; i < kOpenConsoleLines; ++i)
        FontMgr.DrawText(KeptLine(kOpenConsoleLines - 1 - i), 14.0f * sx, float(8 + i * step), kConsoleGreen,
                         false, false);
    const float inputY = float(8 + kOpenConsoleLines * step) + 8.0f * sy;
    // One byte more than the input line, for the cursor mark: 79 characters, the mark and the
    // terminating zero.
    char input[kLineSize + 1];
    // Held at the text's length so that the copy does not read past the end of the input.
    size_t cursor = std::min<size_t>(m_Cursor, std::strlen(m_Input));
    std::memcpy(input, m_Input, cursor);
    input[cursor] = '|';
    // Adds the rest behind the mark: "abc" with the cursor at 1 shows as "a|bc".
    CopyStr(input + cursor + 1, sizeof input - cursor - 1, m_Input + cursor);
    FontMgr.DrawText(">", 14.0f * sx, inputY, kConsoleGreen, false, false);
    FontMgr.DrawText(input, 26.0f * sx, inputY, kConsoleGreen, false, false);
    FontMgr.DrawText(kProgramVersionText, 780.0f * sx, float(g_Settings.screenheight) / 2.0f - 36.0f * sy,
                     kVersionColor, false, false);
}

void EConsole::CreateDeviceObjects() {
    // Releasing first lets this be called again, for example after a size change, without losing
    // the old outline buffer.
    ReleaseDeviceObjects();
    const float sx = g_Settings.fScaleX, sy = g_Settings.fScaleY;
    m_ConsoleBar.Create("czarne.tga", 0.0f, 0.0f, float(g_Settings.screenwidth),
                        float(g_Settings.screenheight) / 2.0f, kConsoleBarColor);
    // One unit short of 1024 by 384, so that the right and bottom lines fall inside the bar.
    m_pVConsoleBar = CreateOutline("m_pVConsoleBar", 0.0f, 0.0f, 1023.0f * sx, 383.0f * sy, kConsoleGreen);
}

void EConsole::ReleaseDeviceObjects() {
    m_ConsoleBar.Release();
    ReleaseOutline(&m_pVConsoleBar, "m_pVConsoleBar");
}

// ---- Loading screen ----

void EConsole::RenderLoadingTitle() {
    if (!m_bLoadingOpen) return;
    char title[kFormatSize];
    LoadingTitle(title, sizeof title);
    FontMgr.SelectFont(kLoadingTitleFont);
    FontMgr.DrawText(title, 298.0f * g_Settings.fScaleX, 688.0f * g_Settings.fScaleY, kLoadingTitleColor,
                     false, false);
    // Puts font 0 back for whatever text follows.
    FontMgr.SelectFont(0);
}

// The picture fills the screen width at 1280 : 800 and is centred vertically.
void EConsole::CreateLoadingScreenObjects() {
    ReleaseLoadingScreenObjects();
    const float sx = g_Settings.fScaleX, sy = g_Settings.fScaleY;
    int width = g_Settings.screenwidth;
    // A width of 1024 gives 640 rows, and on a screen of 768 the picture starts at row 64. At 1280
    // by 720 the height is 800 and the offset -40, so the picture is cut at top and bottom.
    int height = int(float(width) / 1280.0f * 800.0f);
    m_LoadingPicture.LoadFromFileSized(LoadingPictureName(), width, height);
    m_fLoadingPictureOffset = float(g_Settings.screenheight - height) / 2.0f;
    // Leaves two layout units on each side of the full bar, which spans 300 to 724 and 720 to 724.
    ProgressBarVB =
        CreateOutline("ProgressBarVB", 298.0f * sx, 718.0f * sy, 726.0f * sx, 726.0f * sy, kProgressColor);
    // Position and colour here are only starting values; RenderProgressBar sets both before each
    // drawing.
    m_ProgressBar.Create("hud_progress_bar.tga", 0.0f, 0.0f, 64.0f, 64.0f, 0xFFFFFFFF);
}

void EConsole::ReleaseLoadingScreenObjects() {
    m_LoadingPicture.Release();
    ReleaseOutline(&ProgressBarVB, "ProgressBarVB");
    m_ProgressBar.Release();
}

// The stage argument is not used. A running cut scene or a closed loading block draws nothing.
bool EConsole::RenderLoadingScreen(int) {
    if (CutScene.IsRunning() || !m_bLoadingOpen) return false;
    if (g_pD3DInterface) g_pD3DInterface->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, FALSE);
    double now = DXUtil_Timer(TIMER_GETABSOLUTETIME);
    // The flag lets the first redraw through whatever the clock says. After a redraw at 10.0 a
    // call at 10.3 returns false and one at 10.5 draws.
    if (m_bLoadingRedrawn && now - m_dLastLoadingRedraw < kLoadingRedrawInterval) return false;
    m_bLoadingRedrawn = true;
    m_dLastLoadingRedraw = now;
    DrawLoadingScreen();
    return true;
}

// Draws and presents a complete frame of its own, so it must not be called between another
// BeginScene and EndScene. The picture comes first because the bar and the title lie on top of it.
void EConsole::DrawLoadingScreen() {
    IDirect3DDevice9* device = g_pD3DInterface;
    if (!device) return;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    m_LoadingPicture.DrawAt(0, int(m_fLoadingPictureOffset));
    RenderProgressBar();
    RenderLoadingTitle();
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

// The bar grows from the left with the loading work done, inside its outline.
void EConsole::RenderProgressBar() {
    const float sx = g_Settings.fScaleX, sy = g_Settings.fScaleY;
    float left = 300.0f * sx;
    // Only the right edge moves: at a width of 1024 a fraction of 0.5 puts it at 300 + 212 = 512.
    m_ProgressBar.SetPos(left, 720.0f * sy, left + LoadingFraction() * 424.0f * sx, 724.0f * sy);
    m_ProgressBar.SetColor(kProgressColor);
    m_ProgressBar.SaveRenderStates(false);
    m_ProgressBar.Render(true);
    m_ProgressBar.RestoreRenderStates();
    // Created after the bar has put its own states back, so the two save and restore pairs do not
    // overlap.
    ScreenDrawStates states;
    DrawOutline(ProgressBarVB);
}

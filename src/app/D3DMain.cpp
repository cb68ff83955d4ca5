/*
 * Brings a full-screen Direct3D 9 device up, draws frames with it and takes it down again. Init
 * starts from the interface already stored in g_pD3D, creates the device with a plain 16-bit depth
 * buffer, then resets it to the depth/stencil format the search found. The rest of the program
 * reaches the device through g_pD3DInterface, and the choices made on the way are left in
 * g_Settings. Render drops the whole frame while the device is lost or the window has no focus.
 * Release lets the game and engine go first, then the device's objects, the device and the
 * interface.
 */
#include "app/D3DMain.h"

#include <cstdio>
#include <string>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/Debug.h"
#include "app/FocusMgr.h"
#include "app/FontMgr.h"
#include "app/Helpers.h"
#include "app/Mouse.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/Env.h"
#include "game/MainGame.h"
#include "game/Menu.h"
#include "player/FX.h"
#include "render/RenderStates.h"
#include "render/Renderer.h"
#include "render/SpriteMgr.h"
#include "platform/win/messages.h"
#include "platform/win/msgbox.h"

D3DMain g_D3DMain;
// Must be set before Init, which copies the pointer without adding a reference; D3DMain::Release
// gives that reference up.
IDirect3D9* g_pD3D = nullptr;
// A second pointer to D3DMain's device that holds no reference of its own, so it is cleared and
// not released.
IDirect3DDevice9* g_pD3DInterface = nullptr;
IDirect3DSurface9* g_pBackBuffer = nullptr;
// The parameters of the Reset that succeeded in Init; all zero until then.
D3DPRESENT_PARAMETERS g_PresentParams{};
IDirect3DVertexDeclaration9* g_pMeshVertexDecl = nullptr;
IDirect3DVertexDeclaration9* g_pSkinMeshVertexDecl = nullptr;

// The offsets are packed: four float3 of 12 bytes reach 48 and the float2 ends at 56, the vertex
// size. Changing one element's type moves every offset after it.
const D3DVERTEXELEMENT9 g_MeshVertexElements[6] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
    {0, 36, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BINORMAL, 0},
    {0, 48, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// Packed as well: the float4 weights run from 12 to 28, the four index bytes to 32, three float3
// to 68 and the float2 to 76.
const D3DVERTEXELEMENT9 g_SkinMeshVertexElements[8] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDWEIGHT, 0},
    {0, 28, D3DDECLTYPE_UBYTE4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
    {0, 32, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 44, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
    {0, 56, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BINORMAL, 0},
    {0, 68, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

namespace {

// Depth/stencil candidates in search order, each tried only when the requested depth
// (D) and stencil (S) bits allow it.
struct DepthCandidate {
    D3DFORMAT format;
    DWORD maxDepth;
    DWORD maxStencil; // 0: only S = 0
};
// The first format that passes wins, so the order is the preference. A request for 15 depth and 4
// stencil bits skips D16, D15S1 and D24X8 and tries D24S8, then D24X4S4.
const DepthCandidate kDepthCandidates[] = {
    {D3DFMT_D16, 16, 0},   {D3DFMT_D15S1, 15, 1},   {D3DFMT_D24X8, 24, 0},
    {D3DFMT_D24S8, 24, 8}, {D3DFMT_D24X4S4, 24, 4}, {D3DFMT_D32, 32, 0},
};

void Traced(HRESULT hr, const char* call) {
    char line[128];
    std::snprintf(line, sizeof line, "g_pD3DInterface->%s %s", call, SUCCEEDED(hr) ? "OK" : "failed");
    TraceTechs(line);
}

void PrintCut(const char* label, const char* value) {
    std::string line = std::string(label) + value;
    if (line.size() > 255) line.resize(255); // longer text is cut
    Console.Print(line.c_str());
    TraceTechs(line.c_str());
}

} // namespace

void TraceTechs(const char* text) {
    if (g_Settings.raporttechs) LogToFile(text, "!techs.txt");
}

// Not a pure builder: it also stores the multisample support and the depth format in g_Settings.
// The last call must therefore describe the mode that is really used, which is why Init calls it
// again before falling back to D16.
D3DPRESENT_PARAMETERS D3DMain::CreationParams(D3DFORMAT depthFormat) {
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = UINT(g_Settings.screenwidth);
    params.BackBufferHeight = UINT(g_Settings.screenheight);
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    g_Settings.bMultiSampleSupported = CheckMultiSample(D3DFMT_X8R8G8B8);
    bool multiSample = g_Settings.bMultiSampleSupported && g_Settings.EnableAntialiasing;
    params.MultiSampleType = multiSample ? D3DMULTISAMPLE_4_SAMPLES : D3DMULTISAMPLE_NONE;
    params.MultiSampleQuality = 0;
    // Direct3D 9 accepts multisampling only with the DISCARD swap effect, so the two settings
    // belong together.
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // With no window named here, Direct3D uses the focus window passed to CreateDevice.
    params.hDeviceWindow = nullptr;
    params.Windowed = FALSE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = depthFormat;
    params.Flags = 0;
    params.FullScreen_RefreshRateInHz = 0;
    // Present does not wait for the vertical retrace, so the display does not limit the frame
    // rate.
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    g_Settings.iDepthStencilFormat = std::int32_t(depthFormat);
    return params;
}

// Hardware vertex processing three times (the back-buffer format set again before each
// retry), then software vertex processing without light.
bool D3DMain::CreateDeviceWithFallbacks(HWND window, D3DPRESENT_PARAMETERS& params) {
    // The parameters go in by reference because CreateDevice may write to them; setting the format
    // again gives each hardware retry a known value.
    auto create = [&](DWORD behavior) {
        return m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, behavior, &params,
                                    &m_pDevice);
    };
    if (SUCCEEDED(create(D3DCREATE_HARDWARE_VERTEXPROCESSING))) return true;
    Console.Print("First Create failed, checking for different format");
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (SUCCEEDED(create(D3DCREATE_HARDWARE_VERTEXPROCESSING))) return true;
    Console.Print("Second Create failed, checking for last different format");
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (SUCCEEDED(create(D3DCREATE_HARDWARE_VERTEXPROCESSING))) return true;
    Console.Print("Switching to no light mode");
    Console.Print("Your video hardware seems to be not compatible with hardware TnL");
    Console.Print("You will not have light in the game, sorry.");
    // Set before the last attempt, so it stays true whether or not software processing works.
    g_Settings.bNoLight = true;
    return SUCCEEDED(create(D3DCREATE_SOFTWARE_VERTEXPROCESSING));
}

// The request travels to FindDepthStencilFormat in the two member fields. The first pass asks for
// 4 stencil bits; the second asks for 1, which newly admits D15S1. If both fail, the answer is
// D16, which has no stencil bits at all.
D3DFORMAT D3DMain::SearchDepthStencil() {
    D3DFORMAT format = D3DFMT_D16;
    m_dwDepthBits = 15;
    m_dwStencilBits = 4;
    if (FindDepthStencilFormat(D3DFMT_X8R8G8B8, &format)) return format;
    LogToFile("4-bit stencil failed");
    m_dwDepthBits = 15;
    m_dwStencilBits = 1;
    if (FindDepthStencilFormat(D3DFMT_X8R8G8B8, &format)) return format;
    LogToFile("Second FindStencilFormat failed");
    Console.Print("Running game WITHOUT stencil shadows!");
    return D3DFMT_D16;
}

// A declaration that already exists is kept, so a repeated call does not leak it. Release frees
// both.
bool D3DMain::CreateVertexDeclarations() {
    if (!g_pMeshVertexDecl && FAILED(m_pDevice->CreateVertexDeclaration(g_MeshVertexElements, &g_pMeshVertexDecl)))
        return false;
    if (!g_pSkinMeshVertexDecl &&
        FAILED(m_pDevice->CreateVertexDeclaration(g_SkinMeshVertexElements, &g_pSkinMeshVertexDecl)))
        return false;
    return true;
}

// Every early return comes before m_bInitOK is set, though a device may already exist by then.
void D3DMain::Init(HWND window) {
    m_pD3D = g_pD3D;
    if (!m_pD3D) {
        MessageBoxA(nullptr, "DX9.0c or newer could not have been found!", "Qv message", MB_OK);
        return;
    }
    D3DDISPLAYMODE mode{};
    if (FAILED(m_pD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) return;
    TraceTechs("D3DMain::Init: adapter display mode");
    LogAdapter();

    // D16 is only a starting mode to get a device; the searched format comes in with the Reset
    // below.
    D3DPRESENT_PARAMETERS params = CreationParams(D3DFMT_D16);
    if (!CreateDeviceWithFallbacks(window, params)) {
        LogToFile("First CreateDevice failed");
        MessageBoxA(nullptr, TextMgr.GetText(">NoMode"), "Quarvel", MB_OK);
        return;
    }
    TraceTechs("D3DMain::Init: device created");
    g_pD3DInterface = m_pDevice;
    // The baseline for Debug's memory figures: what is allocated from here on counts as taken.
    Debug.RecordStartVideoMemory();

    D3DFORMAT depthFormat = SearchDepthStencil();
    params = CreationParams(depthFormat);
    // Reset fails while default-pool resources or back-buffer references are held, so the render
    // target, the fonts and the engine have to come after it.
    if (FAILED(m_pDevice->Reset(&params))) {
        params = CreationParams(D3DFMT_D16);
        // A failed Reset leaves the device unusable until another one succeeds, so this second try
        // decides whether Init can go on.
        if (FAILED(m_pDevice->Reset(&params))) {
            TraceTechs("Stencil mode reset failed");
            // Said aloud rather than stopping silently.
            LogToFile("Stencil mode reset failed");
            MessageBoxA(nullptr, TextMgr.GetText(">NoMode"), "Quarvel", MB_OK);
            return;
        }
    }
    TraceTechs("D3DMain::Init: depth/stencil mode set");
    if (!CreateVertexDeclarations()) return;

    m_bInitOK = 1;
    // GetRenderTarget adds a reference to the surface, which Release has to give back.
    m_pDevice->GetRenderTarget(0, &g_pBackBuffer);
    g_PresentParams = params;
    FontMgr.CreateFonts();
    // Puts the loading title on the screen before Engine.Init runs.
    FirstRender();
    CheckDeviceCaps();
    TraceTechs("D3DMain::Init: engine");
    Engine.Init(window);
    // Runs after Engine.Init, so these states override whatever was set on the device before.
    InitRenderStates();
    Environment.SetFogColor(0, 0);
    Environment.SetFogFar(10000.0f, 0);
    Environment.SetFogNear(0.0f, 0);
    TraceTechs("D3DMain::Init: done");
}

void D3DMain::FirstRender() {
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    m_pDevice->BeginScene();
    Console.RenderLoadingTitle();
    m_pDevice->EndScene();
    m_pDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

void D3DMain::Render() {
    if (!m_pDevice) return;
    // Tested before any game code, so a lost device skips the preparation steps as well as the
    // drawing.
    if (FAILED(m_pDevice->TestCooperativeLevel())) {
        TraceTechs("Wykryto defoka z D3DMain::Render");
        return;
    }
    if (!FocusMgr.m_bOnFocus) {
        TraceTechs("Proba wywolania D3DMain::Render z defoka!");
        return;
    }
    // All preparation runs before the back buffer is cleared and the scene is opened.
    MainGame.PreRender();
    Engine.Prerender();
    Renderer.PreRenderScene();
    SpriteMgr.Update();
    FX.UpdateSprites();
    TraceTechs("After FX.UpdateSprites()");

    // The camera's background colour counts only once a world is loaded; otherwise the screen is
    // cleared to opaque black.
    D3DCOLOR clear = Engine.bWorldLoaded ? Camera.dwBackgroundColor : 0xFF000000;
    Traced(
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, clear, 1.0f, 0),
        "Clear()");
    Traced(m_pDevice->BeginScene(), "BeginScene()");
    // With the menu on, the engine draws even without a world, and the menu takes the place of the
    // game's own layer. With neither, only the console appears.
    if (Menu.m_bOn || Engine.bWorldLoaded) {
        Engine.Render();
        if (Menu.m_bOn)
            Menu.Render();
        else
            MainGame.Render();
    }
    // Drawn last inside the scene, so it lies over the menu or the game.
    Console.Render();
    Traced(m_pDevice->EndScene(), "EndScene()");
    Traced(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), "Present()");
    if (Engine.bScreenshotRequest) Engine.SaveScreenshot();
}

// The game and the engine go first, while the device they draw with still exists.
void D3DMain::Release() {
    Engine.OnExitWorld();
    MainGame.Release();
    Engine.Release();
    // The declarations hold the device; they go with it rather than outlive it.
    for (IUnknown** held :
         {reinterpret_cast<IUnknown**>(&g_pBackBuffer), reinterpret_cast<IUnknown**>(&g_pMeshVertexDecl),
          reinterpret_cast<IUnknown**>(&g_pSkinMeshVertexDecl)}) {
        if (*held) (*held)->Release();
        *held = nullptr;
    }
    if (m_pDevice) {
        // Follows the surface and the declarations, because each of them keeps the device alive.
        m_pDevice->Release();
        m_pDevice = nullptr;
        g_pD3DInterface = nullptr;
    }
    if (m_pD3D) {
        m_pD3D->Release();
        m_pD3D = nullptr;
    }
}

// Returns 0 whether or not the message was used, so the result tells the caller nothing. Without
// focus nothing gets through, timer ticks included.
LRESULT D3DMain::OnWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (!FocusMgr.m_bOnFocus) return 0;
    switch (message) {
    case WM_KEYDOWN:
        Engine.OnKeyDown(wParam);
        break;
    case WM_KEYUP:
        Engine.OnKeyUp(wParam);
        break;
    // Mouse and keyboard polling hang on the timer message, so its interval sets how often they
    // run.
    case WM_TIMER:
        Mouse.Update();
        CmdMgr.PollKeyboard();
        break;
    default:
        break;
    }
    return 0;
}

void D3DMain::InitRenderStates() {
    if (!m_pDevice) return;
    m_pDevice->SetRenderState(D3DRS_ZENABLE, TRUE);
    RenderStates.SetCullCCW();
    // The setting is read only when this method runs; changing it later needs another call to
    // show.
    m_pDevice->SetRenderState(D3DRS_FILLMODE, g_Settings.WireFrame ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pDevice->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    m_pDevice->SetRenderState(D3DRS_FOGENABLE, FALSE);
    m_pDevice->SetRenderState(D3DRS_DITHERENABLE, FALSE);
    m_pDevice->SetRenderState(D3DRS_CLIPPING, TRUE);
    m_pDevice->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
    m_pDevice->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    m_pDevice->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    // Linear vertex fog is only prepared here: it shows once D3DRS_FOGENABLE is switched on.
    m_pDevice->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    m_pDevice->SetRenderState(D3DRS_RANGEFOGENABLE, FALSE);
}

void D3DMain::QueryVideoMemory() {
    // Shifting by 20 turns bytes into whole megabytes. Debug caps the byte count at 32 bits, so
    // the result never exceeds 4095.
    std::int32_t megabytes = std::int32_t(Debug.GetTotalVideoMemory() >> 20);
    g_Settings.iVideoMemoryMB = megabytes;
    // Tier 0 has the most memory: 512 MB gives 0, 256 gives 1 and 128 gives 2. In the editor Debug
    // reports 0 bytes, which lands in tier 2.
    g_Settings.iVideoMemoryTier = megabytes > 260 ? 0 : megabytes >= 130 ? 1 : 2;
}

// Asks about full-screen use (FALSE), in line with the Windowed value in CreationParams. Without
// an interface the answer is no.
bool D3DMain::CheckMultiSample(D3DFORMAT format) {
    return m_pD3D && SUCCEEDED(m_pD3D->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, format,
                                                                  FALSE, D3DMULTISAMPLE_4_SAMPLES, nullptr));
}

// Reads the wanted bits from m_dwDepthBits and m_dwStencilBits, so set both first. The output is
// written only on success.
bool D3DMain::FindDepthStencilFormat(D3DFORMAT adapterFormat, D3DFORMAT* format) {
    for (const DepthCandidate& candidate : kDepthCandidates) {
        // The depth bits are a minimum, so 15 also admits 16, 24 and 32. A format without stencil
        // passes only when none was asked for.
        bool allowed =
            m_dwDepthBits <= candidate.maxDepth &&
            (candidate.maxStencil == 0 ? m_dwStencilBits == 0 : m_dwStencilBits <= candidate.maxStencil);
        if (!allowed) continue;
        if (FAILED(m_pD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, adapterFormat,
                                             D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, candidate.format)))
            continue;
        // The check above shows that the adapter knows the format; this one shows that it works
        // together with the colour format of the back buffer.
        if (FAILED(m_pD3D->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, adapterFormat,
                                                  adapterFormat, candidate.format)))
            continue;
        *format = candidate.format;
        return true;
    }
    return false;
}

// One usable format is enough, so the order does not matter here and the search's bit counts play
// no part.
bool D3DMain::CheckDepthFormats() {
    const D3DFORMAT formats[] = {D3DFMT_D32, D3DFMT_D15S1, D3DFMT_D24S8,
                                 D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24X4S4};
    for (D3DFORMAT format : formats)
        if (SUCCEEDED(m_pD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                                D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, format)))
            return true;
    return false;
}

bool D3DMain::CheckPixelShader30() {
    // Zeroed so that a failed GetDeviceCaps leaves version 0, which reads as not supported.
    D3DCAPS9 caps{};
    m_pDevice->GetDeviceCaps(&caps);
    // The macro puts the major version above the minor one, so a plain comparison also accepts
    // later models.
    if (caps.PixelShaderVersion >= DWORD(D3DPS_VERSION(3, 0))) {
        g_Settings.bPS30Present = true;
        Console.Print("PixelShader model 3.0 detected.");
        return true;
    }
    Console.Print("PixelShader model 3.0 not supported!");
    return false;
}

void D3DMain::CheckDeviceCaps() {
    g_Settings.bPS30Supported = CheckPixelShader30();
    g_Settings.bDepthFormatsSupported = CheckDepthFormats();
}

void D3DMain::LogAdapter() {
    D3DADAPTER_IDENTIFIER9 id{};
    // The adapter's text is only informative, so a failure is passed over and Init carries on.
    if (FAILED(m_pD3D->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &id))) return;
    PrintCut("> Driver: ", id.Driver);
    PrintCut("> Description: ", id.Description);
}

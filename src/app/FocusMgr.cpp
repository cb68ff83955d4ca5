/*
 * Carries the game through the loss and reset of the Direct3D device. CheckState asks the device
 * for its state and calls LoseFocus on a loss or GainFocus once a reset is possible. LoseFocus
 * saves the mouse state and fog colour that GainFocus puts back after the reset. GainFocus
 * releases the device's resources, resets it and rebuilds them, and sets the focused flag only at
 * its end.
 */
#include "app/FocusMgr.h"

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/FontMgr.h"
#include "app/Mouse.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/Env.h"
#include "game/Menu.h"
#include "render/AutoMap.h"
#include "render/DepthMgr.h"
#include "render/EffectMgr.h"
#include "render/PostProcess.h"
#include "render/RenderOccluder.h"
#include "render/SkyProjector.h"

EFocusMgr FocusMgr;

namespace {

const char* ResetFailureText(HRESULT hr) {
    switch (hr) {
    case D3DERR_INVALIDCALL:
        return "Invalid call!";
    case D3DERR_OUTOFVIDEOMEMORY:
        return "Out of video memory!";
    case E_OUTOFMEMORY:
        return "Out of memory!";
    case D3DERR_DEVICEREMOVED:
        return "Device removed";
    case D3DERR_DEVICELOST:
        return "Device lost";
    case D3DERR_DRIVERINTERNALERROR:
        return "Driver internal error";
    // For other codes the caller prints just its general message.
    default:
        return nullptr;
    }
}

// Direct3D 9 refuses a Reset while default-pool resources are still held, so this runs before it.
// A failed Reset leads here again on the next try, so each release must bear being repeated.
void ReleaseDeviceResources() {
    Engine.LoseFocus();
    DepthMgr.OnLostDevice();
    SkyProjector.ReleaseTextures();
    PostProcess.Release();
    RenderOccluder.ReleaseTarget();
    AutoMap.ReleaseResources();
    FontMgr.OnLostDevice();
    if (g_pBackBuffer) g_pBackBuffer->Release();
    // Cleared so that another try after a failed Reset does not release it twice.
    g_pBackBuffer = nullptr;
}

void RecreateDeviceResources() {
    EffectMgr.OnResetDevice();
    Engine.GainFocus();
    AutoMap.CreateResources();
    DepthMgr.OnResetDevice();
    SkyProjector.CreateAllRenderTextures();
    PostProcess.CreateResources();
    RenderOccluder.CreateTarget();
    FontMgr.OnResetDevice();
}

} // namespace

// The simulated device knows only lost, not reset and usable: any other answer counts
// as lost, so nothing touches a device in an unknown state.
bool EFocusMgr::CheckState() {
    if (!g_pD3DInterface) return false;
    HRESULT hr = g_pD3DInterface->TestCooperativeLevel();
    if (hr == D3DERR_DEVICENOTRESET) {
        Console.Print("hr==D3DERR_DEVICENOTRESET, trying to gain focus");
        GainFocus();
        // False even if the reset worked: this frame is skipped, and the next call finds D3D_OK
        // with the flag set.
        return false;
    }
    if (hr == D3D_OK) {
        if (m_bOnFocus) return true;
        Console.Print("*** TestCooperativeLevel()==D3D_OK, but m_bOnFocus==false!");
        GainFocus();
        return false;
    }
    // Runs once per loss; repeating it each frame would overwrite the saved mouse state and fog
    // colour.
    if (m_bOnFocus) LoseFocus();
    return false;
}

void EFocusMgr::LoseFocus() {
    Mouse.SaveState();
    Environment.GetFogColor(&m_dwSavedFogColor, 0);
    Engine.ReleaseMouse();
    if (!Console.m_bVisible) Engine.UnacquireInput();
    EffectMgr.OnLostDevice();
    m_bOnFocus = 0;
    Console.Print("Focus lost");
}

void EFocusMgr::GainFocus() {
    TraceTechs("*** GainFocus");
    ReleaseDeviceResources();
    HRESULT hr = g_pD3DInterface->Reset(&g_PresentParams);
    if (FAILED(hr)) {
        TraceTechs("*** Reset failed");
        Console.Print("Reset failed!");
        if (const char* reason = ResetFailureText(hr)) Console.Print(reason);
        m_bOnFocus = 0; // also when the device went to "not reset" without a loss seen
        return;
    }
    Engine.InitMouse();
    Mouse.RestoreState();
    if (!Console.m_bVisible && !Menu.m_bOn) {
        Engine.AcquireInput();
        Engine.UnacquireInput();
        Engine.AcquireInput();
    }
    // Reset puts all render states back to their defaults, so they are set again before anything
    // draws.
    g_D3DMain.InitRenderStates();
    // This takes a new reference, which ReleaseDeviceResources must drop before the next Reset.
    g_pD3DInterface->GetRenderTarget(0, &g_pBackBuffer);
    float gamma = 1.0f;
    Camera.GetGamma(&gamma);
    Camera.SetGamma(gamma);
    Environment.GainFocus();
    Camera.ReapplyFarZ();
    RecreateDeviceResources();
    Console.ReapplyVariables();
    // Comes after the environment and console steps, so the colour saved at the loss is the last
    // one set here.
    Environment.SetFogColor(m_dwSavedFogColor, 0);
    m_bOnFocus = 1;
    Console.Print("Focus gained");
    TraceTechs("*** Focus gained");
}

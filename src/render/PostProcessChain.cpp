// The post-processing frame: the scene redirected into MainTex, then bloom, depth of
// field, motion blur and the composition onto the back buffer; and the per-frame
// decision whether motion blur runs.
#include "app/D3DMain.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "game/CutScene.h"
#include "game/MainGame.h"
#include "game/Menu.h"
#include "game/Panel.h"
#include "player/OBE.h"
#include "player/Player.h"
#include "render/PostProcess.h"

namespace {

// Runs the picture through a chain of full-screen passes that ends on the surface bound when
// Render starts. Bloom turns MainTex into TargetTex; depth of field and motion blur, when on, pass
// through BloomTex2 and leave their result in TargetTex again, which the composition reads.
// MotionBlurTex carries the blurred picture over to the next frame. BeginScene and EndScene must
// be paired before Render, because all three use m_pSavedTarget. Update chooses whether motion
// blur runs, while the blur and flash timers count down as they are drawn.
constexpr float kMotionBlurScale = 0.6f;
constexpr float kBlurTimeFade = 0.3f;
constexpr float kHealthColourScale = 1.2f;
constexpr float kMonochromeAmount = 0.1f;
constexpr float kMinMouseSensitivityForBlur = 0.15f;
constexpr float kRecentBulletHit = 0.15f;
constexpr float kRecentExplosion = 4.0f;

IDirect3DDevice9* Device() {
    return g_pD3DInterface;
}

void Copy(IDirect3DSurface9* from, IDirect3DSurface9* to) {
    // Linear filtering matters where the sizes differ, as when the full-size result goes into the
    // half-size motion-blur history.
    Device()->StretchRect(from, nullptr, to, nullptr, D3DTEXF_LINEAR);
}

// Every pass of the effect's current technique over the vertices, as a strip of two
// triangles.
void DrawPasses(ID3DXEffect* effect, const void* vertices, UINT stride) {
    UINT passes = 0;
    // Parameters have to be set before this call. Flags of 0 make the effect save the device state
    // here and restore it in End.
    effect->Begin(&passes, 0);
    for (UINT pass = 0; pass < passes; ++pass) {
        effect->BeginPass(pass);
        Device()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, stride);
        effect->EndPass();
    }
    effect->End();
}

} // namespace

void EPostProcess::BeginScene() {
    if (!Live() || !MainSurf) return;
    // The getter adds a reference, which EndScene releases.
    Device()->GetRenderTarget(0, &m_pSavedTarget);
    Device()->SetRenderTarget(0, MainSurf);
    // Clears until Render has completed once and set the flag; from then on the target is entered
    // with its old contents.
    if (!m_bMainReady)
        Device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFFFFFFFF, 1.0f, 0);
}

void EPostProcess::EndScene() {
    // The saved pointer shows whether BeginScene redirected, so a skipped Begin leaves the device
    // untouched here.
    if (!Live() || !m_pSavedTarget) return;
    Device()->SetRenderTarget(0, m_pSavedTarget);
    m_pSavedTarget->Release();
    m_pSavedTarget = nullptr;
}

void EPostProcess::BeginStep(IDirect3DSurface9* target, D3DXHANDLE technique) {
    Device()->SetRenderTarget(0, target);
    m_pEffect->SetTechnique(technique);
}

void EPostProcess::Render() {
    if (!m_bCreated || MainGame.dwLevelFrameCounter < kFirstLevelFrame) return;
    // The targets are missing after Release; they are rebuilt at the next frame drawn. If that
    // fails part way, MotionBlurTex stays null and the next test leaves.
    if (!MainTex) CreateResources();
    if (!MotionBlurTex || g_Settings.WireFrame || !m_pEffect) return;
    Console.Trace("EPostProcess::Render");
    IDirect3DDevice9* device = Device();
    // FVF 0 first: here setting an FVF replaces the declaration.
    device->SetFVF(0);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetVertexDeclaration(m_pDecl);
    // Kept through the whole chain, since the steps rebind target 0; RenderToScreen sets it again
    // and releases the reference.
    device->GetRenderTarget(0, &m_pSavedTarget);
    RenderBloom();
    if (g_Settings.bDepthOfField) {
        // A texture cannot be read while it is the render target, so the filter reads TargetTex
        // and writes BloomSurf2.
        BeginStep(BloomSurf2, m_Handles.FilterDoF);
        m_pEffect->SetTexture(m_Handles.tSceneColor, TargetTex);
        m_pEffect->SetTexture(m_Handles.tBlurDepth, DepthTex);
        // The effect gets half the stored size: the default 4 is passed as 2.
        m_pEffect->SetFloat(m_Handles.maxCoC, m_fCoCSize * 0.5f);
        DrawPasses(m_pEffect, m_ScreenQuad, sizeof(PostVertex));
        if (m_bMotionBlur) {
            RenderMotionBlur();
        } else {
            // The composition reads TargetTex, so the filtered picture is copied back. The history
            // is now a frame old and is marked invalid, so blur starting later does not mix in a
            // stale picture.
            Copy(BloomSurf2, TargetSurf);
            m_bHistoryValid = 0;
        }
    } else if (m_bMotionBlur) {
        // RenderMotionBlur takes its input from BloomTex2, where depth of field would have left
        // it. With both effects off, TargetTex already holds the bloom result.
        Copy(TargetSurf, BloomSurf2);
        RenderMotionBlur();
    }
    RenderToScreen();
    m_bMainReady = 1;
}

void EPostProcess::RenderBloom() {
    // Two half-size textures alternate, because a pass cannot read its own target: the reduced
    // scene goes to 1, the horizontal blur to 0, and the vertical blur back to 1. Combine then
    // joins that with the untouched MainTex at full size.
    BeginStep(BloomSurf[1], m_Handles.DownFilter);
    m_pEffect->SetFloat(m_Handles.g_fBloomCone, m_fBloomCone);
    m_pEffect->SetFloat(m_Handles.g_fBloomPower, m_fBloomPower);
    m_pEffect->SetTexture(m_Handles.tSceneColor, MainTex);
    DrawPasses(m_pEffect, m_ScreenQuad, sizeof(PostVertex));

    BeginStep(BloomSurf[0], m_Handles.BloomHorizontal);
    m_pEffect->SetTexture(m_Handles.tSceneColor, BloomTex[1]);
    DrawPasses(m_pEffect, m_ScreenQuad, sizeof(PostVertex));

    BeginStep(BloomSurf[1], m_Handles.BloomVertical);
    m_pEffect->SetTexture(m_Handles.tSceneColor, BloomTex[0]);
    DrawPasses(m_pEffect, m_ScreenQuad, sizeof(PostVertex));

    BeginStep(TargetSurf, m_Handles.Combine);
    m_pEffect->SetTexture(m_Handles.tSceneColor, MainTex);
    m_pEffect->SetTexture(m_Handles.tBloomBlur, BloomTex[1]);
    DrawPasses(m_pEffect, m_ScreenQuad, sizeof(PostVertex));
}

void EPostProcess::RenderMotionBlur() {
    // Without a valid history there is nothing to blend with, so the first frame goes through
    // unchanged and just starts one.
    if (m_bHistoryValid) {
        BeginStep(TargetSurf, m_Handles.MotionBlur);
        m_pEffect->SetTexture(m_Handles.tSceneColor, BloomTex2);
        m_pEffect->SetTexture(m_Handles.tBloomBlur, MotionBlurTex);
        // A running blur time sets the strength and fades with it: 1.0 gives 0.6 and 0.5 gives
        // 0.3. Otherwise the mouse sensitivity is scaled in the same way.
        const float coef = m_fBlurTime > 0.0f ? m_fBlurTime * kMotionBlurScale
                                              : g_Settings.fMouseSensitivity * kMotionBlurScale;
        m_pEffect->SetFloat(m_Handles.fMotionBlurCoef, coef);
        // Lowered after use, so this frame still has the old strength. At a frame time of 0.02 it
        // drops by 0.006.
        m_fBlurTime -= Engine.fFrameTime * kBlurTimeFade;
        if (m_fBlurTime < 0.0f) m_fBlurTime = 0.0f;
        DrawPasses(m_pEffect, m_ScreenQuad, sizeof(PostVertex));
    } else {
        Copy(BloomSurf2, TargetSurf);
    }
    // Stores the blended result, not the sharp input, so older frames live on in the history with
    // falling weight and form a trail.
    Copy(TargetSurf, MotionBlurSurf);
    m_bHistoryValid = 1;
}

// The strip's corners with the camera's far-plane corners: top-right, bottom-right,
// top-left, bottom-left.
void EPostProcess::FillToScreenQuad() {
    // Refilled for each composition because the corners follow the camera. The camera lists them
    // around the rectangle, while a strip needs them in zigzag order, hence the indices 1, 2, 0,
    // 3.
    const D3DXVECTOR3* far = Camera.vFarCorners; // top-left, top-right, bottom-right, bottom-left
    m_ToScreenQuad[0] = {D3DXVECTOR3(1, 1, 0), far[1], {}, 1.0f, 0.0f};
    m_ToScreenQuad[1] = {D3DXVECTOR3(1, -1, 0), far[2], {}, 1.0f, 1.0f};
    m_ToScreenQuad[2] = {D3DXVECTOR3(-1, 1, 0), far[0], {}, 0.0f, 0.0f};
    m_ToScreenQuad[3] = {D3DXVECTOR3(-1, -1, 0), far[3], {}, 0.0f, 1.0f};
}

// The colour amount of the composition, 1 for full colour.
float EPostProcess::ColourAmount() const {
    float amount = 1.0f;
    // The maximum-health test also guards the division below.
    if (!Panel.WideScreen && !Engine.bScriptedCamera && !Menu.m_bOn && g_PlayerState.m_fMaxHealth > 0.0f) {
        const float v = g_PlayerState.m_fHealth / g_PlayerState.m_fMaxHealth * kHealthColourScale;
        // Colour starts to fade below five sixths of full health: 90 of 100 gives 1.08 and leaves
        // full colour, 50 of 100 gives 0.6.
        if (v <= 1.0f) amount = v;
    }
    // These two replace the health result rather than combine with it, so even at zero health the
    // amount is 0.1.
    if (m_bMonochrome) amount = kMonochromeAmount;
    if (CutScene.IsRunning() && CutScene.bBlackWhite) amount = kMonochromeAmount;
    return amount;
}

void EPostProcess::RenderToScreen() {
    IDirect3DDevice9* device = Device();
    if (m_pSavedTarget) {
        device->SetRenderTarget(0, m_pSavedTarget);
        m_pSavedTarget->Release();
        m_pSavedTarget = nullptr;
    }
    device->SetFVF(0);
    device->SetPixelShader(nullptr);
    device->SetVertexShader(nullptr);
    // The composition quad uses the 56-byte mesh layout, not PostVertex, so the chain's
    // declaration has to be replaced before drawing.
    device->SetVertexDeclaration(g_pMeshVertexDecl);
    FillToScreenQuad();
    m_pEffect->SetTechnique(m_Handles.ToScreen);
    UINT passes = 0;
    m_pEffect->Begin(&passes, 0);
    m_pEffect->SetTexture(m_Handles.tSceneColor, TargetTex);
    // The mask is bound just while the view is on; g_bBW tells the effect which case applies.
    if (m_bBW) m_pEffect->SetTexture(m_Handles.tBW, BWTex);
    m_pEffect->SetBool("g_bBW", m_bBW ? TRUE : FALSE);
    m_pEffect->SetFloat("g_fBW", ColourAmount());
    // Half the flash value is passed before the timer is lowered: a flash of 1.0 starts at 0.5 and
    // reaches zero once the frame times add up to 1.0.
    m_pEffect->SetFloat("g_fRed", m_fRedFlash * 0.5f);
    m_fRedFlash -= Engine.fFrameTime;
    if (m_fRedFlash < 0.0f) m_fRedFlash = 0.0f;
    m_pEffect->CommitChanges();
    for (UINT pass = 0; pass < passes; ++pass) {
        m_pEffect->BeginPass(pass);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, m_ToScreenQuad, sizeof(ToScreenVertex));
        m_pEffect->EndPass();
    }
    m_pEffect->End();
}

void EPostProcess::Update() {
    if (!m_bCreated) return;
    // Recomputed from the blur time at each call, so the causes tested below must still hold to
    // keep the blur on.
    m_bMotionBlur = m_fBlurTime > 0.0f;
    // Below a sensitivity of 0.15 the causes below are ignored, but a running blur time still
    // keeps the blur on.
    if (g_Settings.fMouseSensitivity < kMinMouseSensitivityForBlur) return;
    const bool cameraBlur = EngineObject.bCameraPositioningOn && EngineObject.CameraPositioning.bMotionBlur;
    // A hit counts for 0.15 and an explosion for 4.0 in the units of the player's timers; the
    // remaining causes last as long as their flags. None of them sets m_fBlurTime, so on their own
    // they blur with the strength taken from the mouse sensitivity.
    if (Player.m_fTimeSinceHit < kRecentBulletHit || Player.m_fTimeSinceExplosion < kRecentExplosion ||
        m_bScriptedMotionBlur || g_PlayerState.m_bDead || g_PlayerState.m_bGameOver || cameraBlur || OBE.bActive)
        m_bMotionBlur = 1;
}

/*
 * Opens and closes effect techniques and switches the device's blending, culling and sampler
 * settings, keeping the current mode in fields of the shared RenderStates object. BeginTechnique
 * opens a technique's first pass and EndPass closes it. The transparent and translucent modes
 * exclude each other, so beginning one first ends the other when its flag is set. The flags follow
 * only the calls made here, so a state set directly on the device can leave them out of step.
 */
#include "render/RenderStates.h"

#include <algorithm>
#include <cstring>

#include "app/D3DMain.h"
#include "app/Settings.h"
#include "render/EffectMgr.h"

ERenderStates RenderStates;

namespace {

constexpr DWORD kRenderStateStages = 16;

void SetDeviceState(D3DRENDERSTATETYPE state, DWORD value) {
    if (g_pD3DInterface) g_pD3DInterface->SetRenderState(state, value);
}

// Blending as both alpha modes set it.
void SetAlphaBlending(DWORD alphaRef, BOOL alphaTest, DWORD alphaFunc) {
    SetDeviceState(D3DRS_ALPHABLENDENABLE, TRUE);
    SetDeviceState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetDeviceState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    SetDeviceState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    SetDeviceState(D3DRS_ALPHAREF, alphaRef);
    SetDeviceState(D3DRS_ALPHATESTENABLE, alphaTest);
    SetDeviceState(D3DRS_ALPHAFUNC, alphaFunc);
}

void SetEffectBool(strefekt* effect, D3DXHANDLE strefekt::*field, BOOL value) {
    if (effect && effect->pEffect) effect->pEffect->SetBool(effect->*field, value);
}

} // namespace

bool ERenderStates::BeginTechnique(ID3DXEffect* effect, D3DXHANDLE technique, bool resetState) {
    if (!effect) return false;
    if (techniqueOpen) EndPass(effect);
    if (g_pD3DInterface) {
        g_pD3DInterface->SetVertexShader(nullptr);
        g_pD3DInterface->SetPixelShader(nullptr);
        g_pD3DInterface->SetFVF(0);
    }
    effect->SetTechnique(technique);
    hTechnique = technique;
    UINT passes = 0;
    // With flags 0, Begin saves the device state the effect changes and End restores it, so the
    // cleared shaders above are what comes back. Only the first pass is run, whatever count is
    // returned.
    effect->Begin(&passes, 0);
    effect->BeginPass(0);
    techniqueOpen = 1;
    // Clears the flag alone; the device's blend states are not touched.
    if (resetState) transparentMode = 0;
    return true;
}

bool ERenderStates::SetTechnique(ID3DXEffect* effect, const char* technique, bool resetState) {
    if (!effect) return false;
    return BeginTechnique(effect, effect->GetTechniqueByName(technique), resetState);
}

void ERenderStates::EndPass(ID3DXEffect* effect) {
    if (!effect || !techniqueOpen) return;
    effect->EndPass();
    effect->End();
    hTechnique = nullptr;
    techniqueOpen = 0;
}

void ERenderStates::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage < kRenderStateStages && g_pD3DInterface) g_pD3DInterface->SetTexture(stage, texture);
}

void ERenderStates::SetCubeTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    SetTexture(stage, texture);
}

void ERenderStates::SetCull(bool on) {
    // The flag starts at 1 to match Direct3D's default of counter-clockwise culling, and calls
    // that would change nothing are skipped.
    if (on && !cullingOn) {
        SetDeviceState(D3DRS_CULLMODE, D3DCULL_CCW);
        cullingOn = 1;
    } else if (!on && cullingOn) {
        SetDeviceState(D3DRS_CULLMODE, D3DCULL_NONE);
        cullingOn = 0;
    }
}

void ERenderStates::SetCullCCW() {
    SetDeviceState(D3DRS_CULLMODE, D3DCULL_CCW);
    cullingOn = 1;
}

void ERenderStates::SetAddingStreaks() {
    SetDeviceState(D3DRS_ALPHABLENDENABLE, TRUE);
    // The result is source * source + destination, so a 0.5 streak adds 0.25 to the picture.
    SetDeviceState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
    SetDeviceState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    SetDeviceState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    SetDeviceState(D3DRS_ALPHAREF, 0);
    SetDeviceState(D3DRS_ALPHATESTENABLE, FALSE);
    SetDeviceState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    // cullingOn keeps its value, so a following SetCull(true) may send nothing, while SetCullCCW
    // sends the state regardless.
    SetDeviceState(D3DRS_CULLMODE, D3DCULL_NONE);
    SetDeviceState(D3DRS_ZWRITEENABLE, FALSE);
    if (!g_pD3DInterface) return;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    g_pD3DInterface->SetTransform(D3DTS_WORLD, &identity);
}

void ERenderStates::BeginTransparent(strefekt* effect) {
    if (translucentMode) EndTranslucent(effect);
    // Alpha 128 and above is drawn, 127 and below is discarded.
    SetAlphaBlending(128, TRUE, D3DCMP_GREATEREQUAL);
    SetEffectBool(effect, &strefekt::g_bDrawTransparent, TRUE);
    transparentMode = 1;
}

void ERenderStates::EndTransparent(strefekt* effect) {
    SetDeviceState(D3DRS_ALPHABLENDENABLE, FALSE);
    SetDeviceState(D3DRS_ALPHATESTENABLE, FALSE);
    SetEffectBool(effect, &strefekt::g_bDrawTransparent, FALSE);
    SetDeviceState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    transparentMode = 0;
}

void ERenderStates::BeginTranslucent(strefekt* effect) {
    if (transparentMode) EndTransparent(effect);
    SetAlphaBlending(0, FALSE, D3DCMP_ALWAYS);
    SetEffectBool(effect, &strefekt::g_bDrawTranslucent, TRUE);
    // Read before depth writes go off; a second call without EndTranslucent in between would save
    // FALSE as the value to restore.
    if (g_pD3DInterface) g_pD3DInterface->GetRenderState(D3DRS_ZWRITEENABLE, &savedZWrite);
    SetDeviceState(D3DRS_ZWRITEENABLE, FALSE);
    translucentMode = 1;
}

void ERenderStates::EndTranslucent(strefekt* effect) {
    SetDeviceState(D3DRS_ALPHABLENDENABLE, FALSE);
    SetDeviceState(D3DRS_ALPHATESTENABLE, FALSE);
    SetEffectBool(effect, &strefekt::g_bDrawTranslucent, FALSE);
    // Without the flag test, ending a mode that was not begun would write a stale savedZWrite,
    // which is 0 at first and would turn depth writes off.
    if (translucentMode) SetDeviceState(D3DRS_ZWRITEENABLE, savedZWrite);
    translucentMode = 0;
}

void ERenderStates::EndAlphaModes(strefekt* effect) {
    EndTransparent(effect);
    EndTranslucent(effect);
}

void ERenderStates::SetSamplerFilters(DWORD stageCount, bool sharper) {
    stageCount = std::min(stageCount, kRenderStateStages);
    float bias = sharper ? -1.0f : -0.1f;
    DWORD filter = D3DTEXF_LINEAR;
    if (g_Settings.bAnisotropic) {
        filter = D3DTEXF_ANISOTROPIC;
    } else if (g_Settings.iModelTextureQuality == 0) {
        filter = D3DTEXF_ANISOTROPIC;
    } else if (g_Settings.iModelTextureQuality != 1) {
        // Reached with anisotropy off and a quality other than 0 or 1: linear filtering without
        // bias, so sharper has no effect.
        bias = 0.0f;
    }
    DWORD biasBits = 0;
    // The state takes a DWORD holding the float's bits, so -1.0 is passed as 0xBF800000; a numeric
    // cast would lose the fraction.
    std::memcpy(&biasBits, &bias, sizeof biasBits);
    if (!g_pD3DInterface) return;
    for (DWORD stage = 0; stage < stageCount; ++stage) {
        g_pD3DInterface->SetSamplerState(stage, D3DSAMP_MIPMAPLODBIAS, biasBits);
        g_pD3DInterface->SetSamplerState(stage, D3DSAMP_MAGFILTER, filter);
        g_pD3DInterface->SetSamplerState(stage, D3DSAMP_MINFILTER, filter);
        g_pD3DInterface->SetSamplerState(stage, D3DSAMP_MIPFILTER, filter);
        g_pD3DInterface->SetSamplerState(stage, D3DSAMP_MAXANISOTROPY, 4);
        g_pD3DInterface->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        g_pD3DInterface->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
}

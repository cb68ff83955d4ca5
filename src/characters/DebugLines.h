// Debug line lists of the path graphs and the characters' paths: world-space vertices of
// position and colour, drawn without texture, shaders or lighting.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"
#include "render/SavedRenderStates.h"

struct DebugLineVertex {
    D3DXVECTOR3 pos;
    D3DCOLOR color;
};
constexpr DWORD DEBUG_LINE_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// Sets the device up for debug lines (identity world, fixed function, the vertex colour
// alone, lighting off); the lighting state it returns is put back with Restore.
inline SavedRenderStates BeginDebugLines(IDirect3DDevice9* d) {
    SavedRenderStates saved(d, {D3DRS_LIGHTING});
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    d->SetTransform(D3DTS_WORLD, &identity);
    d->SetVertexShader(nullptr);
    d->SetPixelShader(nullptr);
    d->SetFVF(DEBUG_LINE_FVF);
    d->SetTexture(0, nullptr);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    return saved;
}

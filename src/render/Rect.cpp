/*
 * Draws a textured, coloured quad as two triangles held in a small vertex buffer. Create makes the
 * texture and the buffer, and the setters then rewrite all six vertices. Render sets no states of
 * its own: it belongs between SaveRenderStates, which stores the device's states in the object and
 * sets those for 2D, and RestoreRenderStates. RenderTextureOnly does its own saving and restoring
 * around a single draw.
 */
#include "render/Rect.h"

#include <cstring>

#include "app/D3DMain.h"
#include "app/Debug.h"
#include "render/Renderer.h"

namespace {

// Two triangles without an index buffer, so the two shared corners are stored twice.
constexpr UINT kRectVertices = 6;
constexpr UINT kRectBufferBytes = kRectVertices * sizeof(ERect::Vertex);

// One of the 16 states a quad keeps: a render state, or a state of texture stage 0.
struct RectKeptState {
    bool stage;
    DWORD state;
};
// A state's place here is also its place in the saved arrays, which ReadStates and WriteStates
// walk alike. Keep the number of entries equal to SAVED_STATES: a missing one would be zero-filled
// and treated as render state 0.
constexpr RectKeptState kKeptStates[ERect::SAVED_STATES] = {
    {false, D3DRS_ALPHABLENDENABLE}, {true, D3DTSS_ALPHAARG1},         {true, D3DTSS_ALPHAARG2},
    {true, D3DTSS_ALPHAOP},          {true, D3DTSS_COLORARG1},         {true, D3DTSS_COLORARG2},
    {true, D3DTSS_COLOROP},          {false, D3DRS_SRCBLEND},          {false, D3DRS_DESTBLEND},
    {false, D3DRS_BLENDOP},          {false, D3DRS_ALPHAREF},          {false, D3DRS_ALPHATESTENABLE},
    {false, D3DRS_ALPHAFUNC},        {false, D3DRS_CULLMODE},          {false, D3DRS_ZWRITEENABLE},
    {false, D3DRS_ZENABLE},
};

// Multiplies the texture's colour by colorArg2 and its alpha by the vertex alpha.
void SetRectStage0(IDirect3DDevice9* device, DWORD colorArg2) {
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, colorArg2);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
}

// Alpha test at 6 and above, no culling, no depth: what every 2D draw shares.
void SetRectScreenStates(IDirect3DDevice9* device) {
    device->SetRenderState(D3DRS_ALPHAREF, 6);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
}

} // namespace

// Calling it again first releases the old buffer. If the texture or the buffer cannot be made,
// m_bCreated stays false and the draw methods do nothing.
void ERect::Create(const char* textureFile, float left, float top, float right, float bottom, D3DCOLOR color) {
    if (m_bCreated) Release();
    m_Texture = Renderer.CreateTexture(textureFile, false, 0, false);
    if (!m_Texture) return;
    m_fLeft = left;
    m_fTop = top;
    m_fRight = right;
    m_fBottom = bottom;
    m_dwColor = color;
    // A managed buffer survives a device reset, so it need not be made again afterwards.
    if (!g_pD3DInterface ||
        FAILED(g_pD3DInterface->CreateVertexBuffer(kRectBufferBytes, D3DUSAGE_WRITEONLY, m_dwFVF, D3DPOOL_MANAGED,
                                                   &m_pVB, nullptr))) {
        m_pVB = nullptr;
        return;
    }
    Debug.AddAllocation("ERectVB");
    // Must come before UpdateVertices, which returns at once while this is false.
    m_bCreated = true;
    UpdateVertices();
}

// Drops the buffer but not the texture handle. The allocation is taken off the debug count only if
// there was a buffer, so a repeated call does not upset it.
void ERect::Release() {
    if (m_pVB) {
        m_pVB->Release();
        Debug.RemoveAllocation("ERectVB");
    }
    m_pVB = nullptr;
    m_bCreated = false;
}

void ERect::SetPos(float left, float top, float right, float bottom) {
    if (!m_bCreated) return;
    m_fLeft = left;
    m_fTop = top;
    m_fRight = right;
    m_fBottom = bottom;
    UpdateVertices();
}

// Before creation the colour is merely stored, and Create then replaces it with its own argument.
void ERect::SetColor(D3DCOLOR color) {
    m_dwColor = color;
    UpdateVertices();
}

void ERect::SetAlpha(float alpha) {
    alpha = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
    // Replaces the top byte and keeps the colour: an alpha of 0.5 gives 127.5, cut to 127 (0x7F).
    // The clamp above keeps the value within that byte.
    m_dwColor = (m_dwColor & 0x00FFFFFF) | (DWORD(alpha * 255.0f) << 24);
    UpdateVertices();
}

// Corners run a top left, b top right, c bottom right, d bottom left, as seen in the texture. They
// are not stored, so the next SetPos, SetColor or SetAlpha brings back the upright rectangle.
void ERect::SetCorners(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy,
                       float uLeft, float uRight, float vTop, float vBottom, float z) {
    if (!m_bCreated) return;
    const Vertex a{ax, ay, z, z, m_dwColor, uLeft, vTop}, b{bx, by, z, z, m_dwColor, uRight, vTop},
        c{cx, cy, z, z, m_dwColor, uRight, vBottom}, d{dx, dy, z, z, m_dwColor, uLeft, vBottom};
    // Both triangles share the diagonal from a to c.
    const Vertex vertices[6] = {a, c, d, a, b, c};
    WriteVertices(vertices);
}

void ERect::UpdateVertices() {
    if (!m_bCreated) return;
    const float l = m_fLeft, t = m_fTop, r = m_fRight, b = m_fBottom;
    const D3DCOLOR c = m_dwColor;
    // The whole texture spans the rectangle, from 0,0 at left top to 1,1 at right bottom.
    const Vertex vertices[6] = {{l, t, 1.0f, 1.0f, c, 0.0f, 0.0f}, {l, b, 1.0f, 1.0f, c, 0.0f, 1.0f},
                                {r, b, 1.0f, 1.0f, c, 1.0f, 1.0f}, {r, b, 1.0f, 1.0f, c, 1.0f, 1.0f},
                                {r, t, 1.0f, 1.0f, c, 1.0f, 0.0f}, {l, t, 1.0f, 1.0f, c, 0.0f, 0.0f}};
    WriteVertices(vertices);
}

// Replaces the whole buffer. On false nothing was written and the earlier vertices remain.
bool ERect::WriteVertices(const Vertex (&vertices)[6]) {
    if (!m_pVB) return false;
    void* data = nullptr;
    if (FAILED(m_pVB->Lock(0, 0, &data, 0))) return false;
    std::memcpy(data, vertices, sizeof vertices);
    m_pVB->Unlock();
    return true;
}

// Sets just the stream; the vertex format, states and texture must already be in place.
void ERect::DrawTriangles() {
    g_pD3DInterface->SetStreamSource(0, m_pVB, 0, sizeof(Vertex));
    g_pD3DInterface->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
}

// With setTexture false the quad uses whatever texture stage 0 already holds.
void ERect::Render(bool setTexture) {
    if (!m_bCreated || !m_pVB) return;
    if (setTexture) Renderer.SetTexture(0, m_Texture);
    DrawTriangles();
}

void ERect::ReadStates(DWORD (&out)[SAVED_STATES]) {
    IDirect3DDevice9* device = g_pD3DInterface;
    for (int i = 0; i < SAVED_STATES; ++i) {
        const RectKeptState& kept = kKeptStates[i];
        if (kept.stage)
            device->GetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(kept.state), &out[i]);
        else
            device->GetRenderState(D3DRENDERSTATETYPE(kept.state), &out[i]);
    }
}

void ERect::WriteStates(const DWORD (&values)[SAVED_STATES]) {
    IDirect3DDevice9* device = g_pD3DInterface;
    for (int i = 0; i < SAVED_STATES; ++i) {
        const RectKeptState& kept = kKeptStates[i];
        if (kept.stage)
            device->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(kept.state), values[i]);
        else
            device->SetRenderState(D3DRENDERSTATETYPE(kept.state), values[i]);
    }
}

// There is one saved set per object, so a second call before RestoreRenderStates would overwrite
// it with the quad's own states. Sampler filters, stages 1 to 7, the vertex format and the shaders
// are not in the kept table and stay as set here.
void ERect::SaveRenderStates(bool additive) {
    IDirect3DDevice9* device = g_pD3DInterface;
    if (!device) return;
    ReadStates(m_SavedStates);
    for (DWORD sampler = 0; sampler < 2; ++sampler) {
        device->SetSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(sampler, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    SetRectStage0(device, D3DTA_DIFFUSE);
    if (additive) {
        // In stage 0 D3DTA_CURRENT reads the diffuse colour, so the product is the same as before;
        // the additive look comes from the blend factors.
        SetRectStage0(device, D3DTA_CURRENT);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    } else {
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    SetRectScreenStates(device);
    for (DWORD stage = 1; stage < 8; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    device->SetFVF(m_dwFVF);
    // Without shaders the fixed-function pipeline runs, which is what makes the stage states above
    // count.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
}

void ERect::RestoreRenderStates() {
    if (g_pD3DInterface) WriteStates(m_SavedStates);
}

void ERect::RenderTextureOnly(bool setTexture, bool textureAlpha) {
    IDirect3DDevice9* device = g_pD3DInterface;
    if (!m_bCreated || !m_pVB || !device) return;
    // A local copy, so a call between SaveRenderStates and RestoreRenderStates leaves
    // m_SavedStates alone.
    DWORD saved[SAVED_STATES];
    ReadStates(saved);
    if (textureAlpha) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        // Selecting the first argument takes alpha from the texture alone; the colour stage below
        // does likewise, so m_dwColor does not tint this draw.
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    } else {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    SetRectScreenStates(device);
    device->SetFVF(m_dwFVF);
    device->SetVertexShader(nullptr);
    if (setTexture) Renderer.SetTexture(0, m_Texture);
    DrawTriangles();
    WriteStates(saved);
}

void ERect::SetBlendAdditive(bool additive) {
    if (!g_pD3DInterface) return;
    g_pD3DInterface->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    g_pD3DInterface->SetRenderState(D3DRS_DESTBLEND, additive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
}

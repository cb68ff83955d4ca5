/*
 * Keeps a fixed table of beams and turns it into triangles once a frame. AddLaser hands out a slot
 * number, which MoveLaser and RemoveLaser take back. Update rebuilds the geometry from the used
 * slots: beam quads go straight into one vertex buffer, dust specks first into arrays and from
 * there into a second buffer. Render draws what the last Update counted, so Update has to run
 * before it, and Init before both, since it creates the buffers.
 */
#include "render/LaserMgr.h"

#include <cmath>

#include "app/D3DMain.h"
#include "app/Helpers.h"
#include "engine/Camera.h"
#include "platform/win/random.h"
#include "render/RenderStates.h"
#include "render/Renderer.h"
#include "render/SavedRenderStates.h"

CLaserMgr LaserMgr;

namespace {

constexpr float kBeamHalfWidth = 0.4f;
constexpr float kDustSpacing = 6.0f;
// Shorter horizontal extents count as a vertical beam, drawn across the camera's right.
constexpr float kVerticalBeamSide = 0.001f;

// 64..126 in the alpha byte: the glow flickers from frame to frame.
DWORD FlickerAlpha() {
    return DWORD(64 + qvplat::Rand() % 63) << 24;
}

// -1 or +1 times up to half a unit, drawn as sign then magnitude.
float DustJitter() {
    const float sign = (qvplat::Rand() & 1) ? 1.0f : -1.0f;
    return sign * float(qvplat::Rand() & 0xFFFF) / 65536.0f;
}

} // namespace

// AddLaser returns the stored dwIndex as the handle, so the slots must know their positions even
// before Init or Clear has run.
CLaserMgr::CLaserMgr() {
    for (DWORD i = 0; i < MAX_LASERS; ++i) m_Lasers[i].dwIndex = i;
}

void CLaserMgr::Init() {
    Clear();
    m_BeamTexture = Renderer.CreateTexture("spr_laser_bialy.tga", false, 0, false);
    m_DustTexture = Renderer.CreateTexture("spr_pylek_lasera_bialy.tga", false, 0, false);
    // Buffers of an earlier Init are let go first, or their pointers would be overwritten and the
    // memory lost.
    ReleaseBuffers();
    // Without a device the slots can still be added and moved; the null buffers make the fill and
    // draw methods return early.
    if (!g_pD3DInterface) return;
    if (FAILED(g_pD3DInterface->CreateVertexBuffer(BEAM_BUFFER_BYTES, D3DUSAGE_WRITEONLY, m_dwFVF,
                                                   D3DPOOL_MANAGED, &m_pBeamVB, nullptr)))
        m_pBeamVB = nullptr;
    if (FAILED(g_pD3DInterface->CreateVertexBuffer(DUST_BUFFER_BYTES, D3DUSAGE_WRITEONLY, m_dwFVF,
                                                   D3DPOOL_MANAGED, &m_pDustVB, nullptr)))
        m_pDustVB = nullptr;
}

// Only bUsed decides whether a slot counts; the old ends and colours stay until AddLaser
// overwrites them.
void CLaserMgr::Clear() {
    for (DWORD i = 0; i < MAX_LASERS; ++i) {
        m_Lasers[i].bUsed = 0;
        m_Lasers[i].dwIndex = i;
    }
}

void CLaserMgr::Release() {
    Clear();
    ReleaseBuffers();
    m_dwBeamCount = m_dwDustCount = 0;
}

void CLaserMgr::ReleaseBuffers() {
    if (m_pBeamVB) m_pBeamVB->Release();
    if (m_pDustVB) m_pDustVB->Release();
    m_pBeamVB = m_pDustVB = nullptr;
}

// Turns the horizontal part of the beam by a quarter and scales it to length 1. A beam along (3,
// 5, 4) gives (4, 0, -3), of length 5, and so (0.8, 0, -0.6), which is at right angles to the
// beam.
D3DXVECTOR3 CLaserMgr::SideVector(const D3DXVECTOR3& start, const D3DXVECTOR3& end) {
    const D3DXVECTOR3 d = end - start;
    D3DXVECTOR3 side(d.z, 0.0f, -d.x);
    const float length = D3DXVec3Length(&side);
    if (length < kVerticalBeamSide) return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    return side / length;
}

// The lowest free slot is taken, so an index given up by RemoveLaser can go to another beam at the
// next call; its old holder must not use it any more.
DWORD CLaserMgr::AddLaser(const D3DXVECTOR3* start, const D3DXVECTOR3* end, DWORD color, BYTE flag) {
    if (!start || !end) return NO_LASER;
    for (strLaser& laser : m_Lasers) {
        if (laser.bUsed) continue;
        laser.bUsed = 1;
        laser.vStart = *start;
        laser.vEnd = *end;
        laser.dwColor = color;
        laser.bFlag = flag;
        laser.vSide = SideVector(*start, *end);
        return laser.dwIndex;
    }
    return NO_LASER;
}

void CLaserMgr::RemoveLaser(DWORD index) {
    // NO_LASER equals MAX_LASERS, so the range test also ignores the handle of a failed AddLaser.
    if (index < MAX_LASERS) m_Lasers[index].bUsed = 0;
}

void CLaserMgr::MoveLaser(DWORD index, const D3DXVECTOR3* start, const D3DXVECTOR3* end) {
    if (index >= MAX_LASERS || !start || !end) return;
    strLaser& laser = m_Lasers[index];
    laser.vStart = *start;
    laser.vEnd = *end;
    // The side vector depends on both ends and has to follow each move, or a turning beam would
    // keep its old width direction.
    laser.vSide = SideVector(*start, *end);
}

bool CLaserMgr::AddDust(const D3DXVECTOR3* position, DWORD color) {
    // The call that stores the last allowed speck still returns false; the one after it returns
    // true.
    if (m_dwDustCount >= MAX_DUST - 1) return true;
    m_vDust[m_dwDustCount] = *position;
    m_dwDustColor[m_dwDustCount] = color;
    ++m_dwDustCount;
    return false;
}

// For 0x00804020 the channels 128, 64 and 32 become 320, 160 and 80; the first is cut to 255,
// giving 0x00FFA050. Without the cut it would spill into the next byte.
DWORD CLaserMgr::DustColor(DWORD beamColor) {
    DWORD color = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const DWORD channel = DWORD(float((beamColor >> shift) & 0xFF) * 2.5f);
        color |= (channel > 255 ? 255 : channel) << shift;
    }
    return color;
}

void CLaserMgr::Update() {
    FillBeamVB();
    SpawnDust();
    FillDustVB();
}

void CLaserMgr::FillBeamVB() {
    if (!m_pBeamVB) return;
    // Zeroed before the lock, so that a failed lock leaves Render nothing to draw.
    m_dwBeamCount = 0;
    void* data = nullptr;
    if (FAILED(m_pBeamVB->Lock(0, 0, &data, 0))) return;
    D3DXVECTOR3 cameraRight;
    Camera.GetRight(&cameraRight);
    auto* out = static_cast<Vertex*>(data);
    const D3DXVECTOR3 up(0.0f, kBeamHalfWidth, 0.0f);
    for (const strLaser& laser : m_Lasers) {
        if (!laser.bUsed) continue;
        const D3DXVECTOR3& s = laser.vStart;
        const D3DXVECTOR3& e = laser.vEnd;
        const bool vertical = D3DXVec3Length(&laser.vSide) < kVerticalBeamSide;
        // On a vertical beam the up offset runs along the beam and the first quad collapses to a
        // line, so the second one, turned to the camera's right, has to carry the picture alone.
        const D3DXVECTOR3 w = (vertical ? cameraRight : laser.vSide) * kBeamHalfWidth;
        const D3DCOLOR c = (laser.dwColor & 0x00FFFFFF) | FlickerAlpha();
        // Used beams are packed without gaps whatever their slot, which lets Render draw them in
        // one call.
        Vertex* v = out + m_dwBeamCount * BEAM_VERTICES;
        v[0] = {s + up, c, 0.0f, 0.0f};
        v[1] = {e + up, c, 0.0f, 1.0f};
        v[2] = {s - up, c, 1.0f, 0.0f};
        v[3] = v[2];
        v[4] = v[1];
        v[5] = {e - up, c, 1.0f, 1.0f};
        v[6] = {s + w, c, 1.0f, 0.0f};
        v[7] = {e + w, c, 1.0f, 1.0f};
        v[8] = {s - w, c, 0.0f, 0.0f};
        v[9] = v[8];
        v[10] = v[7];
        v[11] = {e - w, c, 0.0f, 1.0f};
        ++m_dwBeamCount;
    }
    m_pBeamVB->Unlock();
}

// One speck in each 6-unit stretch after the first 6 units of a beam, within half a
// unit of it.
void CLaserMgr::SpawnDust() {
    m_dwDustCount = 0;
    for (const strLaser& laser : m_Lasers) {
        if (!laser.bUsed) continue;
        const D3DXVECTOR3 d = laser.vEnd - laser.vStart;
        const float length = D3DXVec3Length(&d);
        const D3DXVECTOR3 unit = d / (length == 0.0f ? 1.0f : length);
        const DWORD color = DustColor(laser.dwColor);
        // A beam of 20 units gets specks for t = 6, 12 and 18; one of 6 units or less gets none.
        for (float t = kDustSpacing; length > t; t += kDustSpacing) {
            D3DXVECTOR3 jitter;
            jitter.x = DustJitter();
            jitter.y = DustJitter();
            jitter.z = DustJitter();
            const D3DXVECTOR3 point = laser.vStart + unit * (t + RandomFloat(kDustSpacing)) + jitter;
            // A full array ends the dust for the remaining beams too, so those in the highest
            // slots lose theirs first.
            if (AddDust(&point, color)) return;
        }
    }
}

void CLaserMgr::FillDustVB() {
    if (!m_pDustVB || !m_dwDustCount) return;
    void* data = nullptr;
    if (FAILED(m_pDustVB->Lock(0, 0, &data, 0))) return;
    D3DXVECTOR3 right, up;
    Camera.GetRight(&right);
    Camera.GetUp(&up);
    auto* v = static_cast<Vertex*>(data);
    for (DWORD i = 0; i < m_dwDustCount; ++i, v += 6) {
        const float s = RandomFloat(0.6f) + 0.2f;
        // The OR works because DustColor leaves the alpha byte 0.
        const D3DCOLOR c = m_dwDustColor[i] | FlickerAlpha();
        const D3DXVECTOR3& p = m_vDust[i];
        // Offsets along the camera's own axes keep each speck facing the viewer.
        const D3DXVECTOR3 r = right * s, u = up * s;
        v[0] = {p - r - u, c, 0.0f, 0.0f};
        v[1] = {p + r + u, c, 1.0f, 1.0f};
        v[2] = {p - r + u, c, 0.0f, 1.0f};
        v[3] = v[0];
        v[4] = {p + r - u, c, 1.0f, 0.0f};
        v[5] = v[1];
    }
    m_pDustVB->Unlock();
}

void CLaserMgr::Render() {
    IDirect3DDevice9* device = g_pD3DInterface;
    if (!device || !m_dwBeamCount || !m_pBeamVB || !m_pDustVB) return;
    // The states the beam pass changes; culling is put back on afterwards.
    const SavedRenderStates saved(device, {D3DRS_BLENDOP, D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND,
                                           D3DRS_ALPHATESTENABLE, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC, D3DRS_ZENABLE,
                                           D3DRS_ZWRITEENABLE});
    RenderStates.SetAddingStreaks();
    // Set after SetAddingStreaks so that the depth test is on whatever that call chose.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    Renderer.SetTexture(0, m_BeamTexture);
    device->SetStreamSource(0, m_pBeamVB, 0, sizeof(Vertex));
    device->SetFVF(m_dwFVF);
    // Twelve vertices a beam are four triangles; a speck has six vertices and so two.
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 4 * m_dwBeamCount);
    if (m_dwDustCount) {
        Renderer.SetTexture(0, m_DustTexture);
        device->SetStreamSource(0, m_pDustVB, 0, sizeof(Vertex));
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2 * m_dwDustCount);
    }
    saved.Restore();
    RenderStates.SetCullCCW();
}

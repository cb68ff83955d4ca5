#include "render/Opady.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "game/MainGame.h"
#include "physics/HitFilters.h"
#include "physics/IntersectSegment.h"
#include "render/RenderStates.h"
#include "render/Renderer.h"
#include "render/SavedRenderStates.h"

COpady Opady;

namespace {

constexpr float kGroundCast = 4524.0f;  // how far below a particle its ground is sought
constexpr float kSheetSink = 620.0f;    // sheets fall this far below their ground
constexpr float kNoGroundDrop = 340.0f; // without ground: below the camera's height
constexpr float kSheetSlowdown = 0.6f;
constexpr float kStreakHalfWidth = 1.0f, kStreakHeight = 140.0f;
constexpr float kSheetHalfWidth = 620.0f, kSheetHeight = 1220.0f;
constexpr float kSheetFadeStart = 512.0f; // sheets are invisible nearer than this
constexpr DWORD kStreakBytes = COpady::kDrops * 6 * sizeof(COpady::Vertex);
constexpr DWORD kSheetBytes = (COpady::kMaxSheets + 1) * 6 * sizeof(COpady::Vertex);
constexpr int kRainStartFrame = 119; // drawn only after this level frame

// A camera-facing quad of six vertices standing on p.
void WriteQuad(COpady::Vertex* out, const D3DXVECTOR3& p, const D3DXVECTOR3& right, float height, D3DCOLOR color) {
    const D3DXVECTOR3 top = p + D3DXVECTOR3(0.0f, height, 0.0f);
    const D3DXVECTOR3 topA = top - right, topB = top + right, bottomB = p + right, bottomA = p - right;
    const COpady::Vertex tA{topA.x, topA.y, topA.z, color, 0.0f, 0.0f};
    const COpady::Vertex tB{topB.x, topB.y, topB.z, color, 1.0f, 0.0f};
    const COpady::Vertex bB{bottomB.x, bottomB.y, bottomB.z, color, 1.0f, 1.0f};
    const COpady::Vertex bA{bottomA.x, bottomA.y, bottomA.z, color, 0.0f, 1.0f};
    out[0] = tA, out[1] = tB, out[2] = bB, out[3] = bB, out[4] = bA, out[5] = tA;
}

D3DXVECTOR3 CameraRight() {
    D3DXVECTOR3 right = Camera.Transform.vRight;
    float length = std::sqrt(D3DXVec3Dot(&right, &right));
    if (length == 0.0f) length = 1.0f;
    return right / length;
}

} // namespace

void COpady::Start() {
    m_dwNumSheetDrops = 0;
    m_bEnabled = 0;
    ReleaseBuffers();
    if (!Engine.FindObject("Rain", false)) return;
    if (!CreateBuffers()) return;
    Camera.GetPosition(&m_vCameraPos);
    for (strRainDrop& drop : m_Drops) drop.bSheet = 0;
    for (int i = 0; i < kDrops; ++i) RespawnDrop(i, true);
    m_DropTexture = Renderer.CreateTexture("rain_deszcz_kropla.tga", false, 0, false);
    m_SheetTexture = Renderer.CreateTexture("rain_deszcz.tga", false, 0, false);
    m_bEnabled = 1;
}

bool COpady::CreateBuffers() {
    IDirect3DDevice9* device = g_pD3DInterface;
    if (!device) return false;
    if (FAILED(device->CreateVertexBuffer(kStreakBytes, D3DUSAGE_WRITEONLY, kVertexFVF, D3DPOOL_MANAGED, &m_pVB,
                                          nullptr))) {
        m_pVB = nullptr;
        return false;
    }
    if (FAILED(device->CreateVertexBuffer(kSheetBytes, D3DUSAGE_WRITEONLY, kVertexFVF, D3DPOOL_MANAGED, &m_pSheetVB,
                                          nullptr))) {
        m_pSheetVB = nullptr;
        m_pVB->Release();
        m_pVB = nullptr;
        return false;
    }
    Debug.AddAllocation("OpadyVB");
    return true;
}

void COpady::ReleaseBuffers() {
    if (!m_pVB) return;
    m_pVB->Release();
    m_pSheetVB->Release();
    m_pVB = m_pSheetVB = nullptr;
    Debug.RemoveAllocation("OpadyVB");
}

void COpady::OnExitWorld() {
    if (!m_bEnabled) return;
    ReleaseBuffers();
    m_bEnabled = 0;
}

// Somewhere in the upper half of the box round the camera (the whole box above the
// camera at the start), with the height at which it will be placed again.
void COpady::RespawnDrop(int index, bool initial) {
    strRainDrop& drop = m_Drops[index];
    D3DXVECTOR3& p = drop.position;
    p.x = m_vCameraPos.x + RandomSignedFloat(m_vRange.x / 2.0f);
    p.z = m_vCameraPos.z + RandomSignedFloat(m_vRange.z / 2.0f);
    p.y = m_vCameraPos.y + m_vRange.y - RandomFloat(m_vRange.y) / 2.0f;
    if (initial) p.y += RandomFloat(m_vRange.y) / 2.0f;
    if (drop.bSheet) --m_dwNumSheetDrops;
    if (m_dwNumSheetDrops < kMaxSheets) {
        drop.bSheet = 1;
        ++m_dwNumSheetDrops;
    }
    D3DXVECTOR3 fall = m_vFall;
    D3DXVec3Normalize(&fall, &fall);
    const D3DXVECTOR3 end = p + fall * kGroundCast;
    SegmentQuery query;
    query.pStart = &p;
    query.pEnd = &end;
    query.pFilter = HitFilterMeshOnly;
    query.bSeeThroughTable = 1;
    query.bCoarseFarSkins = 1;
    query.fCoarseRange = 1.0f;
    SegmentHit hit;
    if (IntersectSegment.Intersect(&query, &hit))
        m_fGroundY[index] = drop.bSheet ? hit.vPoint.y - kSheetSink : hit.vPoint.y;
    else
        m_fGroundY[index] = m_vCameraPos.y - kNoGroundDrop;
}

void COpady::Update() {
    if (!m_bEnabled) return;
    m_iNumDrops = kDrops;
    m_fFrameTime = Engine.fFrameTime;
    Camera.GetPosition(&m_vCameraPos);
    if (g_Settings.bGameInProgress) MoveDrops();
    FillStreaks();
    FillSheets();
}

// Falls; a particle left behind by the camera or below its ground is placed again (a
// landing makes no splash or sound).
void COpady::MoveDrops() {
    for (int i = 0; i < m_iNumDrops; ++i) {
        strRainDrop& drop = m_Drops[i];
        drop.position += m_vFall * (m_fFrameTime * (drop.bSheet ? kSheetSlowdown : 1.0f));
        const bool leftBehind = std::fabs(drop.position.x - m_vCameraPos.x) > m_vRange.x ||
                                std::fabs(drop.position.z - m_vCameraPos.z) > m_vRange.z;
        if (leftBehind || drop.position.y < m_fGroundY[i]) RespawnDrop(i, false);
    }
}

void COpady::FillStreaks() {
    const D3DXVECTOR3 right = CameraRight() * kStreakHalfWidth;
    m_dwNumStreaks = 0;
    for (const strRainDrop& drop : m_Drops) {
        if (drop.bSheet) continue;
        WriteQuad(&m_StreakVertices[m_dwNumStreaks * 6], drop.position, right, kStreakHeight, 0xFFFFFFFF);
        ++m_dwNumStreaks;
    }
    CopyToBuffer(m_pVB, m_StreakVertices, m_dwNumStreaks * 6);
}

// Sheets fade in from 512 units: all four colour bytes grow with the distance. One
// still black is left out: it adds nothing to the picture, but so near the camera the
// huge quad would cover the view, and seen edge-on (looking straight up) it is a sliver
// that costs a software rasteriser dearly.
void COpady::FillSheets() {
    const D3DXVECTOR3 right = CameraRight() * kSheetHalfWidth;
    m_dwNumSheets = 0;
    for (const strRainDrop& drop : m_Drops) {
        if (!drop.bSheet) continue;
        if (m_dwNumSheets == kMaxSheets) break;
        const D3DXVECTOR3 offset = drop.position - m_vCameraPos;
        const float distance = std::sqrt(D3DXVec3Dot(&offset, &offset));
        const DWORD g = DWORD(std::min(255.0f, std::max(0.0f, distance - kSheetFadeStart) * 0.25f));
        if (g == 0) continue; // adds nothing, yet a sheet this near would cover the view
        WriteQuad(&m_SheetVertices[m_dwNumSheets * 6], drop.position, right, kSheetHeight,
                  D3DCOLOR(g << 24 | g << 16 | g << 8 | g));
        ++m_dwNumSheets;
    }
    CopyToBuffer(m_pSheetVB, m_SheetVertices, m_dwNumSheets * 6);
}

void COpady::CopyToBuffer(IDirect3DVertexBuffer9* buffer, const Vertex* vertices, DWORD count) {
    void* data = nullptr;
    if (!buffer || FAILED(buffer->Lock(0, 0, &data, 0)) || !data) return;
    std::memcpy(data, vertices, count * sizeof(Vertex));
    buffer->Unlock();
}

void COpady::Render() {
    IDirect3DDevice9* device = g_pD3DInterface;
    if (!m_bEnabled || !device || MainGame.dwLevelFrameCounter <= DWORD(kRainStartFrame)) return;
    const SavedRenderStates saved(device, {D3DRS_BLENDOP, D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND,
                                           D3DRS_LIGHTING});
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    RenderStates.SetAddingStreaks(); // the rain adds to the picture, weighted by its own colour
    device->SetFVF(kVertexFVF);
    Renderer.SetTexture(0, m_DropTexture);
    device->SetStreamSource(0, m_pVB, 0, sizeof(Vertex));
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2 * m_dwNumStreaks);
    Renderer.SetTexture(0, m_SheetTexture);
    device->SetStreamSource(0, m_pSheetVB, 0, sizeof(Vertex));
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2 * m_dwNumSheets);
    saved.Restore();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

/*
 * Draws a map of meshes already marked as seen, using an orthographic view that looks straight
 * down into an off-screen target. Render picks an eye height with FindEyeHeight, builds the two
 * matrices, binds the map's own surfaces, hands over to RenderMeshes and then puts the device
 * back. CreateResources has to succeed first, since Render does nothing without both surfaces. The
 * active script's high-map flag changes both how far the eye is raised and how deep the bright
 * height band reaches.
 */
#include "render/AutoMap.h"

#include <algorithm>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/Env.h"
#include "engine/GameAI.h"
#include "player/FX.h"
#include "player/Player.h"
#include "render/DeviceObjects.h"
#include "render/EffectMgr.h"
#include "render/RenderStates.h"
#include "render/LitPass.h"
#include "render/ScenePass.h"

CPAutoMap AutoMap;

namespace {

constexpr float kLift = 1024.0f;
constexpr float kHighLift = 4096.0f;
constexpr float kProbeStep = 128.0f;
// Keeps the eye a little above the highest point found, so a ceiling that was hit lies below it.
constexpr float kAboveCeiling = 8.0f;
constexpr float kNearPlane = 1.0f;
constexpr int kLevelStep = 128;
constexpr float kBandDepth = 320.0f;
constexpr float kHighBandDepth = 4200.0f;
constexpr int kSkyLightSlots = 4;

// With no active script the map uses the normal lift and band.
bool HighAutoMap() {
    const strai* script = GameAI.GetActiveScript();
    return script && script->bHighAutoMap;
}

// A direction flattened onto the ground and scaled; a vertical one stays zero.
D3DXVECTOR3 Flat(const D3DXVECTOR3& v, float scale) {
    D3DXVECTOR3 flat(v.x, 0.0f, v.z);
    float length = D3DXVec3Length(&flat);
    // Avoids a division by zero; a zero vector divided by 1 stays zero. For v = (3, 5, 4) and
    // scale 10 the flat length is 5 and the result is (6, 0, 8).
    if (length == 0.0f) length = 1.0f;
    return flat * (scale / length);
}

// Whether anything but the hero blocks the segment; the arguments are copies because a
// hit overwrites them.
bool Blocked(D3DXVECTOR3 from, D3DXVECTOR3 to, D3DXVECTOR3* hitPoint = nullptr) {
    if (!IntersectSegmentFiltered(&from, &to, Player.m_hHero, 1, nullptr, 1, 1, 0)) return false;
    // After a hit, from holds the point struck, no longer the start. Without a hit hitPoint is
    // left unwritten, so callers may read it only when the result is true.
    if (hitPoint) *hitPoint = from;
    return true;
}

// Slots beyond Env::kSkyLights stay switched off with zero direction and colour, because the
// arrays start zeroed and are sent at full length.
void SetSkyLights(strefekt* record) {
    D3DXVECTOR4 directions[kSkyLightSlots] = {}, colours[kSkyLightSlots] = {};
    BOOL on[kSkyLightSlots] = {};
    for (int i = 0; i < kSkyLightSlots && i < Env::kSkyLights; ++i) {
        on[i] = Environment.bSkyLightUse[i] ? TRUE : FALSE;
        D3DXVECTOR3 d = Environment.vSkyLightDirection[i];
        float length = D3DXVec3Length(&d);
        if (length == 0.0f) length = 1.0f;
        directions[i] = D3DXVECTOR4(d.x / length, d.y / length, d.z / length, 0.0f);
        const DWORD c = Environment.dwSkyLightColor[i];
        const float power = Environment.fSkyLightPower[i];
        // Unpacks red, green and blue from the packed colour and scales them by power without
        // clamping. 0x00FF8000 at power 2 gives about (2.0, 1.004, 0, 1).
        colours[i] = D3DXVECTOR4(float((c >> 16) & 0xFF) / 255.0f * power, float((c >> 8) & 0xFF) / 255.0f * power,
                                 float(c & 0xFF) / 255.0f * power, 1.0f);
    }
    ID3DXEffect* effect = record->pEffect;
    effect->SetVectorArray(record->g_SkyLightDir, directions, kSkyLightSlots);
    effect->SetVectorArray(record->g_SkyLightDiffuse, colours, kSkyLightSlots);
    if (FAILED(effect->SetBoolArray("g_bUseSkyLightX", on, kSkyLightSlots))) Console.Print("Set failed");
}

// The band of heights the map shows brightest: from the hero's floor, rounded toward
// zero to a whole storey, down to the band's depth.
void SetHeightBand(ID3DXEffect* effect) {
    if (!GameAI.GetActiveScript()) return;
    // Integer division does the rounding: a floor at 300 gives level 256, and one at -100 gives 0.
    // From level 256 the band ends at -64, or at -3944 for a high map.
    const int level = int(Player.m_fFloorLevel) / kLevelStep * kLevelStep;
    effect->SetFloat("fPoziom0", float(level));
    effect->SetFloat("fPoziom1", float(level) - (HighAutoMap() ? kHighBandDepth : kBandDepth));
    effect->SetFloat("fWorldSize", CPAutoMap::kWorldSize);
}

// The geometry test matters because RenderMeshes calls DrawSubset on it unchecked. bShown is not
// consulted, so being hidden from the scene does not by itself remove a mesh from the map.
bool MapMesh(HOBJECT h) {
    return h->bSeenOnMap && h->dwType == OT_MESH && h->Object && !h->bSectorHidden && h->pMeshGeometry;
}

} // namespace

void CPAutoMap::CreateResources() {
    Console.Trace("CPAutoMap::CreateResources");
    IDirect3DDevice9* device = g_pD3DInterface;
    if (device) {
        // Each step runs only if the one before it worked, so a failure leaves a later pointer
        // unset and Render skips the map.
        const HRESULT made =
            device->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &pTex, nullptr);
        if (FAILED(made)) {
            Console.Print("PAutoMap: Failed creating pTex");
        } else if (pTex && FAILED(pTex->GetSurfaceLevel(0, &m_pSurf))) {
            Console.Print("PAutoMap: Failed creating m_pSurf");
        } else if (pTex) {
            // The depth surface matches the colour target's size, and its contents may be
            // discarded because Render clears it before drawing.
            if (FAILED(device->CreateDepthStencilSurface(kSize, kSize, TargetDepthFormat(), D3DMULTISAMPLE_NONE, 0, TRUE,
                                                         &m_pDepthStencil, nullptr)))
                Console.Print("Failed to create AutoMap Depth Stencil");
        }
    }
    Console.Trace("exiting CPAutoMap::CreateResources");
}

// The surface keeps its parent texture alive, so both references must go before the default-pool
// memory is freed and the device can be reset.
void CPAutoMap::ReleaseResources() {
    ReleaseAndNull(m_pDepthStencil);
    ReleaseAndNull(m_pSurf);
    ReleaseAndNull(pTex);
}

void CPAutoMap::FindEyeHeight(D3DXVECTOR3* eye) {
    const float lift = HighAutoMap() ? kHighLift : kLift;
    const D3DXVECTOR3 up(0.0f, lift, 0.0f);
    D3DXVECTOR3 ceiling;
    // Nothing overhead within the lift: the full lift applies and the side probes are not needed.
    if (!Blocked(*eye, *eye + up, &ceiling)) {
        eye->y += lift;
        return;
    }
    D3DXVECTOR3 direction, right;
    Camera.GetDirection(&direction);
    Camera.GetRight(&right);
    // Looking straight up or down makes forward zero, and those two probes then fall on the eye
    // itself.
    const D3DXVECTOR3 forward = Flat(direction, kProbeStep), side = Flat(right, kProbeStep);
    const D3DXVECTOR3 probes[4] = {*eye + forward, *eye - forward, *eye - side, *eye + side};
    // Starts from the ceiling that was hit, so covered probes cannot lower the result. With the
    // eye at 100, a ceiling at 250 and the normal lift, one open probe gives 1124 and a final
    // height of 1132; with no open probe it is 258.
    float highest = ceiling.y;
    for (const D3DXVECTOR3& probe : probes) {
        // A probe behind a wall, or open to the side but covered above, keeps the eye's height.
        float height = eye->y;
        if (!Blocked(*eye, probe) && !Blocked(probe, probe + up)) height = probe.y + lift;
        highest = std::max(highest, height);
    }
    eye->y = highest + kAboveCeiling;
}

void CPAutoMap::Render() {
    if (!m_pSurf || !m_pDepthStencil) return;
    IDirect3DDevice9* device = g_pD3DInterface;
    D3DXVECTOR3 camera, direction;
    Camera.GetPosition(&camera);
    Camera.GetDirection(&direction);
    D3DXVECTOR3 eye = camera;
    FindEyeHeight(&eye);
    // Measured from the camera, not the raised eye, so the depth reached below the camera does not
    // depend on the lift. A camera at 100 with its eye at 1124 gives a bottom of -412 and a far
    // plane of 1536.
    const float bottom = camera.y - kDepthBelow;
    // The view looks along the vertical axis, so world up would be parallel to it and give no
    // valid matrix; the flattened heading serves instead.
    const D3DXVECTOR3 at(eye.x, bottom, eye.z), up = Flat(direction, 1.0f);
    D3DXMATRIX projection, view;
    D3DXMatrixOrthoLH(&projection, kWorldSize, kWorldSize, kNearPlane, eye.y - bottom);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);

    D3DVIEWPORT9 saved{};
    device->GetViewport(&saved);
    // Both getters add a reference to the surface they return, which is why the two pointers are
    // released after the restore.
    device->GetRenderTarget(0, &m_pOldTarget);
    device->GetDepthStencilSurface(&m_pOldDepth);
    device->SetRenderTarget(0, m_pSurf);
    device->SetDepthStencilSurface(m_pDepthStencil);
    const D3DVIEWPORT9 map{0, 0, kSize, kSize, 0.0f, 1.0f};
    // Binding a render target resets the viewport to the whole target, so the viewport is set
    // afterwards, here and when restoring.
    device->SetViewport(&map);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0x00000000, 1.0f, 0);
    RenderMeshes(&view, &projection);
    if (m_pOldDepth) device->SetDepthStencilSurface(m_pOldDepth);
    if (m_pOldTarget) device->SetRenderTarget(0, m_pOldTarget);
    ReleaseAndNull(m_pOldDepth);
    ReleaseAndNull(m_pOldTarget);
    device->SetViewport(&saved);
}

void CPAutoMap::RenderMeshes(const D3DXMATRIX* view, const D3DXMATRIX* projection) {
    strefekt* record = EffectMgr.FindEffect("SimplestMesh");
    if (!record) {
        Console.Print("No simplest mesh HEFFECT");
        return;
    }
    if (!record->pEffect) {
        Console.Print("No simplest mesh ID3DXEffect");
        return;
    }
    IDirect3DDevice9* device = g_pD3DInterface;
    ID3DXEffect* effect = record->pEffect;
    lit_pass::ClearStagesAndEndPass(effect);
    RenderStates.EndAlphaModes(record);
    if (!RenderStates.SetTechnique(effect, "AutoMap", true)) return;
    SetSkyLights(record);
    const BOOL noLights[3] = {FALSE, FALSE, FALSE};
    effect->SetBoolArray(record->g_bUseLight, noLights, 3);
    device->SetVertexDeclaration(g_pMeshVertexDecl);
    RenderStates.EndTranslucent(record);
    RenderStates.BeginTranslucent(record);

    D3DXMATRIX viewInverse;
    D3DXMatrixInverse(&viewInverse, nullptr, view);
    D3DXVECTOR3 camera;
    // The effect gets the game camera's position, not the raised eye the view matrix was built
    // from.
    Camera.GetPosition(&camera);
    const D3DXVECTOR4 cameraPosition(camera.x, camera.y, camera.z, 1.0f);
    effect->SetBool(record->g_bUseSkyLight, g_Settings.UseSkyLight ? TRUE : FALSE);
    effect->SetMatrix(record->g_mView, view);
    effect->SetMatrix(record->g_mViewInv, &viewInverse);
    effect->SetMatrix(record->g_mProj, projection);
    effect->SetVector(record->g_CameraPosition, &cameraPosition);
    effect->SetBool(record->g_bFullyBrightINM, FALSE);
    SetHeightBand(effect);

    D3DXMATRIX viewProjection;
    // View times projection is the same for every mesh, so it is computed once and only the world
    // matrix is applied per mesh.
    D3DXMatrixMultiply(&viewProjection, view, projection);
    for (DWORD slot = 0; slot < Engine.m_dwMeshSlotsEnd; ++slot) {
        HOBJECT h = Engine.Slot(int(slot));
        if (!h->bUsed || !MapMesh(h)) continue;
        const EMesh* mesh = scene_pass::MeshOf(h);
        D3DXMATRIX worldViewProjection, worldView;
        D3DXMatrixMultiply(&worldViewProjection, &mesh->mWorld, &viewProjection);
        D3DXMatrixMultiply(&worldView, &mesh->mWorld, view);
        effect->SetMatrix(record->g_mWorldViewProjection, &worldViewProjection);
        effect->SetMatrix(record->g_mWorld, &mesh->mWorld);
        effect->SetMatrix(record->g_mWorldView, &worldView);
        // Parameters changed inside an open effect pass reach the device only through this call;
        // without it a mesh would be drawn with the previous one's matrices.
        effect->CommitChanges();
        // Keeps s inside the range of the per-subset flags; blended subsets are left off the map.
        const DWORD subsets = std::min<DWORD>(mesh->dwNumMaterials, EMesh::MAX_SUBSETS);
        for (DWORD s = 0; s < subsets; ++s)
            if (!mesh->bBlendedSubset[s]) h->pMeshGeometry->DrawSubset(s);
    }
    RenderStates.EndAlphaModes(record);
    RenderStates.SetCullCCW();
    RenderStates.EndPass(effect);
}

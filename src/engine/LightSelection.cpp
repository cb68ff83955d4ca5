// Which lights light the scene: approval of the lights nearest the camera, the shadow
// slots of the nearest shadow casters, and the per-object constants of the mesh shaders
// with the lights each static mesh takes.
#include <algorithm>
#include <cstdint>

#include "app/Console.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/EngineObjectCommon.h"
#include "engine/Env.h"
#include "game/MainGame.h"
#include "game/SaveMgr.h"
#include "mesh/Mesh.h"
#include "render/DepthMgr.h"

using namespace engine_object;

namespace {

// Works in two stages that share marks on the light records. UpdateShadowSlots sorts the shown
// lights by distance, sets bApprovedLight on the front of that list and hands out shadow slots,
// but does so again only when the camera has moved or turned enough or the level is fresh.
// PrepareObjectConstants then reads those marks while it fills the matrices, environment colours
// and light set of each visible static mesh. Between two selections the marks stay as they are, so
// the second stage depends on an earlier run of the first.
constexpr int LIGHT_LIST_SIZE = 32;
constexpr int PROJECTOR_SHADOW_ENTRIES = 31;
constexpr int SHADOW_CANDIDATES = 6;
constexpr float RESELECT_DISTANCE = 64.0f;
// Measured as the length of the difference of two direction vectors; for unit vectors 0.1 is a
// turn of about 5.7 degrees.
constexpr float RESELECT_TURN = 0.1f;
constexpr DWORD RESELECT_LEVEL_FRAMES = 250;
constexpr DWORD RESELECT_LOAD_FRAMES = 10;
constexpr DWORD RESELECT_UPDATES = 5;
constexpr int OBJECT_LIGHTS = 3;

// Lights by distance from the camera, nearest first. A light goes before the first of
// the first `limit` entries that is not nearer; the last entry falls off.
struct NearestLights {
    float afDistance[LIGHT_LIST_SIZE];
    HOBJECT hLight[LIGHT_LIST_SIZE] = {};

    NearestLights() { std::fill_n(afDistance, LIGHT_LIST_SIZE, 1000000000.0f); }

    // With limit 2 and distances 10 and 30, a light at 20 lands in entry 1 and the one at 30 moves
    // to entry 2. It stays in the list there, past the limit. An equal distance puts the newcomer
    // first, and a limit of 0 inserts nothing.
    void Insert(float distance, HOBJECT light, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (afDistance[i] < distance) continue;
            // The ranges overlap and shift towards the end, so the copy has to run from the back.
            std::copy_backward(afDistance + i, afDistance + LIGHT_LIST_SIZE - 1,
                               afDistance + LIGHT_LIST_SIZE);
            std::copy_backward(hLight + i, hLight + LIGHT_LIST_SIZE - 1, hLight + LIGHT_LIST_SIZE);
            afDistance[i] = distance;
            hLight[i] = light;
            return;
        }
    }
};

bool CastsShadows(HOBJECT light) {
    return light->dwFlags & FLAG_CASTS_SHADOWS;
}

// Projectors among the nearest take a slot each; the first six shadow-casting approved
// lights keep or take one, every other light gives its slot back.
void GiveShadowSlots(const NearestLights& list, int approved) {
    // Looks past the approved entries too, since Insert leaves displaced lights there; unfilled
    // entries are null.
    for (int i = 0; i < PROJECTOR_SHADOW_ENTRIES; ++i) {
        HOBJECT light = list.hLight[i];
        if (light && light->dwType == OT_PROJECTOR && CastsShadows(light) && !light->bHasShadowSlot)
            DepthMgr.AcquireShadowSlot(light);
    }
    HOBJECT candidates[SHADOW_CANDIDATES];
    int count = 0;
    for (int i = 0; i < approved && count < SHADOW_CANDIDATES; ++i) {
        HOBJECT light = list.hLight[i];
        if (light->dwType != OT_LIGHT || !CastsShadows(light)) continue;
        candidates[count++] = light;
        if (light->bHasShadowSlot) light->bKeepShadowSlot = 1;
    }
    // Releasing comes before acquiring so that the slots given back here are free for the
    // candidates below. bKeepShadowSlot was cleared by UpdateShadowSlots, so it holds this round's
    // choice.
    for (DWORD i = LIGHT_SLOTS_BEGIN; i < Engine.m_dwLightSlotsEnd; ++i) {
        HOBJECT light = Engine.Slot(static_cast<int>(i));
        if (light->bUsed && light->dwType == OT_LIGHT && light->bHasShadowSlot && !light->bKeepShadowSlot)
            DepthMgr.ReleaseShadowSlot(light);
    }
    for (int i = 0; i < count; ++i)
        if (!candidates[i]->bHasShadowSlot) DepthMgr.AcquireShadowSlot(candidates[i]);
}

void AddLitLight(EObjectLightSet& set, HOBJECT light) {
    // The caller has checked litCount against OBJECT_LIGHTS; this index is not tested again.
    const int i = set.litCount++;
    set.litUse[i] = 1;
    set.litPos[i] = D3DXVECTOR4(light->vPos, 0.0f);
    set.litLinearScatter[i] = light->bLightLinearScatter;
    set.litRange[i] = light->fRange;
    set.litPower[i] = light->fPower;
    set.litDiffuse[i] = D3DXVECTOR4(light->vScale, 0.0f);
    if (CastsShadows(light) && light->bHasShadowSlot && g_Settings.DrawShadows) {
        set.litCastShadows[i] = 1;
        set.litShadowSlot[i] = static_cast<DWORD>(light->iLightShadowSlot);
        if (set.litShadowSlot[i] >= NO_SHADOW_SLOT) Console.Print("Bad depth buffer!");
    }
    light->bLightUsedThisFrame = 1;
}

void AddDarkeningLight(EObjectLightSet& set, HOBJECT light) {
    const int i = set.minusCount++;
    set.minusUse[i] = 1;
    set.minusPos[i] = D3DXVECTOR4(light->vPos, 0.0f);
    set.minusRange[i] = light->fRange;
    set.minusPower[i] = light->fPower;
}

// Up to three approved lights that light the object and three darkening lights, which
// darken whether approved or not.
void BuildLightLists(HOBJECT h) {
    EObjectLightSet& set = h->LightSet;
    set = EObjectLightSet();
    // A light without a shadow keeps this value, because AddLitLight writes the slot just for
    // lights that cast one.
    std::fill_n(set.litShadowSlot, OBJECT_LIGHTS, static_cast<DWORD>(NO_SHADOW_SLOT));
    for (HOBJECT light : LightsOf(h)) {
        if (!light || light->dwType != OT_LIGHT || !light->bLightFlag || !light->bShown) continue;
        // A darkening light of power -1 passes without approval. Power 0 passes as well but fits
        // neither branch below and is dropped.
        if (!light->bApprovedLight && light->fPower > 0.0f) continue;
        if (light->fPower > 0.0f && set.litCount < OBJECT_LIGHTS)
            AddLitLight(set, light);
        else if (light->fPower < 0.0f && set.minusCount < OBJECT_LIGHTS)
            AddDarkeningLight(set, light);
    }
}

void TakeEnvironmentColours(HOBJECT h) {
    float r, g, b;
    Environment.GetAmbientR(&r, h->iAmbientLightIdx);
    Environment.GetAmbientG(&g, h->iAmbientLightIdx);
    Environment.GetAmbientB(&b, h->iAmbientLightIdx);
    h->vAmbientColor = D3DXVECTOR4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
    Environment.GetFogR(&r, h->iFogIdx);
    Environment.GetFogG(&g, h->iFogIdx);
    Environment.GetFogB(&b, h->iFogIdx);
    h->vFogColor = D3DXVECTOR4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
    Environment.GetFogFar(&h->fFogFar, h->iFogIdx);
    Environment.GetFogNear(&h->fFogNear, h->iFogIdx);
}

void PrepareMeshConstants(HOBJECT h, const D3DXMATRIX& view, const D3DXMATRIX& projection,
                          const D3DXVECTOR4& camera) {
    static_cast<const EMesh*>(h->Object)->GetWorldMatrix(&h->mWorld);
    D3DXMatrixMultiply(&h->mWorldView, &h->mWorld, &view);
    D3DXMatrixMultiply(&h->mWorldViewProjection, &h->mWorldView, &projection);
    D3DXMATRIX worldInverse;
    // Gives the matrix a defined value in case D3DXMatrixInverse fails, as it does for a world
    // matrix flattened by a zero scale.
    D3DXMatrixIdentity(&worldInverse);
    D3DXMatrixInverse(&worldInverse, nullptr, &h->mWorld);
    // The camera has w = 1, so the translation of the inverse applies and the result is a point in
    // model space.
    D3DXVec4Transform(&h->vCameraModel, &camera, &worldInverse);
    TakeEnvironmentColours(h);
    BuildLightLists(h);
}

} // namespace

void EEngineObject::UpdateShadowSlots() {
    const D3DXVECTOR3 turn = Camera.vDir - vLightSelDir;
    const bool due = Distance(Camera.vPos, vLightSelPos) > RESELECT_DISTANCE ||
                     D3DXVec3Length(&turn) > RESELECT_TURN ||
                     MainGame.dwLevelFrameCounter < RESELECT_LEVEL_FRAMES ||
                     (SaveMgr.bJustLoaded && SaveMgr.dwFramesSinceLoad < RESELECT_LOAD_FRAMES) ||
                     dwUpdateCount < RESELECT_UPDATES;
    if (!due) return;
    // Stored at a selection, not per call, so a slow drift adds up until it passes the threshold.
    vLightSelPos = Camera.vPos;
    vLightSelDir = Camera.vDir;
    // Negative values count as large ones.
    if (static_cast<std::uint32_t>(g_Settings.NumApprovedLights) >= LIGHT_LIST_SIZE)
        g_Settings.NumApprovedLights = LIGHT_LIST_SIZE;
    const int limit = g_Settings.NumApprovedLights;
    NearestLights list;
    for (DWORD i = LIGHT_SLOTS_BEGIN; i < Engine.m_dwLightSlotsEnd; ++i) {
        HOBJECT light = Engine.Slot(static_cast<int>(i));
        if (!light->bUsed || !IsLightType(light)) continue;
        // Both marks are cleared before the shown test, so a light that was hidden since the last
        // selection loses its approval.
        light->bKeepShadowSlot = 0;
        light->bApprovedLight = 0;
        if (light->bShown) list.Insert(Distance(light->vPos, Camera.vPos), light, limit);
    }
    int approved = 0;
    // Insert fills from the front without gaps, so the first null ends the list and entries below
    // approved are non-null, which GiveShadowSlots relies on.
    for (int i = 0; i < limit && list.hLight[i]; ++i, ++approved) list.hLight[i]->bApprovedLight = 1;
    if (g_Settings.DrawShadows && g_Settings.bPointLightShadows) GiveShadowSlots(list, approved);
}

void EEngineObject::PrepareObjectConstants() {
    mView = Camera.matView;
    mProjection = Camera.matProj;
    D3DXMatrixIdentity(&mViewInverse);
    D3DXMatrixInverse(&mViewInverse, nullptr, &mView);
    vCameraPosition = D3DXVECTOR4(Camera.vPos, 1.0f);
    for (DWORD i = 0; i < Engine.m_dwMeshSlotsEnd; ++i) {
        HOBJECT h = Engine.Slot(static_cast<int>(i));
        // A skipped mesh keeps its previous constants and light set, and does not mark its lights
        // as used this frame.
        if (!h->bUsed || h->dwType != OT_MESH || !h->Object || !h->bShown || !h->bOccluderVisible) continue;
        PrepareMeshConstants(h, mView, mProjection, vCameraPosition);
    }
}

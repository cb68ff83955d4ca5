// Light lists of objects (named lights, or the lights of the floor below), blinking
// lights, and what an object's move does to its lights, sound and shadows.
#include <algorithm>
#include <cstring>

#include "app/Helpers.h"
#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/EngineObjectCommon.h"
#include "engine/LightParams.h"
#include "physics/IntersectSegment.h"
#include "player/FX.h"
#include "player/Player.h"

using namespace engine_object;

namespace {

// Keeps the light list of an object (pLights and dwNumLights) current from one of two sources,
// chosen by FLAG2_FLOOR_LIGHTS. RefreshObjectLights empties the list and resolves the names in the
// light block, while RefreshFloorLights decides whether the copy made by TakeFloorLights still
// fits the object's position. OnObjectMoved is the entry for a move and needs vPos to be written
// beforehand. AssignNearbyLights works from the other end: it writes the names of lights in reach
// into the block, then calls RefreshObjectLights.
constexpr DWORD FLAG_NO_SHADOWS = 0x800;

bool TakesLightList(HOBJECT h) {
    return h && h->bUsed && !IsLightType(h);
}

void ClearLightList(HOBJECT h) {
    // Readers such as BuildLightLists test single entries for null, so stale pointers have to go
    // along with the count.
    h->dwNumLights = 0;
    std::memset(h->pLights, 0, sizeof(h->pLights));
}

} // namespace

void EEngineObject::RefreshObjectLights(HOBJECT h) {
    if (!TakesLightList(h)) return;
    ClearLightList(h);
    if (h->dwFlag2 & FLAG2_FLOOR_LIGHTS) {
        RefreshFloorLights(h);
        return;
    }
    const ELightControlParams* block = h->pLightControlParams;
    if (!block || !block->bForceLightControl) return;
    DWORD count = 0;
    for (const auto& name : block->aszLightNames) {
        if (!name[0]) continue;
        HOBJECT light = Engine.FindObject(name, false);
        // Unresolved names leave no gap: if names 0 and 2 are found and name 1 is not, they fill
        // slots 0 and 1.
        if (!light || !IsLightType(light)) continue;
        if (count == MAX_OBJECT_LIGHTS) break;
        h->pLights[count++] = light;
    }
    h->dwNumLights = count;
    h->bLightsSet = 1;
}

void EEngineObject::RefreshFloorLights(HOBJECT h) {
    if (!h || !h->bUsed || h->dwType == OT_LIGHT) return;
    // The copy is reused until the object is more than 32 units from where it was taken; a living
    // character drops it on each call.
    if (Distance(h->vPos, h->vFloorLightsPos) > 32.0f || h->dwFlag3 == FLAG3_LIVING_CHARACTER)
        h->bFloorLightsValid = 0;
    if (!h->bFloorLightsValid) TakeFloorLights(h);
}

void EEngineObject::TakeFloorLights(HOBJECT h) {
    if (!h || !h->bUsed || h->dwType == OT_LIGHT) return;
    const D3DXVECTOR3 from(h->vPos.x, h->vPos.y + 32.0f, h->vPos.z);
    // An object at y = 100 is traced from 132 down to -892; the raised start still finds a floor
    // that lies slightly above the origin.
    const D3DXVECTOR3 to(h->vPos.x, h->vPos.y + 32.0f - 1024.0f, h->vPos.z);
    SegmentQuery query;
    query.pStart = &from;
    query.pEnd = &to;
    query.pFilter = HitFilterFlag2Bit29;
    query.hIgnore = h;
    SegmentHit hit;
    // On a miss the old lights, ambient and fog stay, and a bFloorLightsValid of 0 stays 0, so the
    // next refresh tries again.
    if (!IntersectSegment.Intersect(&query, &hit) || !hit.hObject) return;
    HOBJECT floor = hit.hObject;
    h->dwNumLights = floor->dwNumLights;
    std::memcpy(h->pLights, floor->pLights, sizeof(h->pLights));
    h->iAmbientLightIdx = floor->iAmbientLightIdx;
    h->iFogIdx = floor->iFogIdx;
    h->vFloorLightsPos = h->vPos;
    h->bFloorLightsValid = 1;
}

void EEngineObject::UpdateLightBlink(HOBJECT h) {
    const ELightBlinkParams* b = h->pLightBlinkParams;
    if (!b || !b->bOn) return;
    h->fBlinkTimer -= fFrameTime;
    if (h->fBlinkTimer > 0.0f) return;
    h->fBlinkTimer = b->fInterval + (b->fIntervalRandom > 0.0f ? RandomFloat(b->fIntervalRandom) : 0.0f);
    h->bBlinkState = !h->bBlinkState;
    if (h->bBlinkState)
        h->fPower = b->fHighPower + (b->fHighPowerRandom > 0.0f ? RandomFloat(b->fHighPowerRandom) : 0.0f);
    else
        h->fPower = b->fLowPower + (b->fLowPowerRandom > 0.0f ? RandomFloat(b->fLowPowerRandom) : 0.0f);
    if (!h->pFX) return;
    // With low power 0.5, high power 2 and no random parts, m is 2; the low state then gives 0.5 /
    // 2 * 255 = 63 and the colour 0x3F3F3F3F.
    const float m = std::max(b->fLowPower + b->fLowPowerRandom, b->fHighPower + b->fHighPowerRandom);
    if (m <= 0.0f) return;
    const auto c = static_cast<BYTE>(std::clamp(TruncateToInt(h->fPower / m * 255.0f), 0, 255));
    h->pFX->dwColor = (DWORD(c) << 24) | (DWORD(c) << 16) | (DWORD(c) << 8) | c;
}

void EEngineObject::OnObjectMoved(HOBJECT h) {
    if (!TakesLightList(h)) return;
    h->bLightsSet = 0;
    if (h == Player.m_hFloorObject) Player.m_bSpare1 = 1;
    if (h->pSound && h->pSound->hSound) SoundMgr.SetPosition3D(h->pSound->hSound, &h->vPos);
    // This return also skips the floor lights and the reference position, which then wait for a
    // move made while the object is shown.
    if (!(h->dwFlags & OBJECT_FLAG_SHOWN) || (h->dwFlags & FLAG_NO_SHADOWS)) return;
    const bool casts = h->dwType == OT_MESH || (h->dwType == OT_SKINMESH && g_Settings.DrawAnimatedShadows);
    if (g_Settings.DrawShadows && casts && !(h->dwFlag2 & FLAG2_NO_SHADOW_REDRAW))
        for (DWORD i = 0; i < h->dwNumLights && i < MAX_OBJECT_LIGHTS; ++i)
            if (h->pLights[i] && h->pLights[i]->bHasShadowSlot) h->pLights[i]->bLightValid = 0;
    if (h->dwFlag2 & FLAG2_FLOOR_LIGHTS)
        RefreshFloorLights(h);
    else if (Distance(h->vPos, h->vLightRefPos) >= 128.0f)
        h->vLightRefPos = h->vPos;
}

void EEngineObject::AssignNearbyLights(HOBJECT h) {
    if (!TakesLightList(h)) return;
    // Made here even with both flags 0, which the block setter would not keep.
    if (!h->pLightControlParams) h->pLightControlParams = new ELightControlParams;
    ELightControlParams& block = *h->pLightControlParams;
    std::memset(block.aszLightNames, 0, sizeof(block.aszLightNames));
    int count = 0;
    for (int i = LIGHT_SLOTS_BEGIN; i < SPRITE_SLOTS_BEGIN && count < LIGHT_CONTROL_NAMES; ++i) {
        HOBJECT light = Engine.Slot(i);
        if (!light->bUsed || !IsLightType(light)) continue;
        // Ranges 100 and 50 reach each other at distance 140 but not at 150; lights are taken in
        // slot order, not by nearness.
        if (light->fRange + h->fRange > Distance(light->vPos, h->vPos))
            CopyStr(block.aszLightNames[count++], sizeof(block.aszLightNames[0]), light->szName);
    }
    RefreshObjectLights(h);
}

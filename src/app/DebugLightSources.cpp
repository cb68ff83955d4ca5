// Where the light page's figures come from: the object table's light and projector
// slots, a segment query along the camera's view, and the object's own light list.
// Live effects are the effects manager's count.
#include <algorithm>
#include <cstdio>

#include "app/Debug.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/EngineObjectCommon.h"
#include "engine/LightParams.h"
#include "physics/HitFilters.h"
#include "physics/IntersectSegment.h"
#include "player/FX.h"

namespace {

constexpr float kViewReach = 40000.0f;
constexpr DWORD kFlagRender = 0x1;

EDebugLightInfo DescribeLight(HOBJECT light) {
    EDebugLightInfo info{};
    info.bNull = light == nullptr;
    if (!light) return info;
    info.bUsed = light->bUsed != 0;
    info.bIsLight = engine_object::IsLightType(light);
    info.bRender = (light->dwFlags & kFlagRender) != 0;
    info.bTurnedOn = light->bLightFlag != 0;
    info.bRenderApproved = light->bApprovedLight != 0;
    info.bShadowCaster = (light->dwFlags & engine_object::FLAG_CASTS_SHADOWS) != 0;
    info.bHasDepthBuffer = light->bHasShadowSlot != 0;
    info.bRendered = light->bLightUsedThisFrame != 0;
    std::snprintf(info.szName, sizeof info.szName, "%s", light->szName);
    info.fRadius = light->fRange;
    info.vPos = light->vPos;
    return info;
}

} // namespace

int EDebug::CountLiveEffects() const {
    return int(FX.m_dwLive);
}

int EDebug::CountRenderedLights() const {
    int rendered = 0;
    for (int slot = LIGHT_SLOTS_BEGIN; slot < SPRITE_SLOTS_BEGIN; ++slot) {
        const EObjectRecord* h = Engine.Slot(slot);
        if (h->bUsed && h->bLightUsedThisFrame) ++rendered;
    }
    return rendered;
}

// The static or skinned mesh a segment from the camera, 40000 units along its
// direction, hits first (the hero ignored).
HOBJECT EDebug::FindObjectUnderView() const {
    const D3DXVECTOR3 start = Camera.vPos, end = Camera.vPos + Camera.vDir * kViewReach;
    SegmentQuery query;
    query.pStart = &start;
    query.pEnd = &end;
    query.pFilter = HitFilterNoHero;
    SegmentHit hit;
    if (!IntersectSegment.Intersect(&query, &hit) || !hit.hObject) return nullptr;
    const DWORD type = hit.hObject->dwType;
    return type == OT_MESH || type == OT_SKINMESH ? hit.hObject : nullptr;
}

void EDebug::DescribeLitObject(HOBJECT object, EDebugLitObject* out) const {
    *out = EDebugLitObject{};
    std::snprintf(out->szName, sizeof out->szName, "%s", object->szName);
    out->fRadius = object->fRange;
    out->bForceLightControl = object->pLightControlParams && object->pLightControlParams->bForceLightControl;
    out->bOcclusionApproved = object->bOccluderVisible != 0;
    out->vPos = object->vPos;
    const auto lights = engine_object::LightsOf(object);
    out->nLights = int(std::min<size_t>(lights.size(), EDebugLitObject::kMaxLights));
    for (int i = 0; i < out->nLights; ++i) out->Lights[i] = DescribeLight(lights[size_t(i)]);
}

// Where the light page's figures come from: the live effects are the effects manager's
// count. The engine's object table and segment queries give nothing yet: no rendered
// lights, nothing under the view, and an object is described by its position alone.
#include "app/Debug.h"
#include "engine/Engine.h"
#include "player/FX.h"

int EDebug::CountLiveEffects() const {
    return int(FX.m_dwLive);
}

int EDebug::CountRenderedLights() const {
    return 0;
}

// The static or skinned mesh a segment from the camera, 40000 units along its
// direction, hits first (the hero ignored).
HOBJECT EDebug::FindObjectUnderView() const {
    return nullptr;
}

void EDebug::DescribeLitObject(HOBJECT object, EDebugLitObject* out) const {
    *out = EDebugLitObject{};
    out->vPos = object->vPos;
}

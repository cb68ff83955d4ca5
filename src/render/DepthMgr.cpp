#include "render/DepthMgr.h"

#include "engine/StandInCalls.h"

EDepthMgr DepthMgr;

void EDepthMgr::ReleaseShadowSlot(HOBJECT h) {
    NoteStandInCall("EDepthMgr::ReleaseShadowSlot");
    if (!h) return;
    h->iLightShadowSlot = NO_SHADOW_SLOT;
    h->bHasShadowSlot = 0;
}

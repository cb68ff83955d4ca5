#include "render/DepthMgr.h"

#include <span>

#include "app/Settings.h"
#include "engine/StandInCalls.h"

EDepthMgr DepthMgr;

void EDepthMgr::AcquireShadowSlot(HOBJECT h) {
    if (!h || !h->bUsed || !h->bIsLight) return;
    std::span<HOBJECT> pool;
    if (h->dwType == OT_PROJECTOR && g_Settings.DrawProjectors) pool = m_ProjectorSlots;
    if (h->dwType == OT_LIGHT) pool = m_LightSlots;
    for (size_t slot = 0; slot < pool.size(); ++slot) {
        if (pool[slot]) continue;
        pool[slot] = h;
        h->bHasShadowSlot = 1;
        h->iLightShadowSlot = static_cast<INT>(slot);
        h->bLightValid = 0;
        return;
    }
}

void EDepthMgr::ReleaseShadowSlot(HOBJECT h) {
    NoteStandInCall("EDepthMgr::ReleaseShadowSlot");
    if (!h) return;
    std::span<HOBJECT> pool = h->dwType == OT_PROJECTOR ? std::span<HOBJECT>(m_ProjectorSlots) : m_LightSlots;
    for (HOBJECT& occupant : pool)
        if (occupant == h) occupant = nullptr;
    h->iLightShadowSlot = NO_SHADOW_SLOT;
    h->bHasShadowSlot = 0;
}

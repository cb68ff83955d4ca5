#include "player/FX.h"

#include <cmath>

#include "physics/IntersectSegment.h"

#include "app/Helpers.h"
#include "engine/StandInCalls.h"

CFX FX;

strFXInstance* CFX::AddFXByName(const char* name, const D3DXVECTOR3* position, const ERotation* orientation) {
    NoteStandInCall("CFX::AddFXByName");
    if (!name) return nullptr;
    for (DWORD slot = 1; slot < MAX_FX_INSTANCES; ++slot) {
        strFXInstance& instance = m_Instances[slot];
        if (instance.bUsed) continue;
        instance = strFXInstance{};
        CopyStr(instance.szName, sizeof(instance.szName), name);
        instance.bUsed = 1;
        instance.dwSlot = slot;
        if (position) instance.vPos = instance.vRenderPos = *position;
        if (orientation) instance.Rotation = *orientation;
        return &instance;
    }
    return nullptr;
}

void CFX::RemoveFX(DWORD slot) {
    NoteStandInCall("CFX::RemoveFX");
    if (slot < MAX_FX_INSTANCES) m_Instances[slot].bUsed = 0;
}

void CFX::AddMortarExplosion(HOBJECT, const D3DXVECTOR3*) {
    NoteStandInCall("CFX::AddMortarExplosion");
}

int IntersectSegmentFiltered(D3DXVECTOR3* from, D3DXVECTOR3* to, HOBJECT exclude1, DWORD skipEffects,
                             HOBJECT exclude2, BYTE skipCharacters, BYTE skipDead, BYTE sight) {
    if (!from || !to) return 0;
    const D3DXVECTOR3 d = *to - *from;
    if (std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z) < 1.0f) return 0;
    g_hFilterExclude1 = exclude1;
    g_hFilterExclude2 = exclude2;
    g_bFilterSkipEffects = skipEffects ? 1 : 0;
    g_bFilterSkipCharacters = skipCharacters;
    g_bFilterSkipDead = skipDead;
    SegmentQuery query;
    query.pStart = from;
    query.pEnd = to;
    query.pFilter = HitFilterExcluded;
    query.hIgnore = exclude1;
    query.bSeeThroughTable = sight;
    SegmentHit hit;
    if (!IntersectSegment.Intersect(&query, &hit) || !hit.hObject) return 0;
    *from = hit.vPoint;
    *to = hit.vNormal;
    return hit.hObject->dwType == OT_MESH ? 1 : 2;
}

void CFX::AddFX(const strFXDesc* desc, void*, void*, int) {
    NoteStandInCall("CFX::AddFX");
    if (desc) m_LastDesc = *desc;
}

void CFX::AddFXDesc(const char* name, const D3DXVECTOR3*, void*) {
    NoteStandInCall("CFX::AddFXDesc", name);
}

strFXInstance* CFX::AddFXByNameAtSocket(const char* name, void*, void*, int) {
    return AddFXByName(name, nullptr, nullptr);
}

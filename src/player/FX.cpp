#include "player/FX.h"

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

bool g_bStandInSegmentBlocked = false;

bool IntersectSegmentFiltered(D3DXVECTOR3*, D3DXVECTOR3*, HOBJECT) {
    return g_bStandInSegmentBlocked;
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

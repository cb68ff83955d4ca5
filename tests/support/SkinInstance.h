// A skinned-mesh instance in an object record of its own, as the engine keeps one, for
// tests of the instance without the engine's object table.
#pragma once

#include "engine/ObjectRecord.h"
#include "mesh/SkinMesh.h"
#include "physics/CharacterRagDoll.h"

namespace qvtest {

inline const char* kGuardModel = "models\\guard\\guard.x";

struct SkinInstance {
    SkinInstance() {
        record.dwType = OT_SKINMESH;
        record.bUsed = 1;
        record.Object = &skin;
        skin.m_hObject = &record;
    }
    ~SkinInstance() { skin.Destroy(); }
    SkinInstance(const SkinInstance&) = delete;
    SkinInstance& operator=(const SkinInstance&) = delete;

    bool Create(const char* file) {
        skin.Create(file);
        return skin.m_bCreated != 0;
    }
    strSkinMeshNode* Node(const char* name) {
        strSkinMeshNode* node = nullptr;
        skin.FindNode(name, &node);
        return node;
    }
    // The instance's particle ragdoll; a model without death files gets an empty one
    // (no particles: it never starts). The instance frees it.
    ECharacterRagDoll* GiveRagDoll() {
        if (!skin.m_pRagDoll) skin.m_pRagDoll = new ECharacterRagDoll;
        return skin.m_pRagDoll;
    }

    EObjectRecord record{};
    ESkinMesh skin;
};

} // namespace qvtest

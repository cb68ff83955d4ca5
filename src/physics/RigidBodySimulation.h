// Stand-in for the rigid-body simulation: bodies of world meshes and impulses on them.
// A mesh gets a body when its physics parameters ask for one; the last impulse is kept
// for tests.
#pragma once

#include "engine/StandInCalls.h"

#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"

struct strRigidBodySlot {
    BYTE bUsed;
    HOBJECT hObject;
};

class ERigidBodySimulation {
public:
    void Init() { NoteStandInCall("ERigidBodySimulation::Init"); }
    void Release() { NoteStandInCall("ERigidBodySimulation::Release"); }
    void Update() {}
    strRigidBodySlot* AddPhysics(HOBJECT h);
    void RemovePhysics(strRigidBodySlot* slot);
    void ApplyImpulseD(HOBJECT h, const double point[3], const double impulse[3]);
    void ApplyImpulse(HOBJECT h, const D3DXVECTOR3* point, const D3DXVECTOR3* impulse);
    void DeleteJointsOfObject(HOBJECT h);

    HOBJECT m_hLastImpulseObject = nullptr;
    double m_dLastImpulsePoint[3] = {};
    double m_dLastImpulse[3] = {};

private:
    static constexpr int MAX_BODIES = 1000;
    strRigidBodySlot m_Slots[MAX_BODIES] = {};
};

extern ERigidBodySimulation RigidBodySimulation;

// Stand-in for the rigid-body simulation: bodies of world meshes and impulses on them.
// A mesh gets a body when its physics parameters ask for one; the last impulse is kept
// for tests.
#pragma once

#include <cstdio>

#include "engine/ObjectRecord.h"
#include "engine/StandInCalls.h"
#include "platform/d3dx9/d3dx9math.h"

constexpr DWORD RIGID_BODY_SAVED_STATE_BYTES = 5128;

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

    // The object's block in the engine's section of a saved game: a has-body byte and,
    // when it is 1, RIGID_BODY_SAVED_STATE_BYTES of body state. The stand-in keeps no
    // body state: it writes zeros and passes over what it reads.
    void SaveGame(HOBJECT h, FILE* file);
    void LoadGame(HOBJECT h, FILE* file);
    // Passes over one object's block; false when the file ends inside it.
    static bool SkipGame(FILE* file);

    HOBJECT m_hLastImpulseObject = nullptr;
    double m_dLastImpulsePoint[3] = {};
    double m_dLastImpulse[3] = {};

private:
    static constexpr int MAX_BODIES = 1000;
    strRigidBodySlot m_Slots[MAX_BODIES] = {};
};

extern ERigidBodySimulation RigidBodySimulation;

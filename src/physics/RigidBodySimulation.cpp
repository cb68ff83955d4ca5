#include "physics/RigidBodySimulation.h"

#include <vector>

#include "app/Console.h"
#include "app/SaveStream.h"
#include "engine/StandInCalls.h"
#include "mesh/Mesh.h"

ERigidBodySimulation RigidBodySimulation;

strRigidBodySlot* ERigidBodySimulation::AddPhysics(HOBJECT h) {
    NoteStandInCall("ERigidBodySimulation::AddPhysics");
    if (!h || h->dwType != OT_MESH || !h->Object) return nullptr;
    if (static_cast<EMesh*>(h->Object)->RigidBodyPhysicsParams.iBodyKind == 0) return nullptr;
    for (strRigidBodySlot& slot : m_Slots) {
        if (slot.bUsed) continue;
        slot = {1, h};
        return &slot;
    }
    return nullptr;
}

void ERigidBodySimulation::RemovePhysics(strRigidBodySlot* slot) {
    NoteStandInCall("ERigidBodySimulation::RemovePhysics");
    if (slot) *slot = {};
}

void ERigidBodySimulation::ApplyImpulseD(HOBJECT h, const double point[3], const double impulse[3]) {
    NoteStandInCall("ERigidBodySimulation::ApplyImpulseD");
    m_hLastImpulseObject = h;
    for (int i = 0; i < 3; ++i) {
        m_dLastImpulsePoint[i] = point[i];
        m_dLastImpulse[i] = impulse[i];
    }
}

void ERigidBodySimulation::ApplyImpulse(HOBJECT h, const D3DXVECTOR3* point, const D3DXVECTOR3* impulse) {
    const double p[3] = {point->x, point->y, point->z};
    const double i[3] = {impulse->x, impulse->y, impulse->z};
    ApplyImpulseD(h, p, i);
}

void ERigidBodySimulation::DeleteJointsOfObject(HOBJECT) {
    NoteStandInCall("ERigidBodySimulation::DeleteJointsOfObject");
}

void ERigidBodySimulation::SaveGame(HOBJECT h, FILE* file) {
    NoteStandInCall("ERigidBodySimulation::SaveGame");
    const bool hasBody = h && h->pRigidBody;
    WriteBool(file, hasBody);
    if (!hasBody) return;
    const std::vector<BYTE> state(RIGID_BODY_SAVED_STATE_BYTES);
    WriteBytes(file, state.data(), RIGID_BODY_SAVED_STATE_BYTES);
}

void ERigidBodySimulation::LoadGame(HOBJECT h, FILE* file) {
    NoteStandInCall("ERigidBodySimulation::LoadGame");
    bool hasBody = false;
    ReadBool(file, &hasBody);
    if (!hasBody) return;
    if (!h || !h->pRigidBody) {
        Console.Print("ERROR in ERigidBodySimulation::LoadGame()");
        Console.Printf("obiekt <%s> ma zapisana fizyke i musze ja odczytac, ale", h ? h->szName : "");
        Console.Print("fizyka dla niego nie jest zainicjowana i");
        Console.Print("nie mam dokad zapisac tych parametrow!");
    }
    SkipBytes(file, RIGID_BODY_SAVED_STATE_BYTES);
}

bool ERigidBodySimulation::SkipGame(FILE* file) {
    bool hasBody = false;
    const bool read = ReadBool(file, &hasBody);
    return read && (!hasBody || SkipBytes(file, RIGID_BODY_SAVED_STATE_BYTES));
}

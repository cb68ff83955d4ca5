// The rigid-body simulation: owns every body of the world and advances the awake ones
// once per frame (joints, integration, time of impact by bisection, contacts, impulses
// with restitution and friction, an energy limit, sleep), and saves and loads each
// object's body with the object.
#pragma once

#include <cstdio>

#include "engine/ObjectRecord.h"
#include "physics/CollisionMgr.h"
#include "physics/RigidBodyMath.h"
#include "physics/RigidBodyPhysics.h"
#include "platform/d3dx9/d3dx9math.h"

constexpr DWORD MAX_RIGID_BODIES = 1000;
// A saved object block: a has-body byte, then the body, four snapshots and the result.
constexpr DWORD RIGID_BODY_SAVED_STATE_BYTES = ERigidBodyPhysics::SAVED_BYTES + 4 * 520 + 4;
static_assert(RIGID_BODY_SAVED_STATE_BYTES == 5128);

// A body's world inertia R Ibody R^T with the rotation and body inertia it was made from: a
// body resting in one place keeps its rotation, bit for bit, from step to step.
struct strRigidBodyWorldInertia {
    bool bKnown;
    double R[3][3];
    double Ibody[3][3];
    double I[3][3];
    // The world inertia of the state, made again only for another rotation or body inertia.
    const double (&Of(const strRigidBodyState& s))[3][3];
};

// The contacts a body's step judged last, with the state of the body they were judged at: a
// body resting in one place meets the same contacts at the same velocities step after step,
// and their relative velocities, tangents, unit normals and verdicts come out the same. Only
// reports of up to MOST contacts, all between the body and one object without a body, are
// kept, and only once the body was judged twice at one state (moving bodies keep the state).
struct strRigidBodyJudgedContacts {
    static constexpr DWORD MOST = 16;
    struct Contact {
        HOBJECT hA, hB; // then p and n: laid out as in strRigidBodyContact
        double p[3], n[3];
        double vrel, tangent[3]; // laid out as in strRigidBodyContact
        double unit[3];
        BYTE verdict;
    };
    bool bKnown; // the state below is that of the last judgement
    BYTE bGrenade;
    double x[3], v[3], omega[3];
    DWORD iNumContacts; // 0 when only the state is kept
    Contact Contacts[MOST];
};

struct strRigidBodySlot {
    BYTE bUsed;
    BYTE bFinished;
    BYTE iNewest; // where the newest snapshot sits in States
    DWORD iLastResult; // 0 none yet, 1 free, 2 collision answered, 4 stuck, 5 no colliding contact
    // Beside bUsed: the frame's loops read both of every slot.
    ERigidBodyPhysics* pBody;
    // The body's state at the start of each of the last four passes, as a ring: a new
    // snapshot overwrites the oldest instead of moving the other three.
    strRigidBodyState States[4];
    // The world inertia StoreEnergy worked out last for the body.
    strRigidBodyWorldInertia EnergyInertia;
    strRigidBodyJudgedContacts Judged;

    // The snapshot taken `age` passes before the newest (0: the newest).
    strRigidBodyState& Snapshot(int age) { return States[(iNewest + age) & 3]; }
    const strRigidBodyState& Snapshot(int age) const { return States[(iNewest + age) & 3]; }
    void TakeSnapshot(const strRigidBodyState& state) {
        iNewest = BYTE((iNewest + 3) & 3);
        rbmath::Copy(States[iNewest], state);
    }
};

class ERigidBodySimulation {
public:
    static constexpr double MAX_FRAME_TIME = 0.1;
    static constexpr DWORD MAX_SIMULTANEOUS_CONTACTS = 48;

    ERigidBodySimulation();

    bool Init();
    void Release();
    strRigidBodySlot* AddPhysics(HOBJECT h);
    void RemovePhysics(strRigidBodySlot* slot);
    bool GetPhysics(HOBJECT h, ERigidBodyPhysics** out);
    bool GetSlot(HOBJECT h, strRigidBodySlot** out);
    void ApplyImpulse(HOBJECT h, const D3DXVECTOR3* point, const D3DXVECTOR3* impulse);
    void ApplyImpulseD(HOBJECT h, const double point[3], const double impulse[3]);
    void DeleteJointsOfObject(HOBJECT h);
    void SetGroupOfObject(HOBJECT h, DWORD group);
    void Update();
    void SaveGame(HOBJECT h, FILE* file);
    void LoadGame(HOBJECT h, FILE* file);
    // Passes over one object's block; false when the file ends inside it.
    static bool SkipGame(FILE* file);

    // The frame with a given frame time (Update takes the engine's).
    void UpdateBodies(double frameTime);
    DWORD StepBody(DWORD slot, double t0, double h, double* advanced);
    bool CheckSleep(DWORD slot);
    void PushOut(DWORD slot, strRigidBodyState* state);
    bool RandomPushOut(DWORD slot);
    void WakeNeighbours(HOBJECT h);
    static double BoxGap(HOBJECT a, HOBJECT b);

    // Collision response.
    void ClassifyContacts(strRigidBodyContactReport* report, DWORD verbose);
    // ClassifyContacts of m_Raport in the slot's step, the body at the state it was searched at:
    // the same answer, taken from the slot's last judgement where that judged the same.
    void ClassifyStepContacts(DWORD slot);
    void ResolveCollisions();
    bool ResolveCollisionsQP();
    // The body's kinetic energy before its impulses, and the velocities scaled back when the
    // impulses added to it. LimitEnergy follows StoreEnergy of the same body, whose rotation the
    // impulses between them leave as it was: the world inertia StoreEnergy made serves both.
    void StoreEnergy(DWORD slot);
    void LimitEnergy(DWORD slot);
    static double RotationalEnergy(const strRigidBodyState* state);
    static void ScaleAngularVelocity(strRigidBodyState* state, double factor);
    // unitNormals, when given, holds the unit normal of each contact of m_Raport (as
    // m_ClassifiedNormals does after ClassifyContacts(&m_Raport)); otherwise each is made here.
    void NudgeAlongNormals(DWORD slot, BYTE average, double length, double fullSpeed, double leastSpeed,
                           const double (*unitNormals)[3] = nullptr);
    bool RedirectAlongNormals(DWORD slot);

    // Operations the program keeps but never calls: a resting-contact solver, older
    // nudge, push and sleep variants, and the collision sounds.
    void ResolveRestingContacts();
    double ComputeRestingA(const strRigidBodyContact& ci, const strRigidBodyContact& cj);
    double ComputeRestingB(const strRigidBodyContact& c);
    void ComputeNormalDerivative(const strRigidBodyContact& c, double out[3]);
    void PushContactsApart();
    bool NudgeAlongNormalsRetry(DWORD slot);
    bool CheckSleepOld(DWORD slot);
    void GenerateSoundsFromCollisions_VER_2(DWORD slot);
    void GenerateSoundsFromCollisions(DWORD slot);

    BYTE m_bInitialised;
    DWORD m_iNumSlots;
    strRigidBodySlot m_Slots[MAX_RIGID_BODIES];
    DWORD m_iNumActive;
    DWORD m_iNumTriangles;
    strCollisionTrojkat m_Triangles[RIGID_BODY_MAX_TRIANGLES];
    strRigidBodyContactReport m_Raport;
    strRigidBodyContactReport m_CollisionRaport;
    strRigidBodyContactReport m_RestingRaport;
    // The unit normal of each contact of the report ClassifyContacts judged last.
    double m_ClassifiedNormals[RIGID_BODY_MAX_CONTACTS][3];
    double m_RestingA[100 * 100];
    double m_RestingB[100];
    HOBJECT m_hMarkers[10];
    // Tests place world triangles in m_Triangles themselves and keep them there.
    bool m_bFixedTriangles;
    // The seed of the program's generator at world entry; tests set a function of their own.
    DWORD (*m_pSeedSource)();

private:
    // How many bodies have each engine object as their object or construction object:
    // the slot search passes over objects that none has.
    void CountObjectsOf(const ERigidBodyPhysics* body, int delta);
    bool MayHaveBody(HOBJECT h) const;
    WORD m_BodiesNaming[MAX_OBJECTS];

    strRigidBodySlot* AllocateSlot();
    void InitSlot(strRigidBodySlot* slot, ERigidBodyPhysics* body);
    void DeleteMarkers();
    void ApplyContactImpulse(const strRigidBodyContact& contact, double j, const double n[3]);
};

extern ERigidBodySimulation RigidBodySimulation;

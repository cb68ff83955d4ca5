// The particle ragdoll of a dead character: up to 160 point particles moved by
// position-Verlet integration, held in shape by rods between particles and by pair
// limits, with fixed joint limits and anti-inversion boxes on the 122 named particles.
// Each skinned-mesh instance with a "death" folder owns one; it is placed from the
// animated pose when the character dies, stepped in the instance's update, collides
// its rods with the world triangles around it, and writes the bone positions back.
//
// Files (in the model's "death" folder, read through the file cache, words split at
// spaces only): particles.txt, distance_constraints.txt, selfcollision_constraints.txt.
#pragma once

#include <array>
#include <cstdio>
#include <span>

#include "physics/CharacterRagDollNames.h"
#include "physics/CollisionMgr.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

class ESkinMesh;
struct strFinder;
struct strSkinMeshNode;

constexpr int RAGDOLL_MAX_PARTICLES = 160;
constexpr int RAGDOLL_NAME_SIZE = 64;
constexpr int RAGDOLL_IMPULSE_SLOTS = 12;
constexpr DWORD RAGDOLL_MAX_TRIANGLES = 1000;
constexpr float RAGDOLL_STEP = 0.0215f;
constexpr float RAGDOLL_GRAVITY_PER_STEP = 0.10489729f;

// Impulse slots and the body part each moves.
enum : int {
    RAGDOLL_SLOT_HEAD = 0,
    RAGDOLL_SLOT_TORSO = 1,
    RAGDOLL_SLOT_PELVIS = 2,
    RAGDOLL_SLOT_ARM_L = 3,
    RAGDOLL_SLOT_ARM_R = 4,
    RAGDOLL_SLOT_LEG_L = 5,
    RAGDOLL_SLOT_LEG_R = 6,
};

// One particle. Velocity is m_vPos - m_vOldPos per step.
struct ZParticle {
    char szName[RAGDOLL_NAME_SIZE];
    strSkinMeshNode* m_pNode; // the bone of that name, null when the model lacks it; not read
    BYTE bFlag;
    float m_fRadius;
    char szSecondName[RAGDOLL_NAME_SIZE];
    D3DXVECTOR3 m_vPos;
    D3DXVECTOR3 m_vOldPos;
    DWORD dwContacts; // non-zero: the next integration drops the velocity
    D3DXVECTOR3 vStepPos;
    D3DXVECTOR3 vImpulseStartPos;
    D3DXVECTOR3 vBlendStartPos;
    D3DXVECTOR3 vBlendTargetPos;
    ZParticle* pNext;
};

// One rod between two particles.
struct strDistanceConstraint {
    ZParticle* pA;
    ZParticle* pB;
    float fRestLength;
    float fRestLength2;
    float fWeightA;
    float fWeightB;
    BYTE bFlag;
    int iValue;
    float fValue;
    char szName[RAGDOLL_NAME_SIZE];
    strDistanceConstraint* pNext;
};

// One pair limit: A and B are pulled together while farther apart than the starting
// distance of C and D plus the margin.
struct strSelfCollisionConstraint {
    ZParticle* pA;
    ZParticle* pB;
    float fLimit;
    float fLimit2;
    float fWeightA;
    float fWeightB;
    ZParticle* pC;
    ZParticle* pD;
    float fMargin;
    strSelfCollisionConstraint* pNext;
};

// A flat-table entry of the relaxation loop: squared length and the two positions.
struct strRagDollTableEntry {
    float fLength2;
    D3DXVECTOR3* pA;
    D3DXVECTOR3* pB;
};

class ECharacterRagDoll {
public:
    ECharacterRagDoll();
    ~ECharacterRagDoll();
    ECharacterRagDoll(const ECharacterRagDoll&) = delete;
    ECharacterRagDoll& operator=(const ECharacterRagDoll&) = delete;

    // --- Construction and files ---
    // Reads folder\particles.txt (required), the two constraint files (optional), binds
    // the 122 names and builds the tables. False without particles or a named particle.
    bool Load(const char* folder, ESkinMesh* skinMesh);
    void Release() {}
    void Destroy();
    bool AddParticle(const char* name, const char* boneName, BYTE flag, float radius, const char* secondName);
    ZParticle* FindParticle(const char* name);
    bool AddDistanceConstraint(const char* nameA, const char* nameB, float weightA, float weightB, BYTE flag,
                               int value, float realValue, const char* name);
    strDistanceConstraint* FindDistanceConstraint(const char* name1, const char* name2);
    void FreeDistanceConstraints();
    bool AddSelfCollisionConstraint(const char* nameA, const char* nameB, float weightA, float weightB,
                                    const char* nameC, const char* nameD, float margin);
    strSelfCollisionConstraint* FindSelfCollisionConstraint(const char* name1, const char* name2);
    void FreeSelfCollisionConstraints();
    bool LoadParticles(const char* path);
    bool LoadDistanceConstraints(const char* path);
    bool LoadSelfCollisionConstraints(const char* path);
    // False (naming the first missing one) when a named particle is absent.
    bool BindNamedParticles();
    bool IsTorsoFlat() const;
    void PinParticle(const char* name, const D3DXVECTOR3* position);
    void SetRootPosition(const D3DXVECTOR3* position);
    void Wake();
    void MoveParticle(ZParticle* particle, const D3DXVECTOR3* offset);
    void MoveParticleByName(const char* name, const D3DXVECTOR3* offset);
    void MoveParticleByNode(const char* nodeName, const D3DXVECTOR3* offset);
    void SetNoLegSpread(BYTE value) { m_bNoLegSpread = value; }
    BYTE GetNoLegSpread() const { return m_bNoLegSpread; }
    D3DXVECTOR3 GetRootParticlePosition() const;

    // --- Pose placement ---
    // The bone positions the placement reads; taken from the owner by Start, or given
    // directly.
    struct Pose {
        D3DXVECTOR3 LThigh, RThigh, LCalf, RCalf, LFoot, RFoot;
        D3DXVECTOR3 LUpperArm, RUpperArm, LForearm, RForearm, LHand, RHand;
        D3DXVECTOR3 Spine, Neck, HeadNub;
    };
    // Reads the pose from the owner's bone world positions; false when a bone is missing.
    bool ReadPoseFromOwner(Pose* pose) const;
    void Start(float param, bool worldCollision);
    // Start from a given pose (the owner's Bip01 working position, when there is one, is
    // still sampled for the settle test).
    void StartFromPose(const Pose& pose, float param, bool worldCollision);
    void ResetFromPose(const Pose& pose);
    void PlaceBodyParts(const Pose& pose);
    void PlacePelvis(const Pose& pose);
    void PlaceTorso(const Pose& pose);
    void PlaceHead(const Pose& pose);
    void PlaceThighCalfL(const Pose& pose);
    void PlaceThighCalfR(const Pose& pose);
    void PlaceArmL(const Pose& pose);
    void PlaceArmR(const Pose& pose);
    void PlaceElbowL();
    void PlaceElbowR();
    void PlaceHipL();
    void PlaceHipR();
    void PlaceKneeL();
    void PlaceKneeR();
    void BlendToPose(const Pose& pose, float seconds);

    // --- Hits and impulses ---
    void Hit(const char* zone, const D3DXVECTOR3* direction);
    void HitDirectional(const D3DXVECTOR3* direction);
    void WeakenForLyingStart();
    void Push(const D3DXVECTOR3* push);
    void ApplyHeadImpulse(const D3DXVECTOR3* v);
    void ApplyTorsoImpulse(const D3DXVECTOR3* v);
    void ApplyPelvisImpulse(const D3DXVECTOR3* v);
    void ApplyArmImpulseL(const D3DXVECTOR3* v);
    void ApplyArmImpulseR(const D3DXVECTOR3* v);
    void ApplyLegImpulseL(const D3DXVECTOR3* v);
    void ApplyLegImpulseR(const D3DXVECTOR3* v);
    void ApplyImpulses();
    void MoveKneeL(const D3DXVECTOR3* v);
    void MoveKneeR(const D3DXVECTOR3* v);
    void MoveAnkleL(const D3DXVECTOR3* v);
    void MoveAnkleR(const D3DXVECTOR3* v);
    void MoveElbowL(const D3DXVECTOR3* v);
    void MoveElbowR(const D3DXVECTOR3* v);
    void MoveWristL(const D3DXVECTOR3* v);
    void MoveWristR(const D3DXVECTOR3* v);

    // --- Saved state ---
    void SaveState(FILE* file) const;
    void LoadState(FILE* file);
    // Bytes SaveState writes for this ragdoll.
    DWORD SavedStateBytes() const;

    // --- The step ---
    void Update();
    void Simulate();
    void Integrate();
    void RelaxSDCTable();
    void RelaxSSCDCTable();
    void BuildSDCTable();
    void FillSDCTable();
    void FreeSDCTable();
    void BuildSSCDCTable();
    void FillSSCDCTable();
    void FreeSSCDCTable();
    void MeasureRestLengths();
    void MeasureSelfCollisionLimits();
    void RollOffSide();
    void CheckBrokenPose();
    bool SettleTest();
    void UpdateBlendToPose();

    // --- Joint limits and anti-inversion boxes ---
    void LimitKneeL();
    void LimitKneeR();
    void LimitHipL();
    void LimitHipR();
    void LimitElbowL();
    void LimitElbowR();
    void KeepTorsoBox();
    void KeepHeadBox();
    void KeepCalfBoxL();
    void KeepThighBoxL();
    void KeepCalfKneeBoxR();
    void KeepThighBoxR();
    void KeepForearmBoxL();
    void KeepUpperArmBoxL();
    void KeepForearmBoxR();
    void KeepUpperArmBoxR();
    void WeldHipPairs();
    void ReportTorsoDamage() const;

    // --- World collision and ray test ---
    void GatherWorldTriangles();
    void CollideWithWorld();
    // Whether the segment crosses one of the gathered world triangles.
    bool RayTest(const D3DXVECTOR3* from, const D3DXVECTOR3* to) const;
    ECharacterRagDoll* GetBounds(D3DXVECTOR3* boxMin, D3DXVECTOR3* boxMax);

    // --- Skeleton write-back ---
    void WriteBackToSkeleton();
    void MarkNodeSubtree(int node);

    // --- State ---
    ESkinMesh* m_pSkinMesh = nullptr;
    float m_fStartParam = 0.0f;
    float m_fScale = 0.0f;
    float m_fTimeAccumulator = 0.0f;
    BYTE m_bBlending = 0;
    float m_fBlendTime = 0.0f;
    float m_fBlendElapsed = 0.0f;
    BYTE m_bWorldCollision = 1;
    float m_fStep = 0.0f;
    float m_fSimTime = 0.0f;
    BYTE m_bStepped = 0;
    ZParticle* m_pFirstParticle = nullptr;
    int m_iNumParticles = 0;
    ZParticle m_Particles[RAGDOLL_MAX_PARTICLES];
    strDistanceConstraint* m_pDistanceConstraints = nullptr;
    DWORD m_iNumSDC = 0;
    strRagDollTableEntry* m_SDCTable = nullptr;
    strSelfCollisionConstraint* m_pSelfCollisionConstraints = nullptr;
    DWORD m_iNumSSCDC = 0;
    strRagDollTableEntry* m_SSCDCTable = nullptr;
    strFinder* m_pFinder = nullptr;
    BYTE m_bReserved = 0;
    DWORD m_iNumTrojkaty = 0;
    strCollisionTrojkat* m_pCharacterCollisionTrojkaty = nullptr;
    DWORD m_iCollisionStamp = 0;
#define QV_RAGDOLL_PARTICLE_POINTER(name) ZParticle* m_p_##name = nullptr;
    QV_RAGDOLL_PARTICLES(QV_RAGDOLL_PARTICLE_POINTER)
#undef QV_RAGDOLL_PARTICLE_POINTER
#define QV_RAGDOLL_POSITION_POINTER(name) D3DXVECTOR3* m_v_##name = nullptr;
    QV_RAGDOLL_PARTICLES(QV_RAGDOLL_POSITION_POINTER)
#undef QV_RAGDOLL_POSITION_POINTER
    DWORD m_bLowerTorsoDamaged = 0;
    DWORD m_bUpperTorsoDamaged = 0;
    DWORD m_bHeadDamaged = 0;
    DWORD m_dwReserved = 0;
    D3DXVECTOR3 m_vImpulse[RAGDOLL_IMPULSE_SLOTS] = {};
    float m_fImpulseTime[RAGDOLL_IMPULSE_SLOTS] = {};
    BYTE m_bNoLegSpread = 0;
    D3DXVECTOR3 m_vRoot = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    BYTE m_bStartedLying = 0;
    BYTE m_bLyingOnSide = 0;
    DWORD m_iRollDirection = 0;
    BYTE m_bNeedsRestart = 0;
    BYTE m_bWoken = 0;
    BYTE m_bActive = 0;
    D3DXVECTOR3 m_vBip01Pos[3] = {};
    double m_dRunTime = 0.0;
    // All 122 named particles are bound: only such a body starts, wakes and steps.
    BYTE m_bBound = 0;

    // --- Helpers of the joint limits and the world collision ---
    // A named particle's position pointer (m_v_<name>), as the limit tables name it.
    using PosRef = D3DXVECTOR3* ECharacterRagDoll::*;
    struct LimitEdge {
        PosRef from, to; // F -> E; null ends a group's list
    };
    // One face test: n = (A - B) x (C - B) against each edge in order.
    struct LimitGroup {
        PosRef b, a, c;
        std::array<LimitEdge, 6> edges;
    };
    // Welds every inverted edge of the groups, then (scale1 non-zero) pushes the pair apart
    // by (n x scale1) x scale2; true when any edge was inverted.
    bool KeepGroups(std::span<const LimitGroup> groups, float scale1 = 0.0f, float scale2 = 1.0f);
    // The gather's filter: false for triangles whose edges (|dx| + |dy| + |dz|) are all
    // shorter than 15, and for slivers (one edge under 3, the two others over 40).
    static bool IsLargeTriangle(const strCollisionTrojkat* triangle);
    // The two halves of CollideWithWorld: push the segment out along the normals of the
    // triangles it crosses (at most 30 passes; crossed triangles get the tag), then try
    // `tries` halving moves by d that cross none of the triangles with the tag. Each
    // returns whether it moved the segment.
    static bool PushSegmentOut(D3DXVECTOR3* p0, D3DXVECTOR3* p1, DWORD tag, DWORD count,
                               strCollisionTrojkat* triangles);
    static bool MoveSegmentBack(D3DXVECTOR3* p0, D3DXVECTOR3* p1, const D3DXVECTOR3* d, int tries, DWORD tag,
                                DWORD count, const strCollisionTrojkat* triangles);
    // Bounds and normal normalise((B - C) x (A - C)) of a triangle record from its corners.
    static void CompleteTriangle(strCollisionTrojkat* triangle);
};

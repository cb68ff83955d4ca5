// One simulated rigid body, in double precision: position, orientation quaternion and
// the two momenta are integrated; rotation, world inverse inertia and the velocities are
// derived from them. The body collides through an invisible construction object made
// from a unit prefab (box, cylinder, sphere) or a named prefab: every mesh vertex is a
// particle, every face a triangle of particle indices. Gravity is the only force.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/MeshPhysicsParams.h"
#include "engine/ObjectRecord.h"
#include "physics/CollisionMgr.h"
#include "physics/RigidBodyMath.h"
#include "platform/win/wintypes.h"

struct strSound;
struct strFinder;
struct strRigidBodyJoint;
struct strRigidBodySlot;
struct strRigidBodyParameters;
class ERigidBodyRagDoll;

constexpr double RIGID_BODY_GRAVITY = 9.81 * 64.0;
constexpr DWORD RIGID_BODY_MAX_JOINTS_PER_BODY = 50;
constexpr DWORD RIGID_BODY_MAX_TRIANGLES = 1000;
constexpr DWORD RIGID_BODY_MAX_CONTACTS = 100;
constexpr DWORD RIGID_BODY_MAX_DISABLED = 25;

// The state block: 65 doubles, copied whole between the body and the simulation.
struct strRigidBodyState {
    double dTime;
    double dMass;
    double Ibody[3][3];
    double Ibodyinv[3][3];
    double x[3];
    double q[4]; // vector part x, y, z, then the scalar w
    double P[3];
    double L[3];
    double R[3][3]; // body to world: world = R body + x
    double Iinv[3][3];
    double v[3];
    double omega[3];
    double dLinEnergyBefore;
    double dRotEnergyBefore;
    double force[3];
    double torque[3];
};
static_assert(sizeof(strRigidBodyState) == 520);

struct strRigidBodyParticle {
    double vWorld[3];
    double vBody[3];
    BYTE bContact;
    // The first particle at the same body position, bit for bit (this one's own index when
    // none comes before it): the two are placed at the same world point.
    DWORD iSameAs;
    // For a body whose particles all lie on the corners of a box centred on its origin, the
    // corner: bit k set on the negative side of axis k.
    BYTE iCorner;
};

// A world triangle cached by one body.
struct strRigidBodyTriangle {
    double v[3][3];
    double vNormal[3];
    double vMin[3], vMax[3];
    HOBJECT hOwner;
    DWORD dwReserved;
    DWORD dwEdgeMarks;
};

struct strRigidBodyContact {
    DWORD dwType; // 1 vertex/face, 2 edge/edge
    HOBJECT hA;   // the construction object of the body that searched
    HOBJECT hB;   // the owner of the world triangle
    double p[3];
    double n[3]; // from B towards A
    double ea[3], eb[3];
    double vrel;
    double tangent[3];
};

struct strRigidBodyContactReport {
    DWORD iNumContacts;
    strRigidBodyContact Contacts[RIGID_BODY_MAX_CONTACTS];
    // Appends a contact: zeroed, a copy of the one given, or one of the given type, handles,
    // point and normal with the rest zero. The report holds RIGID_BODY_MAX_CONTACTS and refuses
    // more.
    strRigidBodyContact* Add() {
        strRigidBodyContact* added = Next();
        if (added) *added = {};
        return added;
    }
    strRigidBodyContact* Add(const strRigidBodyContact& contact) {
        strRigidBodyContact* added = Next();
        if (added) *added = contact;
        return added;
    }
    strRigidBodyContact* Add(DWORD type, HOBJECT a, HOBJECT b, const rbmath::V3& p, const rbmath::V3& n) {
        strRigidBodyContact* added = Next();
        if (added) *added = {type, a, b, {p.x, p.y, p.z}, {n.x, n.y, n.z}, {}, {}, 0.0, {}};
        return added;
    }

private:
    strRigidBodyContact* Next() { return iNumContacts < RIGID_BODY_MAX_CONTACTS ? &Contacts[iNumContacts++] : nullptr; }
};

class ERigidBodyPhysics {
public:
    static constexpr DWORD SAVED_BYTES = 3044;

    ERigidBodyPhysics();
    ~ERigidBodyPhysics();
    ERigidBodyPhysics(const ERigidBodyPhysics&) = delete;
    ERigidBodyPhysics& operator=(const ERigidBodyPhysics&) = delete;

    bool InitConstruction(HOBJECT object);
    void Init();
    void Release();
    void GetConstructionObject(HOBJECT* out) const;
    void GetObject(HOBJECT* out) const;
    strFinder* GetFinder() const { return m_bUsed ? m_pFinder : nullptr; }
    void GetState(strRigidBodyState* out) const;
    void SetState(const strRigidBodyState* state, bool recompute);
    // Derives v, R, Iinv and omega from the momenta and the unit quaternion; false when q has
    // no length (reported on the console, q left as it is).
    static bool SetNewState(strRigidBodyState* state);
    // |q| as SetNewState takes it: a state SetNewState left with |q| exactly 1 is left
    // unchanged by SetNewState again.
    static double QuaternionLength(const strRigidBodyState& state);
    static void ComputeForceAndTorque(strRigidBodyState* state, double time);
    static void ComputeDerivative(strRigidBodyState* state, double time, double out[13]);
    void Integrate(double t0, double t1, strRigidBodyState* out, bool adaptive);
    void StopMotion();
    void ApplyImpulseAtPoint(const double point[3], const double impulse[3]);
    void ApplyImpulseAlongRay(const double from[3], const double to[3], const double impulse[3]);
    void Activate();
    void KeepAwake();
    void DeactivateAndSettle();
    void Deactivate();
    void SetGroup(DWORD group) { m_iGroup = group; }
    void UpdateEngineObjects();
    bool Save(FILE* file) const;
    bool Load(FILE* file);

    // The last integration, not adaptive, of the body without momenta, given again for the
    // same step inputs and times: a body resting in one place integrates the same state over
    // the same time in each pass of each frame. Not kept when a quaternion without length was
    // reported.
    struct KeptIntegration {
        bool bKnown;
        double t0, t1;
        strRigidBodyState from; // only the step inputs are read
        strRigidBodyState result;
    };
    KeptIntegration m_KeptIntegration{};

    // Collision side: the world-triangle cache and the contact searches.
    void CollectWorldTriangles(const strRigidBodyState* a, const strRigidBodyState* b, bool reset);
    void RefreshWorldTriangles(const strRigidBodyState* a, const strRigidBodyState* b);
    bool TestCollisions(const strRigidBodyState* a, const strRigidBodyState* b, bool verbose);
    bool Get_First_Collision_Normal(const strRigidBodyState* state, double normal[3], bool verbose);
    void TestCollisions_NOWA_KONCEPCJA(const strRigidBodyState* a, const strRigidBodyState* b, bool* any,
                                       strRigidBodyContactReport* report, bool verbose);
    void FindContacts(const strRigidBodyState* a, const strRigidBodyState* b, bool* any,
                      strRigidBodyContactReport* report);
    static bool IsNearContact(bool enabled, const strRigidBodyContactReport* report, const double point[3]);
    // Marks on every cached triangle the edges that a nearly coplanar cached triangle
    // shares (nothing calls it and nothing reads the marks).
    void MarkSharedEdges();
    static bool IsSharedEdge(const double a0[3], const double a1[3], const double b0[3], const double b1[3]);
    // Two points moving linearly, a from a0 to a1 and b from b0 to b1, over the same unit
    // interval: where they are when closest. A relative motion shorter than 1e-4 compares
    // the two ends only. The distances of a point to a segment or a triangle are the
    // collision manager's (ECollisionMgr::PointSegmentDistanceD, PointTriangleDistanceD).
    static void ClosestApproachD(const double a0[3], const double a1[3], const double b0[3], const double b1[3],
                                 double atA[3], double atB[3]);
    // Their distance at the closest approach, and the midpoint between them then.
    static double ClosestApproachDistanceD(const double a0[3], const double a1[3], const double b0[3],
                                           const double b1[3], double midpoint[3]);

    // Builds the particles and triangles from a mesh (vertices in model space, three
    // 16-bit indices a face) scaled by dims; the inertia entry's welded map, when given,
    // merges vertices. Used by InitConstruction and by tests that build bodies directly.
    void BuildGeometry(const D3DXVECTOR3* vertices, DWORD numVertices, const WORD* indices, DWORD numFaces,
                       const double dims[3], const strRigidBodyParameters* welded);
    // Closed-form inertia of shapes 1 to 3 for extents e, or the cached unit-mass tensor.
    void SetInertia(int shape, double mass, const double e[3], const strRigidBodyParameters* entry);
    // Starts the body at rest at p with orientation q, awake; places the finder.
    void InitAt(const double p[3], const double q[4]);

    BYTE m_bUsed;
    strRigidBodyPhysicsParams m_Params;
    HOBJECT m_hObject;
    HOBJECT m_hConstructionObj;
    const strRigidBodyParameters* m_pInertiaEntry;
    strRigidBodySlot* m_pSlot;
    BYTE m_bActive;
    double m_dAwakeTime;
    DWORD m_iNumSteps;
    BYTE m_bSoundWaiting;
    double m_dSilenceTime;
    strSound* m_hSound;
    strSound* m_hContactSounds[2];
    double m_dContactVolume[2];
    double m_dSoundPosTime;
    double m_dContactSoundTime;
    strRigidBodyState m_State;
    BYTE m_bRagDollPart;
    ERigidBodyRagDoll* m_pRagDoll;
    strRigidBodyJoint* m_pJoints[RIGID_BODY_MAX_JOINTS_PER_BODY];
    DWORD m_iGroup;
    float m_vScale[3];
    DWORD m_iNumParticles;
    strRigidBodyParticle* m_pParticles;
    DWORD m_iNumTriangles;
    DWORD* m_pIndices;
    double m_vLocalMin[3], m_vLocalMax[3];
    DWORD m_iNumTrojkaty;
    strRigidBodyTriangle* m_pTrojkaty;
    float m_vWorldMin[3], m_vWorldMax[3];
    strFinder* m_pFinder;
    BYTE m_bResolveDisabled;
    DWORD m_iNumDisabled;
    HOBJECT m_hDisabled[RIGID_BODY_MAX_DISABLED];

    // The particles come in two sets of m_iNumParticles, one after the other in
    // m_pParticleSets: m_pParticles is the set placed last, the other keeps the pose placed
    // before it. A step's searches go back and forth between two poses, and going back takes
    // the other set as it is. (The contact flags are the searches': a search sets them all.)
    strRigidBodyParticle* m_pParticleSets = nullptr;
    struct PlacedPose {
        double x[3];
        double R[3][3];
    };
    // Each set's pose and the box of its particles; m_iPlacedSets of the two are valid, the
    // set m_pParticles first (none before the particles' links are made).
    struct PlacedSet {
        PlacedPose pose;
        double lo[3], hi[3];
    };
    PlacedSet m_Placed[2] = {};
    BYTE m_iCurrentSet = 0;
    BYTE m_iPlacedSets = 0;
    // The box of the particles of m_pParticles (valid while m_iPlacedSets is not 0).
    const double* ParticleBoxLo() const { return m_Placed[m_iCurrentSet].lo; }
    const double* ParticleBoxHi() const { return m_Placed[m_iCurrentSet].hi; }
    // Whether every particle lies on a corner of the centred box of these half sides, and the
    // corners taken in the order first taken (set with the particles' links).
    BYTE m_bOnBoxCorners = 0;
    double m_BoxHalfSides[3] = {};
    BYTE m_CornerOrder[8] = {};
    DWORD m_iNumCorners = 0;
    // The rotation the engine objects' orientation was last made from, and that
    // orientation, whole (valid while m_bEngineRotationKnown).
    double m_EngineRotationOf[3][3] = {};
    BYTE m_bEngineRotationKnown = 0;
    ERotation m_EngineRotation;
    // What the last full check found of an engine object standing at the pose: its mesh, the
    // mesh's placement stamp, the pose and the orientation the mesh took (0 stamp: nothing found).
    struct EngineObjectFound {
        const void* pMesh = nullptr;
        std::uint64_t qwStamp = 0;
        D3DXVECTOR3 vPosition{0, 0, 0};
        D3DXQUATERNION qBase{0, 0, 0, 0};
        D3DXQUATERNION qMesh{0, 0, 0, 0};
    };
    // Of the construction object and of the visible object.
    EngineObjectFound m_ConstructionFound, m_ObjectFound;

    // The version of the world-triangle cache: it changes whenever a gather changes the
    // cached triangles (a gather that brings back exactly the triangles held keeps it).
    DWORD m_dwTrojkatyVersion = 0;
    // Moves with the version, to a value no other cache of any body has had (0 before the
    // first move): the crossing data of the triangles is kept while it stays.
    std::uint64_t m_qwTrojkatyStamp = 0;
    // TestCollisions (not verbose) for the step, an answer given again when asked again with
    // the same inputs: the same position at a, position and rotation at b, and cache, with no
    // refresh of the cache due. Every change of the cache or of the body's shape moves the
    // version, so the answers are kept from frame to frame (a body resting where it rested
    // asks the same questions again); they are forgotten when the version wraps.
    bool TestCollisionsKept(const strRigidBodyState* a, const strRigidBodyState* b);
    void ForgetKeptAnswers() {
        m_iNumKeptAnswers = 0;
        m_bSearchKept = 0;
    }
    // Whether the cache's box holds both states' boxes with a unit to spare (else a test
    // refreshes the cache first).
    bool CacheCovers(const strRigidBodyState* a, const strRigidBodyState* b) const;
    struct KeptAnswer {
        double ax[3], bx[3], bR[3][3];
        DWORD dwVersion;
        bool bCollides;
    };
    static constexpr DWORD KEPT_ANSWERS = 8;
    // Every triangle's indices name a particle (else each test reports the bad ones, and
    // no answer is kept).
    BYTE m_bIndicesValid = 0;
    KeptAnswer m_KeptAnswers[KEPT_ANSWERS] = {};
    DWORD m_iNumKeptAnswers = 0;
    DWORD m_iNextKeptAnswer = 0;
    // The last pose at which TestCollisions (not verbose) found that no edge crosses, with the
    // stamp of the cache it searched (0 for none) and copies of the first of the cached triangles
    // near the particles then. The crossing searches judge each triangle alone, with the
    // particles: at that pose they find no cut again against those triangles, nor against the
    // cache of that stamp. Kept from frame to frame; a new geometry forgets it.
    static constexpr DWORD CROSSING_FREE_TRIANGLES = 32;
    struct CrossingFreePose {
        PlacedPose pose;
        std::uint64_t qwStamp;
        DWORD iNumTriangles;
        strRigidBodyTriangle Triangles[CROSSING_FREE_TRIANGLES];
    };
    CrossingFreePose m_CrossingFree{};

    // The contact search (TestCollisions_NOWA_KONCEPCJA, not verbose) of the last pose, given
    // again when asked again with the same position and rotation at b, with no refresh of the
    // cache due, while what it read of the cache stays (see CacheReads): its finding, the
    // report it left (it empties the report at its first contact, so the report it is handed
    // does not matter) and the particles' contact flags. Kept only for bodies of at most 64
    // particles and searches of at most KEPT_SEARCH_CONTACTS contacts; forgotten with the kept
    // answers.
    static constexpr DWORD KEPT_SEARCH_CONTACTS = 48;
    // The cache's next version; every answer kept is forgotten when the version wraps, so
    // that a version names one set of triangles for as long as answers are kept.
    void NextTrojkatyVersion();
    // The version each cache slot's triangle last changed at: every writer of a slot notes the
    // change, then moves the version (slots at and past m_iNumTrojkaty hold nothing). A slot
    // noted before the version wrapped reads as changed or as unchanged since any answer kept
    // after it, both true.
    DWORD m_TrojkatyChangedAt[RIGID_BODY_MAX_TRIANGLES] = {};
    void NoteTrojkatChanged(DWORD slot) { m_TrojkatyChangedAt[slot] = m_dwTrojkatyVersion + 1; }
    // What a search read of the cache at a version: the boxes it listed cached triangles in, and
    // the slots it listed. For the same pose and body it reads the same again, whatever moved
    // since, when every slot changed since lies outside every box now and was not listed then.
    struct CacheReads {
        static constexpr DWORD REACHES = 3;
        DWORD dwVersion;
        double lo[REACHES][3], hi[REACHES][3];
        DWORD iListedEnd; // past the last slot listed
        std::uint64_t Listed[(RIGID_BODY_MAX_TRIANGLES + 63) / 64];
    };
    bool CacheReadsHold(const CacheReads& reads) const;
    // The reads of the contact search just made.
    void NoteSearchReads(CacheReads* reads) const;
    struct KeptSearch {
        double bx[3], bR[3][3];
        CacheReads reads;
        bool bAny;
        DWORD iNumContacts;
        std::uint64_t dwContactFlags;
        strRigidBodyContact Contacts[KEPT_SEARCH_CONTACTS];
    };
    BYTE m_bSearchKept = 0;
    KeptSearch m_KeptSearch{};

private:
    // The engine objects' orientation of the body's rotation matrix.
    const ERotation& EngineRotation();
    void PlaceEngineObjects();
    void PlaceParticles(const strRigidBodyState* state);
    // Sets every particle's iSameAs, and its iCorner when all lie on a centred box's corners,
    // in both sets.
    void LinkSameParticles();
    void LinkBoxCorners();
    strRigidBodyParticle* ParticleSet(int k) const { return m_pParticleSets + std::size_t(k) * m_iNumParticles; }
    // Places the particles of the set that is not m_pParticles at the pose.
    void PlaceOtherSet(const strRigidBodyState& state);
    void ClearFields();
    void FreeArrays();
    void CheckMesh();
    bool TriangleIndices(DWORD t, DWORD out[3], const char* where);
    // TestCollisions with the cache known to cover both states (neither null), so not refreshed.
    bool TestCollisionsCovered(const strRigidBodyState* a, const strRigidBodyState* b, bool verbose);
    // The two crossing searches of the penetration test, on the placed particles: the first
    // cached triangle that an edge of the body crosses, and the first cached triangle with an
    // edge that crosses a body triangle (that triangle's index in *face). Null when none.
    // reached: how many cached triangles meet the particles' box, listed first by the caller.
    // The edge search goes round the body triangles from firstFace (any crossing found answers
    // whether one exists; the first from triangle 0 is the first in the body's order).
    const strRigidBodyTriangle* FirstTriangleCrossedByAnEdge(const char* where, DWORD reached,
                                                             DWORD firstFace = 0);
    const strRigidBodyTriangle* FirstTriangleWhoseEdgeCrossesAFace(const char* where, DWORD reached, DWORD* face);
    // The contact search itself, every call (TestCollisions_NOWA_KONCEPCJA gives kept ones).
    void SearchContacts(const strRigidBodyState* a, const strRigidBodyState* b, bool* any,
                        strRigidBodyContactReport* report, bool verbose);
    void ResolveDisabledList();

    // What the cached triangles were gathered from (while m_bGatherKnown): the finder with
    // its gather stamp and box, and the owners judged, in order, with their verdicts and where
    // their triangles begin in the cache. The same finder box, stamp and verdicts give the
    // same triangles again.
    static constexpr DWORD GATHER_JUDGED = 32;
    struct GatherKey {
        const strFinder* pFinder;
        std::uint64_t qwStamp;
        DWORD iNumJudged;
        HOBJECT hJudged[GATHER_JUDGED];
        bool bAccepted[GATHER_JUDGED];
        DWORD iRunStart[GATHER_JUDGED];
    };
    GatherKey m_Gathered{};
    BYTE m_bGatherKnown = 0;
    // Whether a cached triangle may hold edge marks: MarkSharedEdges is the only writer of a
    // scratch word other than 0, so while this is clear every scratch word is 0.
    BYTE m_bEdgesMarked = 0;
    // Kept when a gather now, from the cache box just computed, would give the cached
    // triangles (the finder moved there); Moved when the finder is already placed for a gather.
    GatherMove GatherStillHolds();
    // Gathers from the world through the finder (placed first unless `placed`): into the cache
    // when only the runs of changed objects need gathering again (true), else into the
    // simulation's buffer.
    bool GatherFromWorld(bool placed);
    bool RegatherChanged();
    // The cache's run of the owner's triangles; empty (at 0) when the gather judged none of them.
    void RunOf(HOBJECT owner, DWORD* start, DWORD* end) const;
    // Fills the cache from the simulation's buffer (the triangles meeting the cache box
    // whose owners the body accepts), noting the owners judged.
    void FilterGathered();
    void NoteJudged(HOBJECT owner, bool accepted);
};

// Velocity of a world point moving with the body (v + omega x (p - x)); zero without a body.
inline rbmath::V3 BodyPointVelocity(const ERigidBodyPhysics* body, const rbmath::V3& p) {
    if (!body) return {};
    const strRigidBodyState& s = body->m_State;
    return rbmath::V3(s.v) + rbmath::Cross(rbmath::V3(s.omega), p - rbmath::V3(s.x));
}

// The state block in saved games: its 65 doubles in field order (520 bytes).
void WriteRigidBodyState(FILE* file, const strRigidBodyState& state);
void ReadRigidBodyState(FILE* file, strRigidBodyState& state);

// Awake bodies, kept by the bodies as they wake and sleep and recounted every frame.
extern DWORD g_dwRigidBodiesAwake;

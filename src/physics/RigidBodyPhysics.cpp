/*
 * Simulates one rigid body that stands for an engine mesh object. Setup makes a second engine
 * object with the collision shape, copies its vertices into particles and sets mass and inertia;
 * from then on m_State holds the motion. Position, quaternion and the two momenta are the
 * independent values, and SetNewState renews velocity, rotation, world inverse inertia and spin
 * from them. Particles are placed in the world on demand, and the pose is written back to both
 * engine objects. Several results are kept and reused when their inputs match bit for bit, so
 * reuse gives the same numbers as computing again.
 */
#include "physics/RigidBodyPhysics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Geometry.h"
#include "app/Helpers.h"
#include "app/SaveStream.h"
#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "mesh/Mesh.h"
#include "physics/RigidBodyJoints.h"
#include "physics/RigidBodyMath.h"
#include "physics/RigidBodyMeshGeometry.h"
#include "physics/RigidBodyParametersMgr.h"
#include "physics/RigidBodyWorld.h"

using rbmath::SameBits;
using rbmath::V3;

// Activate and KeepAwake raise this when a sleeping body wakes, and Deactivate lowers it. InitAt
// marks a body active without counting it.
DWORD g_dwRigidBodiesAwake = 0;

namespace {

// Indexed by iBodyKind 1 to 3. The empty first name is not used, as InitConstruction refuses kind
// 0.
constexpr const char* kUnitPrefabs[4] = {"", "prefabs\\special\\rigidbody_box.x",
                                         "prefabs\\special\\rigidbody_cylinder.x",
                                         "prefabs\\special\\rigidbody_sphere.x"};
// Once this many bodies are awake, those marked bNotImportant are no longer woken or kept awake.
constexpr int kNotImportantAwakeLimit = 6;

// The trailing parentheses zero the elements. At least one is allocated, so a null pointer means
// "no array" even for a count of 0.
template <typename T> T* NewArray(DWORD count, const char* tag) {
    Debug.AddAllocation(tag);
    return new T[count > 0 ? count : 1]();
}

template <typename T> void FreeArray(T*& array, const char* tag) {
    if (!array) return;
    delete[] array;
    array = nullptr;
    Debug.RemoveAllocation(tag);
}

// The joints fill m_pJoints from the front, and the first null ends the list; a gap would hide the
// joints behind it.
void SetJointsEnabled(ERigidBodyPhysics* body, BYTE enabled) {
    for (strRigidBodyJoint* joint : body->m_pJoints) {
        if (!joint) break;
        joint->bEnabled = enabled;
    }
}

} // namespace

ERigidBodyPhysics::ERigidBodyPhysics() { ClearFields(); }

// Release does nothing for an unused body, so the arrays are freed separately; after a full
// Release the second call finds null pointers.
ERigidBodyPhysics::~ERigidBodyPhysics() {
    Release();
    FreeArrays();
}

// Overwrites handles and pointers without freeing them, so it suits only a body that owns nothing,
// as in the constructor.
void ERigidBodyPhysics::ClearFields() {
    m_bUsed = 0;
    m_Params = strRigidBodyPhysicsParams{};
    m_hObject = m_hConstructionObj = nullptr;
    m_pInertiaEntry = nullptr;
    m_pSlot = nullptr;
    m_bActive = 0;
    m_dAwakeTime = 0;
    m_iNumSteps = 0;
    m_bSoundWaiting = 0;
    m_dSilenceTime = 0;
    m_hSound = nullptr;
    m_hContactSounds[0] = m_hContactSounds[1] = nullptr;
    m_dContactVolume[0] = m_dContactVolume[1] = 0;
    m_dSoundPosTime = m_dContactSoundTime = 0;
    m_State = {};
    m_bRagDollPart = 0;
    m_pRagDoll = nullptr;
    std::fill(std::begin(m_pJoints), std::end(m_pJoints), nullptr);
    m_iGroup = 0;
    std::fill(std::begin(m_vScale), std::end(m_vScale), 0.0f);
    m_iNumParticles = m_iNumTriangles = m_iNumTrojkaty = 0;
    m_iPlacedSets = 0;
    m_pParticles = m_pParticleSets = nullptr;
    m_pIndices = nullptr;
    m_pTrojkaty = nullptr;
    std::fill(std::begin(m_vLocalMin), std::end(m_vLocalMin), 0.0);
    std::fill(std::begin(m_vLocalMax), std::end(m_vLocalMax), 0.0);
    std::fill(std::begin(m_vWorldMin), std::end(m_vWorldMin), 0.0f);
    std::fill(std::begin(m_vWorldMax), std::end(m_vWorldMax), 0.0f);
    m_pFinder = nullptr;
    m_bResolveDisabled = 0;
    m_iNumDisabled = 0;
    std::fill(std::begin(m_hDisabled), std::end(m_hDisabled), nullptr);
}

// m_pParticles points into m_pParticleSets, so it is cleared but not freed. The flags, the version
// and the stamp are reset with the arrays because answers kept about the old geometry must not be
// taken for answers about the next one.
void ERigidBodyPhysics::FreeArrays() {
    FreeArray(m_pParticleSets, "m_pParticles");
    m_pParticles = nullptr;
    FreeArray(m_pIndices, "m_pIndices");
    FreeArray(m_pTrojkaty, "m_pTrojkaty");
    m_iNumParticles = m_iNumTriangles = m_iNumTrojkaty = 0;
    m_iPlacedSets = 0;
    m_bGatherKnown = 0;
    NextTrojkatyVersion();
    ForgetKeptAnswers();
    m_CrossingFree.qwStamp = 0;
}

// Fills particles and triangles from a mesh, on the welded vertices when the inertia entry fits.
// Welding a box drawn with 24 vertices leaves 8 particles. dims stretches the vertices: 0.5 with a
// side of 40 becomes 20.
void ERigidBodyPhysics::BuildGeometry(const D3DXVECTOR3* vertices, DWORD numVertices, const WORD* indices,
                                      DWORD numFaces, const double dims[3], const strRigidBodyParameters* welded) {
    FreeArrays();
    // The entry must come from a mesh with this very vertex count. The second bound keeps the
    // identity entries of pMapNewToOld, which may be left where the file had no line, inside the
    // vertex list.
    const bool useWeld = welded && welded->pMapNewToOld && welded->pMapOldToNew &&
                         welded->iNumOldVertices == numVertices && welded->iNumNewVertices <= numVertices;
    m_iNumParticles = useWeld ? welded->iNumNewVertices : numVertices;
    // Two sets lie one behind the other, so that PlaceParticles can hold the world points of two
    // poses at once.
    m_pParticleSets = NewArray<strRigidBodyParticle>(2 * m_iNumParticles, "m_pParticles");
    m_pParticles = m_pParticleSets;
    m_iCurrentSet = 0;
    for (DWORD i = 0; i < m_iNumParticles; ++i) {
        const D3DXVECTOR3& v = vertices[useWeld ? welded->pMapNewToOld[i] : i];
        const double body[3] = {v.x * dims[0], v.y * dims[1], v.z * dims[2]};
        std::memcpy(m_pParticles[i].vBody, body, sizeof body);
    }
    m_iNumTriangles = numFaces;
    m_pIndices = NewArray<DWORD>(numFaces * 3, "m_pIndices");
    for (DWORD i = 0; i < numFaces * 3; ++i) m_pIndices[i] = useWeld ? welded->pMapOldToNew[indices[i]] : indices[i];
    m_bIndicesValid =
        std::all_of(m_pIndices, m_pIndices + numFaces * 3, [this](DWORD i) { return i < m_iNumParticles; });
    m_pTrojkaty = NewArray<strRigidBodyTriangle>(RIGID_BODY_MAX_TRIANGLES, "m_pTrojkaty");
    m_iNumTrojkaty = 0;
}

// Kinds 1 to 3 use the closed formulas for a solid box, a cylinder along y and an ellipsoid, with
// e as full side lengths. A box of mass 12 and sides 1, 2, 3 gets 13, 10, 5; a cylinder of mass 4,
// width 2 and height 6 gets 13, 2, 13; an ellipsoid of mass 5 and sides 2, 4, 6 gets 13, 10, 5.
// The cylinder ignores the third side.
void ERigidBodyPhysics::SetInertia(int shape, double m, const double e[3], const strRigidBodyParameters* entry) {
    std::memset(m_State.Ibody, 0, sizeof m_State.Ibody);
    std::memset(m_State.Ibodyinv, 0, sizeof m_State.Ibodyinv);
    std::memset(m_State.Iinv, 0, sizeof m_State.Iinv);
    const double a = e[0], b = e[1], c = e[2];
    double d[3] = {0, 0, 0};
    if (shape == 1) {
        d[0] = m / 12.0 * (b * b + c * c);
        d[1] = m / 12.0 * (a * a + c * c);
        d[2] = m / 12.0 * (a * a + b * b);
    } else if (shape == 2) {
        const double r = a / 2.0, h = b;
        d[0] = d[2] = m * (r * r / 4.0 + h * h / 12.0);
        d[1] = m * (r * r / 2.0);
    } else if (shape == 3) {
        const double rx = a / 2.0, ry = b / 2.0, rz = c / 2.0;
        d[0] = m / 5.0 * (ry * ry + rz * rz);
        d[1] = m / 5.0 * (rx * rx + rz * rz);
        d[2] = m / 5.0 * (rx * rx + ry * ry);
    }
    if (shape >= 1 && shape <= 3) {
        for (int i = 0; i < 3; ++i) {
            m_State.Ibody[i][i] = d[i];
            // A zero moment gets a zero inverse, so the body does not turn about that axis, where
            // a division would give infinity.
            m_State.Ibodyinv[i][i] = d[i] != 0.0 ? 1.0 / d[i] : 0.0;
        }
        return;
    }
    // Without an entry both tensors stay zero: angular momentum then yields no spin.
    if (!entry) return;
    std::memcpy(m_State.Ibody, entry->Ibody, sizeof m_State.Ibody);
    std::memcpy(m_State.Ibodyinv, entry->Ibodyinv, sizeof m_State.Ibodyinv);
    if (m <= 0.0) return;
    // The entry is for mass 1. Inertia grows in step with mass and its inverse shrinks, so for
    // mass 4 the first is multiplied by 4 and the second divided by 4. With a mass of 0 or less
    // the values stay as loaded.
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) {
            m_State.Ibody[r][col] *= m;
            m_State.Ibodyinv[r][col] /= m;
        }
}

// Builds the body for a loaded mesh object and starts it. Returns false in the editor, for an
// object that is not a loaded mesh, and for kind 0. A body already in use is released first, so it
// ends up unused when one of these later checks fails.
bool ERigidBodyPhysics::InitConstruction(HOBJECT object) {
    if (g_Settings.bEditor) return false;
    if (m_bUsed) Release();
    if (!object || object->dwType != OT_MESH || !object->Object) return false;
    EEngine::GetRigidBodyParams(object, &m_Params);
    // Grenades are forced to the sphere and dropped items to the box, whatever the object asks
    // for, and the changed values are stored back so that the object's record agrees with the
    // body.
    if (m_Params.bGrenade) {
        m_Params.fFrictionCoef = 0.62f;
        m_Params.iBodyKind = 3;
        m_Params.bCollideWithHero = 0;
        EEngine::SetRigidBodyParams(object, &m_Params);
    } else if (m_Params.bDroppedItem) {
        m_Params.fFrictionCoef = 1.0f;
        m_Params.iBodyKind = 1;
        m_Params.bCollideWithHero = m_Params.bReactAfterBulletHit = m_Params.bReactAfterExplosion = 0;
        EEngine::SetRigidBodyParams(object, &m_Params);
    }
    const int shape = m_Params.iBodyKind;
    if (shape == 0) return false;

    m_hObject = object;
    EEngine::SetObjectFlags(object, 0, OBJECT_FLAG_COLLIDABLE);
    D3DXVECTOR3 position, scale;
    ERotation orientation;
    EEngine::GetObjectPosition(object, &position);
    EEngine::GetObjectTransform(object, &orientation);
    EEngine::GetObjectScale(object, &scale);
    const EMesh* mesh = static_cast<const EMesh*>(object->Object);
    // World side lengths of the object: a mesh from -10 to 10 at scale 2 gives 40.
    const double extents[3] = {double(scale.x) * (mesh->vMax.x - mesh->vMin.x),
                               double(scale.y) * (mesh->vMax.y - mesh->vMin.y),
                               double(scale.z) * (mesh->vMax.z - mesh->vMin.z)};
    m_vScale[0] = scale.x;
    m_vScale[1] = scale.y;
    m_vScale[2] = scale.z;
    const bool unitShape = shape >= 1 && shape <= 3;
    if (unitShape) CopyStr(m_Params.szConstructionPrefab, sizeof m_Params.szConstructionPrefab, kUnitPrefabs[shape]);
    const double unit[3] = {1, 1, 1};
    // The ready-made shapes are stretched to the object's size. A construction prefab is used at
    // its own size, which is also the size its stored inertia was computed for.
    const double* dims = unitShape ? extents : unit;

    EObjectDesc desc;
    desc.dwType = OT_MESH;
    CopyStr(desc.szFileName, sizeof desc.szFileName, m_Params.szConstructionPrefab);
    m_hConstructionObj = Engine.AddObject(&desc);
    if (!m_hConstructionObj) {
        Console.Print("ERROR in ERigidBodyPhysics: construction object creation failed!");
        Console.Printf("construction prefab failed: %s", m_Params.szConstructionPrefab);
    } else {
        char name[OBJECT_NAME_SIZE];
        std::snprintf(name, sizeof name, "physics_for_%s", object->szName);
        EEngine::SetObjectName(m_hConstructionObj, name);
        EEngine::SetObjectFlags(m_hConstructionObj, m_Params.bDisableCollisionsWithOtherPhysics ? 0x80 : 0x8C,
                                0xFFFFFFFF);
        EEngine::SetObjectFlag2(m_hConstructionObj, 0x18001040, 0xFFFFFFFF);
        EEngine::SetObjectPositionRotation(m_hConstructionObj, &position, &orientation, false);
        const D3DXVECTOR3 dimsScale{static_cast<float>(dims[0]), static_cast<float>(dims[1]),
                                    static_cast<float>(dims[2])};
        EEngine::SetObjectScale(m_hConstructionObj, &dimsScale);
    }

    strRigidBodyParameters* entry = nullptr;
    // May compute and write the inertia file on first use. For the ready-made shapes the entry
    // supplies just the vertex maps, as SetInertia has formulas for their inertia.
    RigidBodyParametersMgr.FindParameters(m_Params.szConstructionPrefab, &entry);
    m_pInertiaEntry = entry;
    if (!entry)
        Console.Printf("ERROR in ERigidBodyPhysics: nie znalazlem parametrow fizyki dla prefaba: %s",
                       m_Params.szConstructionPrefab);
    strMeshGeometry geometry;
    GetMeshGeometry(m_hConstructionObj, &geometry);
    BuildGeometry(geometry.vertices.data(), static_cast<DWORD>(geometry.vertices.size()), geometry.indices.data(),
                  geometry.NumFaces(), dims, entry);
    if (!unitShape && !entry)
        Console.Printf("ERROR in ERigidBodyPhysics: nie znalazlem Inertia Tensor dla prefaba: %s",
                       m_Params.szConstructionPrefab);
    m_State.dMass = m_Params.fMass;
    SetInertia(shape, m_Params.fMass, extents, entry);

    m_pSlot = nullptr;
    m_pFinder = nullptr;
    // Has to come before the flag is tested below, so that a jointed body also loses the
    // collidable flag on its construction object.
    if (m_Params.bJointOn) m_Params.bDisableAllCollisions = 1;
    m_iNumDisabled = 0;
    m_bResolveDisabled = 1;
    if ((m_Params.bDisableAllCollisions || m_Params.bDroppedItem) && m_hConstructionObj)
        EEngine::SetObjectFlags(m_hConstructionObj, 0, OBJECT_FLAG_COLLIDABLE);
    if (m_Params.szSoundFileName[0]) {
        m_hSound = SoundMgr.CreateSound3D(m_Params.szSoundFileName);
        if (m_hSound) {
            // A range of 100 in the parameters gives an outer range of 200 and an inner one of 50.
            SoundMgr.SetRange(m_hSound, 2.0f * m_Params.fSoundRange);
            SoundMgr.SetMinRange(m_hSound, 0.5f * m_Params.fSoundRange);
        }
    }
    m_dSoundPosTime = m_dContactSoundTime = m_dSilenceTime = 0;
    m_bSoundWaiting = 0;
    m_hContactSounds[0] = m_hContactSounds[1] = nullptr;
    m_dContactVolume[0] = m_dContactVolume[1] = 0;
    // Must be set before Init, which returns at once for an unused body.
    m_bUsed = 1;
    Init();
    return true;
}

// Restarts the body at rest from where its engine object stands now; the float pose is widened to
// the doubles of the simulation.
void ERigidBodyPhysics::Init() {
    if (!m_bUsed || !m_hObject) return;
    D3DXVECTOR3 position;
    ERotation orientation;
    EEngine::GetObjectPosition(m_hObject, &position);
    EEngine::GetObjectTransform(m_hObject, &orientation);
    const double p[3] = {position.x, position.y, position.z};
    const double q[4] = {orientation.qRotation.x, orientation.qRotation.y, orientation.qRotation.z,
                         orientation.qRotation.w};
    InitAt(p, q);
}

// Resets the motion at position p and rotation q. The order matters: SetNewState needs the mass,
// the quaternion and the zeroed momenta, the particles need the rotation it makes, and CheckMesh
// needs the placed particles. The mass must not be 0, since SetNewState divides by it.
void ERigidBodyPhysics::InitAt(const double p[3], const double q[4]) {
    double r = 0.0;
    // The distance of the farthest particle bounds the body in whatever way it is turned. If that
    // is 20, the local box runs from -21 to 21 on each axis and need not follow the rotation.
    for (DWORD i = 0; i < m_iNumParticles; ++i) r = std::max(r, rbmath::Length(V3(m_pParticles[i].vBody)));
    r += 1.0;
    for (int a = 0; a < 3; ++a) {
        m_vLocalMin[a] = -r;
        m_vLocalMax[a] = r;
    }
    RigidBodyWorld::PlaceFinder(this, D3DXVECTOR3(float(p[0] - r), float(p[1] - r), float(p[2] - r)),
                                D3DXVECTOR3(float(p[0] + r), float(p[1] + r), float(p[2] + r)));
    m_iNumSteps = 0;
    m_dAwakeTime = 0;
    strRigidBodyState& s = m_State;
    s.dTime = 0;
    s.dMass = m_Params.fMass;
    m_bActive = 1;
    std::memset(s.R, 0, sizeof s.R);
    s.R[0][0] = s.R[1][1] = s.R[2][2] = 1.0;
    std::memset(s.Iinv, 0, sizeof s.Iinv);
    std::memcpy(s.x, p, sizeof s.x);
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int i = 0; i < 4; ++i) s.q[i] = length != 0.0 ? q[i] / length : q[i];
    if (length == 0.0) Console.Print("ERROR in ERigidBodyPhysics::Init(): dQLen==0 !!!");
    for (double* a : {s.P, s.L, s.v, s.omega, s.force, s.torque}) std::fill(a, a + 3, 0.0);
    SetNewState(&s);
    PlaceParticles(&s);
    if (m_hSound) {
        const D3DXVECTOR3 at(float(s.x[0]), float(s.x[1]), float(s.x[2]));
        SoundMgr.SetPosition3D(m_hSound, &at);
    }
    CheckMesh();
}

// Only prints; the mesh is not changed. A triangle counts as inward when its normal points towards
// the body's position. A concave mesh may rightly have some of these, so nothing is reported below
// half: with 12 triangles, 5 stay silent and 6 are all listed.
void ERigidBodyPhysics::CheckMesh() {
    DWORD inward = 0;
    auto isInward = [this](DWORD t) {
        DWORD idx[3];
        if (!TriangleIndices(t, idx, nullptr)) return false;
        const V3 a(m_pParticles[idx[0]].vWorld), b(m_pParticles[idx[1]].vWorld), c(m_pParticles[idx[2]].vWorld);
        const V3 n = rbmath::Unit(rbmath::Cross(a - c, b - c));
        const V3 centroid = (a + b + c) / 3.0;
        return rbmath::Dot(n, centroid - V3(m_State.x)) < 0.0;
    };
    for (DWORD t = 0; t < m_iNumTriangles; ++t)
        if (isInward(t)) ++inward;
    if (m_iNumTriangles == 0 || inward < m_iNumTriangles / 2) return;
    for (DWORD t = 0; t < m_iNumTriangles; ++t) {
        if (!isInward(t)) continue;
        DWORD idx[3];
        TriangleIndices(t, idx, nullptr);
        const V3 a(m_pParticles[idx[0]].vWorld), b(m_pParticles[idx[1]].vWorld), c(m_pParticles[idx[2]].vWorld);
        const V3 n = rbmath::Unit(rbmath::Cross(a - c, b - c)), centroid = (a + b + c) / 3.0;
        Console.Print("");
        Console.Print("ERROR: #xxx DZIWNA SPRAWA... normal vABCN NIE wskazuje na zewnatrz obiektu "
                      "m_hConstructionObj......");
        Console.Printf("prefab: %s", m_hConstructionObj ? m_hConstructionObj->szFileName : "");
        Console.Printf("object_name: %s", m_hObject ? m_hObject->szName : "");
        Console.Print(m_Params.iBodyKind == 1 ? "   BOX physics" : "   Physics Construction Taken From Prefab:");
        Console.Printf("vA=(%lf,%lf,%lf)", a.x, a.y, a.z);
        Console.Printf("vB=(%lf,%lf,%lf)", b.x, b.y, b.z);
        Console.Printf("vC=(%lf,%lf,%lf)", c.x, c.y, c.z);
        Console.Printf("vABCN=(%lf,%lf,%lf)", n.x, n.y, n.z);
        Console.Printf("v0(srodek trojkata)=(%lf,%lf,%lf)", centroid.x, centroid.y, centroid.z);
        Console.Printf("nr_face: %d", static_cast<int>(t));
        Console.Print("");
    }
}

// Gives back what the body owns: its sounds, arrays, finder and construction object. The game
// object it stands for is left alone. Clearing m_bUsed makes a second call do nothing.
void ERigidBodyPhysics::Release() {
    if (!m_bUsed) return;
    for (strSound** sound : {&m_hSound, &m_hContactSounds[0], &m_hContactSounds[1]}) {
        if (*sound) SoundMgr.DeleteSound(*sound);
        *sound = nullptr;
    }
    FreeArrays();
    RigidBodyWorld::ReleaseFinder(this);
    if (m_hConstructionObj) Engine.DeleteObject(m_hConstructionObj);
    m_hConstructionObj = nullptr;
    m_bUsed = 0;
}

// An unused body reports null, whatever handle it still holds.
void ERigidBodyPhysics::GetConstructionObject(HOBJECT* out) const {
    if (out) *out = m_bUsed ? m_hConstructionObj : nullptr;
}

void ERigidBodyPhysics::GetObject(HOBJECT* out) const {
    if (out) *out = m_bUsed ? m_hObject : nullptr;
}

void ERigidBodyPhysics::GetState(strRigidBodyState* out) const {
    if (out) *out = m_State;
}

// Without recompute the derived fields are taken as the caller filled them in. Passing the body's
// own state with recompute just renews those fields.
void ERigidBodyPhysics::SetState(const strRigidBodyState* state, bool recompute) {
    if (!state) return;
    if (state != &m_State) m_State = *state;
    if (recompute) SetNewState(&m_State);
}

double ERigidBodyPhysics::QuaternionLength(const strRigidBodyState& s) {
    return std::sqrt(s.q[0] * s.q[0] + s.q[1] * s.q[1] + s.q[2] * s.q[2] + s.q[3] * s.q[3]);
}

namespace {

// The rotation and world inverse inertia SetNewState made last, with what they were made
// from (the simulation runs on one thread): both depend on the unit quaternion and the
// body's inverse inertia alone, and most steps of a resting or sliding body leave the
// quaternion as it was, bit for bit.
struct RotationMade {
    bool bKnown = false;
    double q[4];
    double Ibodyinv[3][3];
    double R[3][3];
    double Iinv[3][3];
};
// One result shared by all bodies; a body with another quaternion or inertia replaces it.
RotationMade g_LastRotation;

// Needs a quaternion of length 1, or the matrix would also scale. A quarter turn about z, (0, 0,
// 0.7071, 0.7071), gives R[1][0] = 1 and R[0][1] = -1, so the body's x axis points along the
// world's y.
void MakeRotation(strRigidBodyState* s) {
    const double x = s->q[0], y = s->q[1], z = s->q[2], w = s->q[3];
    const double R[3][3] = {{1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * w * z, 2 * x * z + 2 * w * y},
                            {2 * x * y + 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * w * x},
                            {2 * x * z - 2 * w * y, 2 * y * z + 2 * w * x, 1 - 2 * x * x - 2 * y * y}};
    std::memcpy(s->R, R, sizeof R);
    rbmath::Rotate(s->Iinv, s->R, s->Ibodyinv);
}

} // namespace

// Must follow a change of P, L, q or the mass. Linear velocity is P over mass, so P = (12, 0, 0)
// with mass 4 gives 3 along x. The quaternion is brought back to length 1 here, which removes the
// drift integration adds; one of length 0 is left as it is, reported, and makes the result false.
bool ERigidBodyPhysics::SetNewState(strRigidBodyState* s) {
    for (int i = 0; i < 3; ++i) s->v[i] = s->P[i] / s->dMass;
    const double length = QuaternionLength(*s);
    if (length == 0.0)
        Console.Print("ERROR in ERigidBodyPhysics::SetNewState(): dQLen==0 !!!");
    else
        for (double& c : s->q) c /= length;
    RotationMade& last = g_LastRotation;
    // The comparison comes after the normalising, so the key is the quaternion the matrix is
    // really made from. Comparing bits is stricter than ==: zeros of different sign do not match.
    if (last.bKnown && SameBits(last.q, s->q, sizeof last.q) &&
        SameBits(last.Ibodyinv, s->Ibodyinv, sizeof last.Ibodyinv)) {
        std::memcpy(s->R, last.R, sizeof last.R);
        std::memcpy(s->Iinv, last.Iinv, sizeof last.Iinv);
    } else {
        MakeRotation(s);
        std::memcpy(last.q, s->q, sizeof last.q);
        std::memcpy(last.Ibodyinv, s->Ibodyinv, sizeof last.Ibodyinv);
        std::memcpy(last.R, s->R, sizeof last.R);
        std::memcpy(last.Iinv, s->Iinv, sizeof last.Iinv);
        last.bKnown = true;
    }
    // Computed on both paths, because L is not part of what the kept result was matched on.
    rbmath::MatVec(s->Iinv, V3(s->L)).Store(s->omega);
    return length != 0.0;
}

// Gravity is the sole force here: a mass of 10 gives -6278.4 along y. It acts on the body as a
// whole and so makes no torque. Impulses do not pass through here; they change the momenta
// directly.
void ERigidBodyPhysics::ComputeForceAndTorque(strRigidBodyState* s, double) {
    s->force[0] = 0.0;
    s->force[1] = s->dMass * -9.81 * 64.0;
    s->force[2] = 0.0;
    std::fill(s->torque, s->torque + 3, 0.0);
}

// The values follow the order Integrated uses: position, quaternion, P, L. The quaternion's rate
// is half the product of the spin and the quaternion: for (0, 0, 0, 1) and a spin of 2 about y it
// is (0, 1, 0, 0).
void ERigidBodyPhysics::ComputeDerivative(strRigidBodyState* s, double time, double out[13]) {
    ComputeForceAndTorque(s, time);
    const V3 w(s->omega), qv(s->q[0], s->q[1], s->q[2]);
    const double qw = s->q[3];
    const V3 dqv = 0.5 * (qw * w + rbmath::Cross(w, qv));
    const double dqw = -0.5 * rbmath::Dot(w, qv);
    const double values[13] = {s->v[0], s->v[1], s->v[2], dqv.x, dqv.y, dqv.z, dqw, s->force[0],
                               s->force[1], s->force[2], s->torque[0], s->torque[1], s->torque[2]};
    std::memcpy(out, values, sizeof values);
}

namespace {

// x, q, P, L as 13 consecutive values of the state.
double* Integrated(strRigidBodyState* s, int i) {
    if (i < 3) return &s->x[i];
    if (i < 7) return &s->q[i - 3];
    if (i < 10) return &s->P[i - 7];
    return &s->L[i - 10];
}

// False when SetNewState found no length in q.
bool EulerStep(strRigidBodyState* s, double time, double h) {
    double d[13];
    // All 13 rates are taken before a value changes, so the position moves with the velocity from
    // the start of the step.
    ERigidBodyPhysics::ComputeDerivative(s, time, d);
    for (int i = 0; i < 13; ++i) *Integrated(s, i) += h * d[i];
    return ERigidBodyPhysics::SetNewState(s);
}

// The fields of a state a step reads, in two runs: the mass, inertias, position, quaternion
// and momenta, then the velocities and the energies before the impulses. A step makes the
// rotation, world inverse inertia, force and torque itself before it reads them, and the
// integration sets the time.
constexpr std::size_t kFirstInputs = offsetof(strRigidBodyState, dMass);
// These ranges rest on the order of the fields in strRigidBodyState. Moving a field, or adding one
// a step reads outside the two runs, would silently leave it out of both the copy and the
// comparison.
constexpr std::size_t kFirstInputsBytes = offsetof(strRigidBodyState, R) - kFirstInputs;
constexpr std::size_t kSecondInputs = offsetof(strRigidBodyState, v);
constexpr std::size_t kSecondInputsBytes = offsetof(strRigidBodyState, force) - kSecondInputs;

const unsigned char* Bytes(const strRigidBodyState& s) { return reinterpret_cast<const unsigned char*>(&s); }

// The time, rotation, world inverse inertia, force and torque in the target keep their old values
// until the step writes them.
void CopyStepInputs(const strRigidBodyState& from, strRigidBodyState* to) {
    auto* bytes = reinterpret_cast<unsigned char*>(to);
    std::memcpy(bytes + kFirstInputs, Bytes(from) + kFirstInputs, kFirstInputsBytes);
    std::memcpy(bytes + kSecondInputs, Bytes(from) + kSecondInputs, kSecondInputsBytes);
}

// The position first: most states that differ differ there.
bool SameStepInputs(const strRigidBodyState& a, const strRigidBodyState& b) {
    return SameBits(a.x, b.x, sizeof a.x) && SameBits(Bytes(a) + kFirstInputs, Bytes(b) + kFirstInputs, kFirstInputsBytes) &&
           SameBits(Bytes(a) + kSecondInputs, Bytes(b) + kSecondInputs, kSecondInputsBytes);
}

// A zero of either sign counts as no momentum; the bit comparison in SameStepInputs then tells the
// two apart.
bool WithoutMomenta(const strRigidBodyState& s) {
    bool without = true;
    for (int i = 0; i < 3; ++i) without &= s.P[i] == 0.0 && s.L[i] == 0.0;
    return without;
}

} // namespace

// Two half steps from the body's state; the adaptive form compares them with one whole
// step and takes a shorter one when they differ too much. The body's state is not changed
// (out is another state).
void ERigidBodyPhysics::Integrate(double t0, double t1, strRigidBodyState* out, bool adaptive) {
    const double h = t1 - t0;
    // A negative interval leaves out untouched. An interval of zero is allowed and gives the same
    // pose at time t1.
    if (h < 0.0 || !out) return;
    // Only a body without momenta is integrated again from the same state: a moving one
    // starts each step elsewhere.
    const strRigidBodyState& s = m_State;
    const bool keepable = !adaptive && WithoutMomenta(s);
    KeptIntegration& kept = m_KeptIntegration;
    if (keepable && kept.bKnown && SameBits(&kept.t0, &t0, sizeof t0) && SameBits(&kept.t1, &t1, sizeof t1) &&
        SameStepInputs(kept.from, s)) {
        rbmath::Copy(*out, kept.result);
        return;
    }
    if (keepable) CopyStepInputs(s, &kept.from); // before out, which may be the body's state
    CopyStepInputs(s, out);
    // Two halves are finer than one step. From rest with h = 0.02 the first half brings the speed
    // to 6.2784 and moves nothing, the second falls 0.0628, while a single whole step would not
    // fall at all.
    const bool firstHalf = EulerStep(out, t0, h / 2.0);
    const bool secondHalf = EulerStep(out, t0 + h / 2.0, h / 2.0);
    out->dTime = t1;
    if (keepable) {
        // A result with a quaternion of length 0 is not kept, so the next call integrates again
        // and repeats the error message.
        kept.bKnown = firstHalf && secondHalf;
        kept.t0 = t0;
        kept.t1 = t1;
        rbmath::Copy(kept.result, *out);
    }
    if (!adaptive) return;
    strRigidBodyState whole = m_State;
    EulerStep(&whole, t0, h);
    double error = 0.0;
    for (int i = 0; i < 13; ++i) error += *Integrated(out, i) - *Integrated(&whole, i);
    // The measure is the size of the signed sum of the 13 differences.
    error = std::fabs(error);
    if (error > 0.08) {
        // An error of 0.32 gives sqrt(0.08 / 0.32) = 0.5, so half the interval is taken in one
        // step from the body's state. out->dTime then lies before t1, and the caller has to read
        // it to learn how far the body came.
        const double shorter = h * std::sqrt(0.08 / error);
        strRigidBodyState step = m_State;
        EulerStep(&step, t0, shorter);
        *out = step;
        out->dTime = t0 + shorter;
    }
}

// Velocity and spin follow from the momenta, so they become zero through SetNewState. The body
// stays active.
void ERigidBodyPhysics::StopMotion() {
    std::fill(m_State.P, m_State.P + 3, 0.0);
    std::fill(m_State.L, m_State.L + 3, 0.0);
    SetNewState(&m_State);
}

// Adds the impulse J to P and r x J to L, where r runs from the body's position to the point. For
// mass 2, J = (10, 0, 0) applied one unit above the centre adds 5 to the speed along x and -10 to
// L about z. A sleeping body ignores it, so wake it first.
void ERigidBodyPhysics::ApplyImpulseAtPoint(const double point[3], const double impulse[3]) {
    if (!m_bActive || !point || !impulse) return;
    const V3 r = V3(point) - V3(m_State.x), J(impulse);
    (V3(m_State.P) + J).Store(m_State.P);
    (V3(m_State.L) + rbmath::Cross(r, J)).Store(m_State.L);
    (V3(m_State.P) / m_State.dMass).Store(m_State.v);
    // An impulse does not turn the body, so the world inverse inertia is still right and the full
    // SetNewState is not needed.
    rbmath::MatVec(m_State.Iinv, V3(m_State.L)).Store(m_State.omega);
}

// Finds where the segment first meets the body and applies the impulse there. If it misses all
// triangles nothing happens; if the body is asleep the search runs, but ApplyImpulseAtPoint drops
// the impulse.
void ERigidBodyPhysics::ApplyImpulseAlongRay(const double from[3], const double to[3], const double impulse[3]) {
    if (!m_bUsed || m_iNumParticles == 0 || !from || !to) return;
    PlaceParticles(&m_State);
    // Hits have a parameter from 0 at the start to 1 at the end, so 2 stands for "no hit yet" and
    // fails the test after the loop.
    double best = 2.0, hit[3] = {0, 0, 0};
    for (DWORD t = 0; t < m_iNumTriangles; ++t) {
        DWORD idx[3];
        if (!TriangleIndices(t, idx, nullptr)) continue;
        double point[3], param = 0.0;
        if (IntersectSegmentTriangleD(from, to, m_pParticles[idx[0]].vWorld, m_pParticles[idx[1]].vWorld,
                                      m_pParticles[idx[2]].vWorld, point, &param) &&
            param < best) {
            best = param;
            std::memcpy(hit, point, sizeof hit);
        }
    }
    if (best <= 1.0) ApplyImpulseAtPoint(hit, impulse);
}

// Wakes the body and restarts its awake time. The action and the sound belong to the change from
// asleep to awake, so calling this on an awake body does not repeat them. At the limit a
// bNotImportant body is refused even when it is awake already, and its time runs on.
void ERigidBodyPhysics::Activate() {
    if (!m_bUsed) return;
    if (m_Params.bNotImportant && g_dwRigidBodiesAwake >= kNotImportantAwakeLimit) return;
    if (!m_bActive) {
        EngineObject.RunActionByName(m_Params.szGiveActionTo);
        if (m_hSound) SoundMgr.PlaySound(m_hSound, false);
        m_dSilenceTime = 0;
        m_bSoundWaiting = 0;
        m_iNumSteps = 0;
        ++g_dwRigidBodiesAwake;
    }
    m_bActive = 1;
    m_dAwakeTime = 0;
    SetJointsEnabled(this, 1);
}

// The quiet form of Activate, without action or sound. An awake body is left alone until its awake
// time reaches 5, so frequent calls cost little.
void ERigidBodyPhysics::KeepAwake() {
    if (!m_bUsed) return;
    if (m_Params.bNotImportant && g_dwRigidBodiesAwake >= kNotImportantAwakeLimit) return;
    if (m_bActive && m_dAwakeTime < 5.0) return;
    if (!m_bActive) {
        m_iNumSteps = 0;
        ++g_dwRigidBodiesAwake;
    }
    m_bActive = 1;
    m_dAwakeTime = 0;
    SetJointsEnabled(this, 1);
}

// The count drops only for a body that was active, and not below 0, where the unsigned value would
// wrap. The momenta are kept; use StopMotion to clear them.
void ERigidBodyPhysics::Deactivate() {
    if (m_bActive && g_dwRigidBodiesAwake > 0) --g_dwRigidBodiesAwake;
    m_bActive = 0;
    SetJointsEnabled(this, 0);
}

// Puts a dropped item to sleep and, if it came to rest tilted, stands it upright facing the way it
// faced before. Its position is not changed.
void ERigidBodyPhysics::DeactivateAndSettle() {
    Deactivate();
    if (!m_Params.bDroppedItem || !m_hObject) return;
    ERotation orientation;
    EEngine::GetObjectTransform(m_hObject, &orientation);
    const D3DXVECTOR3 up = orientation.vUp, forward = orientation.vForward;
    // Tilted means that the up axis leans more than about 45 degrees from the vertical, or that
    // the forward axis is that steep. An item lying upside down with a level forward axis, up.y =
    // -1, does not count.
    const bool tilted = (up.y > -0.7f && up.y < 0.7f) || forward.y < -0.7f || forward.y > 0.7f;
    if (!tilted) return;
    D3DXVECTOR3 heading(forward.x, 0.0f, forward.z);
    ERotation upright(0.0f, 0.0f, 0.0f);
    // When forward points straight up or down its level part has no direction, and the item keeps
    // the unturned rotation.
    if (D3DXVec3Length(&heading) >= 0.000001f) upright.SetFromDirection(&heading);
    D3DXVECTOR3 position;
    EEngine::GetObjectPosition(m_hObject, &position);
    EEngine::SetObjectPositionRotation(m_hObject, &position, &upright, false);
    // The state takes the upright rotation too; otherwise PlaceEngineObjects would turn the object
    // back.
    const double q[4] = {upright.qRotation.x, upright.qRotation.y, upright.qRotation.z, upright.qRotation.w};
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length == 0.0) Console.Print("ERROR in ERigidBodyPhysics::Init(): dQLen==0 !!!");
    for (int i = 0; i < 4; ++i) m_State.q[i] = length != 0.0 ? q[i] / length : q[i];
    SetNewState(&m_State);
}

namespace {

// Whether placing the mesh at the position with the base rotation q would change nothing:
// its record and its world matrix are of exactly that pose already, and no effect rides on it.
bool IsPlacedAt(HOBJECT h, const D3DXVECTOR3& position, const D3DXQUATERNION& q) {
    if (h->dwType != OT_MESH || !h->Object || h->pFX) return false;
    const auto* mesh = static_cast<const EMesh*>(h->Object);
    return SameBits(&h->vPos, &position, sizeof position) && SameBits(&h->vInitialPos, &position, sizeof position) &&
           SameBits(&mesh->vTranslation, &position, sizeof position) && SameBits(&mesh->qBaseRotation, &q, sizeof q) &&
           SameBits(&h->Rotation.qRotation, &mesh->qRotation, sizeof q);
}

using EngineObjectFound = ERigidBodyPhysics::EngineObjectFound;

// Whether the object stands where the last full check found it standing, and the pose is that one:
// its mesh was not placed since, nor its record made afresh (either moves the stamp), so the mesh
// and the record's type hold what the full check read; the rest is read again from the record's
// first line.
bool StandsAsFound(const EngineObjectFound& found, HOBJECT h, const D3DXVECTOR3& position, const D3DXQUATERNION& q) {
    // A stamp of 0 marks that nothing was noted yet.
    return found.qwStamp != 0 && h->qwPlacementStamp == found.qwStamp && h->Object == found.pMesh && !h->pFX &&
           SameBits(&found.vPosition, &position, sizeof position) && SameBits(&found.qBase, &q, sizeof q) &&
           SameBits(&h->vPos, &position, sizeof position) && SameBits(&h->vInitialPos, &position, sizeof position) &&
           SameBits(&h->Rotation.qRotation, &found.qMesh, sizeof q);
}

// Whether the object stands at the pose (IsPlacedAt), noting what was found when it does.
bool NoteIfPlaced(EngineObjectFound* found, HOBJECT h, const D3DXVECTOR3& position, const D3DXQUATERNION& q) {
    if (!IsPlacedAt(h, position, q)) return false;
    const auto* mesh = static_cast<const EMesh*>(h->Object);
    *found = {mesh, h->qwPlacementStamp, position, q, mesh->qRotation};
    return true;
}

// IsPlacedAt, answered from what the last full check found while the object stands as found.
bool IsPlaced(EngineObjectFound* found, HOBJECT h, const D3DXVECTOR3& position, const D3DXQUATERNION& q) {
    return StandsAsFound(*found, h, position, q) || NoteIfPlaced(found, h, position, q);
}

// Places the object at the pose, noting it found there for the next check.
void Place(EngineObjectFound* found, HOBJECT h, const D3DXVECTOR3& position, const ERotation& orientation) {
    // The check after placing reads what the engine stored. If that is not exactly the pose asked
    // for, nothing is noted and the next call goes through the full check.
    EEngine::SetObjectPositionRotation(h, &position, &orientation, false);
    NoteIfPlaced(found, h, position, orientation.qRotation);
}

} // namespace

// The orientation is made by Set, which writes every field of it from the quaternion alone:
// the one kept is the one a fresh orientation set to the same quaternion would be.
const ERotation& ERigidBodyPhysics::EngineRotation() {
    if (m_bEngineRotationKnown && SameBits(m_EngineRotationOf, m_State.R, sizeof m_State.R)) return m_EngineRotation;
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    // R multiplies column vectors and D3DX matrices multiply row vectors, so the matrix is filled
    // transposed.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.m[c][r] = float(m_State.R[r][c]);
    D3DXQUATERNION q;
    D3DXQuaternionRotationMatrix(&q, &m);
    m_EngineRotation.Set(&q);
    std::memcpy(m_EngineRotationOf, m_State.R, sizeof m_State.R);
    m_bEngineRotationKnown = 1;
    return m_EngineRotation;
}

// Writes the simulated pose, narrowed to float, to the construction object and to the game object.
// An object already at exactly that pose is not touched, which spares a resting body the engine
// calls. A body without a construction object moves neither.
void ERigidBodyPhysics::PlaceEngineObjects() {
    if (!m_hConstructionObj) return;
    const D3DXVECTOR3 position(float(m_State.x[0]), float(m_State.x[1]), float(m_State.x[2]));
    const ERotation& orientation = EngineRotation();
    const bool constructionPlaced = IsPlaced(&m_ConstructionFound, m_hConstructionObj, position, orientation.qRotation);
    const bool objectPlaced = !m_hObject || IsPlaced(&m_ObjectFound, m_hObject, position, orientation.qRotation);
    if (!constructionPlaced) Place(&m_ConstructionFound, m_hConstructionObj, position, orientation);
    if (!objectPlaced) Place(&m_ObjectFound, m_hObject, position, orientation);
}

void ERigidBodyPhysics::UpdateEngineObjects() {
    PlaceEngineObjects();
    if (m_hSound && m_Params.bSoundOn && !SoundMgr.IsPlaying(m_hSound)) {
        // The sound has ended: the body waits until m_dSilenceTime reaches the pause asked for,
        // then starts it again. With a pause of 0 it restarts in this same call.
        m_bSoundWaiting = 1;
        if (m_Params.fSilenceBetweenSounds <= m_dSilenceTime) {
            m_dSilenceTime = 0;
            m_bSoundWaiting = 0;
            SoundMgr.PlaySound(m_hSound, false);
        }
    }
    // The sound follows the body in steps, when m_dSoundPosTime has passed 0.15, not on each call.
    if (m_hSound && m_dSoundPosTime > 0.15) {
        m_dSoundPosTime = 0;
        const D3DXVECTOR3 at(float(m_State.x[0]), float(m_State.x[1]), float(m_State.x[2]));
        SoundMgr.SetPosition3D(m_hSound, &at);
    }
}

namespace {

// The world points of the corners of a centred box of half sides h at the pose (corner c:
// bit k set on the negative side of axis k), by the very operations of R v + x: each product
// R[r][k] (+-h[k]) and each sum of the first two products of a row is made once and serves
// every corner that uses it.
void PlaceBoxCorners(const strRigidBodyState& s, const double h[3], double out[8][3]) {
    for (int r = 0; r < 3; ++r) {
        double p[3][2];
        for (int k = 0; k < 3; ++k) p[k][0] = s.R[r][k] * h[k], p[k][1] = s.R[r][k] * -h[k];
        double two[4];
        // Bit 0 of the corner picks the sign on x, bit 1 the sign on y, and bit 2, below, the sign
        // on z. Corner 5 is binary 101, so it takes two[1] and the negative z product: negative on
        // x and z, positive on y.
        for (int c = 0; c < 4; ++c) two[c] = p[0][c & 1] + p[1][c >> 1];
        for (int c = 0; c < 8; ++c) out[c][r] = two[c & 3] + p[2][c >> 2] + s.x[r];
    }
}

// The box of points: it starts as the first point (p - 0 and p + 0, as a cube of no size)
// and grows by each later one, in order. A point met before leaves it as it is.
struct PointsBox {
    V3 lo, hi;
    explicit PointsBox(const V3& w) : lo(w - V3(0.0, 0.0, 0.0)), hi(w + V3(0.0, 0.0, 0.0)) {}
    void Grow(const V3& w) {
        lo = V3(std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z));
        hi = V3(std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z));
    }
};

// The box of the corners taken, in the order first taken.
PointsBox CornersBox(const double corners[8][3], const BYTE* order, DWORD taken) {
    // Needs at least one corner. PlaceOtherSet takes this path only for a body with particles,
    // whose first particle always notes its corner.
    PointsBox box{V3(corners[order[0]])};
    for (DWORD i = 1; i < taken; ++i) box.Grow(V3(corners[order[i]]));
    return box;
}

// Places each particle on its corner of the centred box of half sides h at the pose; the box
// of the corners taken, in the order first taken.
PointsBox PlaceOnCorners(strRigidBodyParticle* particles, DWORD count, const strRigidBodyState& s, const double h[3],
                         const BYTE* order, DWORD taken) {
    double corners[8][3];
    PlaceBoxCorners(s, h, corners);
    for (DWORD i = 0; i < count; ++i)
        std::memcpy(particles[i].vWorld, corners[particles[i].iCorner], sizeof particles[i].vWorld);
    return CornersBox(corners, order, taken);
}

inline bool IsPose(const ERigidBodyPhysics::PlacedPose& pose, const strRigidBodyState& s) {
    return SameBits(pose.x, s.x, sizeof s.x) && SameBits(pose.R, s.R, sizeof s.R);
}

void KeepPose(ERigidBodyPhysics::PlacedPose* pose, const strRigidBodyState& s) {
    std::memcpy(pose->x, s.x, sizeof s.x);
    std::memcpy(pose->R, s.R, sizeof s.R);
}

// Places each particle at R v + x (a particle at the same body position as an earlier one
// takes that one's point); the box of the particles.
PointsBox PlaceEachParticle(strRigidBodyParticle* particles, DWORD count, const strRigidBodyState& s) {
    const auto place = [&s](strRigidBodyParticle& p) {
        const V3 w = rbmath::MatVec(s.R, V3(p.vBody)) + V3(s.x);
        w.Store(p.vWorld);
        return w;
    };
    // Reads particle 0 without a test; PlaceOtherSet makes sure that there is one.
    PointsBox box(place(particles[0]));
    for (DWORD i = 1; i < count; ++i) {
        strRigidBodyParticle& p = particles[i];
        // The earlier particle is placed already, since iSameAs points backwards, and its point is
        // in the box, so copying is enough.
        if (p.iSameAs < i)
            std::memcpy(p.vWorld, particles[p.iSameAs].vWorld, sizeof p.vWorld);
        else
            box.Grow(place(p));
    }
    return box;
}

} // namespace

// Makes m_pParticles the set that stands at the pose of s. For the poses A, B, A the points are
// computed twice and the third call just switches back; a new pose C then replaces B, the set not
// in use. m_pParticles may change with each call, so do not hold a particle pointer across one.
void ERigidBodyPhysics::PlaceParticles(const strRigidBodyState* s) {
    // The searches place the particles again and again at the same pose: the set already
    // there (bit for bit the same position and rotation) is kept, and so is the other set
    // when it is there.
    if (m_iPlacedSets > 0 && IsPose(m_Placed[m_iCurrentSet].pose, *s)) return;
    if (m_iPlacedSets == 0) LinkSameParticles();
    const BYTE other = m_iCurrentSet ^ 1;
    // Until both sets have been filled, the other one's pose is left over from earlier geometry
    // and must not be compared.
    if (m_iPlacedSets < 2 || !IsPose(m_Placed[other].pose, *s)) {
        PlaceOtherSet(*s);
        m_iPlacedSets = BYTE(std::min(m_iPlacedSets + 1, 2));
    }
    m_iCurrentSet = other;
    m_pParticles = ParticleSet(other);
}

// Fills the set not in use and leaves the current one intact until the caller switches. The box is
// stored with its set, so switching back brings back the right box as well.
void ERigidBodyPhysics::PlaceOtherSet(const strRigidBodyState& s) {
    const int k = m_iCurrentSet ^ 1;
    PlacedSet& placed = m_Placed[k];
    if (m_iNumParticles > 0) {
        const PointsBox box = m_bOnBoxCorners ? PlaceOnCorners(ParticleSet(k), m_iNumParticles, s, m_BoxHalfSides,
                                                               m_CornerOrder, m_iNumCorners)
                                              : PlaceEachParticle(ParticleSet(k), m_iNumParticles, s);
        box.lo.Store(placed.lo);
        box.hi.Store(placed.hi);
    }
    KeepPose(&placed.pose, s);
}

// Runs once for new geometry, before the first placing. For body points A, B, A, C, B iSameAs
// becomes 0, 1, 0, 3, 1: the earliest equal particle, or the particle itself.
void ERigidBodyPhysics::LinkSameParticles() {
    for (DWORD i = 0; i < m_iNumParticles; ++i) {
        strRigidBodyParticle& p = m_pParticles[i];
        p.iSameAs = i;
        for (DWORD j = 0; j < i && p.iSameAs == i; ++j)
            if (SameBits(m_pParticles[j].vBody, p.vBody, sizeof p.vBody)) p.iSameAs = j;
    }
    LinkBoxCorners();
    // The other set needs the same body points, links and corners; from here on the two differ in
    // their world points.
    std::copy(m_pParticles, m_pParticles + m_iNumParticles, ParticleSet(m_iCurrentSet ^ 1));
}

// Finds out whether all particles sit on the corners of one centred box, so that placing needs 8
// points instead of one per particle. Particle 0 gives the half sides, and one particle off the
// corners switches the body to PlaceEachParticle. A half side of 0 is refused, as both signs would
// match it.
void ERigidBodyPhysics::LinkBoxCorners() {
    m_bOnBoxCorners = m_iNumParticles > 0;
    for (int k = 0; k < 3 && m_bOnBoxCorners; ++k) {
        m_BoxHalfSides[k] = std::fabs(m_pParticles[0].vBody[k]);
        m_bOnBoxCorners = m_BoxHalfSides[k] > 0.0;
    }
    m_iNumCorners = 0;
    for (DWORD i = 0; i < m_iNumParticles && m_bOnBoxCorners; ++i) {
        strRigidBodyParticle& p = m_pParticles[i];
        p.iCorner = 0;
        for (int k = 0; k < 3; ++k) {
            const bool negative = p.vBody[k] == -m_BoxHalfSides[k];
            if (!negative && p.vBody[k] != m_BoxHalfSides[k]) m_bOnBoxCorners = 0;
            // With half sides 20, 10, 5 the particle (-20, 10, -5) sets bits 0 and 2 and gets
            // corner 5, the numbering PlaceBoxCorners uses.
            p.iCorner = BYTE(p.iCorner | (negative ? 1 << k : 0));
        }
        if (p.iSameAs == i) m_CornerOrder[m_iNumCorners++] = p.iCorner;
    }
}

// Reads the three indices of triangle t, which must be below m_iNumTriangles. out is filled even
// when the result is false, so test the result before using it. A null where keeps a bad index
// silent.
bool ERigidBodyPhysics::TriangleIndices(DWORD t, DWORD out[3], const char* where) {
    for (int k = 0; k < 3; ++k) out[k] = m_pIndices[t * 3 + k];
    const bool first = out[0] < m_iNumParticles && out[1] < m_iNumParticles;
    const bool valid = first && out[2] < m_iNumParticles;
    if (!valid && where)
        Console.Printf("ERROR in ERigidBodyPhysics::%s(): %s>=m_iNumParticles", where, first ? "jP" : "iP");
    return valid;
}

// --- Saved games: the body block, field by field at its offsets ---

namespace {

bool WriteDoubles(FILE* file, const double* values, int n) { return WriteBytes(file, values, DWORD(n * 8)); }
bool ReadDoubles(FILE* file, double* values, int n) { return ReadBytes(file, values, DWORD(n * 8)); }

// The state's fields in their saved order, each as (first double, count); `State` is
// const for writing.
template <class State, class Field>
void EachStateField(State& s, Field field) {
    // Reading and writing both go through this list, so they cannot disagree; changing the order
    // or a count changes the saved format. The state takes 65 doubles, 520 bytes.
    field(&s.dTime, 1);
    field(&s.dMass, 1);
    field(&s.Ibody[0][0], 9);
    field(&s.Ibodyinv[0][0], 9);
    field(s.x, 3);
    field(s.q, 4);
    field(s.P, 3);
    field(s.L, 3);
    field(&s.R[0][0], 9);
    field(&s.Iinv[0][0], 9);
    field(s.v, 3);
    field(s.omega, 3);
    field(&s.dLinEnergyBefore, 1);
    field(&s.dRotEnergyBefore, 1);
    field(s.force, 3);
    field(s.torque, 3);
}

void WriteState(FILE* file, const strRigidBodyState& s) {
    EachStateField(s, [file](const double* values, int n) { WriteDoubles(file, values, n); });
}

void ReadState(FILE* file, strRigidBodyState& s) {
    EachStateField(s, [file](double* values, int n) { ReadDoubles(file, values, n); });
}

// Names read from a file end inside their fields.
void TerminateNames(strRigidBodyPhysicsParams& p) {
    // The reference keeps the array type, so sizeof gives the field's length; a pointer parameter
    // would give the size of a pointer.
    auto end = [](auto& text) { text[sizeof text - 1] = '\0'; };
    end(p.szJointMySocket);
    end(p.szJointToObject);
    end(p.szJointObjectSocket);
    end(p.szGiveActionTo);
    end(p.szSoundFileName);
    end(p.szCollisionSound);
    for (auto& name : p.aszCollisionSounds) end(name);
    for (auto& name : p.aszDisableCollisionWith) end(name);
    end(p.szConstructionPrefab);
}

} // namespace

void WriteRigidBodyState(FILE* file, const strRigidBodyState& s) { WriteState(file, s); }
void ReadRigidBodyState(FILE* file, strRigidBodyState& s) { ReadState(file, s); }

// The body's fields in their saved order, each as (first byte, size); `Body` is const
// for writing.
template <class Body, class Field>
void EachSavedField(Body& body, Field field) {
    // Members are passed as raw bytes, so their types are part of the saved format too. Handles,
    // sounds, particles and joints are not in the list.
    auto whole = [&field](auto& member) { field(&member, DWORD(sizeof member)); };
    whole(body.m_bUsed);
    EachStateField(body.m_State, [&field](auto* values, int n) { field(values, DWORD(n * sizeof *values)); });
    whole(body.m_bActive);
    whole(body.m_dAwakeTime);
    whole(body.m_iNumSteps);
    whole(body.m_Params);
    whole(body.m_bSoundWaiting);
    whole(body.m_dSilenceTime);
    whole(body.m_dContactVolume);
    whole(body.m_dSoundPosTime);
    whole(body.m_dContactSoundTime);
    whole(body.m_bRagDollPart);
    whole(body.m_vLocalMin);
    whole(body.m_vLocalMax);
    whole(body.m_vWorldMin);
    whole(body.m_vWorldMax);
    whole(body.m_vScale);
}

// The parameters are saved as one raw block; a changed size would shift what follows it in a saved
// game.
static_assert(sizeof(strRigidBodyPhysicsParams) == 2384);

// Compares the bytes written with SAVED_BYTES, which catches a member whose size has changed as
// well as a failed write.
bool ERigidBodyPhysics::Save(FILE* file) const {
    if (!file) return false;
    const DWORD before = g_dwSaveBytesWritten;
    bool whole = true;
    // The write stands before && whole, so the remaining fields are still attempted after one
    // fails.
    EachSavedField(*this, [file, &whole](const void* data, DWORD n) { whole = WriteBytes(file, data, n) && whole; });
    return whole && g_dwSaveBytesWritten - before == SAVED_BYTES;
}

// Replaces the saved fields and leaves handles, sounds and geometry as they are. The finder and
// the list of disabled partners belong to the state before loading, so they are dropped first and
// the partners are marked to be resolved again.
bool ERigidBodyPhysics::Load(FILE* file) {
    if (!file) return false;
    RigidBodyWorld::ReleaseFinder(this);
    m_bGatherKnown = 0;
    m_iNumDisabled = 0;
    m_bResolveDisabled = 1;
    bool whole = true;
    EachSavedField(*this, [file, &whole](void* data, DWORD n) { whole = ReadBytes(file, data, n) && whole; });
    // Done even after a failed read, since part of the names may already have been replaced by
    // file data without an end mark.
    TerminateNames(m_Params);
    return whole;
}

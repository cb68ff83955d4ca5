/*
 * Advances the awake rigid bodies once per frame and manages the table of slots that holds them.
 * AddPhysics ties an engine object to a body in a slot, and lookups by handle go through GetSlot.
 * UpdateBodies steps the awake bodies one after another in two passes, solving joints before,
 * between and after; StepBody moves one body up to its first collision, collects the contacts and
 * changes the velocities. m_Raport is shared and cleared at the start of each step, so its
 * contacts belong to the body stepped last. Init has to run before bodies are added.
 */
#include "physics/RigidBodySimulation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/SaveStream.h"
#include "app/Settings.h"
#include "engine/Engine.h"
#include "physics/RigidBodyJoints.h"
#include "physics/RigidBodyMath.h"
#include "physics/RigidBodyParametersMgr.h"
#include "physics/RigidBodyWorld.h"
#include "platform/win/random.h"
#include "platform/win/timer.h"

using rbmath::V3;

ERigidBodySimulation RigidBodySimulation;

namespace {

constexpr double kFrameEndTolerance = 0.0001;
constexpr double kBisectionDistance = 0.1;
constexpr double kBisectionShortest = 0.0001;
constexpr int kBisectionLeastHalvings = 7;
constexpr int kWakeChainLength = 5;
constexpr double kWakeGap = 6.0;

DWORD SeedFromClock() { return static_cast<DWORD>(static_cast<long long>(DXUtil_Timer(TIMER_GETABSOLUTETIME) * 100.0)); }

double SpeedLimit(const ERigidBodyPhysics* body) { return body->m_Params.bDroppedItem ? 200.0 : 280.0; }
double SpinLimit(const ERigidBodyPhysics* body) { return body->m_Params.bDroppedItem ? 8.0 : 9.0; }

} // namespace

ERigidBodySimulation::ERigidBodySimulation()
    : m_bInitialised(0), m_iNumSlots(0), m_Slots{}, m_iNumActive(0), m_iNumTriangles(0), m_Triangles{}, m_Raport{},
      m_CollisionRaport{}, m_RestingRaport{}, m_ClassifiedNormals{}, m_RestingA{}, m_RestingB{}, m_hMarkers{}, m_bFixedTriangles(false),
      m_pSeedSource(SeedFromClock), m_BodiesNaming{} {}

void ERigidBodySimulation::DeleteMarkers() {
    for (HOBJECT& marker : m_hMarkers) {
        if (marker) Engine.DeleteObject(marker);
        marker = nullptr;
    }
}

bool ERigidBodySimulation::Init() {
    Release();
    m_iNumSlots = 0;
    m_iNumActive = 0;
    g_dwRigidBodiesAwake = 0;
    m_Raport.iNumContacts = m_CollisionRaport.iNumContacts = m_RestingRaport.iNumContacts = 0;
    DeleteMarkers();
    qvplat::SeedRand(m_pSeedSource ? m_pSeedSource() : SeedFromClock());
    RigidBodyParametersMgr.Init();
    m_bInitialised = 1;
    return true;
}

void ERigidBodySimulation::Release() {
    if (!m_bInitialised) return;
    // RemovePhysics recomputes m_iNumSlots during the loop. It stays one past the highest used
    // slot, so with slots 0 and 2 in use, removing 0 leaves 3 and slot 2 is still reached.
    for (DWORD i = 0; i < m_iNumSlots; ++i)
        if (m_Slots[i].bUsed) RemovePhysics(&m_Slots[i]);
    DeleteMarkers();
    RigidBodyParametersMgr.Release();
}

// Takes the first hole before growing the table, and returns null when all MAX_RIGID_BODIES slots
// are used. The slot is not marked used until InitSlot, which must follow before another
// allocation.
strRigidBodySlot* ERigidBodySimulation::AllocateSlot() {
    for (DWORD i = 0; i < m_iNumSlots; ++i)
        if (!m_Slots[i].bUsed) return &m_Slots[i];
    if (m_iNumSlots < MAX_RIGID_BODIES) return &m_Slots[m_iNumSlots++];
    return nullptr;
}

void ERigidBodySimulation::InitSlot(strRigidBodySlot* slot, ERigidBodyPhysics* body) {
    *slot = {};
    slot->bUsed = 1;
    slot->pBody = body;
    body->m_pSlot = slot;
    body->m_bActive = 0;
}

// Returns null for anything but a mesh with an Object and a non-zero body kind, and also when
// construction fails or the table is full. From InitSlot on the slot owns the body, which
// RemovePhysics deletes; before that, discard has to.
strRigidBodySlot* ERigidBodySimulation::AddPhysics(HOBJECT h) {
    if (!h || h->dwType != OT_MESH || !h->Object) return nullptr;
    strRigidBodyPhysicsParams params;
    EEngine::GetRigidBodyParams(h, &params);
    if (params.iBodyKind == 0) return nullptr;
    ERigidBodyPhysics* body = new ERigidBodyPhysics;
    Debug.AddAllocation("ERigidBodyPhysics");
    auto discard = [&]() {
        body->Release();
        delete body;
        Debug.RemoveAllocation("ERigidBodyPhysics");
        return nullptr;
    };
    if (!body->InitConstruction(h)) return discard();
    strRigidBodySlot* slot = AllocateSlot();
    if (!slot) return discard();
    InitSlot(slot, body);
    CountObjectsOf(body, 1);
    if (body->m_hConstructionObj) {
        body->m_hConstructionObj->pRigidBody = nullptr;
        body->m_hConstructionObj->pRigidBody2 = slot;
    }
    // Comes after the block above, so if h is itself the construction object its link is cleared
    // too. GetSlot then finds the body through the table, which works because CountObjectsOf has
    // counted it.
    h->pRigidBody2 = nullptr;
    const strRigidBodyPhysicsParams& p = body->m_Params;
    if (p.bJointOn) {
        if (HOBJECT other = Engine.FindObject(p.szJointToObject, false); other)
            RigidBodyJointsMgr.AddJoint(h, p.szJointMySocket, other, p.szJointObjectSocket, 0, 10.0,
                                        p.szJointMySocket, p.szJointObjectSocket);
    }
    return slot;
}

void ERigidBodySimulation::RemovePhysics(strRigidBodySlot* slot) {
    if (!slot || !slot->bUsed) return;
    if (ERigidBodyPhysics* body = slot->pBody; body) {
        // Copied because the body is gone by the time the object's links are cleared. Joints and
        // counts are dropped first, while the body and its handles still exist.
        HOBJECT object = body->m_hObject;
        if (body->m_bActive && g_dwRigidBodiesAwake > 0) --g_dwRigidBodiesAwake;
        RigidBodyJointsMgr.DeleteJointsOfObject(object);
        CountObjectsOf(body, -1);
        body->Release();
        delete body;
        Debug.RemoveAllocation("ERigidBodyPhysics");
        slot->pBody = nullptr;
        if (object) object->pRigidBody = object->pRigidBody2 = nullptr;
    }
    slot->bUsed = 0;
    m_iNumSlots = 0;
    for (DWORD i = 0; i < MAX_RIGID_BODIES; ++i)
        if (m_Slots[i].bUsed) m_iNumSlots = i + 1;
}

namespace {

// The object's index in the engine's table, or -1 for an object outside it.
std::ptrdiff_t EngineIndex(HOBJECT h) {
    const std::ptrdiff_t index = h - Engine.Slot(0);
    return index >= 0 && index < MAX_OBJECTS ? index : -1;
}

} // namespace

// Tracks how many bodies name each engine object, so that MayHaveBody can rule out a search.
// Adding and removing must see the same two handles, or the counts drift; an object that fills
// both roles is counted twice and released twice.
void ERigidBodySimulation::CountObjectsOf(const ERigidBodyPhysics* body, int delta) {
    for (HOBJECT h : {body->m_hObject, body->m_hConstructionObj})
        if (const std::ptrdiff_t index = h ? EngineIndex(h) : -1; index >= 0)
            m_BodiesNaming[index] = WORD(m_BodiesNaming[index] + delta);
}

bool ERigidBodySimulation::MayHaveBody(HOBJECT h) const {
    const std::ptrdiff_t index = EngineIndex(h);
    return index < 0 || m_BodiesNaming[index] != 0;
}

// Tries the two direct links, then the table, which is scanned only if a body may name the object.
// The output is nulled first, so it is null after a failure; passing null for it just asks whether
// a slot exists.
bool ERigidBodySimulation::GetSlot(HOBJECT h, strRigidBodySlot** out) {
    if (out) *out = nullptr;
    if (!h) return false;
    strRigidBodySlot* slot = h->pRigidBody2 ? h->pRigidBody2 : h->pRigidBody;
    if (!slot && MayHaveBody(h)) {
        for (DWORD i = 0; i < m_iNumSlots && !slot; ++i) {
            const ERigidBodyPhysics* body = m_Slots[i].pBody;
            if (m_Slots[i].bUsed && body && (body->m_hConstructionObj == h || body->m_hObject == h))
                slot = &m_Slots[i];
        }
    }
    if (!slot) return false;
    if (out) *out = slot;
    return true;
}

bool ERigidBodySimulation::GetPhysics(HOBJECT h, ERigidBodyPhysics** out) {
    if (out) *out = nullptr;
    strRigidBodySlot* slot = nullptr;
    if (!GetSlot(h, &slot) || !slot->pBody) return false;
    if (out) *out = slot->pBody;
    return true;
}

void ERigidBodySimulation::ApplyImpulse(HOBJECT h, const D3DXVECTOR3* point, const D3DXVECTOR3* impulse) {
    if (!h || !point || !impulse) return;
    const double p[3] = {point->x, point->y, point->z};
    const double j[3] = {impulse->x, impulse->y, impulse->z};
    ApplyImpulseD(h, p, j);
}

void ERigidBodySimulation::ApplyImpulseD(HOBJECT h, const double point[3], const double impulse[3]) {
    if (!h || !point || !impulse) return;
    strRigidBodySlot* slot = nullptr;
    ERigidBodyPhysics* body = nullptr;
    if (!GetSlot(h, &slot) || !GetPhysics(h, &body)) return;
    // The object of a sleeping body may have been moved by other code. If it stands more than 1
    // unit from the stored position, the body is initialised again before it is woken; smaller
    // shifts are ignored.
    if (!body->m_bActive && body->m_hObject) {
        D3DXVECTOR3 position;
        EEngine::GetObjectPosition(body->m_hObject, &position);
        const V3 moved(position.x - body->m_State.x[0], position.y - body->m_State.x[1],
                       position.z - body->m_State.x[2]);
        if (rbmath::Length(moved) > 1.0) body->Init();
    }
    body->Activate();
    if (!body->m_Params.bGrenade && !body->m_Params.bDroppedItem) WakeNeighbours(h);
    body->ApplyImpulseAtPoint(point, impulse);
}

void ERigidBodySimulation::DeleteJointsOfObject(HOBJECT h) {
    if (h) RigidBodyJointsMgr.DeleteJointsOfObject(h);
}

void ERigidBodySimulation::SetGroupOfObject(HOBJECT h, DWORD group) {
    ERigidBodyPhysics* body = nullptr;
    if (GetPhysics(h, &body)) body->SetGroup(group);
}

// The largest separation on one axis, not the true distance: gaps of 3 in x and 4 in y give 4, not
// 5. Overlapping boxes give 0, and so does an object without a box, which WakeNeighbours thus
// accepts as near.
double ERigidBodySimulation::BoxGap(HOBJECT a, HOBJECT b) {
    D3DXVECTOR3 aMin, aMax, bMin, bMax;
    if (!RigidBodyWorld::GetObjectBox(a, &aMin, &aMax) || !RigidBodyWorld::GetObjectBox(b, &bMin, &bMax)) return 0.0;
    double gap = 0.0;
    for (int k = 0; k < 3; ++k) {
        gap = std::max(gap, double(bMin[k]) - aMax[k]);
        gap = std::max(gap, double(aMin[k]) - bMax[k]);
    }
    return gap;
}

// Breadth-first walk in which chain is both the queue and the list of bodies already seen. The gap
// is measured from the body being walked, so the chain may reach further than kWakeGap from h.
// chain[0] is left for the caller to activate, so at most four others are woken here.
void ERigidBodySimulation::WakeNeighbours(HOBJECT h) {
    ERigidBodyPhysics* chain[kWakeChainLength] = {};
    int length = 0;
    if (!GetPhysics(h, &chain[0])) return;
    length = 1;
    for (int walked = 0; walked < length; ++walked) {
        ERigidBodyPhysics* body = chain[walked];
        const DWORD n = RigidBodyWorld::NumTouching(body);
        for (DWORD i = 0; i < n; ++i) {
            HOBJECT other = RigidBodyWorld::TouchingObject(body, i);
            if (!other) continue;
            ERigidBodyPhysics* neighbour = nullptr;
            if (GetPhysics(other, &neighbour) && !neighbour->m_Params.bGrenade && !neighbour->m_Params.bDroppedItem &&
                length < kWakeChainLength && std::find(chain, chain + length, neighbour) == chain + length &&
                BoxGap(body->m_hConstructionObj, other) < kWakeGap)
                chain[length++] = neighbour;
            if (other->dwType == OT_SKINMESH && other->Object) RigidBodyWorld::WakeRagDoll(other);
        }
    }
    for (int i = 1; i < length; ++i) chain[i]->Activate();
}

void ERigidBodySimulation::Update() {
    if (g_Settings.bEditor) return;
    UpdateBodies(Engine.fFrameTime);
}

void ERigidBodySimulation::UpdateBodies(double frameTime) {
    // Time beyond MAX_FRAME_TIME is dropped, so in slow frames the simulation lags behind the
    // clock.
    const double dt = std::min(frameTime, MAX_FRAME_TIME);
    for (DWORD i = 0; i < m_iNumSlots; ++i) {
        if (!m_Slots[i].bUsed || !m_Slots[i].pBody) continue;
        m_Slots[i].bFinished = 0;
        m_Slots[i].pBody->m_State.dTime = 0.0;
    }
    auto solveJoints = [] {
        RigidBodyJointsMgr.m_bSimulationPass = 1;
        RigidBodyJointsMgr.Update();
        RigidBodyJointsMgr.m_bSimulationPass = 0;
    };
    auto awake = [this](DWORD i) { return m_Slots[i].bUsed && m_Slots[i].pBody && m_Slots[i].pBody->m_bActive; };
    // A body stopped by a collision gets the rest of the frame in the second pass: with dt 0.02
    // and a hit at 0.012, 0.008 is left. What remains after that is dropped, as dTime restarts at
    // 0 each frame.
    for (int pass = 0; pass < 2; ++pass) {
        solveJoints();
        // Placing a body's engine objects changes no body's state nor whether it is awake.
        // The visible object moves too: the joints read their corners from it.
        for (DWORD i = 0; i < m_iNumSlots; ++i) {
            if (!awake(i)) continue;
            m_Slots[i].pBody->UpdateEngineObjects();
            m_Slots[i].TakeSnapshot(m_Slots[i].pBody->m_State);
        }
        for (DWORD i = 0; i < m_iNumSlots; ++i) {
            // CheckSleep must come last: it puts the body to sleep when it returns false, so it
            // may run only for an awake body with time left.
            if (!awake(i) || m_Slots[i].bFinished || !CheckSleep(i)) continue;
            ERigidBodyPhysics* body = m_Slots[i].pBody;
            strRigidBodyState& s = body->m_State;
            if (!body->m_Params.bGrenade) {
                const double speed = rbmath::Length(V3(s.v)), limit = SpeedLimit(body);
                // P is rebuilt from the shortened v so that the two agree; speed 560 at limit 280
                // is halved.
                if (speed > limit) {
                    (V3(s.v) * (limit / speed)).Store(s.v);
                    (V3(s.v) * s.dMass).Store(s.P);
                }
                const double spin = rbmath::Length(V3(s.omega)), spinLimit = SpinLimit(body);
                if (spin > spinLimit && spin > 0.0) ScaleAngularVelocity(&s, spinLimit / spin);
            }
            const double t0 = m_Slots[i].Snapshot(0).dTime;
            double advanced = 0.0;
            m_Slots[i].iLastResult = StepBody(i, t0, dt - t0, &advanced);
            body->UpdateEngineObjects();
            body->m_State.dTime = t0 + advanced;
            if (body->m_State.dTime - dt >= -kFrameEndTolerance) m_Slots[i].bFinished = 1;
            ++body->m_iNumSteps;
        }
    }
    m_iNumActive = 0;
    solveJoints();
    for (DWORD i = 0; i < m_iNumSlots; ++i) {
        if (!awake(i)) continue;
        ERigidBodyPhysics* body = m_Slots[i].pBody;
        body->UpdateEngineObjects();
        ++m_iNumActive;
        body->m_dAwakeTime += dt;
        body->m_dSoundPosTime += dt;
        body->m_dContactSoundTime += dt;
        if (body->m_bSoundWaiting) body->m_dSilenceTime += dt;
    }
    g_dwRigidBodiesAwake = m_iNumActive;
}

// Returns 1 after a collision-free step, 2 after a resolved collision, 4 when the body is stuck
// and 5 when no usable contact was found; advanced receives the time covered. The caller stores
// iLastResult after the return, so in here it still holds the previous step's result.
DWORD ERigidBodySimulation::StepBody(DWORD index, double t0, double h, double* advanced) {
    *advanced = 0.0;
    strRigidBodySlot& slot = m_Slots[index];
    ERigidBodyPhysics* body = slot.pBody;
    // The step starts from the body's own state, copied only to be pushed out.
    const strRigidBodyState* start = &body->m_State;
    strRigidBodyState pushed, N;
    const double t1 = t0 + h;

    m_Raport.iNumContacts = 0;
    body->Integrate(t0, t1, &N, false);
    body->CollectWorldTriangles(start, &N, true);

    // A push on a copy comes first, and a random jump of the body itself only if that fails. With
    // no free place the step ends with no time advanced, and a dropped item asks for its own
    // deletion.
    if (body->TestCollisionsKept(start, start)) {
        pushed = body->m_State;
        PushOut(index, &pushed);
        start = &pushed;
        if (body->TestCollisionsKept(start, start)) {
            if (!RandomPushOut(index)) {
                if (body->m_Params.bDroppedItem && body->m_hObject) body->m_hObject->bDeleteRequest = 1;
                return 4;
            }
            start = &body->m_State;
            m_Raport.iNumContacts = 0;
            body->Integrate(t0, t1, &N, false); // from the new place
        }
    }
    const strRigidBodyState& S = *start;

    if (!body->TestCollisionsKept(&S, &N)) {
        // N is as SetNewState left it; again it would change nothing unless |q| is not 1.
        body->SetState(&N, ERigidBodyPhysics::QuaternionLength(N) != 1.0);
        *advanced = N.dTime - t0;
        return 1;
    }

    // The last state found free and the first found colliding, in S, N or a trial state: a
    // new trial goes where neither is.
    const strRigidBodyState *A = &S, *B = &N;
    strRigidBodyState trials[3];
    auto freeTrial = [&]() {
        strRigidBodyState* t = trials;
        while (t == A || t == B) ++t;
        return t;
    };
    double done = 0.0, hb = N.dTime - t0;
    const double speed = rbmath::Length(V3(S.v));
    // Without linear speed there is nothing to divide by for the probe below, so no time advances
    // and the start state serves as both A and B.
    if (speed == 0.0) {
        B = &S;
    } else {
        body->SetState(&S, false);
        strRigidBodyState* M = freeTrial();
        // First probes the time needed to travel 0.1 units, 0.002 at speed 50. A hit there already
        // places the collision closely enough, and the body stays at S.
        body->Integrate(t0, t0 + 0.1 / speed, M, false);
        if (body->TestCollisionsKept(&S, M)) {
            B = M;
        } else {
            // Neither integrating nor testing changes the body's state: each halving
            // integrates from S as set above.
            for (int halvings = 1;; ++halvings) {
                // Each trial covers done + hb from t0. Starting with hb 0.02, a hit at 0.01 makes
                // that state B; a free trial at 0.005 then becomes A and is added to done, and the
                // next trial goes to 0.0075.
                hb /= 2.0;
                M = freeTrial();
                body->Integrate(t0, t0 + done + hb, M, false);
                if (body->TestCollisionsKept(&S, M)) {
                    B = M;
                } else {
                    A = M;
                    done += hb;
                }
                if (rbmath::Length(V3(A->x) - V3(B->x)) <= kBisectionDistance) break;
                if (hb < kBisectionShortest && halvings >= kBisectionLeastHalvings) break;
            }
        }
    }
    *advanced = done;
    body->SetState(A, false);

    bool found = false;
    body->TestCollisions_NOWA_KONCEPCJA(A, A, &found, &m_Raport, false);
    if (!found) body->FindContacts(B, B, &found, &m_Raport);
    if (!found) {
        if (slot.iLastResult != 5) RandomPushOut(index);
        return 5;
    }
    ClassifyStepContacts(index); // the body stays at A through the search and the classification
    if (m_CollisionRaport.iNumContacts == 0) {
        // The first time the motion is redirected; a second step in a row ending in 5 stops the
        // body instead.
        if (slot.iLastResult == 5)
            body->StopMotion();
        else
            RedirectAlongNormals(index);
        return 5;
    }
    StoreEnergy(index);
    // A single contact goes straight to ResolveCollisions, which is also the fallback when the QP
    // solver fails.
    if (m_CollisionRaport.iNumContacts == 1 || !ResolveCollisionsQP()) ResolveCollisions();
    LimitEnergy(index);
    NudgeAlongNormals(index, 1, 1.1, 60.0, 40.0, m_ClassifiedNormals);
    if (body->m_Params.bGrenade) {
        strRigidBodyState& s = body->m_State;
        const double k = body->m_Params.fFrictionCoef;
        (V3(s.v) * k).Store(s.v);
        (V3(s.v) * s.dMass).Store(s.P);
        ScaleAngularVelocity(&s, k);
    }
    return 2;
}

// Makes up to four moves of at most 0.5 on the given state, not on the body. The downward part of
// the normal is cut without rescaling: (0.6, -0.8, 0) moves it by (0.3, 0, 0), and a normal
// straight down moves it nowhere.
void ERigidBodySimulation::PushOut(DWORD index, strRigidBodyState* state) {
    ERigidBodyPhysics* body = m_Slots[index].pBody;
    for (int i = 0; i < 4; ++i) {
        double normal[3];
        if (!body->Get_First_Collision_Normal(state, normal, false)) return;
        V3 n = rbmath::Unit(V3(normal));
        if (n.y < 0.0) n.y = 0.0;
        (V3(state->x) + 0.5 * n).Store(state->x);
    }
}

// Tries 12 directions in random order at 0.7, then doubles the distance each round up to 22.4 in
// the sixth, so a near place wins over a far one. Only the position changes, and nothing does if
// it returns false.
bool ERigidBodySimulation::RandomPushOut(DWORD index) {
    if (index >= m_iNumSlots || !m_Slots[index].pBody) return false;
    ERigidBodyPhysics* body = m_Slots[index].pBody;
    const strRigidBodyState S = body->m_State;
    const V3 p(S.x);
    static constexpr int kOffsets[12][3] = {{0, 1, 0},   {0, -1, 0}, {1, 0, 0},  {-1, 0, 0},
                                            {0, 0, 1},   {0, 0, -1}, {0, 1, 1},  {1, 0, 1},
                                            {1, 1, 0},   {0, -1, -1}, {-1, 0, -1}, {-1, -1, 0}};
    double d = 0.7;
    for (int round = 0; round < 6; ++round, d *= 2.0) {
        int order[12];
        for (int i = 0; i < 12; ++i) order[i] = i;
        for (int i = 11; i >= 0; --i) {
            // Draws from the i + 1 directions not yet tried in this round; the swap below moves
            // the used one behind them.
            const int r = qvplat::Rand() % (i + 1);
            const int* o = kOffsets[order[r]];
            strRigidBodyState moved = S;
            (p + V3(o[0] * d, o[1] * d, o[2] * d)).Store(moved.x);
            if (!body->TestCollisionsKept(&S, &moved)) {
                std::memcpy(body->m_State.x, moved.x, sizeof moved.x);
                return true;
            }
            std::swap(order[r], order[i]);
        }
    }
    return false;
}

// Returns true while the body should go on moving. Otherwise it puts the body to sleep and stops
// it, so asking has an effect; a slot without a body gives false.
bool ERigidBodySimulation::CheckSleep(DWORD index) {
    ERigidBodyPhysics* body = m_Slots[index].pBody;
    if (!body) return false;
    bool moving;
    if (body->m_Params.bJointOn) {
        moving = false;
        // A jointed body stays awake as long as an object at either end of its joints is moving,
        // and otherwise for 25 seconds. The list ends at the first null.
        for (strRigidBodyJoint* joint : body->m_pJoints) {
            if (!joint) break;
            for (HOBJECT h : {joint->Contact.hA, joint->Contact.hB})
                if (h && h->BezierMovingState.bMoving) moving = true;
        }
        if (!moving) moving = body->m_dAwakeTime <= 25.0;
    } else if (body->m_dAwakeTime > 10.0) {
        moving = false;
    } else if (body->m_dAwakeTime <= 0.8) {
        moving = true;
    } else {
        const strRigidBodyState& s = body->m_State;
        // Mass is left out. Below 100, the value for speed 10 without spin, the body sleeps. From
        // there on it must also have shifted by 0.1 between two neighbouring snapshots, so a body
        // with high speed that gets nowhere sleeps too.
        const double energy = rbmath::Dot(V3(s.v), V3(s.v)) + rbmath::Dot(V3(s.omega), V3(s.omega));
        moving = false;
        if (energy >= 100.0) {
            const strRigidBodySlot& slot = m_Slots[index];
            for (int i = 0; i < 3 && !moving; ++i)
                moving = rbmath::Length(V3(slot.Snapshot(i).x) - V3(slot.Snapshot(i + 1).x)) >= 0.1;
        }
    }
    if (moving) return true;
    body->DeactivateAndSettle();
    body->StopMotion();
    return false;
}

// The order of flag, body, four snapshots and last result has to match LoadGame. Everything after
// the flag must come to RIGID_BODY_SAVED_STATE_BYTES, or SkipGame and a load without a body would
// leave the file at the wrong place.
void ERigidBodySimulation::SaveGame(HOBJECT h, FILE* file) {
    if (!file) return;
    strRigidBodySlot* slot = nullptr;
    const bool hasBody = h && GetSlot(h, &slot) && slot->pBody;
    WriteBool(file, hasBody);
    if (!hasBody) return;
    slot->pBody->Save(file);
    for (int age = 0; age < 4; ++age) WriteRigidBodyState(file, slot->Snapshot(age));
    WriteDword(file, slot->iLastResult);
}

void ERigidBodySimulation::LoadGame(HOBJECT h, FILE* file) {
    if (!file) return;
    bool hasBody = false;
    ReadBool(file, &hasBody);
    if (!hasBody) return;
    strRigidBodySlot* slot = nullptr;
    if (!h || !GetSlot(h, &slot) || !slot->pBody) {
        Console.Print("ERROR in ERigidBodySimulation::LoadGame()");
        Console.Printf("obiekt <%s> ma zapisana fizyke i musze ja odczytac, ale", h ? h->szName : "");
        Console.Print("fizyka dla niego nie jest zainicjowana i");
        Console.Print("nie mam dokad zapisac tych parametrow!");
        // The saved bytes still have to be consumed, so that the next reader starts at its own
        // data.
        std::vector<BYTE> scratch(RIGID_BODY_SAVED_STATE_BYTES);
        Debug.AddAllocation("empty_buf");
        ReadBytes(file, scratch.data(), RIGID_BODY_SAVED_STATE_BYTES);
        Debug.RemoveAllocation("empty_buf");
        return;
    }
    slot->pBody->Load(file);
    for (int age = 0; age < 4; ++age) ReadRigidBodyState(file, slot->Snapshot(age));
    ReadDword(file, &slot->iLastResult);
    // Places the engine objects at once, since UpdateBodies does so only for awake bodies.
    slot->pBody->UpdateEngineObjects();
}

// Passes over one SaveGame record without needing the object. False means the flag or the bytes
// after it could not be read.
bool ERigidBodySimulation::SkipGame(FILE* file) {
    bool hasBody = false;
    const bool read = ReadBool(file, &hasBody);
    return read && (!hasBody || SkipBytes(file, RIGID_BODY_SAVED_STATE_BYTES));
}

// The hero's per-frame move: one gather around the whole move, unsticking, the push of
// loose rigid bodies, the plain and the stepped slide, the corner detours, the deferred
// climb, the ground probe and the damage of hurting and killing objects. Also the box
// test at one point and the swept test of a body between two points.
#include "physics/PlayerSlide.h"

#include <algorithm>

#include "app/Console.h"
#include "app/Geometry.h"
#include "app/Settings.h"
#include "engine/Engine.h"
#include "mesh/Mesh.h"
#include "physics/RigidBodySimulation.h"
#include "player/Player.h"

// Moves a box body towards a wanted position against one buffer of triangles shared by all stages.
// A full move takes the hero's own bodies out of collision, fills the buffer, frees the start if
// needed, and then lets slide, step, corner detour and climb check correct the same target in
// turn. The ground normal found by one stage steers the next, so their order matters. A climb too
// long for one frame is kept in the object and served by later calls first. The two standalone
// tests fill the same buffer and so replace what a move left there.
EMovePlayerSlide MovePlayerSlide;

namespace {

const D3DXVECTOR3 kUp(0.0f, 1.0f, 0.0f);
const D3DXVECTOR3 kDown(0.0f, -1.0f, 0.0f);

float Length(const D3DXVECTOR3& v) {
    return D3DXVec3Length(&v);
}

bool Walkable(const D3DXVECTOR3& normal) {
    return normal.y >= EMovePlayerSlide::WALKABLE_NORMAL_Y;
}

} // namespace

// Leaves both outputs untouched on failure, so callers have to return before reading them. No
// rotation of the body is applied to the bounds here.
bool GetBodyBox(HOBJECT body, D3DXVECTOR3* rmin, D3DXVECTOR3* rmax) {
    if (!body || !body->bUsed || body->dwType != OT_MESH || !body->Object) return false;
    const EMesh* mesh = static_cast<const EMesh*>(body->Object);
    *rmin = mesh->vMin;
    *rmax = mesh->vMax;
    return true;
}

EMovePlayerSlide::EMovePlayerSlide()
    : m_hFinder(nullptr), m_dwNumTriangles(0), m_pTriangles(new strCollisionTrojkat[MAX_TRIANGLES]()),
      m_vGatherMin(0.0f, 0.0f, 0.0f), m_vGatherMax(0.0f, 0.0f, 0.0f), m_vGroundNormal(0.0f, 1.0f, 0.0f),
      m_bOnGround(1), m_bClimbing(0), m_vClimbDir(0.0f, 0.0f, 0.0f), m_fClimbLeft(0.0f),
      m_hLastCollision(nullptr), m_bHoldsGather(false) {}

EMovePlayerSlide::~EMovePlayerSlide() {
    m_dwNumTriangles = 0;
}

// Nulling the handle makes the next GatherAfresh add a new finder. Dropping m_bHoldsGather along
// with the count keeps Gather from answering out of the emptied buffer.
void EMovePlayerSlide::ResetFinder(BYTE release) {
    if (!release) return;
    CollisionMgr.ReleaseFinder(m_hFinder);
    m_hFinder = nullptr;
    m_bHoldsGather = false;
    m_dwNumTriangles = 0;
}

EMovePlayerSlide::HeroBodyFlags EMovePlayerSlide::ClearHeroBodies() {
    HeroBodyFlags saved{{Player.m_hHeroStanding, Player.m_hHeroCrouched}, {0, 0}};
    for (int i = 0; i < 2; ++i) {
        if (!saved.hBody[i] || !saved.hBody[i]->bUsed) {
            saved.hBody[i] = nullptr;
            continue;
        }
        // The whole flag word is saved because the restore writes all 32 bits back; a flag changed
        // on these bodies in between would be lost.
        EEngine::GetObjectFlags(saved.hBody[i], &saved.dwFlags[i]);
        EEngine::SetObjectFlags(saved.hBody[i], 0, FLAG_COLLIDES);
    }
    return saved;
}

void EMovePlayerSlide::RestoreHeroBodies(const HeroBodyFlags& saved) {
    for (int i = 0; i < 2; ++i)
        if (saved.hBody[i]) EEngine::SetObjectFlags(saved.hBody[i], saved.dwFlags[i], ~0u);
}

// Once ClearHeroBodies has run, each return must pass through RestoreHeroBodies. The restore comes
// last because queries during the move may refill the buffer.
bool EMovePlayerSlide::MovePlayerSlide(HOBJECT body, D3DXVECTOR3* target, BYTE* ground, BYTE force) {
    D3DXVECTOR3 rmin, rmax;
    if (!target || !GetBodyBox(body, &rmin, &rmax)) return false;

    // A climb left by SpreadLargeClimb replaces the requested move: only the distance to the
    // target counts, not its direction, and the frame ends before anything is gathered or tested.
    if (m_bClimbing) {
        const D3DXVECTOR3 p = body->vPos;
        // At a frame time of 0.02 s the minimum is 2.9 units, so a request of 1 advances 2.9 and a
        // request of 4 advances 4.
        const float step = std::max(Length(*target - p), Engine.fFrameTime * MIN_CLIMB_SPEED);
        if (m_fClimbLeft > step) {
            *target = p + m_vClimbDir * step;
            m_fClimbLeft -= step;
            if (ground) *ground = 1;
            return true;
        }
        // The remainder fits into one step, so the body is put at the end of the climb and an
        // ordinary move towards the unchanged target follows.
        const D3DXVECTOR3 end = p + m_vClimbDir * m_fClimbLeft;
        EEngine::SetObjectPosition(body, &end, false);
        m_bClimbing = 0;
        m_vClimbDir = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        m_fClimbLeft = 0.0f;
    }

    const D3DXVECTOR3 pos0 = body->vPos;
    if (Length(*target - pos0) < 0.001f && !force) {
        *target = pos0;
        return false;
    }
    if (!ground) return false;

    m_bOnGround = 0;
    const HeroBodyFlags saved = ClearHeroBodies();
    *ground = 0;

    D3DXVECTOR3 pos = pos0;
    const D3DXVECTOR3 tgt = *target;
    // The margins of 38 exceed the raised step of 18 and the corner offset of 8, which spares
    // those probes a refill. Longer searches, such as the 39 unit lift, can make Gather grow the
    // box.
    const D3DXVECTOR3 gatherMin = MinCorner(pos, tgt) + rmin - D3DXVECTOR3(38.0f, 8.0f, 38.0f);
    const D3DXVECTOR3 gatherMax = MaxCorner(pos, tgt) + rmax + D3DXVECTOR3(38.0f, 38.0f, 38.0f);
    GatherAfresh(gatherMin, gatherMax);
    if (!m_hFinder) { // no finder to be had: this move goes unchecked
        RestoreHeroBodies(saved);
        return true;
    }
    if (m_dwNumTriangles + OVERFLOW_MARGIN >= MAX_TRIANGLES)
        Console.Print("*** EMovePlayerSlide::MovePlayerSlide() ---> Collision Triangles Buffer OVERFLOW!");

    // A slide that starts inside geometry ends at once, because SweepBox reports it as stuck. The
    // start therefore has to be freed before anything else.
    if (BoxHitsWorld(pos, rmin, rmax) && !Unstick(&pos, rmin, rmax)) {
        *target = body->vPos;
        RestoreHeroBodies(saved);
        return false;
    }

    if (g_Settings.bSlideOption) {
        D3DXVECTOR3 dir = tgt - pos;
        const float length = Length(dir);
        dir /= length > 0.0f ? length : 1.0f;
        PushRigidBodies(pos + dir, rmin, rmax, dir);
    }

    const D3DXVECTOR3 start = pos, move = tgt - pos;
    D3DXVECTOR3 plain = start, scratch = move;
    SlideMove(&plain, &scratch, rmin, rmax);

    D3DXVECTOR3 stepped = start + D3DXVECTOR3(0.0f, STEP_HEIGHT, 0.0f);
    if (BoxHitsWorld(stepped, rmin, rmax)) stepped = start;
    scratch = move;
    SlideMove(&stepped, &scratch, rmin, rmax);
    strSweepResult drop;
    SweepBox(stepped, stepped - D3DXVECTOR3(0.0f, STEP_HEIGHT, 0.0f), rmin, rmax, 1, &drop);
    m_vGroundNormal = drop.vNormal;

    // The stepped result wins ties but must land on walkable ground. With 6 units wanted against a
    // kerb 10 high, the plain slide may stop after 1, while the stepped one ends about 6 across
    // and 10 up, some 11.7 away, and is taken.
    if (Walkable(m_vGroundNormal) && Length(plain - start) <= Length(drop.vPos - start)) {
        *target = drop.vPos;
    } else {
        *target = plain;
        if (!ProbeNormal(plain - D3DXVECTOR3(0.0f, 2.0f, 0.0f), rmin, rmax, kDown, &m_vGroundNormal))
            m_vGroundNormal = kUp;
    }

    TryCorners(target, tgt, rmin, rmax);
    m_bOnGround = Walkable(m_vGroundNormal);
    SpreadLargeClimb(target, start, move, rmin, rmax);
    ProbeGround(*target, ground, rmin, rmax);
    HurtAndKill(*target, move, rmin, rmax);
    RestoreHeroBodies(saved);
    return true;
}

// Runs the three searches in order, each from the same stuck position. A search that fails hands
// back that position or, with PushOut, an untested one, so the result is checked again before it
// is accepted.
bool EMovePlayerSlide::Unstick(D3DXVECTOR3* pos, const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax) {
    using Strategy = void (EMovePlayerSlide::*)(D3DXVECTOR3*, const D3DXVECTOR3&, const D3DXVECTOR3&);
    for (Strategy strategy :
         {&EMovePlayerSlide::LiftOut, &EMovePlayerSlide::SideOut, &EMovePlayerSlide::PushOut}) {
        D3DXVECTOR3 candidate = *pos;
        (this->*strategy)(&candidate, rmin, rmax);
        if (IsCandidateFree(*pos, candidate, rmin, rmax)) {
            *pos = candidate;
            return true;
        }
    }
    return false;
}

// Retries a move that fell more than one unit short from four places 8 units to the side and keeps
// the end nearest to the wanted point. On walkable ground the start is raised too: from (0, 0, 0)
// the first try begins at (8, 8, 0). The lowered pass limit is global and has to be put back.
void EMovePlayerSlide::TryCorners(D3DXVECTOR3* target, const D3DXVECTOR3& wanted, const D3DXVECTOR3& rmin,
                                  const D3DXVECTOR3& rmax) {
    float best = Length(wanted - *target);
    if (best <= 1.0f) return;
    const DWORD savedBumps = g_dwSlideBumps;
    g_dwSlideBumps = 2;
    const D3DXVECTOR3 lift(0.0f, Walkable(m_vGroundNormal) ? 8.0f : 0.0f, 0.0f);
    const D3DXVECTOR3 from = *target;
    for (const D3DXVECTOR3& side :
         {D3DXVECTOR3(8, 0, 0), D3DXVECTOR3(-8, 0, 0), D3DXVECTOR3(0, 0, 8), D3DXVECTOR3(0, 0, -8)}) {
        D3DXVECTOR3 q = from + side + lift;
        if (BoxHitsWorld(q, rmin, rmax)) continue;
        D3DXVECTOR3 rest = wanted - q;
        SlideMove(&q, &rest, rmin, rmax);
        const float distance = Length(wanted - q);
        if (distance < best) {
            best = distance;
            *target = q;
        }
    }
    g_dwSlideBumps = savedBumps;
}

// Acts when the move covered over 2 units more than was asked, as a step up can. The step is
// repeated with at least 42 units of displacement; the wanted distance is given out now and the
// rest stored. With 4 wanted and a landing 45 away, 41 remain for later frames.
void EMovePlayerSlide::SpreadLargeClimb(D3DXVECTOR3* target, const D3DXVECTOR3& start,
                                        const D3DXVECTOR3& move, const D3DXVECTOR3& rmin,
                                        const D3DXVECTOR3& rmax) {
    const float moved = Length(*target - start), wanted = Length(move);
    if (!(moved > 0.0f && wanted > 0.0f && moved > wanted + 2.0f)) return;
    const D3DXVECTOR3 rise(0.0f, STEP_HEIGHT, 0.0f);
    strSweepResult up;
    SweepBox(start, start + rise, rmin, rmax, 0, &up);
    if (up.bStuck) return;
    D3DXVECTOR3 q = up.vPos, stretched = move * (std::max(wanted, 42.0f) / wanted);
    SlideMove(&q, &stretched, rmin, rmax);
    strSweepResult down;
    SweepBox(q, q - rise, rmin, rmax, 0, &down);
    if (down.bStuck) return;
    const float climb = Length(down.vPos - start);
    if (climb < 0.01f) return;
    if (climb < wanted) {
        *target = down.vPos;
        return;
    }
    m_vClimbDir = (down.vPos - start) / climb;
    m_bClimbing = 1;
    m_fClimbLeft = climb - wanted;
    *target = start + m_vClimbDir * wanted;
}

// Anything met one unit below sets *ground, while m_bOnGround also needs a walkable normal: a
// slope with a normal y of 0.5 gives 1 and 0. With nothing below, *ground keeps the 0 written by
// the caller.
void EMovePlayerSlide::ProbeGround(const D3DXVECTOR3& target, BYTE* ground, const D3DXVECTOR3& rmin,
                                   const D3DXVECTOR3& rmax) {
    const D3DXVECTOR3 below = target - D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    if (!BoxHitsWorld(below, rmin, rmax)) {
        m_bOnGround = 0;
        return;
    }
    *ground = 1;
    if (!ProbeNormal(below, rmin, rmax, kDown, &m_vGroundNormal)) m_vGroundNormal = kUp;
    m_bOnGround = Walkable(m_vGroundNormal);
}

// The box is shifted one unit down and up to one unit along the wanted move, so that it meets the
// floor stood on and the wall pressed against. A zero move deals no damage.
void EMovePlayerSlide::HurtAndKill(const D3DXVECTOR3& target, const D3DXVECTOR3& move,
                                   const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax) {
    const float wanted = Length(move);
    if (!(wanted > 0.0f)) return;
    const D3DXVECTOR3 u = wanted > 1.0f ? move / wanted : move;
    const D3DXVECTOR3 probe = target - D3DXVECTOR3(0.0f, 1.0f, 0.0f) + u;
    const D3DXVECTOR3 boxMin = probe + rmin, boxMax = probe + rmax;
    for (DWORD i = 0; i < m_dwNumTriangles; ++i) m_pTriangles[i].dwMark = 0;
    for (DWORD i = 0; i < m_dwNumTriangles; ++i) {
        strCollisionTrojkat& t = m_pTriangles[i];
        if (!TriangleHitsBox(t, boxMin, boxMax)) continue;
        t.dwMark = 1;
        bool ownerHandled = false;
        // An owner counts once per call: a marked earlier triangle of the same owner means it has
        // been dealt with. This relies on the marks having been cleared above.
        for (DWORD j = 0; j < i && !ownerHandled; ++j)
            ownerHandled = m_pTriangles[j].dwMark && m_pTriangles[j].hObject == t.hObject;
        if (ownerHandled || !t.hObject) continue;
        DWORD flag2 = 0;
        EEngine::GetObjectFlag2(t.hObject, &flag2);
        if (flag2 & FLAG2_HURTS_HERO) {
            Console.Print2("HURT Player... ", t.hObject->szName);
            // The loss grows with frame time, 50 per second, so a frame of 0.02 s passes -1.
            Player.HandleHealth(Engine.fFrameTime * -50.0f, 0, 0);
        }
        if (flag2 & FLAG2_KILLS_HERO) {
            Console.Print2("KILL Player... ", t.hObject->szName);
            Player.HandleHealth(-150.0f, 0, 0);
        }
    }
}

// The impulse is not shared out among triangles: a body met with three of them gets 170 three
// times, each at that triangle's centroid.
bool EMovePlayerSlide::PushRigidBodies(const D3DXVECTOR3& point, const D3DXVECTOR3& rmin,
                                       const D3DXVECTOR3& rmax, const D3DXVECTOR3& dir) {
    const D3DXVECTOR3 boxMin = point + rmin, boxMax = point + rmax;
    Gather(boxMin, boxMax);
    const D3DXVECTOR3 impulse = dir * PUSH_IMPULSE;
    bool pushed = false;
    for (DWORD i = 0; i < m_dwNumTriangles; ++i) {
        const strCollisionTrojkat& t = m_pTriangles[i];
        if (!t.hObject || !TriangleHitsBox(t, boxMin, boxMax)) continue;
        ERigidBodyPhysics* physics = nullptr;
        if (!RigidBodySimulation.GetPhysics(t.hObject, &physics) || !physics->m_Params.bCollideWithHero)
            continue;
        const D3DXVECTOR3 centroid = (t.vA + t.vB + t.vC) * 0.33333f;
        RigidBodySimulation.ApplyImpulse(t.hObject, &centroid, &impulse);
        pushed = true;
    }
    return pushed;
}

// The flags may be restored before the test, since the widened gather box contains the query box
// and BoxHitsWorld will not refill. Bad arguments give false, the same answer as a blocked place.
bool EMovePlayerSlide::IsPositionFree(HOBJECT body, const D3DXVECTOR3* position) {
    D3DXVECTOR3 rmin, rmax;
    if (!position || !GetBodyBox(body, &rmin, &rmax)) return false;
    const HeroBodyFlags saved = ClearHeroBodies();
    const D3DXVECTOR3 widen(10.0f, 10.0f, 10.0f);
    GatherOnce(*position + rmin - widen, *position + rmax + widen);
    RestoreHeroBodies(saved);
    return !BoxHitsWorld(*position, rmin, rmax);
}

bool EMovePlayerSlide::TestObjectMove(HOBJECT object, const D3DXVECTOR3* from, const D3DXVECTOR3* to) {
    D3DXVECTOR3 rmin, rmax;
    if (!from || !to || !GetBodyBox(object, &rmin, &rmax)) return false;
    DWORD flags = 0;
    EEngine::GetObjectFlags(object, &flags);
    // Without this the object's own triangles could be gathered and block its path.
    EEngine::SetObjectFlags(object, 0, FLAG_COLLIDES);
    const D3DXVECTOR3 widen(1.0f, 1.0f, 1.0f);
    GatherOnce(MinCorner(*from, *to) + rmin - widen, MaxCorner(*from, *to) + rmax + widen);
    EEngine::SetObjectFlags(object, flags, ~0u);
    m_hLastCollision = nullptr;
    const bool blocked = SweptBoxHitsWorld(*from, *to, rmin, rmax);
    // SweptBoxHitsWorld records the owner of each triangle it examines, so after a free sweep the
    // field still names the last one looked at.
    if (!blocked) m_hLastCollision = nullptr;
    return blocked;
}

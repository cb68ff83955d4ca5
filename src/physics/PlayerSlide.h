// The hero's collide-and-slide: moves a box body through the world triangles it gathers
// from the collision manager, sliding along walls, climbing low steps, detouring round
// corners, spreading a sudden large climb over the next frames, freeing a stuck body,
// reporting ground, pushing loose rigid bodies and applying the damage of hurting and
// killing objects. Also answers whether a box is free at a point and sweeps a body
// between two points for the path code.
//
// Every box is a reference point p and a body's local bounds (rmin, rmax): it spans
// p + rmin .. p + rmax, closed. A surface is walkable when its normal's y is at least 0.7.
#pragma once

#include <memory>

#include "engine/ObjectRecord.h"
#include "physics/CollisionMgr.h"
#include "platform/d3dx9/d3dx9math.h"

// How far a swept box got (SweepBox).
struct strSweepResult {
    BYTE bHit;           // the move was blocked
    BYTE bStuck;         // blocked where it starts, no part of the move free
    D3DXVECTOR3 vPos;    // the position reached
    float fFraction;     // the part of the move reached, a multiple of 1/16
    D3DXVECTOR3 vNormal; // the surface that stopped the move
};

// Sweep passes of one SlideMove; MovePlayerSlide lowers it to 2 for its corner tries.
extern DWORD g_dwSlideBumps;

class EMovePlayerSlide {
public:
    static constexpr DWORD MAX_TRIANGLES = 6000;
    static constexpr DWORD OVERFLOW_MARGIN = 50;
    static constexpr DWORD MAX_CLIP_PLANES = 5;
    static constexpr float WALKABLE_NORMAL_Y = 0.7f;
    static constexpr float STEP_HEIGHT = 18.0f;
    static constexpr float MIN_CLIMB_SPEED = 145.0f; // units per second of a deferred climb
    static constexpr float PUSH_IMPULSE = 170.0f;
    static constexpr DWORD FLAG_COLLIDES = 0x4;
    static constexpr DWORD FLAG2_HURTS_HERO = 0x4000000;
    static constexpr DWORD FLAG2_KILLS_HERO = 0x400000;

    EMovePlayerSlide();
    ~EMovePlayerSlide();
    EMovePlayerSlide(const EMovePlayerSlide&) = delete;
    EMovePlayerSlide& operator=(const EMovePlayerSlide&) = delete;

    // The frame's move of a hero body: *target in is the wanted position, out the reached
    // one; *ground is set when the body stands on something. False when nothing was
    // worked out (null arguments, a short move without force, a body that cannot be freed).
    bool MovePlayerSlide(HOBJECT body, D3DXVECTOR3* target, BYTE* ground, BYTE force);
    // The body's box at the position meets no world triangle.
    bool IsPositionFree(HOBJECT body, const D3DXVECTOR3* position);
    // The object's box swept from `from` to `to` meets a world triangle; m_hLastCollision
    // names the blocking object, null when free.
    bool TestObjectMove(HOBJECT object, const D3DXVECTOR3* from, const D3DXVECTOR3* to);
    BYTE IsOnGround() const { return m_bOnGround; }
    void ResetFinder(BYTE release);

    // Queries on the gathered triangles. Those that "gather" first make sure the buffer
    // holds the triangles of their query box.
    bool BoxHitsWorld(const D3DXVECTOR3& p, const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax);
    bool SweptBoxHitsWorld(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXVECTOR3& rmin,
                           const D3DXVECTOR3& rmax);
    void SweepBox(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXVECTOR3& rmin,
                  const D3DXVECTOR3& rmax, BYTE wantNormal, strSweepResult* result);
    bool ProbeNormal(const D3DXVECTOR3& point, const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax,
                     const D3DXVECTOR3& direction, D3DXVECTOR3* normal) const;
    // Owner of the first static-mesh triangle the segment crosses; skinned meshes never count.
    HOBJECT SegmentHitsWorld(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
    bool FindPenetration(const D3DXVECTOR3& p, const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax,
                         D3DXVECTOR3* normal, BYTE dump);
    // Queries the game keeps without calling them.
    HOBJECT FindSkinMeshInBox(const D3DXVECTOR3& p, const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax);
    HOBJECT FindCharacterInBox(const D3DXVECTOR3& p, const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax);
    bool BoxHitsUnmarkedOwner(const D3DXVECTOR3& p, const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax);
    bool IsObjectSupported(HOBJECT object);
    bool FindHighestSweepPoint(D3DXVECTOR3* point, const D3DXVECTOR3& from, const D3DXVECTOR3& to,
                               const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax);

    // The triangle meets the prism swept by one box face: P0..P3 the face where it starts
    // along the axis, P4..P7 where it ends.
    static bool PrismXHitsTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                                   const D3DXVECTOR3 prism[8]);
    static bool PrismYHitsTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                                   const D3DXVECTOR3 prism[8]);
    static bool PrismZHitsTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                                   const D3DXVECTOR3 prism[8]);

    // Motion primitives.
    static void ClipVelocity(const D3DXVECTOR3& in, const D3DXVECTOR3& normal, D3DXVECTOR3* out,
                             float overbounce);
    void SlideMove(D3DXVECTOR3* position, D3DXVECTOR3* displacement, const D3DXVECTOR3& rmin,
                   const D3DXVECTOR3& rmax);
    void LiftOut(D3DXVECTOR3* position, const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax);
    void SideOut(D3DXVECTOR3* position, const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax);
    void PushOut(D3DXVECTOR3* position, const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax);
    // One impulse along dir per triangle of a pushable rigid body in the box at the point.
    bool PushRigidBodies(const D3DXVECTOR3& point, const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax,
                         const D3DXVECTOR3& dir);

    strFinder* m_hFinder;
    DWORD m_dwNumTriangles;
    std::unique_ptr<strCollisionTrojkat[]> m_pTriangles;
    D3DXVECTOR3 m_vGatherMin, m_vGatherMax;
    D3DXVECTOR3 m_vGroundNormal;
    BYTE m_bOnGround;
    BYTE m_bClimbing;
    D3DXVECTOR3 m_vClimbDir;
    float m_fClimbLeft;
    HOBJECT m_hLastCollision;

private:
    // The hero's two bodies never block him: their collide bit is cleared while a query
    // for the hero gathers.
    struct HeroBodyFlags {
        HOBJECT hBody[2];
        DWORD dwFlags[2];
    };
    static HeroBodyFlags ClearHeroBodies();
    static void RestoreHeroBodies(const HeroBodyFlags& saved);

    // Makes the buffer hold the triangles of the query box, growing the gather box.
    void Gather(const D3DXVECTOR3& queryMin, const D3DXVECTOR3& queryMax);
    // Sets the gather box afresh and refills the buffer through the slide's finder.
    void GatherAfresh(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax);
    // Sets the gather box afresh and refills the buffer through a passing finder.
    void GatherOnce(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax);
    bool TriangleHitsBox(const strCollisionTrojkat& t, const D3DXVECTOR3& boxMin,
                         const D3DXVECTOR3& boxMax) const;
    // Owner of the first gathered triangle inside the box whose owner the test accepts.
    HOBJECT FirstOwnerInBox(const D3DXVECTOR3& p, const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax,
                            bool (*accepts)(HOBJECT owner));
    // A place a stuck body may be moved to: free, and not behind a wall seen from start.
    bool IsCandidateFree(const D3DXVECTOR3& start, const D3DXVECTOR3& candidate, const D3DXVECTOR3& rmin,
                         const D3DXVECTOR3& rmax);
    bool TrySideways(D3DXVECTOR3* position, const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax,
                     const float heights[4], int radiiPerHeight, float firstRadius, float radiusStep);

    bool Unstick(D3DXVECTOR3* pos, const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax);
    void TryCorners(D3DXVECTOR3* target, const D3DXVECTOR3& wanted, const D3DXVECTOR3& rmin,
                    const D3DXVECTOR3& rmax);
    void SpreadLargeClimb(D3DXVECTOR3* target, const D3DXVECTOR3& start, const D3DXVECTOR3& move,
                          const D3DXVECTOR3& rmin, const D3DXVECTOR3& rmax);
    void ProbeGround(const D3DXVECTOR3& target, BYTE* ground, const D3DXVECTOR3& rmin,
                     const D3DXVECTOR3& rmax);
    void HurtAndKill(const D3DXVECTOR3& target, const D3DXVECTOR3& move, const D3DXVECTOR3& rmin,
                     const D3DXVECTOR3& rmax);

    bool m_bHoldsGather; // the buffer holds the triangles of m_vGatherMin/Max
};

extern EMovePlayerSlide MovePlayerSlide;

inline D3DXVECTOR3 MinCorner(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
inline D3DXVECTOR3 MaxCorner(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}

// The local bounds of a static-mesh body; false for anything else.
bool GetBodyBox(HOBJECT body, D3DXVECTOR3* rmin, D3DXVECTOR3* rmax);

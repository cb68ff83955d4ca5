// The hero's collide-and-slide on the demo world's obstacle course with the real hero
// bodies, frame by frame at 1/50 s: steps, walls, a corner, ramps, the deferred climb,
// unsticking, hurting and killing slabs, and the kernel queries underneath.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "../engine/WorldFixture.h"
#include "PhysicsFixture.h"
#include "app/Console.h"
#include "app/Settings.h"
#include "game/MainGame.h"
#include "physics/PlayerSlide.h"
#include "physics/RigidBodySimulation.h"
#include "player/Player.h"

using namespace qvtest;

namespace {

constexpr float kSlideFrame = 0.02f;
constexpr float kCourseZ = -940.0f; // every course cell spans z -1000 .. -880
constexpr float kStand = 60.0f;     // the standing body's height just above the floor

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d = a - b;
    return D3DXVec3Length(&d);
}

int CountLines(const std::string& text, const std::string& line) {
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

class PlayerSlideTest : public DemoWorldTest {
protected:
    void SetUp() override {
        DemoWorldTest::SetUp();
        ASSERT_TRUE(Engine.ProcessStartWorld(kDemoWorld));
        body = Player.m_hHeroStanding;
        ASSERT_NE(body, nullptr);
        ASSERT_NE(Player.m_hHeroCrouched, nullptr);
        Engine.fFrameTime = kSlideFrame;
        g_Settings.bSlideOption = true;
        g_PlayerState.m_fHealth = 100.0f;
        MovePlayerSlide.m_bClimbing = 0;
        MovePlayerSlide.m_fClimbLeft = 0.0f;
        box.first = D3DXVECTOR3(-16, -59, -16);
        box.second = D3DXVECTOR3(16, 59, 16);
        TakeConsole();
    }
    void TearDown() override {
        g_PlayerState.m_fHealth = 100.0f;
        DemoWorldTest::TearDown();
    }

    // x of a course cell's centre.
    static float CellX(const char* name) {
        HOBJECT h = Named(name);
        EXPECT_NE(h, nullptr) << name;
        return h ? h->vPos.x : 0.0f;
    }
    void Place(const D3DXVECTOR3& at) const { EEngine::SetObjectPosition(body, &at, false); }
    D3DXVECTOR3 At() const { return body->vPos; }

    // One frame: the body asks for its position plus delta and is placed where it got.
    BYTE Move(const D3DXVECTOR3& delta, bool* worked = nullptr) {
        D3DXVECTOR3 target = body->vPos + delta;
        BYTE ground = 0;
        const bool result = MovePlayerSlide.MovePlayerSlide(body, &target, &ground, 1);
        if (worked) *worked = result;
        EEngine::SetObjectPosition(body, &target, false);
        return ground;
    }
    // Walks at a horizontal velocity under gravity, as the hero controller does: no fall
    // while one of the last three moves found ground (a slow one off walkable ground).
    BYTE Walk(const D3DXVECTOR3& velocity, int frames) {
        float fall = 0.0f;
        BYTE ground[3] = {};
        for (int i = 0; i < frames; ++i) {
            fall += 640.0f * kSlideFrame;
            if (ground[0] || ground[1] || ground[2]) fall = MovePlayerSlide.IsOnGround() ? 0.0f : 64.0f;
            ground[i % 3] = Move(velocity * kSlideFrame - D3DXVECTOR3(0, fall * kSlideFrame, 0));
        }
        return ground[(frames - 1) % 3];
    }
    bool Free(const D3DXVECTOR3& p) { return !MovePlayerSlide.BoxHitsWorld(p, box.first, box.second); }

    HOBJECT body = nullptr;
    std::pair<D3DXVECTOR3, D3DXVECTOR3> box;
};

TEST_F(PlayerSlideTest, TheBodyClimbsEighteenUnitsAndStopsAtTwentyFour) {
    struct Case {
        const char* step;
        bool climbs;
    } cases[] = {{"step18", true}, {"step24", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const float x = CellX(c.step);
        Place({x, kStand, -840});
        const BYTE ground = Walk({0, 0, -160}, 50);
        EXPECT_EQ(ground, 1);
        if (c.climbs) {
            EXPECT_NEAR(At().y, 18.0f + 59.0f, 1.0f);
            EXPECT_LT(At().z, -900.0f);
        } else {
            EXPECT_NEAR(At().y, 59.0f, 1.0f);
            EXPECT_NEAR(At().z, -864.0f, 1.5f);
            EXPECT_GE(At().z, -864.0f);
        }
        EXPECT_NEAR(At().x, x, 0.01f);
        EXPECT_EQ(MovePlayerSlide.IsOnGround(), 1);
    }
}

TEST_F(PlayerSlideTest, WallsKeepTheAlongWallPartAndACornerItsCrease) {
    const float x = CellX("step24");
    Place({x + 30, kStand, -862});
    Walk({-113.1f, 0, -113.1f}, 20); // 45 degrees into the step's face
    EXPECT_NEAR(At().z, -864.0f, 1.5f);
    EXPECT_GE(At().z, -864.0f);
    EXPECT_LT(At().x, x + 30 - 0.8f * 113.1f * 20 * kSlideFrame);

    Place({x, kStand, -862});
    Walk({0, 0, -160}, 10); // straight into it
    EXPECT_NEAR(At().x, x, 0.01f);
    EXPECT_GE(At().z, -864.0f);

    // Walls at x = cx - 40 and z = -992 meet in a vertical crease: pressed into the
    // corner the body keeps only the part along it.
    const float cx = CellX("corner");
    D3DXVECTOR3 pos(cx - 40 + 16.5f, 100, -992 + 16.5f), vel(-8, -6, -8);
    MovePlayerSlide.SlideMove(&pos, &vel, box.first, box.second);
    EXPECT_GE(pos.x, cx - 40 + 16.0f);
    EXPECT_GE(pos.z, -992 + 16.0f);
    EXPECT_LT(pos.x, cx - 40 + 17.0f);
    EXPECT_LT(pos.z, -992 + 17.0f);
    EXPECT_LT(pos.y, 100 - 2.0f);
}

TEST_F(PlayerSlideTest, ThirtyDegreeRampIsGroundAndFiftyIsNot) {
    struct Case {
        const char* ramp;
        float degrees;
        BYTE onGround;
    } cases[] = {{"ramp30", 30, 1}, {"ramp50", 50, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ramp);
        const float surface = 60.0f * std::tan(c.degrees * D3DX_PI / 180.0f); // at the cell's centre
        Place({CellX(c.ramp), surface + 59 + 6, kCourseZ});
        EXPECT_EQ(Walk({0, 0, 0}, 15), 1);
        EXPECT_EQ(MovePlayerSlide.IsOnGround(), c.onGround);
        EXPECT_GT(At().y - 59, 0.0f); // not through the ramp
    }
}

TEST_F(PlayerSlideTest, AShortMoveOntoAStepFinishesOverTheNextFramesAtClimbingSpeed) {
    Place({CellX("step10"), kStand, -863});
    const D3DXVECTOR3 start = At();
    bool worked = false;
    EXPECT_EQ(Move({0, 0, -5}, &worked), 1);
    EXPECT_TRUE(worked);
    ASSERT_EQ(MovePlayerSlide.m_bClimbing, 1);
    EXPECT_NEAR(Distance(At(), start), 5.0f, 0.01f);
    int frames = 0;
    while (MovePlayerSlide.m_bClimbing && frames < 100) {
        const D3DXVECTOR3 before = At();
        const BYTE ground = Move({0, 0, 0});
        if (MovePlayerSlide.m_bClimbing) {
            EXPECT_EQ(ground, 1);
            EXPECT_GE(Distance(At(), before), 145.0f * kSlideFrame - 1e-3f);
        }
        ++frames;
    }
    EXPECT_GT(frames, 1);
    EXPECT_LT(frames, 100);
    EXPECT_NEAR(At().y, 10.0f + 59.0f, 18.0f / 16 + 0.01f); // the drop stops within a sixteenth of 18
    EXPECT_LT(At().z, -880.0f - 16.0f);
}

TEST_F(PlayerSlideTest, UnstickingLiftsThenSidestepsThenPushesAndNeverCrossesAWall) {
    const D3DXVECTOR3 up(0, 1, 0);
    // Buried 8 into the 18 step: lifted straight up by 11.
    const D3DXVECTOR3 inStep(CellX("step18"), 59 + 10, kCourseZ);
    D3DXVECTOR3 p = inStep;
    MovePlayerSlide.LiftOut(&p, box.first, box.second);
    EXPECT_EQ(p, inStep + up * 11);
    Place(inStep);
    bool worked = false;
    Move({0, 0, 0}, &worked);
    EXPECT_TRUE(worked);
    EXPECT_TRUE(Free(At()));
    EXPECT_GE(At().y, 18 + 59.0f);

    // Standing under the low ceiling: nothing within the lift's reach, the sidestep frees it.
    const D3DXVECTOR3 underCeiling(CellX("low_ceiling"), kStand, kCourseZ);
    p = underCeiling;
    MovePlayerSlide.LiftOut(&p, box.first, box.second);
    EXPECT_EQ(p, underCeiling);
    MovePlayerSlide.SideOut(&p, box.first, box.second);
    EXPECT_TRUE(Free(p));
    EXPECT_GE(std::hypot(p.x - underCeiling.x, p.z - underCeiling.z), 12.0f);
    // The push never goes down: the ceiling's underside pushes nowhere.
    p = underCeiling;
    MovePlayerSlide.PushOut(&p, box.first, box.second);
    EXPECT_EQ(p, underCeiling);
    Place(underCeiling);
    Move({0, 0, 0}, &worked);
    EXPECT_TRUE(worked);
    EXPECT_TRUE(Free(At()));

    // Pressed 3 into the face of the 24 step: pushed out along the faces it penetrates.
    p = D3DXVECTOR3(CellX("step24"), kStand, -880 + 16 - 3);
    MovePlayerSlide.PushOut(&p, box.first, box.second);
    EXPECT_TRUE(Free(p));
    EXPECT_EQ(MovePlayerSlide.SegmentHitsWorld({CellX("step24"), kStand, -867}, p), nullptr);

    // Beside the thin wall, overlapping it: freed on its own side.
    const float wall = CellX("thin_wall");
    Place({wall + 3, kStand, kCourseZ});
    Move({0, 0, 0}, &worked);
    EXPECT_TRUE(worked);
    EXPECT_GT(At().x - 16, wall + 1);

    // Centred in the thin wall: every way out crosses it, so the body stays.
    const D3DXVECTOR3 inWall(wall, kStand, kCourseZ);
    Place(inWall);
    D3DXVECTOR3 target = inWall + D3DXVECTOR3(0, 0, -5);
    BYTE ground = 1;
    EXPECT_FALSE(MovePlayerSlide.MovePlayerSlide(body, &target, &ground, 1));
    EXPECT_EQ(target, inWall);
    EXPECT_EQ(ground, 0);
    EXPECT_EQ(MovePlayerSlide.IsOnGround(), 0);
}

// The hero counts damage double and, standing, regains 4 health a second meanwhile.
TEST_F(PlayerSlideTest, HurtingAndKillingSlabsActOncePerMove) {
    MainGame.dwLevelFrameCounter = 300; // the hero's health changes from frame 60
    const float perMove = 2 * 50 * kSlideFrame - 4 * kSlideFrame;
    Place({CellX("spikes"), 4 + kStand, kCourseZ});
    Walk({0, 0, 30}, 10);
    EXPECT_EQ(CountLines(TakeConsole(), "HURT Player... spikes"), 10);
    EXPECT_NEAR(g_PlayerState.m_fHealth, 100.0f - 10 * perMove, 1e-3f);

    // A move that wants nothing hurts nobody.
    Move({0, 0, 0});
    EXPECT_EQ(TakeConsole().find("HURT"), std::string::npos);
    EXPECT_NEAR(g_PlayerState.m_fHealth, 100.0f - 10 * perMove, 1e-3f);

    g_PlayerState.m_fHealth = 100.0f;
    Place({CellX("lava"), 2 + kStand, kCourseZ});
    Move({0, -0.5f, 1});
    EXPECT_EQ(CountLines(TakeConsole(), "KILL Player... lava"), 1);
    EXPECT_FLOAT_EQ(g_PlayerState.m_fHealth, 0.0f);
    EXPECT_EQ(g_PlayerState.m_bDead, 1);
    MainGame.dwLevelFrameCounter = 0;
    g_PlayerState.m_bDead = 0;
}

TEST_F(PlayerSlideTest, SweepsClipsAndBoxTests) {
    // Clipping against a wall leaves a little pointing back; the slide then stops dead.
    D3DXVECTOR3 clipped;
    EMovePlayerSlide::ClipVelocity({10, 0, 0}, {-1, 0, 0}, &clipped, 1.01f);
    EXPECT_LT(clipped.x, 0.0f);
    EXPECT_GT(clipped.x, -0.2f);
    EMovePlayerSlide::ClipVelocity({3, -4, 0.05f}, {0, 1, 0}, &clipped, 1.01f);
    EXPECT_EQ(clipped, D3DXVECTOR3(3, 0, 0));
    const float face = CellX("step24") + 48; // its +x face
    D3DXVECTOR3 pos(face + 16 + 1, kStand, kCourseZ), vel(-10, 0, 0);
    MovePlayerSlide.SlideMove(&pos, &vel, box.first, box.second);
    EXPECT_EQ(vel.x, 0.0f);
    EXPECT_EQ(vel.z, 0.0f);
    EXPECT_GE(pos.x, face + 16);

    // The thin wall between two free boxes blocks the sweep.
    const float wall = CellX("thin_wall");
    const D3DXVECTOR3 right(wall + 20, 70, kCourseZ), left(wall - 20, 70, kCourseZ);
    EXPECT_TRUE(Free(right));
    EXPECT_TRUE(Free(left));
    EXPECT_TRUE(MovePlayerSlide.SweptBoxHitsWorld(right, left, box.first, box.second));
    EXPECT_FALSE(
        MovePlayerSlide.SweptBoxHitsWorld(right, right + D3DXVECTOR3(0, 0, 20), box.first, box.second));

    // Fractions are sixteenths; a blocked start is stuck, a free one blocked at once is not.
    for (float gap : {0.5f, 3.0f, 7.0f, 15.0f}) {
        SCOPED_TRACE(gap);
        strSweepResult r;
        const D3DXVECTOR3 from(wall + 1 + 16 + gap, 70, kCourseZ);
        MovePlayerSlide.SweepBox(from, from - D3DXVECTOR3(20, 0, 0), box.first, box.second, 1, &r);
        EXPECT_EQ(r.bHit, 1);
        EXPECT_EQ(r.bStuck, 0);
        EXPECT_EQ(r.fFraction * 16, std::floor(r.fFraction * 16));
        EXPECT_LT(r.fFraction, 1.0f);
        EXPECT_LE(r.fFraction * 20, gap);
        EXPECT_EQ(r.vNormal, D3DXVECTOR3(1, 0, 0)); // along x: from the probes along the move
    }
    strSweepResult r;
    MovePlayerSlide.SweepBox({wall, 70, kCourseZ}, {wall + 20, 70, kCourseZ}, box.first, box.second, 1, &r);
    EXPECT_EQ(r.bStuck, 1);
    EXPECT_EQ(r.fFraction, 0.0f);

    // Segments: the wall stops them, the skinned guard never does.
    EXPECT_EQ(MovePlayerSlide.SegmentHitsWorld(right, left), Named("thin_wall"));
    HOBJECT guard = Named("guard_demo");
    D3DXVECTOR3 gMin, gMax;
    ASSERT_TRUE(GetModelWorldBox(guard, &gMin, &gMax));
    const D3DXVECTOR3 centre = (gMin + gMax) * 0.5f;
    EXPECT_EQ(MovePlayerSlide.FindSkinMeshInBox(centre, box.first, box.second), guard);
    EXPECT_EQ(
        MovePlayerSlide.SegmentHitsWorld(centre - D3DXVECTOR3(100, 0, 0), centre + D3DXVECTOR3(100, 0, 0)),
        nullptr);

    // Under the low ceiling the standing body does not fit, the crouching one does.
    const float cx = CellX("low_ceiling");
    const D3DXVECTOR3 standing(cx, kStand, kCourseZ), crouching(cx, 25, kCourseZ);
    EXPECT_FALSE(MovePlayerSlide.IsPositionFree(Player.m_hHeroStanding, &standing));
    EXPECT_TRUE(MovePlayerSlide.IsPositionFree(Player.m_hHeroCrouched, &crouching));

    // The path code's swept test names the blocker.
    EXPECT_TRUE(MovePlayerSlide.TestObjectMove(body, &right, &left));
    EXPECT_EQ(MovePlayerSlide.m_hLastCollision, Named("thin_wall"));
    EXPECT_FALSE(MovePlayerSlide.TestObjectMove(body, &right, &right));
    EXPECT_EQ(MovePlayerSlide.m_hLastCollision, nullptr);
}

TEST_F(PlayerSlideTest, AGatherThatFillsTheBufferSaysSoAndTheMoveGoesOn) {
    // 6000 small floor triangles in 40 x 96 units, under the move's gather box.
    tree.Write("meshes/grid.x", GridMeshX({{6000, "yard.tga"}}, 0.4f, 50));
    EObjectDesc desc;
    desc.dwType = OT_MESH;
    desc.dwFlags = OBJECT_FLAGS_DEFAULT;
    desc.vPos = D3DXVECTOR3(600, 0, -600);
    std::snprintf(desc.szFileName, sizeof desc.szFileName, "meshes\\grid.x");
    ASSERT_NE(Engine.AddObject(&desc), nullptr);
    TakeConsole();
    Place({620, kStand, -550});
    bool worked = false;
    EXPECT_EQ(Move({0, 0, 3}, &worked), 1);
    EXPECT_TRUE(worked);
    EXPECT_EQ(MovePlayerSlide.m_dwNumTriangles, EMovePlayerSlide::MAX_TRIANGLES);
    EXPECT_EQ(CountLines(TakeConsole(),
                         "*** EMovePlayerSlide::MovePlayerSlide() ---> Collision Triangles Buffer OVERFLOW!"),
              1);
    EXPECT_NEAR(At().z, -547.0f, 0.01f);
}

TEST_F(PlayerSlideTest, NullArgumentsAndShortMovesWorkOutNothing) {
    HOBJECT crouched = Player.m_hHeroCrouched;
    DWORD standingFlags = body->dwFlags, crouchedFlags = crouched->dwFlags;
    D3DXVECTOR3 target(0, kStand, -700);
    BYTE ground = 7;
    EXPECT_FALSE(MovePlayerSlide.MovePlayerSlide(nullptr, &target, &ground, 1));
    EXPECT_FALSE(MovePlayerSlide.MovePlayerSlide(body, nullptr, &ground, 1));
    EXPECT_FALSE(MovePlayerSlide.IsPositionFree(nullptr, &target));
    EXPECT_FALSE(MovePlayerSlide.IsPositionFree(body, nullptr));
    EXPECT_FALSE(MovePlayerSlide.TestObjectMove(body, nullptr, &target));
    EXPECT_EQ(ground, 7);
    EXPECT_EQ(body->dwFlags, standingFlags);
    EXPECT_EQ(crouched->dwFlags, crouchedFlags);

    Place({0, kStand, -700});
    target = At() + D3DXVECTOR3(0.0005f, 0, 0);
    EXPECT_FALSE(MovePlayerSlide.MovePlayerSlide(body, &target, &ground, 0));
    EXPECT_EQ(target, At());
    EXPECT_TRUE(MovePlayerSlide.MovePlayerSlide(body, &target, &ground, 1));
}

TEST_F(PlayerSlideTest, TheHerosOwnBodiesNeverBlockHimAndKeepTheirFlags) {
    HOBJECT crouched = Player.m_hHeroCrouched;
    EEngine::SetObjectFlags(crouched, EMovePlayerSlide::FLAG_COLLIDES, EMovePlayerSlide::FLAG_COLLIDES);
    const D3DXVECTOR3 ahead(0, kStand, -740);
    EEngine::SetObjectPosition(crouched, &ahead, false);
    const DWORD standingFlags = body->dwFlags, crouchedFlags = crouched->dwFlags;
    Place({0, kStand, -700});
    Walk({0, 0, -160}, 20);
    EXPECT_LT(At().z, -750.0f);
    EXPECT_EQ(body->dwFlags, standingFlags);
    EXPECT_EQ(crouched->dwFlags, crouchedFlags);
    EXPECT_TRUE(MovePlayerSlide.IsPositionFree(body, &ahead));
}

TEST_F(PlayerSlideTest, TheHeroFallsOntoTheFloorAndPushesLooseBodies) {
    EXPECT_EQ(std::string(body->szName), "hero");
    EXPECT_EQ(std::string(Player.m_hHeroCrouched->szName), "___zz");
    MainGame.dwLevelFrameCounter = 300; // the hero moves from frame 150
    Engine.bWorldLoaded = 1;
    Player.m_vPos = D3DXVECTOR3(0, 200, -700);
    Place(Player.m_vPos);
    for (int i = 0; i < 60; ++i) Player.Update();
    MainGame.dwLevelFrameCounter = 0;
    EXPECT_NEAR(At().y, 59.0f, 1.0f);
    EXPECT_EQ(Player.m_vPos, At());
    EXPECT_EQ(MovePlayerSlide.IsOnGround(), 1);

    // Walking into a loose crate pushes it, unless the settings switch is off.
    HOBJECT crate = Named("crate_clutter");
    ASSERT_NE(crate, nullptr);
    if (!crate->pRigidBody) crate->pRigidBody = RigidBodySimulation.AddPhysics(crate);
    ERigidBodyPhysics* physics = nullptr;
    ASSERT_TRUE(RigidBodySimulation.GetPhysics(crate, &physics));
    for (bool push : {false, true}) {
        SCOPED_TRACE(push);
        g_Settings.bSlideOption = push;
        physics->m_bActive = 0;
        for (double& p : physics->m_State.P) p = 0.0;
        Place({crate->vPos.x - 16 - 17, kStand, crate->vPos.z});
        Move({4, 0, 0});
        EXPECT_EQ(physics->m_State.P[0] > 0.0, push);
    }
}

} // namespace

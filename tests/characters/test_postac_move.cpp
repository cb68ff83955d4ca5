// Scripted movement and path following on the yard's generated graph with the demo
// guard's body: run orders with and without a bezier and with a target that vanishes,
// a phase walking a short bezier, a long frame, the carry past a point, and a door on
// the way.
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "PathFixture.h"
#include "characters/PostacMgr.h"
#include "engine/BezierMgr.h"
#include "engine/CallLog.h"
#include "game/MainGame.h"
#include "mesh/SkinMesh.h"
#include "support/GuardTree.h"
#include "support/SkinInstance.h"

using namespace qvtest;

namespace {

constexpr float kMoveFrame = 0.02f;

// The run's bezier "trasa" crosses the yard along x at z 250; "kropka" is too short to
// walk; "krotki" is 10 long.
const char* kBeziers = "bezier_node trasa\nnr 1\npos -100 0 250\nksztalt1 -33.3333 0 250\nksztalt2 33.3333 0 250\n"
                       "values 50 0 0 0 0\nnext_in_path_nr 2\n\n"
                       "bezier_node trasa_end\nnr 2\npos 100 0 250\nvalues 50 0 0 0 0\n\n"
                       "bezier_node kropka\nnr 3\npos 0 0 300\nksztalt1 0.1 0 300\nksztalt2 0.2 0 300\n"
                       "values 50 0 0 0 0\nnext_in_path_nr 4\n\n"
                       "bezier_node kropka_end\nnr 4\npos 0.5 0 300\nvalues 50 0 0 0 0\n\n"
                       "bezier_node krotki\nnr 5\npos 0 0 100\nksztalt1 3.33333 0 100\nksztalt2 6.66667 0 100\n"
                       "values 50 0 0 0 0\nnext_in_path_nr 6\n\n"
                       "bezier_node krotki_end\nnr 6\npos 10 0 100\nvalues 50 0 0 0 0\n";

// The guard walks 240 a second in "idzie"; "krotki" walks the short bezier.
const char* kGuardScript = "postac guard\nmodel models\\guard\\guard.x\ndefault_faza idzie\n"
                           "faza idzie\nvel 240\nfaza na_miejscu\nanimacja stoi\nloop\n"
                           "faza krotki\nvel 240\nbezier krotki\non_koniec na_miejscu\n"
                           "faza jedzie\njedzie_na cel\non_brak_jedzie na_miejscu\n"
                           "faza bot_stoi\nbot\nfaza bot_kluczy\nbot\nfaza estimate\nbot\n";

class PostacMoveTest : public PathTest {
protected:
    void SetUp() override {
        PathTest::SetUp();
        StartGuardTree(tree);
        Enter("worlds\\yard.w");
        MainGame.CzytajSciezkiPostaci(); // the graph, generated at the level's frame 60
        ASSERT_NE(PathMgr.m_pPaths, nullptr);
        tree.Write("worlds/run.bzr", kBeziers);
        ASSERT_TRUE(BezierMgr.Load("worlds\\run.bzr"));
        for (strPostac& c : PostacMgr.m_Postacie) c = strPostac{};
        PostacMgr.m_fFrameTime = Engine.fFrameTime = kMoveFrame;
        tree.Write("scripts/postacie.txt", kGuardScript);
        PostacMgr.LoadDescriptions();
        description = PostacMgr.FindDescription("guard");
        ASSERT_NE(description, nullptr);
        phase = PostacMgr.FindFaza(description, "idzie");
        ASSERT_NE(phase, nullptr);
        target = Engine.AddMeshObject(OT_MESH, kMeshFile, 0x80, 0, &targetPos, nullptr);
        ASSERT_NE(target, nullptr);
        EEngine::SetObjectName(target, "cel");
        g_CallLog.clear();
    }

    void TearDown() override {
        for (strPostac& c : PostacMgr.m_Postacie) c = strPostac{};
        PostacMgr.FreeDescriptions();
        PathTest::TearDown();
        StopGuardTree();
    }

    strPostac* Guard(const D3DXVECTOR3& at) {
        strPostac& c = PostacMgr.m_Postacie[0];
        c = strPostac{};
        c.bUsed = 1;
        c.pDsc = description;
        c.pActFaza = phase;
        std::snprintf(c.szName, sizeof c.szName, "guard1");
        c.pModel = Add(OT_SKINMESH, kGuardModel);
        c.vPos = at;
        EEngine::SetObjectPosition(c.pModel, &at, false);
        c.vMoveDir = c.vLookDir = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
        c.iMoveAnim = c.dwRunAnimMode = -1;
        return &c;
    }

    // Frames of the run order until it ends (at most the limit); the stages passed.
    int RunOrderFrames(strPostac* c, int limit, DWORD* stagesSeen, const std::function<void(strPostac*)>& each = {}) {
        int frames = 0;
        for (; frames < limit && c->bRunningToMesh; ++frames) {
            *stagesSeen |= 1u << c->dwRunToStage;
            PostacMgr.UpdateRunTo(c);
            PostacMgr.SetPosition(c, &c->vPos, &c->rot); // as the character's update does
            if (each) each(c);
        }
        return frames;
    }

    static float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
        const D3DXVECTOR3 d = a - b;
        return D3DXVec3Length(&d);
    }
    static float Flat(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

    static bool InPhase(const strPostac* c, const char* name) {
        return c->pActFaza && std::string(c->pActFaza->szName) == name;
    }

    strPostacDsc* description = nullptr;
    strFaza* phase = nullptr; // "idzie", 4.8 a frame
    D3DXVECTOR3 targetPos{100.0f, 0.0f, 0.0f};
    HOBJECT target = nullptr;
};

// To the bezier's start over the graph, along the bezier, then over the graph to the
// target, where the order's phase starts; every point on the way stands on the floor.
TEST_F(PostacMoveTest, ARunOrderThroughABezierEndsAtItsTargetInItsPhase) {
    strPostac* c = Guard(D3DXVECTOR3(-100.0f, 0.0f, 400.0f));
    PostacMgr.RunTo("guard1", "cel", "trasa", "na_miejscu", "biegnie");
    ASSERT_EQ(c->bRunningToMesh, 1);
    ASSERT_EQ(c->dwRunToStage, 0u);
    ASSERT_GE(c->dwPathPoints, 3u);
    const D3DXVECTOR3 start(-100.0f, 0.0f, 250.0f);
    EXPECT_LT(Distance(c->vPathPoint[c->dwPathPoints - 2], start), 0.01f) << "the bezier's start";
    const D3DXVECTOR3 above = start + D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    EXPECT_LT(Distance(c->vPathPoint[c->dwPathPoints - 1], above), 0.01f) << "and 1 above it";
    EXPECT_STREQ(c->szAnim, "biegnie") << "the order's run animation";
    DWORD stages = 0;
    float worstHeight = 0.0f, worstOffBezier = 0.0f;
    const int frames = RunOrderFrames(c, 1000, &stages, [&](strPostac* p) {
        worstHeight = std::fmax(worstHeight, std::fabs(p->vPos.y));
        if (p->bRunningToMesh && p->dwRunToStage == 1) worstOffBezier = std::fmax(worstOffBezier, std::fabs(p->vPos.z - 250.0f));
    });
    EXPECT_LT(frames, 1000);
    EXPECT_EQ(stages, 0b111u) << "to the bezier, on it, to the target";
    EXPECT_LT(worstOffBezier, 0.5f);
    EXPECT_LT(worstHeight, 1.5f) << "on the floor";
    EXPECT_LT(Flat(c->vPos, targetPos), 1.0f);
    EXPECT_TRUE(InPhase(c, "na_miejscu"));
    EXPECT_EQ(c->bOnPath, 0);
}

// Without a bezier, and with one too short to walk, the order runs straight to the
// target; an unknown character gets none, a dead one is found.
TEST_F(PostacMoveTest, RunOrdersWithoutAUsableBezierGoStraightToTheTarget) {
    strPostac* c = Guard(D3DXVECTOR3(-100.0f, 0.0f, 400.0f));
    for (const char* bezier : {"", "kropka"}) {
        PostacMgr.RunTo("guard1", "cel", bezier, "na_miejscu", "");
        ASSERT_EQ(c->bRunningToMesh, 1) << bezier;
        EXPECT_EQ(c->dwRunToStage, 2u) << bezier;
        DWORD stages = 0;
        RunOrderFrames(c, 1000, &stages);
        EXPECT_EQ(stages, 0b100u) << bezier;
        EXPECT_LT(Flat(c->vPos, targetPos), 1.0f) << bezier;
        c->vPos = D3DXVECTOR3(-100.0f, 0.0f, 400.0f);
    }
    TakeConsole();
    PostacMgr.RunTo("nikt", "cel", "", "na_miejscu", "");
    EXPECT_NE(TakeConsole().find("Nie znalazlem postaci \"nikt\" do biegania!"), std::string::npos);
    c->bDead = 1;
    PostacMgr.RunTo("guard1", "cel", "", "na_miejscu", "");
    EXPECT_EQ(c->bRunningToMesh, 1) << "dead characters are found by name";
}

// A run order whose search finds no way (the goal beyond every node's reach) still
// walks, straight from where the character stands: a step a frame, never there at once.
TEST_F(PostacMoveTest, ARunOrderWhoseSearchFailsWalksStraightToTheGoal) {
    const D3DXVECTOR3 start(-100.0f, 0.0f, 400.0f), goal(150000.0f, 0.0f, 400.0f);
    strPostac* c = Guard(start);
    EEngine::SetObjectPosition(target, &goal, false);
    PostacMgr.RunTo("guard1", "cel", "", "na_miejscu", "");
    ASSERT_EQ(c->bRunningToMesh, 1);
    EXPECT_NE(TakeConsole().find("Nie ma docelowego wezla!"), std::string::npos);
    DWORD stages = 0;
    float walked = 0.0f;
    for (int frame = 1; frame <= 20; ++frame) {
        RunOrderFrames(c, 1, &stages);
        const float now = Flat(c->vPos, start);
        EXPECT_GT(now, walked) << "it walks on, frame " << frame;
        EXPECT_LT(now - walked, 10.0f) << "a step, frame " << frame;
        walked = now;
    }
    EXPECT_NEAR(c->vPos.z, 400.0f, 1.0f) << "straight towards the goal";
    EXPECT_GT(c->vPos.x, start.x);
    EXPECT_EQ(c->bRunningToMesh, 1);
}

// A target deleted while the character is on the bezier: the order ends at the bezier's
// end and the phase stays.
TEST_F(PostacMoveTest, ATargetVanishingDuringTheBezierLegCancelsTheOrder) {
    strPostac* c = Guard(D3DXVECTOR3(-100.0f, 0.0f, 400.0f));
    PostacMgr.RunTo("guard1", "cel", "trasa", "na_miejscu", "");
    DWORD stages = 0;
    RunOrderFrames(c, 1000, &stages, [&](strPostac* p) {
        if (p->dwRunToStage == 1 && target) {
            Engine.DeleteObject(target);
            target = nullptr;
        }
    });
    TakeConsole();
    EXPECT_EQ(c->bRunningToMesh, 0);
    EXPECT_EQ(stages, 0b011u);
    EXPECT_NEAR(c->vPos.x, 99.0f, 0.5f) << "1 before the bezier's end";
    EXPECT_NEAR(c->vPos.z, 250.0f, 0.5f);
    EXPECT_TRUE(InPhase(c, "idzie")) << "the phase stays";
}

// A phase walking a bezier of length 10 stops 4 short of its end, 6 from its start, and
// the phase ends.
TEST_F(PostacMoveTest, APhaseBezierOfLength10Moves6AndEndsThePhase) {
    strPostac* c = Guard(D3DXVECTOR3(0.0f, 0.0f, 100.0f));
    c->pActFaza = PostacMgr.FindFaza(description, "krotki");
    PostacMgr.StartBezier(c);
    ASSERT_EQ(c->bOnBezier, 1);
    EXPECT_NEAR(c->dBezierLength, 10.0, 0.01);
    for (int frame = 0; frame < 10 && c->bOnBezier; ++frame) PostacMgr.UpdateBezier(c);
    EXPECT_EQ(c->bOnBezier, 0);
    EXPECT_NEAR(c->vPos.x, 6.0f, 0.1f);
    EXPECT_NEAR(c->vPos.z, 100.0f, 0.1f);
    EXPECT_TRUE(InPhase(c, "na_miejscu")) << "the phase ended";
    EXPECT_NEAR(c->pModel->vPos.x, 6.0f, 0.1f) << "the body was placed";
}

// A frame of a second moves nobody but the body still turns; a step far past a point
// carries at most 24 into the next segment.
TEST_F(PostacMoveTest, ALongFrameTurnsWithoutMovingAndTheCarryIsCappedAt24) {
    strPostac* c = Guard(D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    PathMgr.FindPlaceFor(c);
    ASSERT_NE(c->pActPlace, nullptr);
    const D3DXVECTOR3 points[] = {{0, 0, 0}, {0, 0, 10}, {0, 0, 300}};
    std::copy(std::begin(points), std::end(points), c->vPathPoint);
    c->dwPathPoints = 3;
    c->pTargetPlace = c->pActPlace;
    PostacMgr.StartPath(c, false);
    ASSERT_EQ(c->bOnPath, 1);
    c->vLookDir = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
    PostacMgr.m_fFrameTime = 1.0f;
    PostacMgr.FollowPath(c);
    PostacMgr.UpdateRotation(c);
    EXPECT_EQ(c->vPos, points[0]) << "no move in a 1 s frame";
    EXPECT_GT(c->rot.vForward.x, 0.3f) << "but a turn";

    c->rot = ERotation();
    phase->fForceSpeed = 2000.0f;
    PostacMgr.m_fFrameTime = 0.2f; // 400 wanted, 64 allowed
    PostacMgr.FollowPath(c);
    EXPECT_EQ(c->dwActPoint, 1u);
    EXPECT_NEAR(c->vPos.z, 10.0f + 24.0f, 0.01f);
    EXPECT_NEAR(c->fSegmentDone, 24.0f, 0.01f);
    EXPECT_NEAR(c->fPathWalked, 64.0f, 0.01f);
}

// A resting door on the way ends the walk at the point before it; an enemy leaves it
// shut, a partner opens it.
TEST_F(PostacMoveTest, ADoorAheadEndsThePathAndOnlyAPartnerOpensIt) {
    HOBJECT door = Named("door");
    ASSERT_NE(door, nullptr);
    for (bool partner : {false, true}) {
        strPostac* c = Guard(D3DXVECTOR3(-60.0f, 0.0f, 28.0f));
        c->bPartner = partner;
        const D3DXVECTOR3 west(-1.0f, 0.0f, 0.0f);
        c->rot.SetFromDirection(&west);
        PathMgr.FindPlaceFor(c);
        const D3DXVECTOR3 points[] = {{-60, 0, 28}, {-100, 0, 28}, {-140, 0, 28}, {-230, 0, 28}, {-260, 0, 28}};
        std::copy(std::begin(points), std::end(points), c->vPathPoint);
        c->dwPathPoints = 5;
        c->pTargetPlace = c->pActPlace;
        PostacMgr.StartPath(c, false);
        g_CallLog.clear();
        for (int frame = 0; frame < 100 && c->bOnPath; ++frame) PostacMgr.FollowPath(c);
        EXPECT_EQ(c->bOnPath, 0) << partner;
        EXPECT_LT(c->vPos.x, -90.0f) << partner;
        EXPECT_GT(c->vPos.x, -141.0f) << "stopped before the wall at -170";
        EXPECT_EQ(door->bInProgress != 0, partner) << (partner ? "a partner opens it" : "an enemy may not");
    }
}

// A rider stands on its object; with the object gone the phase's `on_brak_jedzie` follows.
TEST_F(PostacMoveTest, ARiderFollowsItsObjectAndLeavesWhenItIsGone) {
    strPostac* c = Guard(D3DXVECTOR3(0.0f, 0.0f, 100.0f));
    c->pActFaza = PostacMgr.FindFaza(description, "jedzie");
    c->pTarget = c->pModel; // riding needs a watched object
    const D3DXVECTOR3 moved(40.0f, 30.0f, 20.0f);
    EEngine::SetObjectPosition(target, &moved, false);
    PostacMgr.UpdateJazde(c);
    EXPECT_EQ(c->bRiding, 1);
    EXPECT_EQ(c->vPos, moved);
    EXPECT_EQ(c->pModel->vPos, moved) << "the body is placed at once";
    EXPECT_EQ(c->pActPlace, nullptr) << "a rider leaves the graph";
    Engine.DeleteObject(target);
    target = nullptr;
    PostacMgr.UpdateJazde(c);
    EXPECT_EQ(c->bRiding, 0);
    EXPECT_TRUE(InPhase(c, "na_miejscu"));
}

// A teleport moves the living character of that name onto the graph and ends its orders;
// a name without a living character changes nothing. The body is written only when it
// moved more than 0.05.
TEST_F(PostacMoveTest, ATeleportPlacesOnlyALivingNamesakeAndSmallMovesAreNotWritten) {
    strPostac* c = Guard(D3DXVECTOR3(0.0f, 0.0f, 100.0f));
    c->bRunningToMesh = 1;
    const D3DXVECTOR3 there(-60.0f, 0.0f, 300.0f);
    PostacMgr.TeleportCharacter("nikt", &there);
    EXPECT_EQ(c->vPos, D3DXVECTOR3(0.0f, 0.0f, 100.0f));
    c->bDead = 1;
    PostacMgr.TeleportCharacter("guard1", &there);
    EXPECT_EQ(c->vPos, D3DXVECTOR3(0.0f, 0.0f, 100.0f)) << "dead";
    c->bDead = 0;
    PostacMgr.TeleportCharacter("GUARD1", &there);
    EXPECT_EQ(c->vPos, there);
    EXPECT_EQ(c->pModel->vPos, there);
    EXPECT_EQ(c->bRunningToMesh, 0);
    ASSERT_NE(c->pActPlace, nullptr) << "its node is found again";

    const D3DXVECTOR3 nudge = there + D3DXVECTOR3(0.04f, 0.0f, 0.0f);
    PostacMgr.SetPosition(c, &nudge, &c->rot);
    EXPECT_EQ(c->pModel->vPos, there) << "0.04 is not written";
    const D3DXVECTOR3 step = there + D3DXVECTOR3(0.06f, 0.0f, 0.0f);
    PostacMgr.SetPosition(c, &step, &c->rot);
    EXPECT_EQ(c->pModel->vPos, step);
}

} // namespace

// Cover (stick) mode of the characters on the demo guard: which marker a guard picks, the
// stand point and lean-out probes of a marker, the rules that make it leave, when it may
// throw a grenade, and the aim point on the hero's cover body.
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "characters/PathGridFixture.h"
#include "engine/Camera.h"
#include "engine/DeathParams.h"
#include "physics/RigidBodySimulation.h"
#include "support/Locations.h"
#include "mesh/SkinMesh.h"

using namespace qvtest;

namespace {

// The tests build a small grid graph with cover markers and walls, set the guard's fields by hand,
// call one cover-mode method of the manager and check the fields it leaves. The outer fixture
// supplies the cover phases and the geometry, and the derived one starts each test with a guard
// already settled behind a marker, so a rule can be tried without the run to it. A graph has to
// exist before a marker is added, because the marker is listed in the guard's graph. Stick, Camera
// and the engine are globals shared by the tests, so what a test changes there must be put back.
constexpr DWORD kMarkerFlags = FLAGS_STICK_MARKER | OBJECT_FLAG_DEAD; // as the world's markers

class PostacStickTest : public PathGridTest {
protected:
    // Appends the two phases to the base fixture's bot_stoi as a linked list. Entering cover is
    // expected to end in the phase named _Stick, so that phase has to be within reach of the
    // guard's description before any test runs.
    void SetUp() override {
        PathGridTest::SetUp();
        Hero(0); // cover is taken while the other hero is active
        std::snprintf(stick.szName, sizeof stick.szName, "_Stick");
        std::snprintf(kluczy.szName, sizeof kluczy.szName, "bot_kluczy");
        botStoi.pNext = &stick;
        stick.pNext = &kluczy;
        Camera.vPos = D3DXVECTOR3(0.0f, 100.0f, 600.0f); // beside the hero
        // Both points are at the hero's place, 500 along +z, so a marker facing +z faces him by
        // default. Cases that move the hero's believed position overwrite these fields.
        guard->vAlarmPoint = guard->vTargetPoint = D3DXVECTOR3(0.0f, 30.0f, 500.0f);
    }
    // Stick and Camera outlive the fixture. The handle to the cover body is dropped here so that
    // the next test does not start with a cover body belonging to this one.
    void TearDown() override {
        Stick.m_bOn = 0;
        Stick.m_hBody = nullptr;
        Camera.vPos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        PathGridTest::TearDown();
    }

    // A cover marker facing +z (towards the hero), 80 x xScale wide and 80 high, standing
    // on the floor at (x, z); listed in the guard's graph.
    HOBJECT Marker(float x, float z, float xScale = 1.0f) {
        // The mesh is centred on its position, so y = 40 puts the bottom of the 80-high marker on
        // the floor at y 0.
        HOBJECT h =
            Mesh(kMeshFile, D3DXVECTOR3(x, 40.0f, z), kMarkerFlags, 0, D3DXVECTOR3(xScale, 1.0f, 1.0f));
        strPath* path = guard->pPathGraph;
        // The marker is appended through guard->pPathGraph, so Grid() must have run first.
        // Building a new grid means the markers have to be added again.
        path->StickMarkers[path->dwNumPathSM++].hObject = h;
        return h;
    }
    // A wall across z: a quad 80 x scale wide and high centred at the point.
    static HOBJECT Wall(const D3DXVECTOR3& at, float xScale, float yScale) {
        // The height is centred on the point too: a yScale of 2.5 at y 0 gives 200 in all,
        // reaching from -100 to 100, so only 100 of it stands above the floor.
        return Mesh(kQuadFile, at, OBJECT_FLAGS_DEFAULT, 0, D3DXVECTOR3(xScale, yScale, 1.0f));
    }

    // The manager gets pointers to these phases, so they are fixture members and live as long as
    // the test body that uses them.
    strFaza stick{}, kluczy{};
};

// --- Choosing a marker ---

struct ChoiceCase {
    const char* name;
    // 1 is advancing, -1 retreating, and 0 leaves the choice to the other rules.
    int aggression;
    bool withAhead, withBehind;
    // A plain function pointer, so the lambdas in the table cannot capture anything; all they need
    // comes in as arguments. It is null where the default layout is the case itself, and `ahead`
    // is null when the case has no marker ahead.
    void (*prepare)(CPostacMgr& mgr, strPostac* guard, HOBJECT ahead);
    const char* expected; // "ahead", "behind" or "" for none
};

const ChoiceCase kChoiceCases[] = {
    {"advancing takes the marker nearer to the hero", 1, true, true, nullptr, "ahead"},
    {"advancing without one nearer takes any", 1, false, true, nullptr, "behind"},
    {"retreating takes the marker farther from the hero", -1, true, true, nullptr, "behind"},
    {"a marker another guard holds is skipped", 0, true, true,
     [](CPostacMgr& mgr, strPostac*, HOBJECT ahead) {
         // The second guard needs both fields: it is in cover mode and its marker is the one
         // ahead. That makes the marker taken, and the choice falls on the one behind.
         strPostac* other = mgr.AllocCharacter(mgr.m_Postacie[0].pDsc);
         other->bStickMode = 1;
         other->pStickMarker = ahead;
     },
     "behind"},
    {"the marker just left is skipped", 0, true, true,
     [](CPostacMgr&, strPostac* guard, HOBJECT ahead) { guard->pPrevStickMarker = ahead; }, "behind"},
    {"a switched-off marker is skipped", 0, true, true,
     [](CPostacMgr&, strPostac*, HOBJECT ahead) { ahead->bStickMarkerOff = 1; }, "behind"},
    {"a marker with the hero behind it is skipped", 0, true, true,
     [](CPostacMgr&, strPostac* guard, HOBJECT) {
         // The hero is now believed at z 100. The marker ahead stands at z 250 facing +z, so he is
         // at its back, while the one at z -200 still faces him.
         guard->vTargetPoint = guard->vAlarmPoint = D3DXVECTOR3(0, 30, 100);
     },
     "behind"},
    {"no usable marker: no run", 0, true, false,
     [](CPostacMgr&, strPostac*, HOBJECT ahead) { ahead->dwFlags &= ~FLAGS_STICK_MARKER; }, ""},
};

TEST_F(PostacStickTest, ChoosesAFreeMarkerFacingTheHeroByAggression) {
    for (const ChoiceCase& t : kChoiceCases) {
        SCOPED_TRACE(t.name);
        // Wipes the guard that an earlier case put in cover. Its claim on a marker would otherwise
        // carry over and could rule out a marker of a later case.
        for (strPostac& other : mgr->m_Postacie)
            if (&other != guard) other = strPostac{};
        // The graph is rebuilt for each case because PathMgr.Clear() ends the loop body, and it
        // must come before Marker(), which writes into it.
        Grid(7, false);
        guard->vPos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        guard->pActPlace = At(7, 0, 0);
        guard->vAlarmPoint = guard->vTargetPoint = D3DXVECTOR3(0.0f, 30.0f, 500.0f);
        // Both the current and the previous marker are cleared; a leftover previous marker would
        // count as the one just left and be skipped.
        guard->pStickMarker = guard->pPrevStickMarker = nullptr;
        guard->bGoingToStickMarker = 0;
        guard->iAggressionMode = t.aggression;
        // Ahead: 250 from the guard, 250 from the hero; behind: 200 from the guard, 700
        // from the hero.
        HOBJECT ahead = t.withAhead ? Marker(0.0f, 250.0f) : nullptr;
        HOBJECT behind = t.withBehind ? Marker(0.0f, -200.0f) : nullptr;
        if (t.prepare) t.prepare(*mgr, guard, ahead);
        mgr->ChooseStickMarker(guard, nullptr);
        const std::string expected = t.expected;
        // The expected name is turned into this case's handle. For the empty name the guard must
        // hold no marker at all, and the line below checks that it is not running to one either.
        EXPECT_EQ(guard->pStickMarker, expected == "ahead" ? ahead : expected == "behind" ? behind : nullptr);
        EXPECT_EQ(guard->bGoingToStickMarker, expected.empty() ? 0 : 1);
        if (ahead) Engine.DeleteObject(ahead);
        if (behind) Engine.DeleteObject(behind);
        PathMgr.Clear();
    }
}

TEST_F(PostacStickTest, WithoutMarkersInTheGraphNothingIsChosen) {
    Grid(7, false);
    mgr->ChooseStickMarker(guard, nullptr);
    EXPECT_EQ(guard->bGoingToStickMarker, 0);
    // No path points either: with nothing to choose, no route is planned.
    EXPECT_EQ(guard->dwPathPoints, 0u);
}

// --- The marker's stand point and probes ---

TEST_F(PostacStickTest, RunsToTheNearerStandPointAndProbesTheEnds) {
    struct Case {
        const char* name;
        // The wall added for this case covers x from -140 to -60 at z 180, between the stand line
        // at z 152 and the front wall at z 210. It closes the space beside the marker's left end,
        // which is at x -80.
        bool leftEndWalled;
        BYTE leftOpen, rightOpen, forceOverTop;
    };
    const Case cases[] = {{"both ends open", false, 1, 1, 0}, {"the left end walled", true, 0, 1, 1}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Grid(7, false);
        // Starting at x -200 makes the left stand point at x -56 clearly nearer: 144 aside,
        // against 256 for the one at x 56.
        guard->vPos = D3DXVECTOR3(-200.0f, 0.0f, 0.0f);
        guard->pActPlace = At(7, -2, 0);
        // 160 wide: its stand line runs 48 behind it at z 152, the stand points 56 either
        // side of the middle; a wall 200 high just in front, 160 wide.
        HOBJECT marker = Marker(0.0f, 200.0f, 2.0f);
        std::vector<HOBJECT> walls = {Wall(D3DXVECTOR3(0.0f, 0.0f, 210.0f), 2.0f, 2.5f)};
        if (t.leftEndWalled) walls.push_back(Wall(D3DXVECTOR3(-100.0f, 0.0f, 180.0f), 1.0f, 3.0f));
        mgr->EstimateDoStickMarker(guard, marker);
        // The marker faces +z, so its left is -x. The goal side and bLeftSide must agree, as the
        // guard is to lean out at the end it runs to.
        EXPECT_EQ(guard->iStickGoalSide, 1) << "the left stand point is nearer";
        EXPECT_EQ(guard->bLeftSide, 1);
        // The marker is 160 wide, so its half width is 80, and the stand points keep 24 in from
        // each end: 80 - 24 = 56.
        EXPECT_FLOAT_EQ(guard->fStickStandOffset, 56.0f);
        EXPECT_EQ(guard->bStickLeftLow, t.leftOpen);
        EXPECT_EQ(guard->bStickLeftHigh, t.leftOpen);
        EXPECT_EQ(guard->bStickRightLow, t.rightOpen);
        EXPECT_EQ(guard->bStickRightHigh, t.rightOpen);
        EXPECT_EQ(guard->bStickMozeStac, 1) << "room above, cover in front";
        // The guard still goes to the left end when that end is walled, and since it can lean out
        // neither low nor high there, it is made to fire over the top. With both ends open nothing
        // is forced.
        EXPECT_EQ(guard->bForceOverTop, t.forceOverTop);
        // Fatal on purpose: the next line indexes with dwPathPoints - 1, which would wrap round
        // for an empty path.
        ASSERT_GT(guard->dwPathPoints, 1u);
        const D3DXVECTOR3 last = guard->vPathPoint[guard->dwPathPoints - 1];
        // The path ends exactly on the stand point and not on a grid node: x = 0 - 56, z = 200 -
        // 48.
        EXPECT_FLOAT_EQ(last.x, -56.0f);
        EXPECT_FLOAT_EQ(last.z, 152.0f);
        EXPECT_EQ(guard->bGoingToStickMarker, 1);
        EXPECT_EQ(guard->bOnPath, 1);
        EXPECT_EQ(guard->pStickMarker, marker);
        for (HOBJECT w : walls) Engine.DeleteObject(w);
        Engine.DeleteObject(marker);
        PathMgr.Clear();
    }
}

// --- Holding and leaving ---

class PostacStickHoldTest : public PostacStickTest {
protected:
    // Sets by hand what the run to a marker and the entry into cover would leave: the guard 48
    // behind an 80-wide marker at z 200, in stance 1, the idle, with its anchor where it stands.
    // The radius of 40 is the marker's half width.
    void SetUp() override {
        PostacStickTest::SetUp();
        Grid(3, false);
        marker = Marker(0.0f, 200.0f);
        guard->vPos = D3DXVECTOR3(0.0f, 0.0f, 152.0f);
        guard->pStickMarker = marker;
        guard->bStickMode = 1;
        guard->vStickAnchor = guard->vPos;
        guard->fStickRadius = 40.0f;
        guard->vStickSide = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
        guard->dwStickState = 1;
        guard->fStickClock = 1.0f;
        guard->pActFaza = &stick;
    }

public:
    using SensesTest::PlaceHero; // for the cases' set-ups
    HOBJECT marker = nullptr;
};

TEST_F(PostacStickHoldTest, LeavesTheMarkerByItsRules) {
    struct Case {
        const char* name;
        void (*prepare)(PostacStickHoldTest& t, strPostac* g);
        // `flanked` is a separate result: a guard may leave without being flanked, and only the
        // case with the hero at the side expects both.
        bool leaves, flanked;
    };
    const Case cases[] = {
        {"the hero in front: it stays", [](PostacStickHoldTest&, strPostac*) {}, false, false},
        {"the hero 90 degrees round: flanked",
         [](PostacStickHoldTest& t, strPostac*) {
             // Seen from the marker at (0, 200) he is 500 aside and 20 forward, about 88 degrees
             // off the direction it faces.
             t.PlaceHero({500, 0, 220});
         },
         true, true},
        {"the alarm point behind the marker",
         [](PostacStickHoldTest&, strPostac* g) {
             // Only the alarm point moves behind the marker; the hero stays in front, so the guard
             // leaves but is not flanked.
             g->vAlarmPoint = {0, 30, -300};
         },
         true, false},
        {"pushed 60 from its anchor", [](PostacStickHoldTest&, strPostac* g) { g->vPos.x = 60.0f; }, true,
         false},
        {"the camera within 128",
         [](PostacStickHoldTest&, strPostac*) {
             // From the guard at z 152 this is 52 along z and 100 up, about 113 in all, so inside
             // 128.
             Camera.vPos = {0, 100, 100};
         },
         true, false},
        {"unseen 16 s in the idle", [](PostacStickHoldTest&, strPostac* g) { g->fHeroSeenClock = 16.0f; },
         true, false},
        {"unseen 16 s while firing",
         [](PostacStickHoldTest&, strPostac* g) { g->fHeroSeenClock = 16.0f, g->dwStickState = 5; }, false,
         false},
        {"unseen 16 s, retreating: 30 s allowed",
         [](PostacStickHoldTest&, strPostac* g) { g->fHeroSeenClock = 16.0f, g->iAggressionMode = -1; },
         false, false},
        {"unseen 11 s, advancing: 10 s allowed",
         [](PostacStickHoldTest&, strPostac* g) { g->fHeroSeenClock = 11.0f, g->iAggressionMode = 1; }, true,
         false},
        {"21 blocked shots after 6 s",
         [](PostacStickHoldTest&, strPostac* g) { g->dwBlockedShots = 21, g->fStickClock = 6.0f; }, true,
         false},
        {"21 blocked shots after 4 s",
         [](PostacStickHoldTest&, strPostac* g) { g->dwBlockedShots = 21, g->fStickClock = 4.0f; }, false,
         false},
        {"retreating with the camera within 640",
         [](PostacStickHoldTest&, strPostac* g) {
             // The camera moves from z 900 to 700. The guard is at z 152, so the distance along z
             // falls from 748 to 548, which brings it within 640. At the default position the
             // other retreating case is not caught by this rule.
             g->iAggressionMode = -1, g->fStickClock = 3.5f;
             Camera.vPos = {0, 100, 700};
         },
         true, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // From here to the clock, the state in which no leaving rule applies is restored before
        // each case, so a case changes just what its own rule looks at and nothing leaks from the
        // case before.
        PlaceHero(D3DXVECTOR3(0.0f, 0.0f, 500.0f));
        Camera.vPos = D3DXVECTOR3(0.0f, 100.0f, 900.0f);
        guard->vPos = guard->vStickAnchor;
        guard->vAlarmPoint = D3DXVECTOR3(0.0f, 30.0f, 500.0f);
        guard->fHeroSeenClock = 0.0f;
        guard->dwStickState = 1;
        guard->iAggressionMode = 0;
        guard->dwBlockedShots = 0;
        guard->fStickClock = 1.0f;
        t.prepare(*this, guard);
        // Starts as false, so a call that does not write it counts as not flanked.
        bool flanked = false;
        EXPECT_EQ(mgr->ShouldLeaveStickMarker(guard, &flanked), t.leaves);
        EXPECT_EQ(flanked, t.flanked);
    }
}

TEST_F(PostacStickHoldTest, FlankedItStandsUpAtOnce) {
    PlaceHero(D3DXVECTOR3(500.0f, 0.0f, 220.0f));
    // The camera is kept about 520 from the guard, well outside 128, so the flank and not the near
    // camera is what ends the cover.
    Camera.vPos = D3DXVECTOR3(500.0f, 100.0f, 300.0f);
    guard->bKneel = 1;
    mgr->StickUpdatePostac(guard);
    EXPECT_EQ(guard->bStickMode, 0);
    EXPECT_EQ(guard->bKneel, 0);
    // The marker moves from the current to the previous field, and ChooseStickMarker skips the
    // previous one, so the guard does not go straight back to the cover it was flanked in.
    EXPECT_EQ(guard->pPrevStickMarker, marker);
    EXPECT_EQ(guard->pStickMarker, nullptr);
    ASSERT_NE(guard->pActFaza, nullptr);
    EXPECT_STREQ(guard->pActFaza->szName, "bot_stoi");
}

TEST_F(PostacStickHoldTest, TakingCoverFacesOutAndStartsTheIdle) {
    guard->bStickMode = 0;
    guard->iMoveAnim = 2;
    // Entering sets the mode, the kneel, the phase and the facing. The stance and its animation
    // are checked after the StickUpdateAiming call below.
    mgr->EnterStickMode(guard);
    EXPECT_EQ(guard->bStickMode, 1);
    EXPECT_EQ(guard->bKneel, 1);
    EXPECT_STREQ(guard->pActFaza->szName, "_Stick");
    EXPECT_FLOAT_EQ(guard->vLookDir.z, 1.0f);
    mgr->StickUpdateAiming(guard);
    EXPECT_EQ(guard->dwStickState, 1u);
    EXPECT_STREQ(guard->szAnim, "dol_kleczy") << "the demo guard's kneeling idle";
}

TEST_F(PostacStickHoldTest, AGuardKilledInCoverLeavesItWithoutLookingForAnother) {
    Marker(0.0f, -150.0f); // free, and it would do
    // The guard is put on a node of the graph with a free marker near it, so that if it starts no
    // run, its death is the reason and not the lack of a place to go.
    guard->pActPlace = At(3, 0, 0);
    guard->vPos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    mgr->KillCharacter(guard, nullptr);
    EXPECT_EQ(guard->bDead, 1);
    EXPECT_EQ(guard->bStickMode, 0);
    EXPECT_EQ(guard->pPrevStickMarker, marker);
    EXPECT_EQ(guard->bGoingToStickMarker, 0);
    EXPECT_EQ(guard->bOnPath, 0);
}

TEST_F(PostacStickHoldTest, ANarrowMarkerLeansToTheHerosSideAWideOneNotesTheWrongSide) {
    struct Case {
        const char* name;
        // `radius` is half the marker's width: 24 counts as narrow and 60 as wide. A narrow marker
        // lets the guard switch sides, while a wide one keeps its side and raises the wrong-side
        // flag instead.
        float radius, heroX;
        BYTE leftBefore, left, wrongSide;
    };
    const Case cases[] = {
        {"narrow, hero to the left", 24.0f, -300.0f, 0, 1, 0},
        {"narrow, hero to the right", 24.0f, 300.0f, 1, 0, 0},
        {"wide, leaning left, hero to the right", 60.0f, 300.0f, 1, 1, 1},
        {"wide, leaning left, hero to the left", 60.0f, -300.0f, 1, 1, 0},
        {"wide, leaning right, hero to the left", 60.0f, -300.0f, 0, 0, 1},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        guard->fStickRadius = t.radius;
        guard->bLeftSide = t.leftBefore;
        // The side follows the believed target point, not the hero object. With the marker facing
        // +z, x -300 is to the left and 300 to the right.
        guard->vTargetPoint = D3DXVECTOR3(t.heroX, 30.0f, 500.0f);
        mgr->UpdateStickSide(guard);
        EXPECT_EQ(guard->bLeftSide, t.left);
        EXPECT_EQ(guard->bStickGraczZeZlejStrony, t.wrongSide);
    }
}

// The steps of the stance machine that no dice decide, each from a finished animation.
TEST_F(PostacStickHoldTest, TheStancesFollowEachOtherWithTheirSideAnimations) {
    struct Case {
        DWORD from;
        // Sight alone does not pick the clip: stance 2 goes to 4 with a niecel clip although the
        // target is seen, while stance 3 goes to 5 with a cel one.
        BYTE kneel, left, sees;
        DWORD to;
        const char* anim; // "" when none starts
    };
    const Case cases[] = {
        {3, 0, 1, 1, 5, "rog_l_strzela_cel"},
        {2, 1, 0, 1, 4, "dol_p_strzela_niecel"},
        {8, 1, 0, 1, 10, "dol_strzela_cel_gora"},
        {7, 1, 1, 0, 10, "dol_strzela_niecel_gora"},
        {5, 0, 0, 1, 1, "stoi"},
        {4, 1, 0, 1, 1, "dol_kleczy"},
        {11, 1, 1, 1, 5, "dol_l_strzela_cel"},
        {12, 1, 1, 0, 1, "dol_kleczy"},
        {6, 0, 0, 1, 1, ""},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << "from stance " << t.from);
        guard->dwStickState = t.from;
        guard->bKneel = t.kneel;
        guard->bLeftSide = t.left;
        guard->bSeesTarget = t.sees;
        // The stance timer at 0 and the empty animation name together let the machine take its
        // next step in this one call.
        guard->fStanceTimer = 0.0f;
        guard->fHeroSeenClock = 0.0f;
        guard->szAnim[0] = '\0'; // the last animation has finished
        mgr->StickUpdateAiming(guard);
        EXPECT_EQ(guard->dwStickState, t.to);
        // The name was emptied before the call, so an empty string here proves that the step
        // started no clip, as for 6 to 1.
        EXPECT_STREQ(guard->szAnim, t.anim);
        EXPECT_GT(guard->fStanceTimer, 0.5f) << "the next step waits";
    }
}

// --- Grenades ---

TEST_F(PostacStickHoldTest, AGrenadeGoesAtMostEvery20SecondsWithin240To3000) {
    struct Case {
        const char* name;
        // Both limits of the distance and the 20 seconds are inclusive: 240, 3000 and 20.0 pass,
        // while 239, 3001 and 19.9 do not.
        float sinceLast, distance;
        bool can;
    };
    const Case cases[] = {
        {"20 s after the last, at 1000", 20.0f, 1000.0f, true},
        {"19.9 s after the last", 19.9f, 1000.0f, false},
        {"at 240", 25.0f, 240.0f, true},
        {"nearer than 240", 25.0f, 239.0f, false},
        {"at 3000", 25.0f, 3000.0f, true},
        {"farther than 3000", 25.0f, 3001.0f, false},
    };
    guard->bCanThrowGrenade = 1;
    guard->vEyePos = D3DXVECTOR3(0.0f, 100.0f, 152.0f); // the camera's height
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        guard->fGrenadeTimer = t.sinceLast;
        guard->fDistToTarget = t.distance;
        EXPECT_EQ(mgr->StickCanThrowGrenade(guard), t.can);
    }
    // Back to values that pass, so each refusal below comes from the one condition just changed.
    // Each condition is put back before the next is tried.
    guard->fGrenadeTimer = 25.0f;
    guard->fDistToTarget = 1000.0f;
    guard->bCanThrowGrenade = 0;
    EXPECT_FALSE(mgr->StickCanThrowGrenade(guard)) << "only guards respawned to throw";
    guard->bCanThrowGrenade = 1;
    dsc.bCivilian = 1;
    EXPECT_FALSE(mgr->StickCanThrowGrenade(guard)) << "never a civilian";
    dsc.bCivilian = 0;
    guard->vEyePos.y = 300.0f;
    EXPECT_FALSE(mgr->StickCanThrowGrenade(guard)) << "the eyes 200 above the camera";
    guard->vEyePos.y = 100.0f;
    // Confirms that every condition holds again before the throw, so the refusal after it can only
    // come from the throw itself, which restarts the grenade clock.
    ASSERT_TRUE(mgr->StickCanThrowGrenade(guard));
    mgr->StickThrowGrenadeAnim(guard);
    EXPECT_EQ(guard->dwStickState, 13u);
    EXPECT_STREQ(guard->szAnim, "rzut_granat_prosto") << "straight where it cannot stand";
    EXPECT_FALSE(mgr->StickCanThrowGrenade(guard)) << "the clock started again";
}

TEST_F(PostacStickHoldTest, TheGrenadeIsTakenInTheHandAndThrownAtTheHero) {
    std::filesystem::create_directories(tree.Path() / "prefabs");
    tree.CopyFrom(std::filesystem::path(QV_DATA_DIR) / "prefabs" / "pickup", "prefabs/pickup");
    // The released grenade becomes a rigid body, so the simulation has to be running before the
    // throw; Release() at the end pairs with this.
    RigidBodySimulation.Init();
    guard->iThrowSide = 0; // straight: taken at 0.232 s, let go at 2.9 s
    guard->dwStickState = 13;
    // The throw clock is set by hand instead of running frames: 0.2 is before the taking at 0.232,
    // 0.3 after it, and 2.95 past the release at 2.9.
    guard->fThrowClock = 0.2f;
    mgr->StickThrowGrenade(guard);
    EXPECT_EQ(guard->pProp, nullptr) << "not yet taken";
    guard->fThrowClock = 0.3f;
    mgr->StickThrowGrenade(guard);
    // The handle is kept because the guard's pProp becomes null at the release, and the flying
    // grenade is checked after that.
    HOBJECT grenade = guard->pProp;
    ASSERT_NE(grenade, nullptr);
    EXPECT_EQ(guard->iThrowStage, 1);
    D3DXVECTOR3 hand;
    ASSERT_TRUE(EEngine::GetSocketVector(guard->pModel, "granat", &hand, nullptr))
        << "the demo guard's socket";
    EXPECT_FLOAT_EQ(grenade->vPos.x, hand.x);
    EXPECT_FLOAT_EQ(grenade->vPos.z, hand.z);
    guard->fThrowClock = 2.95f;
    mgr->StickThrowGrenade(guard);
    EXPECT_EQ(guard->pProp, nullptr) << "let go";
    EXPECT_EQ(guard->iThrowStage, 2);
    ERigidBodyPhysics* body = nullptr;
    ASSERT_TRUE(RigidBodySimulation.GetPhysics(grenade, &body));
    strRigidBodyState state;
    body->GetState(&state);
    // The hero is nearer than 750, so the slowest throw: 1800 along (unit, 0.2 up).
    const double momentum =
        std::sqrt(state.P[0] * state.P[0] + state.P[1] * state.P[1] + state.P[2] * state.P[2]);
    // The direction has length 1 along the ground and 0.2 up, so its length is the root of 1 +
    // 0.04, and the momentum is 1800 x 1.0198, about 1835.6.
    EXPECT_NEAR(momentum, 1800.0 * std::sqrt(1.04), 0.5);
    EXPECT_GT(state.P[2], 0.0) << "towards the hero";
    // The fuse runs from the release: the object dies when the 3.5 s countdown ends, and its death
    // parameters turn that death into the explosion.
    EXPECT_FLOAT_EQ(grenade->fDeathCountdown, 3.5f);
    ASSERT_NE(grenade->pDeathParams, nullptr);
    EXPECT_EQ(grenade->pDeathParams->bExplodeOnDeath, 1);
    EXPECT_EQ(grenade->dwFlag3 & 0x1000u, 0x1000u);
    RigidBodySimulation.Release();
}

TEST_F(PostacStickHoldTest, AThrowBrokenOffBeforeTheReleaseLeavesNoGrenadeAndShowsTheWeapon) {
    std::filesystem::create_directories(tree.Path() / "prefabs");
    tree.CopyFrom(std::filesystem::path(QV_DATA_DIR) / "prefabs" / "pickup", "prefabs/pickup");
    strItem gun{};
    gun.bUsed = 1;
    // This object stands for the weapon in the hand. Its shown flag is what tells whether the hand
    // holds the weapon or the grenade.
    gun.hDropObject = Mesh(kMeshFile, guard->vPos + D3DXVECTOR3(0.0f, 60.0f, 0.0f));
    guard->pWeapon = &gun;
    // Counts the engine's occupied object slots. The guard's pointer going null would not show
    // that the grenade object was deleted; the count returning to its start does.
    auto usedObjects = [] {
        int used = 0;
        for (int i = 0; i < MAX_OBJECTS; ++i) used += Engine.Slot(i)->bUsed;
        return used;
    };
    struct Case {
        const char* what;
        // std::function here, unlike the plain pointers of the other tables, because these lambdas
        // capture the test. It returns void, as the fatal assertion in the reload case needs.
        std::function<void(strPostac*)> breakOff;
    };
    const Case cases[] = {
        {"the hero flanks the cover",
         [this](strPostac* g) {
             PlaceHero(D3DXVECTOR3(500.0f, 0.0f, 220.0f));
             Camera.vPos = D3DXVECTOR3(500.0f, 100.0f, 300.0f);
             mgr->StickUpdatePostac(g);
         }},
        {"a wound",
         [this](strPostac* g) {
             g->bWoundPlaying = 1;
             mgr->StickUpdatePostac(g);
         }},
        {"the throw animation ends before the release",
         [this](strPostac* g) {
             // The clock is still at 0.3, far from the release at 2.9, so the clip ends with the
             // grenade in the hand.
             g->szAnim[0] = '\0'; // no clip plays any more
             mgr->StickUpdateAiming(g);
         }},
        {"a shot knocks the weapon out of the hand", [this](strPostac* g) { mgr->PlayWeaponHitAnim(g); }},
        {"a reload",
         [this](strPostac* g) {
             g->fDistToCamera = 1000.0f;
             mgr->StartReload(g);
             ASSERT_TRUE(g->bReloading);
         }},
    };
    // Taken after the marker and the gun exist, so the grenade is the one object by which the
    // count may differ.
    const int before = usedObjects();
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        PlaceHero(D3DXVECTOR3(0.0f, 0.0f, 500.0f));
        Camera.vPos = D3DXVECTOR3(0.0f, 100.0f, 900.0f);
        guard->vPos = guard->vStickAnchor;
        // The flank case takes the guard out of cover and notes the marker as the previous one, so
        // cover is set up anew for each case.
        guard->bStickMode = 1;
        guard->pStickMarker = marker;
        guard->pPrevStickMarker = nullptr;
        guard->pActFaza = &stick;
        // Each way of breaking off leaves its own state behind, such as a wound or a reload, and
        // this clears it so that the next case is broken off by its own cause.
        guard->bWoundPlaying = guard->bDisarmed = guard->bDrawingShortWeapon = guard->bReloading = 0;
        guard->pWeapon = &gun;
        guard->dwStickState = 13;
        guard->iThrowSide = 0;
        // Stage 0 means nothing is taken yet; without this reset the call below would not begin
        // the throw from its start.
        guard->iThrowStage = 0;
        guard->fThrowClock = 0.3f; // taken, not yet let go
        mgr->StickThrowGrenade(guard);
        ASSERT_NE(guard->pProp, nullptr);
        ASSERT_EQ(gun.hDropObject->dwFlags & OBJECT_FLAG_SHOWN, 0u) << "the hand holds the grenade";
        ASSERT_EQ(usedObjects(), before + 1);
        t.breakOff(guard);
        EXPECT_EQ(guard->pProp, nullptr);
        EXPECT_EQ(gun.hDropObject->dwFlags & OBJECT_FLAG_SHOWN, OBJECT_FLAG_SHOWN) << "the weapon back in the hand";
        EXPECT_EQ(usedObjects(), before) << "the grenade gone";
    }
    // The gun is a local of this test, so the guard must not keep its address once the test
    // returns.
    guard->pWeapon = nullptr;
}

TEST_F(PostacStickTest, AGrenadeGoesToTheEndOfTheHerosCoverHeLeansOutAt) {
    // The body stands at x 80, nearer to the right end at 100 than to the left one at -100, which
    // decides the case where he does not lean out.
    HOBJECT body = Mesh(kMeshFile, D3DXVECTOR3(80.0f, 0.0f, 510.0f));
    Stick.m_bOn = 1;
    Stick.m_hBody = body;
    Stick.m_vBase = D3DXVECTOR3(0.0f, 0.0f, 500.0f);
    Stick.m_vSide = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
    Stick.m_fHalfWidth = 100.0f;
    Stick.m_vLeftEnd = D3DXVECTOR3(-100.0f, 0.0f, 500.0f);
    Stick.m_vRightEnd = D3DXVECTOR3(100.0f, 0.0f, 500.0f);
    struct Case {
        const char* what;
        BYTE lookLeft, lookRight;
        DWORD state;
        // With the hero unseen for 5 s his lean no longer counts, even though both the view and
        // the state say left. The grenade goes to the believed point from SetUp, x 0 and z 500.
        float unseen;
        float expectedX;
    };
    const Case cases[] = {
        {"not leaning: the end nearer to his body", 0, 0, STICK_STANDING, 0.0f, 100.0f},
        {"the view leaning out left", 1, 0, STICK_STANDING, 0.0f, -100.0f},
        {"aiming out left", 0, 0, STICK_AIM_LEFT, 0.0f, -100.0f},
        {"stepping out left", 0, 0, STICK_STEP_OUT_LEFT, 0.0f, -100.0f},
        {"aiming out right", 0, 0, STICK_AIM_RIGHT, 0.0f, 100.0f},
        {"unseen for 5 s: where it believes him", 1, 0, STICK_AIM_LEFT, 5.0f, 0.0f},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        Stick.m_bLookLeft = t.lookLeft;
        Stick.m_bLookRight = t.lookRight;
        Stick.m_dwState = t.state;
        guard->fHeroSeenClock = t.unseen;
        D3DXVECTOR3 target;
        mgr->GrenadeTarget(guard, &target);
        EXPECT_FLOAT_EQ(target.x, t.expectedX);
        EXPECT_FLOAT_EQ(target.z, 500.0f);
    }
    // TearDown only clears the mode and the body, so the view and state fields are put back here
    // for the tests that follow.
    Stick.m_bLookLeft = Stick.m_bLookRight = 0;
    Stick.m_dwState = STICK_ENTERING;
}

// A description with a weapon socket and no eyes sees from the weapon in the hand, not
// from the weapon's third-person model left where the character came into the world.
TEST_F(PostacStickTest, WithoutEyesTheCharacterSeesFromTheWeaponInItsHand) {
    // The socket lies 200 along z from the mesh's origin. With the gun in the hand at z 100, the
    // guard sees from z 300.
    AddSocketFile(kMeshFile, "blik", D3DXVECTOR3(0.0f, 0.0f, 200.0f));
    dsc.szSocketEyes[0] = '\0';
    std::snprintf(dsc.szSocketWeapon, sizeof dsc.szSocketWeapon, "bron");
    std::snprintf(dsc.szSocketBlik, sizeof dsc.szSocketBlik, "blik");
    strItem gun{};
    gun.bUsed = 1;
    gun.hDropObject = Mesh(kMeshFile, D3DXVECTOR3(0.0f, 60.0f, 100.0f)); // in the hand: sees from z 300
    gun.hTPPObject = Mesh(kMeshFile, D3DXVECTOR3(-2000.0f, 60.0f, 0.0f));
    guard->pWeapon = &gun;
    // The third-person model's socket is at (-2000, 200) in x and z. A line from there to the
    // point at (0, 1000) passes z 400 at x -1500, right through this block, so a sight test from
    // the wrong model would fail.
    Mesh(kMeshFile, D3DXVECTOR3(-1500.0f, 60.0f, 400.0f), OBJECT_FLAGS_DEFAULT, 0,
         D3DXVECTOR3(5.0f, 5.0f, 5.0f)); // hides the point from the third-person model
    const D3DXVECTOR3 point(0.0f, 60.0f, 1000.0f);
    EXPECT_TRUE(mgr->CanSeePoint(guard, &point, hero, nullptr));
    // The console shows no complaint about an unreadable socket, so the view really started at the
    // weapon's socket.
    EXPECT_EQ(TakeConsole().find("nie czyta socketa"), std::string::npos);
    guard->pWeapon = nullptr;
}

// --- The aim point on the hero's cover body ---

TEST_F(PostacStickTest, WithOnlyTheHandsInSightItAimsAtAHand) {
    EObjectDesc desc;
    desc.dwType = OT_SKINMESH;
    desc.dwFlag3 = CATEGORY_CHARACTER;
    desc.vPos = D3DXVECTOR3(0.0f, 0.0f, 500.0f);
    std::snprintf(desc.szFileName, sizeof desc.szFileName, "%s", kGuardModel);
    HOBJECT body = Engine.AddObject(&desc);
    ASSERT_NE(body, nullptr);
    Moved(body);
    Stick.m_bOn = 1;
    Stick.m_hBody = body;
    guard->pTarget = body; // in cover the guards fight the cover body
    D3DXVECTOR3 head, hand;
    ASSERT_TRUE(EEngine::GetNodePosition(body, "Bip01_Head", &head));
    ASSERT_TRUE(EEngine::GetNodePosition(body, "Bip01_R_Hand", &hand));
    // Checks the pose that the board below relies on: the hand has to be more than 30 under the
    // head.
    ASSERT_LT(hand.y, head.y - 30.0f);
    // A board just in front of the body hides its head and the top of it, not its hands.
    Wall(D3DXVECTOR3(0.0f, head.y + 12.0f, 480.0f), 1.0f, 0.6f);
    guard->vEyeDir = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    mgr->UpdateAimPoint(guard);
    EXPECT_EQ(guard->bTargetVisible, 1);
    // With the head covered and a hand in sight the target counts as half visible, and the aim
    // point is the hand's node itself.
    EXPECT_FLOAT_EQ(guard->fTargetVisible, 0.5f);
    EXPECT_FLOAT_EQ(guard->vAimPoint.x, hand.x);
    EXPECT_FLOAT_EQ(guard->vAimPoint.y, hand.y);
    EXPECT_FLOAT_EQ(guard->vAimPoint.z, hand.z);
}

} // namespace

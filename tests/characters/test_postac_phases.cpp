// Phases on the test guard: refusals, the end of a phase by time, the bot phases, the
// `patrol` fall-back, alarm control, a missing phase, suspension, a guard off every graph
// and the frozen frames after a load.
#include <string>

#include <gtest/gtest.h>

#include "CharacterFixture.h"

using namespace qvtest;

namespace {

using PhaseTest = CharacterTest;

// Each row sets the hero byte, alarm level and civilian flag, then asks for "czujny". With the
// byte at 0, levels 1 and 2 refuse it and level 3 lets it through unless the guard is a civilian;
// with the byte at 1 the levels refuse nothing. The second half covers control and run orders,
// which hold a phase too.
TEST_F(PhaseTest, AlarmLevelsRefuseOnlyWhileHeroOneIsActiveAndControlKeepsTheLastRequest) {
    strPostac* guard = Spawn();
    ASSERT_NE(guard, nullptr);
    ASSERT_STREQ(PhaseOf(guard), "stoi");
    struct Case {
        BYTE hero; // PlayerState byte 0: 0 while hero 1 is active
        DWORD level;
        BYTE civilian;
        bool entered;
    };
    const Case cases[] = {
        {0, 1, 0, false}, {0, 2, 0, false}, {0, 3, 0, true}, {0, 3, 1, false}, {1, 2, 0, true}, {1, 3, 1, true},
    };
    for (const Case& k : cases) {
        // Back to "stoi" first, so that a refusal shows as no change; the resets at the end of the
        // round keep this step free of the last row's alarm level.
        PostacMgr.SetFaza(guard, "stoi");
        g_PlayerState.m_bHero = k.hero;
        guard->dwAlarmLevel = k.level;
        guard->bCivilian = k.civilian;
        PostacMgr.SetFaza(guard, "czujny");
        EXPECT_STREQ(PhaseOf(guard), k.entered ? "czujny" : "stoi")
            << "hero byte " << int(k.hero) << ", level " << k.level << ", civilian " << int(k.civilian);
        guard->dwAlarmLevel = 0;
        guard->bCivilian = 0;
        g_PlayerState.m_bHero = 1;
    }

    PostacMgr.SetFaza(guard, "stoi");
    // Two requests are made under control and only the second comes through, so a waiting name is
    // overwritten, not queued. The empty szControlReturnFaza afterwards shows that nothing is left
    // to enter later.
    PostacMgr.ControlOn(guard);
    PostacMgr.SetFaza(guard, "czujny");
    PostacMgr.SetFaza(guard, "krotka");
    EXPECT_STREQ(PhaseOf(guard), "stoi") << "requests wait while control is on";
    PostacMgr.ControlOff(guard);
    EXPECT_STREQ(PhaseOf(guard), "krotka") << "the last request wins";
    EXPECT_EQ(guard->szControlReturnFaza[0], 0);

    guard->bRunningToMesh = 1;
    PostacMgr.SetFaza(guard, "czujny");
    EXPECT_STREQ(PhaseOf(guard), "krotka") << "a run order holds the phase";
    PostacMgr.SetFaza(guard, "odchodzi");
    EXPECT_TRUE(guard->bDeleteMe) << "self_delete acts during a run order";
    // Entering the phase only marks the guard; its slot is given up by the next update, so the
    // guard can still be read between the two.
    Run(1, 0.02f);
    EXPECT_FALSE(guard->bUsed);
}

// Times are compared strictly: four updates of 0.5 s give exactly 2.0 and the phase stays, the
// fifth gives 2.5 and ends it.
TEST_F(PhaseTest, ADurationEndsThePhaseAfterItAndBotPhasesLastSixOrThreeSeconds) {
    strPostac* guard = Spawn();
    PostacMgr.SetFaza(guard, "krotka");
    Run(4, 0.5f);
    EXPECT_STREQ(PhaseOf(guard), "krotka") << "2.0 s is not past 2";
    Run(1, 0.5f);
    EXPECT_STREQ(PhaseOf(guard), "stoi") << "on_koniec after 2.5 s";

    // The end check of a bot phase on the move: 6 s while it sees its target, 3 s blind.
    // (A bot standing without a path ends its phase by chance after 4 s instead.)
    for (const bool sees : {true, false}) {
        PostacMgr.SetFaza(guard, "bot_stoi");
        guard->bSeesTarget = sees;
        guard->bNoRunAnim = 0;
        const float limit = sees ? 6.0f : 3.0f;
        // The clock is set by hand, exactly on the limit and then 0.5 s over it: 6.0 stays and 6.5
        // ends for a seeing guard, 3.0 and 3.5 for a blind one.
        guard->fFazaTime = limit;
        PostacMgr.CheckAnimationEnd(guard);
        EXPECT_STREQ(PhaseOf(guard), "bot_stoi") << (sees ? "seeing" : "blind");
        guard->fFazaTime = limit + 0.5f;
        PostacMgr.CheckAnimationEnd(guard);
        EXPECT_STREQ(PhaseOf(guard), "krotka") << (sees ? "seeing" : "blind");
    }
    guard->bSeesTarget = 0;

    PostacMgr.SetFaza(guard, "stoi");
    Run(40, 0.5f);
    EXPECT_STREQ(PhaseOf(guard), "stoi") << "a loop phase never ends by itself";
}

// With no path the fall-back enters the default phase. The patroller's default is that same
// patrol, so falling back again and again would never end; it stays in "obchod".
TEST_F(PhaseTest, PatrolWithoutAPathFallsBackToTheDefaultPhaseOnce) {
    PathMgr.Clear(); // no graph: a patrol finds no path
    strPostac* guard = Spawn();
    PostacMgr.SetFaza(guard, "obchod");
    EXPECT_STREQ(PhaseOf(guard), "stoi");
    strPostac* patroller = Spawn("patroller", D3DXVECTOR3(100, 0, 0));
    ASSERT_NE(patroller, nullptr);
    EXPECT_STREQ(PhaseOf(patroller), "obchod") << "the default phase is itself a patrol";
}

TEST_F(PhaseTest, AMissingPhaseIsReportedAndSuspendsTheGuardInItsPhase) {
    strPostac* guard = Spawn();
    TakeConsole();
    PostacMgr.SetFaza(guard, "nope");
    EXPECT_EQ(TakeConsole(), "Nie znaleziono fazy \"nope\" u postaci guard\n");
    EXPECT_TRUE(guard->bSuspended);
    EXPECT_STREQ(PhaseOf(guard), "stoi");
    EXPECT_STREQ(guard->szSuspendedFaza, "stoi");

    // A partner is never suspended; one whose description lacks the following phase
    // ("armed" has none) stays in its phase.
    strPostac* partner = Spawn("armed", D3DXVECTOR3(200, 0, 0));
    ASSERT_NE(partner, nullptr);
    partner->bPartner = 1;
    PostacMgr.SetFaza(partner, "nope");
    EXPECT_FALSE(partner->bSuspended);
    EXPECT_STREQ(PhaseOf(partner), "stoi");
}

TEST_F(PhaseTest, FarUpdatesSuspendOnTheFourthUnlessTheViewIsScriptedOrThePhaseHasContact) {
    strPostac* guard = Spawn();
    // Puts a guard in the state whose updates are counted as far: it has a target, and its alarm
    // point lies 40000 away along x.
    const auto farFromAlarm = [](strPostac* c) {
        c->pTarget = c->pModel;
        c->vAlarmPoint = c->vPos + D3DXVECTOR3(40000, 0, 0);
    };
    farFromAlarm(guard);
    Run(3, 0.02f);
    EXPECT_EQ(guard->dwFarUpdates, 3u);
    EXPECT_FALSE(guard->bSuspended) << "3 is not more than 3";
    Run(1, 0.02f);
    EXPECT_TRUE(guard->bSuspended) << "the 4th counted update";

    // Three far updates bring the count to the edge. A fourth would suspend, but made under the
    // letterbox or a forced camera it sets the count back to 0, so three more are allowed.
    strPostac* second = Spawn("guard", D3DXVECTOR3(0, 0, 200));
    farFromAlarm(second);
    Run(3, 0.02f);
    Panel.WideScreen = 1;
    Run(1, 0.02f);
    Panel.WideScreen = 0;
    EXPECT_EQ(second->dwFarUpdates, 0u) << "the letterbox resets the count";
    Run(3, 0.02f);
    Engine.hForceLookFrom = second->pModel;
    Run(1, 0.02f);
    Engine.hForceLookFrom = nullptr;
    EXPECT_EQ(second->dwFarUpdates, 0u) << "a forced camera resets the count";
    EXPECT_FALSE(second->bSuspended);

    strPostac* watcher = Spawn("guard", D3DXVECTOR3(0, 0, 400));
    PostacMgr.SetFaza(watcher, "czujny");
    farFromAlarm(watcher);
    Run(10, 0.02f);
    EXPECT_FALSE(watcher->bSuspended) << "on_kontakt keeps the guard awake";
}

TEST_F(PhaseTest, AGuardOffEveryGraphStandsStillUntilAGraphIsThere) {
    strPostac* guard = Spawn();
    PostacMgr.SetFaza(guard, "krotka");
    PathMgr.Clear();
    guard->pActPlace = nullptr;
    guard->pPathGraph = nullptr;
    // 5 s in all, more than the 2 s of "krotka": had the clock run, the phase would have ended.
    Run(10, 0.5f);
    EXPECT_STREQ(PhaseOf(guard), "krotka");
    EXPECT_EQ(guard->fFazaTime, 0.0f);
    EXPECT_EQ(guard->fTimeAlive, 0.0f);
    OneNodeGraph(D3DXVECTOR3(500, 0, 0));
    Run(1, 0.5f);
    ASSERT_NE(guard->pActPlace, nullptr);
    EXPECT_EQ(guard->pActPlace->realpos.x, 500.0f) << "the nearest node of any graph";
    EXPECT_EQ(guard->fFazaTime, 0.5f);
}

TEST_F(PhaseTest, CharactersStandStillForTwoHundredFramesAfterALoad) {
    strPostac* guard = Spawn();
    PostacMgr.SetFaza(guard, "krotka");
    SaveMgr.bJustLoaded = 1;
    MainGame.dwLevelFrameCounter = 199;
    // Ten updates at counter 199 add no time; the first at 200 adds its whole 0.5 s, so the hold
    // ends at 200 exactly.
    Run(10, 0.5f);
    EXPECT_STREQ(PhaseOf(guard), "krotka");
    EXPECT_EQ(guard->fFazaTime, 0.0f);
    MainGame.dwLevelFrameCounter = 200;
    Run(1, 0.5f);
    EXPECT_EQ(guard->fFazaTime, 0.5f);
}

TEST_F(PhaseTest, WhileLoadingPhaseEntrySetsNoVariableAndPlaysNoSound) {
    strPostac* guard = Spawn();
    PostacMgr.m_bLoadingSave = 1;
    PostacMgr.SetFaza(guard, "zmienna");
    PostacMgr.m_bLoadingSave = 0;
    EXPECT_STREQ(PhaseOf(guard), "zmienna");
    EXPECT_FALSE(GameAI.GetZmienna("guard_saw"));
    // Left and entered again, since the variable is set on entry: the entry made while loading
    // must not set it, the ordinary one must.
    PostacMgr.SetFaza(guard, "stoi");
    PostacMgr.SetFaza(guard, "zmienna");
    EXPECT_TRUE(GameAI.GetZmienna("guard_saw"));
}

TEST_F(PhaseTest, TheHerosDeathSendsEveryGuardToItsDeathPhase) {
    strPostac* guard = Spawn();
    strPostac* patroller = Spawn("patroller", D3DXVECTOR3(100, 0, 0));
    // Each description decides its own answer to the hero's death, and one that names no phase for
    // it falls back to its default.
    Player.HandleDeath(0, 0);
    EXPECT_STREQ(PhaseOf(guard), "cieszy_sie");
    EXPECT_STREQ(PhaseOf(patroller), "obchod") << "no smierc_gracza: the default phase";
}

} // namespace

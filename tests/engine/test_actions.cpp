#include <string>

#include <gtest/gtest.h>

#include "game/MainGame.h"

#include "WorldFixture.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "engine/GameAI.h"
#include "player/Player.h"

using qvtest::WorldTest;

namespace {

class ActionTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_TRUE(LoadText(Fixture("behaviour/actions.w")));
        GameAI.ClearZmienne();
        g_StandInCalls.clear();
    }
    static void Frame(float seconds) {
        Engine.fFrameTime = seconds;
        EngineObject.Update();
    }
};

} // namespace

TEST_F(ActionTest, RunOnceAndMinimumIntervalGuardTheRun) {
    HOBJECT once = Named("once");
    EngineObject.RunAction(once, false);
    EXPECT_TRUE(once->bHasRun);
    once->bInProgress = 0;
    g_StandInCalls.clear();
    EngineObject.RunAction(once, false);
    EXPECT_TRUE(g_StandInCalls.empty()); // run once: nothing more

    HOBJECT timed = Named("timed");
    EngineObject.RunAction(timed, false);
    timed->bInProgress = 0;
    timed->fTimeSinceRun = 4.9f;
    EngineObject.RunAction(timed, false);
    EXPECT_FLOAT_EQ(timed->fTimeSinceRun, 4.9f);
    timed->fTimeSinceRun = 5.0f;
    EngineObject.RunAction(timed, false);
    EXPECT_FLOAT_EQ(timed->fTimeSinceRun, 0.0f);
}

TEST_F(ActionTest, EffectsRunInTheirOrder) {
    tree.Write("music/a.ogg", "ogg");
    EngineObject.RunAction(Named("once"), false);
    const std::vector<std::string> expected = {"CObjective::SetText HINT1", "CObjective::SetObjective OBJ1"};
    EXPECT_EQ(g_StandInCalls, expected);
    EXPECT_STREQ(MainGame.szCurrentMusic, "music\\a.ogg");
    MainGame.PlayMusic(nullptr);
    EXPECT_TRUE(GameAI.IsSet("once_ran"));
    EXPECT_TRUE(Named("once")->bInProgress);
}

// Variables, the player's use, the time speed's threshold, a hero kill, one shake per
// object in a row and the default/destination alternation.
TEST_F(ActionTest, ExecutorGuardsAndRules) {
    ASSERT_TRUE(LoadText(Fixture("behaviour/executor.w")));
    const auto run = [](const char* name, bool byPlayer) {
        HOBJECT h = Named(name);
        h->bInProgress = 0;
        EngineObject.RunAction(h, byPlayer);
        return h->bHasRun != 0;
    };
    EXPECT_FALSE(run("guarded", false)) << "needed is not set";
    GameAI.SetZmienna("needed", nullptr);
    GameAI.SetZmienna("forbidden", nullptr);
    EXPECT_FALSE(run("guarded", false)) << "forbidden is set";
    GameAI.UnsetZmienna("forbidden", nullptr);
    EXPECT_TRUE(run("guarded", false));

    EXPECT_FALSE(run("no_player", true)) << "the player may not use it";
    Named("guarded")->bHasRun = 0;
    g_PlayerState.m_bDead = 1;
    EXPECT_FALSE(run("guarded", true)) << "a dead player uses nothing";
    g_PlayerState.m_bDead = 0;
    EXPECT_TRUE(run("guarded", true));

    const float speed = g_Settings.GlobalTimeSpeed;
    run("tiny", false);
    EXPECT_EQ(g_Settings.GlobalTimeSpeed, speed) << "0.01 is not above the threshold";
    run("slow", false);
    EXPECT_FLOAT_EQ(g_Settings.GlobalTimeSpeed, 0.5f);
    g_Settings.GlobalTimeSpeed = speed;

    g_PlayerState.m_fHealth = 100.0f;
    run("killer", false);
    EXPECT_LT(g_PlayerState.m_fHealth, 0.0f) << "\"HERO\" in any case kills the player";
    g_PlayerState = PlayerState{};

    HOBJECT shaker = Named("shaker");
    run("shaker", false);
    EXPECT_EQ(EngineObject.hLastShaker, shaker);
    EXPECT_TRUE(Camera.ShakeState.bScreenOn);
    Camera.StopShakes();
    run("shaker", false);
    EXPECT_FALSE(Camera.ShakeState.bScreenOn) << "the same object does not shake twice in a row";

    HOBJECT toggle = Named("toggle");
    run("toggle", false);
    EXPECT_TRUE(GameAI.IsSet("went_there"));
    toggle->bAtDestination = 1;
    run("toggle", false);
    EXPECT_TRUE(GameAI.IsSet("came_back"));
}

TEST_F(ActionTest, ACycleOfImmediateGiveActionsEndsAtTheDepthLimit) {
    EngineObject.RunAction(Named("ping"), false);
    EXPECT_NE(TakeConsole().find("ERROR in EngineObject.cpp: action chain too deep at "), std::string::npos);
}

TEST_F(ActionTest, DoorOpensEightyDegreesFromHalfToOneAndAHalfTimesItsSpeed) {
    g_Settings.bGameInProgress = true;
    MainGame.dwLevelFrameCounter = 300;
    HOBJECT door = Named("door");
    EngineObject.RunAction(door, false);
    ASSERT_FLOAT_EQ(door->fDoorTargetAngle, 80.0f);
    Frame(0.1f);
    EXPECT_NEAR(door->fDoorAngle, 80.0f * 0.1f * 0.5f, 1e-4); // starts at half speed
    float previous = door->fDoorAngle;
    while (door->bInProgress) {
        const float f = previous / 80.0f + 0.5f;
        Frame(0.01f);
        if (door->fDoorAngle < 80.0f) {
            EXPECT_NEAR(door->fDoorAngle - previous, 80.0f * 0.01f * f, 1e-3);
        }
        previous = door->fDoorAngle;
    }
    EXPECT_FLOAT_EQ(door->fDoorAngle, 80.0f);
    EXPECT_TRUE(door->bAtDestination);
    g_Settings.bGameInProgress = false;
}

TEST_F(ActionTest, ExplosionReachesUpTo320UnitsAndFallsOffLinearly) {
    // Objects between the centre and the others would shelter them: out of the segment
    // queries, so only the distance counts here.
    for (const char* name : {"once", "timed", "ping", "pong", "door", "crate", "far"})
        EEngine::SetObjectFlags(Named(name), 0x80, 0x80);
    const D3DXVECTOR3 centre(0.0f, 0.0f, 0.0f);
    EEngine::HandleExplosion(&centre, 1.0f);
    EXPECT_FLOAT_EQ(Named("far")->fHP, 10.0f); // exactly 320: untouched
    EXPECT_NEAR(Named("lid")->fHP, 10.0f - (1.0f - 319.0f / 320.0f) * 600.0f, 1e-3);
    HOBJECT crate = Named("crate");
    EXPECT_NEAR(crate->fHP, 10.0f - (1.0f - 100.0f / 320.0f) * 600.0f, 1e-3);
    EXPECT_NEAR(crate->fDeathCountdown, 100.0f / 320.0f + 0.1f, 1e-5);
}

TEST_F(ActionTest, DeathCountdownKillsAndTheDeathReplacesAndDestroys) {
    HOBJECT crate = Named("crate");
    crate->fDeathCountdown = 0.2f;
    Frame(0.1f);
    EXPECT_FALSE(crate->bDead);
    Frame(0.1f);
    EXPECT_TRUE(crate->bDead);
    EXPECT_TRUE(GameAI.IsSet("crate_dead"));
    EXPECT_NE(Named("crate_broken"), nullptr);
    HOBJECT lid = Named("lid");
    EXPECT_FLOAT_EQ(lid->fDeathCountdown, 0.4f); // set to 0.5, then counted in the same pass
    g_StandInCalls.clear();
    EngineObject.HandleDeath(crate);
    EXPECT_TRUE(g_StandInCalls.empty()); // dies once
    for (int i = 0; i < 6; ++i) Frame(0.1f);
    EXPECT_TRUE(lid->bDead);
}

TEST_F(ActionTest, BulletsLowerHitPointsAndKillAtZero) {
    HOBJECT far = Named("far");
    const D3DXVECTOR3 p(0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(EEngine::HandleBulletHit(far, &p, &p, 4.0f, 0));
    EXPECT_FLOAT_EQ(far->fHP, 6.0f);
    EXPECT_TRUE(EEngine::HandleBulletHit(far, &p, &p, 6.0f, 0));
    EXPECT_FALSE(EEngine::HandleBulletHit(far, &p, &p, 6.0f, 0)); // already dead
    EXPECT_FLOAT_EQ(far->fHP, 0.0f);
}

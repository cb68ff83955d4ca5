#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "game/MainGame.h"
#include "game/Objective.h"

#include "WorldFixture.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "engine/GameAI.h"
#include "player/FX.h"
#include "player/Player.h"
#include "support/MathExpect.h"

using qvtest::WorldTest;

namespace {

class ActionTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_TRUE(LoadText(Fixture("behaviour/actions.w")));
        GameAI.ClearZmienne();
        g_CallLog.clear();
    }
};

} // namespace

TEST_F(ActionTest, RunOnceAndMinimumIntervalGuardTheRun) {
    HOBJECT once = Named("once");
    EngineObject.RunAction(once, false);
    EXPECT_TRUE(once->bHasRun);
    once->bInProgress = 0;
    g_CallLog.clear();
    EngineObject.RunAction(once, false);
    EXPECT_TRUE(g_CallLog.empty()); // run once: nothing more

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
    EXPECT_STREQ(Objective.m_szTitle, "OBJ1");
    EXPECT_EQ(Objective.m_bHintOpen, 1); // the hint (a key without text) opens the frame
    Objective.Clear();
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
    g_CallLog.clear();
    EngineObject.HandleDeath(crate);
    EXPECT_TRUE(g_CallLog.empty()); // dies once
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

// --- Motion ---

namespace {

class MotionTest : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        AddSocketFile("meshes\\door.x", "handle", D3DXVECTOR3(0.0f, 10.0f, 0.0f));
        ASSERT_TRUE(LoadText(Fixture("behaviour/motion.w")));
        g_Settings.bGameInProgress = true;
        MainGame.dwLevelFrameCounter = 300;
        g_PlayerState.m_fHealth = 100.0f;
    }
    void TearDown() override {
        g_Settings.bGameInProgress = false;
        g_PlayerState = PlayerState{};
        MeshSocketsMgr.dwNumFiles = 0;
        ActionTest::TearDown();
    }
};

} // namespace

// The translation runs along the normalised direction at its speed, stops exactly at its
// distance, comes back the same way on the next run, and drains the hero's health on
// every frame it runs and on no other (the hero counts damage double and meanwhile
// regains 4 a second).
TEST_F(MotionTest, TranslationGoesAndComesBackDrainingHealthWhileItMoves) {
    MainGame.dwLevelFrameCounter = 300; // the hero's health changes from frame 60
    const float drained = 100.0f - (2 * 10.0f - 4.0f) * 0.7f;
    HOBJECT slider = Named("slider");
    EngineObject.RunAction(slider, false);
    Frame(0.1f);
    qvtest::ExpectVec(slider->vPos, D3DXVECTOR3(20.0f, 0.0f, 0.0f));
    EXPECT_TRUE(slider->bInProgress);
    Frame(0.3f);
    Frame(0.3f); // overshoots: held at the distance
    qvtest::ExpectVec(slider->vPos, D3DXVECTOR3(60.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(slider->fMotionDistance, 50.0f);
    EXPECT_FALSE(slider->bInProgress);
    EXPECT_TRUE(slider->bAtDestination);
    EXPECT_NEAR(g_PlayerState.m_fHealth, drained, 1e-4f);
    Frame(0.1f);
    EXPECT_NEAR(g_PlayerState.m_fHealth, drained, 1e-4f) << "no drain once it stopped";

    EngineObject.RunAction(slider, false);
    Frame(0.2f);
    qvtest::ExpectVec(slider->vPos, D3DXVECTOR3(40.0f, 0.0f, 0.0f));
    Frame(1.0f);
    qvtest::ExpectVec(slider->vPos, D3DXVECTOR3(10.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(slider->fMotionDistance, 0.0f);
    EXPECT_FALSE(slider->bInProgress);
    EXPECT_FALSE(slider->bAtDestination);

    // Nothing to move: the motion ends in the first frame and still flips the state.
    HOBJECT idle = Named("idle");
    EngineObject.RunAction(idle, false);
    Frame(0.1f);
    EXPECT_FALSE(idle->bInProgress);
    EXPECT_TRUE(idle->bAtDestination);
    qvtest::ExpectVec(idle->vPos, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    MainGame.dwLevelFrameCounter = 0;
}

// The knob turns to 45 degrees at 45 a second before the door swings, sits on the door's
// socket turned about the door's forward axis, and turns back only once the door closed.
TEST_F(MotionTest, KnobTurnsBeforeTheDoorOpensAndBackAfterItClosed) {
    HOBJECT door = Named("knob_door");
    HOBJECT knob = Named("door_knob");
    EngineObject.RunAction(door, false);
    ASSERT_TRUE(door->bKnobPhase);
    Frame(0.5f);
    EXPECT_FLOAT_EQ(door->fKnobAngle, 22.5f);
    EXPECT_FLOAT_EQ(door->fDoorAngle, 0.0f);
    Frame(0.6f);
    EXPECT_FLOAT_EQ(door->fKnobAngle, 45.0f);
    EXPECT_FALSE(door->bKnobPhase);
    EXPECT_FLOAT_EQ(door->fDoorAngle, 0.0f) << "the door waits for the knob";
    Frame(0.1f);
    EXPECT_NEAR(door->fDoorAngle, 80.0f * 0.1f * 0.5f, 1e-4f);
    qvtest::ExpectVec(knob->vPos, D3DXVECTOR3(0.0f, 10.0f, 0.0f));
    EXPECT_NEAR(std::acos(std::clamp(D3DXVec3Dot(&knob->Rotation.vUp, &door->Rotation.vUp), -1.0f, 1.0f)),
                45.0f * D3DX_PI / 180.0f, 1e-3f);
    while (door->bInProgress) Frame(0.05f);
    EXPECT_FLOAT_EQ(door->fDoorAngle, 80.0f);
    EXPECT_FLOAT_EQ(door->fKnobAngle, 45.0f);
    const D3DXVECTOR3 closedForward(0.0f, 0.0f, 1.0f); // a door placed without angles
    EXPECT_NEAR(std::acos(std::clamp(D3DXVec3Dot(&door->Rotation.vForward, &closedForward), -1.0f, 1.0f)),
                80.0f * D3DX_PI / 180.0f, 1e-3f)
        << "the door swings from its base orientation";

    EngineObject.RunAction(door, false); // closing
    int framesWithTheDoorOpen = 0;
    while (door->fDoorAngle > 0.0f) {
        EXPECT_FLOAT_EQ(door->fKnobAngle, 45.0f) << "the knob stays while the door closes";
        Frame(0.05f);
        ++framesWithTheDoorOpen;
        ASSERT_LT(framesWithTheDoorOpen, 1000);
    }
    EXPECT_TRUE(door->bInProgress) << "closed: the knob turns back next";
    EXPECT_TRUE(door->bKnobPhase);
    Frame(0.5f);
    EXPECT_FLOAT_EQ(door->fKnobAngle, 22.5f);
    EXPECT_TRUE(door->bInProgress);
    Frame(0.6f);
    EXPECT_FLOAT_EQ(door->fKnobAngle, 0.0f);
    EXPECT_FALSE(door->bInProgress);
    EXPECT_FALSE(door->bAtDestination);
}

// --- Hits, explosions and deaths ---

namespace {

class HitTest : public qvtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_TRUE(LoadText(Fixture("behaviour/hits.w")));
        GameAI.ClearZmienne();
        for (const char* name : {"pane", "crate1", "crate2", "crate3", "crate4", "crate5"})
            EEngine::CreatePhysics(Named(name), false);
    }
    void TearDown() override {
        g_Settings.raporttechs = 0;
        WorldTest::TearDown();
    }
    // Takes the crates, the pane and the named objects out of the segment queries, so
    // that they shelter nothing from an explosion.
    void OutOfQueries(std::initializer_list<const char*> more) {
        for (const char* name : {"pane", "crate1", "crate2", "crate3", "crate4", "crate5"})
            EEngine::SetObjectFlags(Named(name), 0x80, 0x80);
        for (const char* name : more) EEngine::SetObjectFlags(Named(name), 0x80, 0x80);
    }
    // The objects an explosion pushed, from the trace, in order.
    std::vector<std::string> Pushed() {
        std::vector<std::string> names;
        const std::string trace = tree.Read("!techs.txt");
        const std::string marker = "Przed impulsem z eksplozji ";
        for (size_t at = trace.find(marker); at != std::string::npos; at = trace.find(marker, at + 1)) {
            const size_t from = at + marker.size();
            names.push_back(trace.substr(from, trace.find('\n', from) - from));
        }
        return names;
    }
    const D3DXVECTOR3 centre{0.0f, 0.0f, 0.0f};
};

} // namespace

// At most four loose bodies within 256 units are pushed, in slot order; a glass pane is
// killed outright and never pushed.
TEST_F(HitTest, ExplosionPushesAtMostFourBodiesAndKillsAPaneOutright) {
    for (const char* name : {"pane", "crate1", "crate5"}) ASSERT_NE(Named(name)->pRigidBody, nullptr) << name;
    g_Settings.raporttechs = 1;
    EEngine::HandleExplosion(&centre, 0.001f);
    const std::vector<std::string> expected = {"crate1", "crate2", "crate3", "crate4"};
    EXPECT_EQ(Pushed(), expected);
    EXPECT_FLOAT_EQ(Named("pane")->fHP, -1.0f);
    EXPECT_NEAR(Named("pane")->fDeathCountdown, 5.0f / 320.0f + 0.1f, 1e-5f);
}

// The wall between the centre and the post shelters it, but not a pane from breaking.
// Everything else is out of the segment queries, so only the wall can shelter.
TEST_F(HitTest, ShelteredObjectsKeepTheirHitPoints) {
    OutOfQueries({"post", "guarded"});
    EEngine::HandleExplosion(&centre, 1.0f);
    EXPECT_FLOAT_EQ(Named("post")->fHP, 10.0f);
    EXPECT_FLOAT_EQ(Named("pane")->fHP, -1.0f);
    EXPECT_FALSE(GameAI.IsSet("victim_dead"));

    EEngine::SetObjectFlags(Named("wall"), 0x80, 0x80);
    EEngine::HandleExplosion(&centre, 1.0f);
    EXPECT_NEAR(Named("post")->fHP, 10.0f - (1.0f - 200.0f / 320.0f) * 600.0f, 1e-3f);
    EXPECT_TRUE(GameAI.IsSet("victim_dead")) << "below the post's threshold: the other dies";
}

// Hit points equal to the threshold kill nobody; below it, the other object dies.
TEST_F(HitTest, TheOtherObjectDiesOnlyBelowTheThreshold) {
    HOBJECT post = Named("post");
    EXPECT_FALSE(EEngine::HandleBulletHit(post, &centre, &centre, 4.0f, 0));
    EXPECT_FLOAT_EQ(post->fHP, 6.0f);
    EXPECT_FALSE(Named("victim")->bDead);
    EXPECT_FALSE(EEngine::HandleBulletHit(post, &centre, &centre, 0.5f, 0));
    EXPECT_TRUE(Named("victim")->bDead);
    EXPECT_TRUE(GameAI.IsSet("victim_dead"));
}

// While its variable is unset the object takes no bullet, and neither an explosion's
// countdown nor a direct kill ends it; once set, it dies.
TEST_F(HitTest, HandleDeathIfKeepsTheObjectAliveUntilItsVariableIsSet) {
    HOBJECT guarded = Named("guarded");
    EXPECT_FALSE(EEngine::HandleBulletHit(guarded, &centre, &centre, 50.0f, 0));
    EXPECT_FLOAT_EQ(guarded->fHP, 10.0f);
    OutOfQueries({"guarded"});
    EEngine::HandleExplosion(&centre, 1.0f);
    ASSERT_GT(guarded->fDeathCountdown, 0.0f);
    for (int i = 0; i < 10; ++i) Frame(0.1f);
    EngineObject.HandleDeath(guarded);
    EXPECT_FALSE(guarded->bDead);
    EXPECT_FALSE(GameAI.IsSet("guarded_dead"));

    GameAI.SetZmienna("may_die", nullptr);
    EngineObject.HandleDeath(guarded);
    EXPECT_TRUE(guarded->bDead);
    EXPECT_TRUE(GameAI.IsSet("guarded_dead"));
}

// The hero's body of stick mode is never killed, and every attempt says so.
TEST_F(HitTest, TheHeroStickBodyRefusesEveryDeath) {
    HOBJECT stick = Named("hero_stick");
    TakeConsole();
    EngineObject.HandleDeath(stick);
    EEngine::HandleBulletHit(stick, &centre, &centre, 5.0f, 0);
    const std::string console = TakeConsole();
    const std::string line = "FATAL! Cannot kill HeroStick! Operation aborted for hero_stick";
    const size_t first = console.find(line);
    ASSERT_NE(first, std::string::npos) << console;
    EXPECT_NE(console.find(line, first + 1), std::string::npos) << "said at every attempt";
    EXPECT_FALSE(stick->bDead);
    EXPECT_FALSE(GameAI.IsSet("stick_dead"));
    EXPECT_NE(tree.Read("!error.txt").find(line), std::string::npos);
}

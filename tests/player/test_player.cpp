// The hero on the demo world: damage and regeneration by difficulty, falls, explosions,
// the countdown, the use distance, cover markers, light exposure, footstep files, the
// ladder, and the saved block.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "../engine/WorldFixture.h"
#include "app/CommandMgr.h"
#include "app/Helpers.h"
#include "app/SaveStream.h"
#include "engine/ActionParams.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "engine/Env.h"
#include "engine/GameAI.h"
#include "engine/SegmentQuery.h"
#include "audio/SoundMgr.h"
#include "game/MainGame.h"
#include "game/SaveMgr.h"
#include "physics/PlayerSlide.h"
#include "platform/dinput/dinput.h"
#include "player/Bronie.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "support/AudioFiles.h"
#include "support/MathExpect.h"

using namespace qvtest;

namespace {

// Drives the hero's steps on a real loaded world and compares health, position, timers and saved
// bytes with worked numbers. The hero, his state block, cover, bindings and saves are global
// objects, so a test pokes their fields, calls one step or a run of frames, and reads the fields
// back. The main fixture loads the demo world first, then fixes the frame length, difficulty and
// level frame counter that the expected figures rest on. A second fixture adds a temporary file
// for save and load, a third builds a tiny world from text, and the last test needs no world.
constexpr float kHeroFrame = 0.02f;
constexpr long kSavedBlockBytes = 851; // no bezier path name, no countdown

class HeroTest : public DemoWorldTest {
protected:
    void SetUp() override {
        DemoWorldTest::SetUp();
        // The world has to be loaded before the hero is checked and his state copied, since the
        // lines after this one work on what loading left behind.
        ASSERT_TRUE(Engine.ProcessStartWorld(kDemoWorld));
        ASSERT_NE(Player.m_hHero, nullptr);
        savedState = g_PlayerState;
        // The frame length is held twice, by the engine and by the player, and both are set so
        // that 50 frames make one second whichever a step reads.
        Engine.fFrameTime = kHeroFrame;
        Player.m_fFrameTime = kHeroFrame;
        // 300 is past both start-of-level limits tested below: health is frozen before frame 60,
        // and landings are still free at frame 200.
        MainGame.dwLevelFrameCounter = 300;
        g_Settings.Difficulty = 1;
        g_Settings.bGameInProgress = true;
        g_PlayerState.m_bHero = 1;
        g_PlayerState.m_fHealth = 100.0f;
        // Throws away what loading printed, so that a test searching the console finds its own
        // messages.
        TakeConsole();
    }
    void TearDown() override {
        // The state block is a global that outlives the test, so a death or changed health must be
        // undone here.
        g_PlayerState = savedState;
        MainGame.dwLevelFrameCounter = 0;
        DemoWorldTest::TearDown();
    }
    // Health after one call of the step with no time passing (no regeneration).
    template <typename Step> float HealthAfter(Step step) {
        g_PlayerState.m_fHealth = 100.0f;
        const float frame = Engine.fFrameTime;
        Engine.fFrameTime = 0.0f;
        step();
        Engine.fFrameTime = frame;
        return g_PlayerState.m_fHealth;
    }
    void LookFrom(const D3DXVECTOR3& eye, const D3DXVECTOR3& direction) {
        // The view is built from a direction alone, and position and rotation are both set because
        // the detection tests depend on where the eye is as well as where it looks.
        ERotation view(&direction);
        Camera.SetPosition(&eye);
        Camera.SetTransform(&view);
    }
    PlayerState savedState{};
};

TEST_F(HeroTest, ABulletCostsTheSecondHeroEighteenAndKillsTheStealthHero) {
    dsc weapon{};
    // With difficulty 1, a weapon worth 10 costs the second hero 18, so 100 falls to 82.
    weapon.Enemy_Hit = 10.0f;
    SegmentHit hit;
    hit.hObject = Player.m_hHero;
    hit.vPoint = Player.m_vPos;
    HOBJECT shooter = Named("crate1");
    ASSERT_NE(shooter, nullptr);
    EXPECT_FLOAT_EQ(HealthAfter([&] { EXPECT_TRUE(Player.BulletHit(&weapon, &hit, shooter)); }), 82.0f);
    EXPECT_FLOAT_EQ(Player.m_fTimeSinceHit, 0.0f);
    // False means the hit was not taken by the hero. The shooter is compared with the hero's own
    // object, so the same hit that counted from crate1 is refused here.
    EXPECT_FALSE(Player.BulletHit(&weapon, &hit, Player.m_hHero)) << "the hero's own shot";
    hit.hObject = shooter;
    EXPECT_FALSE(Player.BulletHit(&weapon, &hit, shooter)) << "a hit elsewhere goes on down the chain";
    hit.hObject = Player.m_hHero;
    g_PlayerState.m_bHero = 0;
    // The returned health is ignored: for this hero the death flag and the console line are what
    // count.
    HealthAfter([&] { Player.BulletHit(&weapon, &hit, shooter); });
    EXPECT_EQ(g_PlayerState.m_bDead, 1);
    EXPECT_NE(TakeConsole().find("HandleDeath"), std::string::npos);
}

TEST_F(HeroTest, AnExplosionOfPowerOneAt768HurtsByDifficultyButNotBehindAWall) {
    const D3DXVECTOR3 open = Player.m_vPos + D3DXVECTOR3(768.0f, 0.0f, 0.0f);
    const struct {
        int difficulty;
        float cost;
    } cases[] = {{0, 20.0f}, {1, 32.0f}, {2, 80.0f}};
    // The same blast at the same distance is repeated with only the difficulty changed. Each round
    // starts from 100 health, so the costs do not add up.
    for (const auto& c : cases) {
        g_Settings.Difficulty = c.difficulty;
        EXPECT_NEAR(100.0f - HealthAfter([&] { Player.ExplosionDamage(&open, 1.0f); }), c.cost, 1e-3f)
            << "difficulty " << c.difficulty;
    }
    const D3DXVECTOR3 behindWall(0.0f, 0.0f, 368.0f); // wall1 stands between at z 300
    // 5 is a marker value: a blast that is felt resets the timer to 0, and one out of range leaves
    // it at 5. This tells a blocked blast from a distant one, though neither costs health.
    Player.m_fTimeSinceExplosion = 5.0f;
    EXPECT_FLOAT_EQ(HealthAfter([&] { Player.ExplosionDamage(&behindWall, 1.0f); }), 100.0f);
    EXPECT_FLOAT_EQ(Player.m_fTimeSinceExplosion, 0.0f) << "still felt";
    const D3DXVECTOR3 far = Player.m_vPos + D3DXVECTOR3(0.0f, 0.0f, 7000.0f);
    Player.m_fTimeSinceExplosion = 5.0f;
    Player.ExplosionDamage(&far, 1.0f);
    EXPECT_FLOAT_EQ(Player.m_fTimeSinceExplosion, 5.0f) << "beyond four radii";
}

TEST_F(HeroTest, HealthNeitherFallsNorRisesInTheFirst60Frames) {
    // 59 and 60 are the two sides of the limit. At 59 the loss of 10 is dropped; at 60 it is
    // applied as 20, leaving 80.
    MainGame.dwLevelFrameCounter = 59;
    EXPECT_FLOAT_EQ(HealthAfter([] { Player.HandleHealth(-10.0f); }), 100.0f);
    g_PlayerState.m_fHealth = 50.0f;
    // Called outside HealthAfter, so a full 0.02 s passes and regeneration would show if it were
    // not held back too.
    Player.HandleHealth(0.0f);
    EXPECT_FLOAT_EQ(g_PlayerState.m_fHealth, 50.0f);
    MainGame.dwLevelFrameCounter = 60;
    EXPECT_FLOAT_EQ(HealthAfter([] { Player.HandleHealth(-10.0f); }), 80.0f) << "damage counts double";
}

TEST_F(HeroTest, RegenerationFrom50To100TakesLongerTheFasterTheHeroMoves) {
    const struct {
        BYTE moving, running;
        float seconds;
    } cases[] = {{0, 0, 12.5f}, {1, 0, 25.0f}, {1, 1, 50.0f}};
    // Regaining 50 points in 12.5, 25 and 50 seconds means 4, 2 and 1 a second. Standing still
    // takes about 625 frames of 0.02 s.
    for (const auto& c : cases) {
        Player.m_bMoving = c.moving;
        Player.m_bRunning = c.running;
        g_PlayerState.m_fHealth = 50.0f;
        int frames = 0;
        // The cap of 10000 frames is 200 seconds, four times the slowest case, so a rate of zero
        // fails the check below and does not hang the test.
        while (g_PlayerState.m_fHealth < 100.0f && frames < 10000) {
            Player.HandleHealth(0.0f);
            ++frames;
        }
        EXPECT_NEAR(frames * kHeroFrame, c.seconds, 2 * kHeroFrame) << int(c.moving) << int(c.running);
    }
}

// In cover the body regenerates 20 a second standing and 10 walking; in its other
// states (shooting over, aiming, reloading) the rate is the hero's own, 4 standing still.
TEST_F(HeroTest, CoverRegenerationFollowsTheBodysState) {
    Player.m_bMoving = Player.m_bRunning = 0;
    const struct {
        DWORD state;
        float rate;
    } cases[] = {{STICK_STANDING, 20.0f},       {STICK_WALK_LEFT, 10.0f}, {STICK_WALK_RIGHT, 10.0f},
                 {STICK_SHOOT_OVER_LEFT, 4.0f}, {STICK_AIM_RIGHT, 4.0f},  {STICK_RELOAD, 4.0f}};
    for (const auto& c : cases) {
        // Cover is switched on just for the one call, so the body's state decides the rate.
        // Standing in cover gives 20 * 0.02 = 0.4 points in that frame, against 0.08 in the states
        // that use the hero's own rate.
        Stick.m_bOn = 1;
        Stick.m_dwState = c.state;
        g_PlayerState.m_fHealth = 50.0f;
        Player.HandleHealth(0.0f);
        Stick.m_bOn = 0;
        EXPECT_NEAR(g_PlayerState.m_fHealth - 50.0f, c.rate * kHeroFrame, 1e-4f) << "state " << c.state;
    }
}

// The grace after a load (a hit costs a fifth for 4 s) counts the save manager's seconds
// of play after the "Game loaded" prompt: frames spent waiting at the prompt do not use
// it up, whatever their length.
TEST_F(HeroTest, AHitSoonAfterALoadCostsAFifthHoweverLongThePromptWaited) {
    const D3DXVECTOR3 from = Player.m_vPos + D3DXVECTOR3(100.0f, 0.0f, 0.0f);
    Player.m_bMoving = Player.m_bRunning = 0;
    const float regenerated = 4.0f * kHeroFrame; // one frame standing still
    // Starts from 50, not 100, so that the frame's regeneration has room to show. Hit runs with
    // the normal frame time here, which is why 0.08 is taken off the expected costs.
    const auto cost = [&] {
        g_PlayerState.m_fHealth = 50.0f;
        Player.Hit(&from, 10.0f);
        return 50.0f - g_PlayerState.m_fHealth;
    };
    SaveMgr.bJustLoaded = 1;
    SaveMgr.fTimeSinceLoad = 0.0f;
    // Counted as frames, 300 would be 6 seconds and the grace of 4 would already be over. The
    // first hit must still be reduced, to 2.4 - 0.08 = 2.32.
    SaveMgr.dwFramesSinceLoad = 300; // six seconds of frames at the prompt, which stops the game's update
    for (int frame = 0; frame < 50; ++frame) SaveMgr.Update(); // one second of play
    EXPECT_NEAR(cost(), 10.0f * 0.6f * 0.2f * 2.0f - regenerated, 1e-4f);
    // 50 + 151 frames make 4.02 seconds of play, just over the limit, so the full cost returns: 12
    // - 0.08 = 11.92.
    for (int frame = 0; frame < 151; ++frame) SaveMgr.Update(); // past four seconds
    EXPECT_NEAR(cost(), 10.0f * 0.6f * 2.0f - regenerated, 1e-4f);
    SaveMgr.bJustLoaded = 0;
}

TEST_F(HeroTest, TheMovementRadiusSlowsOnlyStepsThatLeadOutward) {
    Player.m_fMovementRadius = 100.0f;
    Player.m_vMovementCentre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    // Worked for the third case, whose step ends at (70, 0, 10). d is the distance of that end
    // from the centre, about 70.71, and c is the cosine between the step and the way from the end
    // back to the centre, about -0.141. A negative c means the step leads outward.
    const float c = -10.0f / std::sqrt(5000.0f), d = std::sqrt(5000.0f);
    // The first factor weakens the step as it turns outward, here to about 0.943. The second fades
    // it from 1 at half the radius to 0 at the full radius, here about 0.586. Together k is about
    // 0.553, so a step of 20 becomes about 11.05 and ends at z 1.05.
    const float k = ((1.0f + c) * 0.4f + 0.6f) * (1.0f - (d - 50.0f) / 50.0f);
    const struct {
        const char* what;
        D3DXVECTOR3 from, to, expected;
    } cases[] = {
        {"within half the radius", {20, 0, 0}, {30, 0, 0}, {30, 0, 0}},
        {"straight in", {80, 0, 0}, {70, 0, 0}, {70, 0, 0}},
        {"past the centre's side, outward from the end", {70, 0, -10}, {70, 0, 10}, {70, 0, -10 + 20 * k}},
    };
    for (const auto& t : cases) {
        Player.m_vPos = t.from;
        D3DXVECTOR3 target = t.to;
        // The target is changed in place, while the start of the step is read from Player.m_vPos,
        // which therefore has to be set first.
        Player.ApplyMovementRadius(&target);
        EXPECT_TRUE(Near(target, t.expected, 1e-4f)) << t.what;
    }
}

// Taking cover with the use key ends that frame's input: the light key pressed with it
// does nothing, and the forced crouch does not count down.
TEST_F(HeroTest, TakingCoverEndsTheFramesInput) {
    CmdMgr.SetDefaultConfig();
    Player.m_hStickMarker = Named("cover_tall");
    // The remembered key states are cleared so that both keys count as newly pressed in this
    // frame.
    Player.m_bUseKey = Player.m_bStickKey = Player.m_bLightKey = 0;
    Player.m_dwForcedCrouch = 3;
    const BYTE light = Bronie.m_bLightOn;
    // Keys are pressed by going through the bindings, so the test holds whatever keys the default
    // configuration gives these commands.
    for (int command : {18, 9}) CmdMgr.m_KeyTable[CmdMgr.m_Bindings[command][0]] = 1;
    Player.HandleInputKeys();
    for (int command : {18, 9}) CmdMgr.m_KeyTable[CmdMgr.m_Bindings[command][0]] = 0;
    EXPECT_EQ(Stick.m_bOn, 1);
    EXPECT_EQ(Bronie.m_bLightOn, light);
    // Still 3: had the rest of the frame's input run, the crouch would have counted down.
    EXPECT_EQ(Player.m_dwForcedCrouch, 3u);
    Stick.Off();
}

// The developer key freezes the models and the effects together, and frees them again.
TEST_F(HeroTest, TheDeveloperFreezeKeyStopsModelsAndEffectsTogether) {
    CmdMgr.SetDefaultConfig();
    g_Settings.vorplinkad = true;
    Player.m_bDevKey1 = 0;
    // One press followed by one release flips the two switches once, so the first round freezes
    // and the second frees.
    for (bool frozen : {true, false}) {
        CmdMgr.m_KeyTable[CmdMgr.m_Bindings[68][0]] = 1;
        Player.HandleDeveloperKeys();
        CmdMgr.m_KeyTable[CmdMgr.m_Bindings[68][0]] = 0;
        // The second call lets the handler see the key up; without it the next round's press would
        // look like the same key still held.
        Player.HandleDeveloperKeys();
        EXPECT_EQ(g_Settings.UpdateModels, !frozen);
        EXPECT_EQ(g_Settings.bUpdateFX, !frozen);
    }
    g_Settings.vorplinkad = false;
}

TEST_F(HeroTest, ALandingAfterA300FallCosts57Point2) {
    const float y = Player.m_hHero->vPos.y;
    EXPECT_NEAR(100.0f - HealthAfter([&] {
                    // Off the ground before and on it now marks the frame of landing. The fall is
                    // measured from m_fFallStartY down to the hero's height, here 300.
                    Player.m_bWasOnGround = 0;
                    Player.m_bOnGround = 1;
                    Player.m_fFallStartY = y + 300.0f;
                    Player.UpdateMovement();
                }),
                57.2f, 1e-3f);
    // At frame 200 the same fall is still free, while ordinary damage has counted since frame 60.
    MainGame.dwLevelFrameCounter = 200;
    EXPECT_FLOAT_EQ(HealthAfter([&] {
                        Player.m_bWasOnGround = 0;
                        Player.m_bOnGround = 1;
                        Player.m_fFallStartY = y + 300.0f;
                        Player.UpdateMovement();
                    }),
                    100.0f)
        << "landings within the first 200 frames are free";
}

TEST_F(HeroTest, AFiveSecondCountdownFiresItsActionAfterFour) {
    Player.StartCountdown(Named("hero_step18"));
    ASSERT_EQ(Player.m_bCountdown, 1);
    int frames = 0;
    // The cap is 20 seconds of frames. The expected 4 seconds are 200 frames, with one and a half
    // frames allowed for rounding.
    while (Player.m_bCountdown && frames < 1000) {
        Player.UpdateCountdown();
        ++frames;
    }
    EXPECT_NEAR(frames * kHeroFrame, 4.0f, 1.5f * kHeroFrame);
    EXPECT_TRUE(GameAI.IsSet("countdown_done"));

    // Changing the first letter turns hero_countdown_end into a name no object has. The target is
    // looked up when the countdown starts, so the start is refused and reported at once.
    Named("hero_step18")->pActionParams->szCountdownActionOnFinish[0] = 'x'; // names no object
    Player.StartCountdown(Named("hero_step18"));
    EXPECT_EQ(Player.m_bCountdown, 0);
    EXPECT_NE(TakeConsole().find("Can't find Countdown target action object \"xero_countdown_end\""),
              std::string::npos);
}

TEST_F(HeroTest, AnObjectIsUsableAt128UnitsButNotAt128Point1) {
    HOBJECT ladder = Named("ladder2");
    ASSERT_NE(ladder, nullptr);
    const D3DXVECTOR3 north(0.0f, 0.0f, 1.0f);
    const float board = -698.0f; // between the rungs the view meets the ladder's board here
    // Looking straight along z makes the aim distance simply the gap in z, so 0.1 added to the
    // eye's offset is 0.1 added to the distance.
    LookFrom(D3DXVECTOR3(-540.0f, 100.0f, board - 128.0f), north);
    Player.UpdateActionDetection();
    EXPECT_EQ(Player.m_hActionObject, ladder);
    EXPECT_NEAR(Player.m_fAimDistance, 128.0f, 1e-3f);
    LookFrom(D3DXVECTOR3(-540.0f, 100.0f, board - 128.1f), north);
    Player.UpdateActionDetection();
    // The ladder is still hit and its distance measured, but beyond 128 it is no longer offered as
    // the action object.
    EXPECT_EQ(Player.m_hActionObject, nullptr);
    EXPECT_NEAR(Player.m_fAimDistance, 128.1f, 1e-3f);
}

TEST_F(HeroTest, ACoverMarkerIsOfferedFromTheFrontOnly) {
    const D3DXVECTOR3 at(-200.0f, 48.0f, -600.0f);
    HOBJECT marker = Engine.AddMeshObject(OT_MESH, "prefabs\\special\\hero_stick.x", 13, 0, &at, nullptr);
    ASSERT_NE(marker, nullptr);
    const D3DXVECTOR3 south(0.0f, 0.0f, -1.0f), north(0.0f, 0.0f, 1.0f);
    // Both views are 64 units from the marker, so only the side differs between the two checks.
    LookFrom(at - D3DXVECTOR3(0.0f, 0.0f, 64.0f), north); // facing its front (its axis +z)
    Player.m_hActionObject = Player.m_hPickupObject = nullptr;
    Player.UpdateStickDetection();
    EXPECT_EQ(Player.m_hStickMarker, marker);
    LookFrom(at + D3DXVECTOR3(0.0f, 0.0f, 64.0f), south);
    Player.UpdateStickDetection();
    EXPECT_EQ(Player.m_hStickMarker, nullptr) << "seen from behind";
    Engine.DeleteObject(marker);
}

TEST_F(HeroTest, TheStealthHeroInTheDarkIsUnseenWithinOneAndAQuarterSeconds) {
    // Ambient light, sky light and nearby lights are all removed, so the level the exposure sinks
    // towards is zero.
    for (DWORD& ambient : Environment.dwAmbientColor) ambient = 0;
    for (BYTE& sky : Environment.bSkyLightUse) sky = 0;
    g_PlayerState.m_bHero = 0;
    Player.m_bMoving = 0;
    Player.m_bCrouching = 0;
    Player.m_dwNumLights = 0;
    Player.m_fExposure = 1.0f;
    // 62 frames are 1.24 s and the 63rd makes 1.26 s, so the two checks close in on 1.25 s from
    // both sides.
    for (int frame = 0; frame < 62; ++frame) Player.UpdateExposure();
    EXPECT_GT(Player.m_fExposure, 0.0f) << "not before 1.24 s";
    Player.UpdateExposure();
    EXPECT_NEAR(Player.m_fExposure, 0.0f, 1e-5f);
    g_PlayerState.m_bHero = 1;
    Player.UpdateExposure();
    EXPECT_FLOAT_EQ(Player.m_fExposure, 1.0f) << "the other hero is always seen";
}

// In cover the light is measured, and the pain voice played, at the cover body's head
// (the camera's pivot, which leans out with him), not at the body: here the body stands
// on the dark yard while the head is over a lit crate.
TEST_F(HeroTest, InCoverTheLightAndThePainVoiceAreTakenAtTheHead) {
    tree.CopyFrom(std::filesystem::path(QV_DATA_DIR) / "voices", "voices");
    LoopbackSound sound;
    for (DWORD& ambient : Environment.dwAmbientColor) ambient = 0;
    for (BYTE& sky : Environment.bSkyLightUse) sky = 0;
    HOBJECT crate = Named("bw_crate");
    ASSERT_NE(crate, nullptr);
    // Only ambient entry 1 is lit and the crate is pointed at it. Light above zero can therefore
    // come only from the crate under the head, not from the yard under the body.
    crate->iAmbientLightIdx = 1;
    Environment.dwAmbientColor[1] = 0xFF404040;
    g_PlayerState.m_bHero = 0;
    Player.m_bMoving = Player.m_bCrouching = 0;
    ASSERT_NE(Stick.m_hBody, nullptr);
    const D3DXVECTOR3 body(-400.0f, 0.0f, 400.0f), head = crate->vPos + D3DXVECTOR3(0.0f, 60.0f, 0.0f);
    EEngine::SetObjectPosition(Stick.m_hBody, &body, false);
    Stick.m_vHead = head;
    Stick.m_bOn = 1;
    Player.m_fExposure = 0.0f;
    Player.m_fFrameTime = 10.0f; // long enough to reach the level at once
    Player.UpdateExposure();
    // Three channels of 0x40 give 3 * 64 / 255 = 0.753, their mean is 0.251, and the factor 2.2
    // brings the exposure to about 0.552.
    EXPECT_NEAR(Player.m_fExposure, 3.0f * 0x40 / 255.0f * 0.3333333f * 2.2f, 1e-4f) << "the crate's light";
    Player.m_fOuchTime = 5.0f;
    Player.PlayOuchVoice();
    Stick.m_bOn = 0;
    // Walks the sound manager's linked list to the first sound with "ouch" in its file name; the
    // list may end without one, hence the null check that follows.
    const strSound* voice = SoundMgr.m_pSounds;
    while (voice && !std::strstr(voice->szFileName, "ouch")) voice = voice->pNext;
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(Near(voice->vPosition, head, 1e-3f));
}

TEST_F(HeroTest, FootstepFilesFollowTheFloorMaterial) {
    const struct {
        DWORD material;
        bool left;
        int index;
        const char* file;
    } cases[] = {{0, true, 1, "sounds\\steps\\concreteL1.wav"}, {1, false, 5, "sounds\\steps\\metalR5.wav"},
                 {2, true, 3, "sounds\\steps\\woodL3.wav"},     {3, false, 2, "sounds\\steps\\sandR2.wav"},
                 {7, true, 4, "sounds\\steps\\glassL4.wav"},    {9, false, 1, "sounds\\steps\\concreteR1.wav"}};
    // The flag picks L or R and the index becomes the number in the name. Material 9 has no floor
    // of its own in the table and gets the concrete files, like material 0.
    for (const auto& c : cases) {
        char file[64];
        CPlayer::FootstepFile(c.material, c.left, c.index, file, sizeof file);
        EXPECT_STREQ(file, c.file);
    }
    // The demo ships the three floors the world uses.
    for (const char* floor : {"concrete", "metal", "wood"})
        for (const char* foot : {"L", "R"})
            for (int i = 1; i <= 5; ++i)
                EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(QV_DATA_DIR) / "sounds/steps" /
                                                    (std::string(floor) + foot + std::to_string(i) + ".wav")))
                    << floor << foot << i;
}

TEST_F(HeroTest, TheLadderDrawsTheHeroOnClimbsAt32AndLetsHimOffOntoTheLanding) {
    HOBJECT ladder = Named("ladder2");
    ASSERT_NE(ladder, nullptr);
    // He starts at height 60, below the ladder's bottom of 64, and 60 units in front of its line
    // at z -700, so he has to be both raised and drawn in.
    Player.m_vPos = D3DXVECTOR3(-540.0f, 60.0f, -760.0f);
    Player.DrabinaStart(ladder);
    ASSERT_EQ(Player.m_bOnLadder, 1);
    EXPECT_FLOAT_EQ(Player.m_fLadderBottom, 64.0f) << "64 over the floor the query finds";
    EXPECT_FLOAT_EQ(Player.m_fLadderTop, 410.0f);
    EXPECT_FLOAT_EQ(Player.m_fLadderTargetY, 64.0f) << "raised to the bottom";
    // Phase -1 is the time he is being drawn on. DrabinaUpdate moves him through it, and from
    // phase 0 on DrabinaHandleInput does the climbing.
    Player.DrabinaStart(ladder);
    EXPECT_EQ(Player.m_iLadderPhase, -1) << "a second start does nothing";
    while (Player.m_iLadderPhase == -1) Player.DrabinaUpdate();
    EXPECT_FLOAT_EQ(Player.m_vPos.z, -732.0f) << "32 in front of the ladder";
    CmdMgr.SetDefaultConfig();
    const float y = Player.m_vPos.y;
    CmdMgr.m_KeyTable[DIK_W] = 1; // one second of climbing up
    for (int frame = 0; frame < 50; ++frame) Player.DrabinaHandleInput();
    EXPECT_NEAR(Player.m_vPos.y - y, 32.0f, 1e-3f);
    CmdMgr.m_KeyTable[DIK_W] = 0;
    CmdMgr.m_KeyTable[DIK_S] = 1; // a tenth of a second sliding down
    for (int frame = 0; frame < 5; ++frame) Player.DrabinaHandleInput();
    // Up at 32 a second and down at 256: 5 frames of sliding lose 25.6 of the 32 gained, leaving
    // 6.4.
    EXPECT_NEAR(Player.m_vPos.y - y, 32.0f - 25.6f, 1e-3f);
    CmdMgr.m_KeyTable[DIK_S] = 0;
    Player.DrabinaHandleInput(); // the slide sound stops with the key
    EXPECT_EQ(Player.m_pLadderSlideSound, nullptr);
    CmdMgr.m_KeyTable[DIK_W] = 1;
    while (Player.m_iLadderPhase == 0) Player.DrabinaHandleInput();
    CmdMgr.m_KeyTable[DIK_W] = 0;
    EXPECT_FLOAT_EQ(Player.m_vPos.y, Player.m_fLadderTop + 1.0f);
    EXPECT_NEAR(Player.m_vLadderExit.z, -684.0f, 1e-3f) << "48 past the line, onto the landing";
    EXPECT_FLOAT_EQ(Player.m_vLadderExit.y, 426.0f);
    for (int frame = 0; frame < 100 && Player.m_bOnLadder; ++frame) Player.DrabinaUpdate();
    EXPECT_EQ(Player.m_bOnLadder, 0);
    EXPECT_NEAR(Player.m_vVelocity.z, -16.0f, 1e-3f) << "against the ladder's forward axis";
}

class HeroWorldTest : public WorldTest {};

// The text world has both hero bodies but no start point. The hero is therefore found, and stays
// at the height of -9999 where he was made.
TEST_F(HeroWorldTest, AWorldWithoutAStartPointSaysSoOnceAndLeavesTheHeroWhereHeWasMade) {
    ASSERT_TRUE(LoadText("mesh prefabs\\special\\hero.x\nname made_first\nflags 128\n"
                         "mesh prefabs\\special\\hero_kuca.x\nname made_second\nflags 128\n"));
    CopyStr(Engine.szCurrentWorld, sizeof Engine.szCurrentWorld, "worlds\\w.w");
    TakeConsole();
    Player.OnEnterWorld();
    const std::string log = TakeConsole();
    const std::string line = "No game_start_point in this world";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // The first and the last occurrence are at the same place, so the message was printed once.
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    ASSERT_NE(Player.m_hHero, nullptr);
    EXPECT_FLOAT_EQ(Player.m_hHero->vPos.y, -9999.0f);
    Player.OnExitWorld();
    Engine.szCurrentWorld[0] = '\0';
}

// --- The saved block ---

class HeroSaveTest : public HeroTest {
protected:
    // Opened anew for each test, as the fixture is constructed for each one. The file may be null
    // if the system refuses it, so the tests check it before use, and closing it deletes it.
    std::FILE* file = std::tmpfile();
    void TearDown() override {
        if (file) std::fclose(file);
        HeroTest::TearDown();
    }
    // The write position is the size, because the block is written from the start of the file.
    // Rewinding also lets the same stream change from writing to reading, so this must be called
    // between Save and Load even when the size is not wanted.
    long Written() {
        std::fflush(file);
        const long size = std::ftell(file);
        std::rewind(file);
        return size;
    }
};

TEST_F(HeroSaveTest, TheBlockIs851BytesWithoutBezierWalkOrCountdown) {
    ASSERT_NE(file, nullptr);
    Player.StopBezierWalk();
    Player.m_szBezierPath[0] = '\0';
    Player.ClearCountdown();
    ASSERT_TRUE(Player.Save(file));
    EXPECT_EQ(Written(), kSavedBlockBytes);
}

TEST_F(HeroSaveTest, ARoundTripRestoresCrouchCountdownAndBezierWalk) {
    ASSERT_NE(file, nullptr);
    Player.SetCrouch(true);
    Player.StartCountdown(Named("hero_step18"));
    // Set after StartCountdown, which puts in the object's own seconds; 3.5 can only come back
    // from the file.
    Player.m_fCountdown = 3.5f;
    CopyStr(Player.m_szBezierPath, sizeof Player.m_szBezierPath, "lift_a");
    Player.m_bBezierWalk = 1;
    Player.m_dwBezierPhase = 1;
    Player.m_dBezierDistance = 40.0;
    Player.m_bOnLadder = 1;
    g_PlayerState.m_dwKillsTotal = 7;
    const D3DXVECTOR3 pos = Player.m_vPos;
    ASSERT_TRUE(Player.Save(file));
    // 6 and 18 are the lengths of lift_a and hero_countdown_end without a closing zero. The extras
    // add 32 bytes, 883 in all.
    EXPECT_EQ(Written(), kSavedBlockBytes + 6 + 4 + 18 + 4) << "path, countdown target and seconds";

    // The live values are moved away from the saved ones, so the checks below pass only if Load
    // puts them back.
    Player.SetCrouch(false);
    Player.ClearCountdown();
    Player.StopBezierWalk();
    Player.m_szBezierPath[0] = '\0';
    g_PlayerState.m_dwKillsTotal = 0;
    ASSERT_TRUE(Player.Load(file));
    EXPECT_EQ(Player.m_bCrouching, 1);
    EXPECT_EQ(Player.m_hHero, Player.m_hHeroCrouched);
    // The name "hero" goes with whichever body is in use, and the other is renamed, so a lookup by
    // name finds the active one.
    EXPECT_STREQ(Player.m_hHero->szName, "hero");
    EXPECT_STREQ(Player.m_hHeroStanding->szName, "___zz");
    EXPECT_EQ(Player.m_bCountdown, 1);
    // The target comes back as an object again, although the file holds its name.
    EXPECT_EQ(Player.m_hCountdownTarget, Named("hero_countdown_end"));
    EXPECT_FLOAT_EQ(Player.m_fCountdown, 3.5f);
    EXPECT_EQ(Player.m_bBezierWalk, 1);
    EXPECT_STREQ(Player.m_szBezierPath, "lift_a");
    EXPECT_DOUBLE_EQ(Player.m_dBezierDistance, 40.0);
    EXPECT_EQ(g_PlayerState.m_dwKillsTotal, 7u);
    EXPECT_EQ(Player.m_vPos, pos);
    EXPECT_EQ(Player.m_bOnLadder, 1) << "a load keeps a climb";
}

// A game saved high on ladder2 loads with the hero on the ladder where he was: seconds
// of play later he has neither fallen nor been hurt, and he climbs on.
TEST_F(HeroSaveTest, AGameSavedOnTheLadderLoadsOnTheLadder) {
    ASSERT_NE(file, nullptr);
    Player.m_vPos = D3DXVECTOR3(-540.0f, 60.0f, -760.0f);
    Player.DrabinaStart(Named("ladder2"));
    while (Player.m_iLadderPhase == -1) Player.DrabinaUpdate();
    // The floor is 64 below the ladder's bottom, at 0. A fall from 380 would be longer than the
    // 300 that costs 57.2, more than the 50 health given below.
    Player.m_vPos.y = 380.0f; // near the top
    ASSERT_TRUE(Player.Save(file));
    Written();
    Player.PlaceAtStart(); // the hero stands elsewhere before the load
    ASSERT_EQ(Player.m_bOnLadder, 0);
    ASSERT_TRUE(Player.Load(file));
    EXPECT_EQ(Player.m_bOnLadder, 1);
    g_PlayerState.m_fHealth = 50.0f;
    // Three seconds of full updates, with the level counter already past the frames in which falls
    // and damage are free.
    for (int frame = 0; frame < 150; ++frame) Player.Update();
    EXPECT_EQ(Player.m_bOnLadder, 1);
    EXPECT_NEAR(Player.m_vPos.y, 380.0f, 1e-3f) << "no fall";
    // Regeneration may raise the health meanwhile, so it is checked only for not having dropped.
    EXPECT_GE(g_PlayerState.m_fHealth, 50.0f) << "no damage";
    EXPECT_EQ(g_PlayerState.m_bDead, 0);
    EXPECT_EQ(TakeConsole().find("HandleDeath"), std::string::npos);
    CmdMgr.SetDefaultConfig();
    CmdMgr.m_KeyTable[DIK_W] = 1;
    Player.Update();
    CmdMgr.m_KeyTable[DIK_W] = 0;
    EXPECT_GT(Player.m_vPos.y, 380.0f) << "climbing on";
}

TEST_F(HeroSaveTest, ATruncatedBlockStopsAtItsEndSaysSoAndChangesNothing) {
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(Player.Save(file));
    const long size = Written();
    std::string bytes(size_t(size), '\0');
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::FILE* cut = std::tmpfile();
    ASSERT_NE(cut, nullptr);
    // 400 bytes is less than half of even the shortest block, so reading runs out part of the way
    // through.
    std::fwrite(bytes.data(), 1, 400, cut);
    std::rewind(cut);
    // Set after saving, so they differ from the block: it holds health 100, and a partly applied
    // load could show as something other than 33.
    Player.m_fHeartbeatTime = 1.25f;
    g_PlayerState.m_fHealth = 33.0f;
    g_bSaveReadError = false;
    EXPECT_FALSE(Player.Load(cut));
    std::fclose(cut);
    EXPECT_TRUE(g_bSaveReadError);
    // The error flag is global, so it is cleared again for the tests that follow.
    g_bSaveReadError = false;
    EXPECT_FLOAT_EQ(Player.m_fHeartbeatTime, 1.25f);
    EXPECT_FLOAT_EQ(g_PlayerState.m_fHealth, 33.0f);
    EXPECT_NE(TakeConsole().find("m_Player"), std::string::npos);
}

TEST(PlayerStateBlock, IsWrittenFieldByFieldAtItsOffsets) {
    PlayerState state;
    state.m_bDead = 1;
    state.m_fHealth = 42.0f;
    // Four different bytes, so that both the place and the byte order can be read from the file.
    state.m_dwHeadHitsTotal = 0x01020304;
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(WritePlayerState(file, state));
    EXPECT_EQ(std::ftell(file), 80);
    std::rewind(file);
    unsigned char bytes[80];
    ASSERT_EQ(std::fread(bytes, 1, 80, file), 80u);
    std::fclose(file);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[6], 1);
    float health;
    // Copied out byte by byte, since a float may not be read directly through a pointer into a
    // byte buffer.
    std::memcpy(&health, bytes + 12, 4);
    EXPECT_FLOAT_EQ(health, 42.0f);
    // The low byte comes first and the high byte last, at 79, so this field fills the final four
    // of the 80 bytes.
    EXPECT_EQ(bytes[76], 4);
    EXPECT_EQ(bytes[79], 1);
}

} // namespace

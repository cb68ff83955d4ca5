// The cut-scene player on the demo data: the intro scene over worlds\intro.w with the
// generated guide, a created and a borrowed actor, events, skipping and the end chain.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "app/CommandMgr.h"
#include "app/TextMgr.h"
#include "audio/SoundMgr.h"
#include "engine/SegmentQuery.h"
#include "engine/WorldFixture.h"
#include "game/CutScene.h"
#include "player/Bronie.h"
#include "player/ItemMgr.h"
#include "game/Panel.h"
#include "game/SubtitleLog.h"
#include "mesh/SkinMesh.h"
#include "platform/dsound/dsound.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "support/AudioFiles.h"
#include "support/MathExpect.h"

using namespace qvtest;

namespace {

// Drives the global cut-scene player one frame at a time over a temporary copy of the demo data
// and compares the world with what the scripts ask for. A test starts a scene by name, lets a
// stretch of scene time pass, then reads back the camera, actors, effects, sounds, console text
// and the engine's pending requests. Nearly all of that state is global, so the fixture resets it
// before a test and stops the scene after it. Script text has to be in the temporary tree before
// the scripts are loaded, and console text has to be drained before an exact comparison.
constexpr float kFrame = 0.02f;

// Fixture that enters the demo's intro world with a live hero and no pending engine requests.
// Tests then need only place their objects, start a scene and advance it.
class CutScenePlayerTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The draw log is global, so text drawn by an earlier test would otherwise still be in it
        // and could satisfy a subtitle check here.
        Panel.m_DrawLog.clear();
        Panel.m_bRecordDraws = true;
        tree.CopyFrom(QV_DATA_DIR);
        // Written after the demo data is copied and before LoadScripts reads the folder. Actor 0
        // is a plain object name, not a model path, so the scene borrows an existing object. The 6
        // s phase leaves room for the 5 s wait before a skip. Scene no_first names a first phase
        // that it does not have, which makes the end of the chain observable.
        tree.Write("scripts/cutscenes/borrow.txt",
                   "scene borrow\nmodel models\\guide\\guide.x\nactor0 crate_prop\nfirst_phase only\n"
                   "scene_on_end no_first\nphase only\ntime 6.0\nsocket_camera cam\nsocket_actor0 a1\n"
                   "anim guide_p1\nanim_actor0 stoi\nscene no_first\nfirst_phase missing\nphase p1\n");
        TextMgr.Init();
        Renderer.Init();
        CmdMgr.SetDefaultConfig();
        // A fatal failure here leaves SetUp and keeps the test body from running, but TearDown
        // still runs.
        ASSERT_TRUE(WorldMgr.LoadWorld("worlds\\intro.w"));
        CutScene.LoadScripts();
        CutScene.OnEnterWorld();
        // Start refuses to run while the hero is dead, so a flag left by another test would make
        // every scene here fail to start.
        g_PlayerState.m_bDead = g_PlayerState.m_bGameOver = 0;
        Engine.bQuit = 0;
        Engine.m_WorldToStart[0] = '\0';
        g_CallLog.clear();
        // Discards what loading has printed, so that exact console comparisons see just the output
        // of the test itself.
        TakeConsole();
    }

    void TearDown() override {
        // Comes before the base class tears the world down, so that a scene still running after a
        // failed assertion gives up its actors while the world exists.
        CutScene.Stop();
        CutScene.Release();
        // A failed ASSERT can leave a test between a key press and its release; the held key would
        // then reach the next test.
        for (BYTE& key : CmdMgr.m_KeyTable) key = 0;
        TextMgr.Free();
        Engine.m_WorldToStart[0] = '\0';
        Engine.bStartWorldPending = 0;
        Panel.m_bRecordDraws = false;
        WorldTest::TearDown();
    }

    // One frame of the engine's objects and of the running scene.
    static void SceneFrame() {
        // Frame time is set by hand on each call, so scene time does not depend on the real clock
        // or on GlobalTimeSpeed. Objects are updated before the scene, so a socket read after the
        // frame can be compared with what the scene placed there. Once the scene has ended, only
        // the objects go on.
        Engine.fFrameTime = kFrame;
        EngineObject.Update();
        if (CutScene.IsRunning()) CutScene.Update();
    }

    static void RunFor(float seconds) {
        // Half a frame is taken off the limit so that rounding in the summed floats cannot add a
        // step. For 0.3 s the limit is 0.29: t runs 0, 0.02 up to 0.28, which is 15 frames, and
        // 0.30 ends the loop.
        for (float t = 0.0f; t < seconds - 0.5f * kFrame; t += kFrame) SceneFrame();
    }

    static bool Noted(const char* call) {
        return std::find(g_CallLog.begin(), g_CallLog.end(), call) != g_CallLog.end();
    }

    // Scenes of a file of the test's own, read with the demo's.
    void AddScenes(const char* file, const char* text) {
        tree.Write(std::string("scripts/cutscenes/") + file, text);
        // The folder is read again as a whole, the demo's scenes included, so the parsed ones are
        // dropped first. Call this before Start: freeing the scripts frees the phases that a
        // running scene points at.
        CutScene.FreeScripts();
        CutScene.LoadScripts();
    }

    // The world object "crate_prop" at the point: the object the scenes carry with attach.
    static HOBJECT CrateProp(const D3DXVECTOR3& at) {
        // Has to exist under this name before the scene that uses it starts, because the script
        // refers to the object by name alone.
        HOBJECT prop = Add(OT_MESH);
        EEngine::SetObjectName(prop, "crate_prop");
        EEngine::SetObjectPosition(prop, &at, false);
        return prop;
    }

    static void PressCommand(int command, bool down) {
        // Writes straight into the key table, at the first key bound to the command, so the
        // bindings from SetDefaultConfig must be in place. The high bit marks a key as down, as in
        // a DirectInput keyboard state. The key stays down until a second call releases it.
        CmdMgr.m_KeyTable[CmdMgr.m_Bindings[command][0]] = down ? 0x80 : 0;
    }

    // Being a member, it is constructed before SetUp and destroyed after TearDown, so the scene's
    // voices are stopped while the device still exists.
    LoopbackSound sound;
};

TEST_F(CutScenePlayerTest, TheIntroRunsOnItsGuideAndStartsTheDemoWorld) {
    strItem held{}; // a weapon in hand, without a model
    Bronie.m_pActBron = &held;
    CutScene.Start("intro");
    ASSERT_TRUE(CutScene.IsRunning());
    EXPECT_EQ(Bronie.m_bHiddenForCutscene, 1) << "the weapon is hidden for the scene";
    HOBJECT guide = Named("prowadnica");
    HOBJECT actor = Named("aktor1");
    ASSERT_NE(guide, nullptr);
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->dwType, OT_SKINMESH) << "a path under models makes a skinned actor";
    // 385 is 256 + 128 + 1; masking first demands these three bits and ignores the others in the
    // flag word.
    EXPECT_EQ(actor->dwFlags & 385u, 385u) << "an animated actor is shown";

    RunFor(0.4f);
    D3DXVECTOR3 socket;
    ASSERT_TRUE(EEngine::GetSocketVector(guide, "cam", &socket, nullptr));
    EXPECT_TRUE(Near(Camera.vPos, socket, 0.01f));
    ASSERT_TRUE(EEngine::GetSocketVector(guide, "a1", &socket, nullptr));
    EXPECT_TRUE(Near(actor->vPos, socket, 0.01f));
    EXPECT_FALSE(SubtitleShown("The yard has a new guard."));

    RunFor(0.2f);
    EXPECT_TRUE(SubtitleShown("The yard has a new guard.")) << "the subtitle at 0.5 s";
    EXPECT_EQ(SoundMgr.CountSounds(), 1) << "the voice at 0.5 s";
    EXPECT_STREQ(CutScene.m_pPhase->szName, "p1");

    RunFor(3.5f);
    EXPECT_STREQ(CutScene.m_pPhase->szName, "p2");
    RunFor(0.6f);
    EXPECT_STREQ(CutScene.m_pPhase->szCurrentCameraSocket, "cam2") << "the camera jump at 0.5 s";
    // One further frame keeps the comparison independent of whether the camera already moved in
    // the frame that took the jump.
    SceneFrame();
    ASSERT_TRUE(EEngine::GetSocketVector(guide, "cam2", &socket, nullptr));
    EXPECT_TRUE(Near(Camera.vPos, socket, 0.01f));

    RunFor(1.6f);
    EXPECT_FALSE(CutScene.IsRunning());
    EXPECT_EQ(Named("prowadnica"), nullptr);
    EXPECT_EQ(Named("aktor1"), nullptr) << "a created actor is deleted";
    // The end of the scene leaves a name for the engine to act on; the frames driven here do not
    // load that world, so the intro's objects can still be looked up.
    EXPECT_STREQ(Engine.m_WorldToStart, "worlds\\test.w");
    EXPECT_FLOAT_EQ(g_Settings.GlobalTimeSpeed, 1.0f);
    EXPECT_EQ(Bronie.m_bHiddenForCutscene, 0) << "and shown again after it";
    // The item lives on this test's stack, so the global must not keep pointing at it after the
    // test returns.
    Bronie.m_pActBron = nullptr;
    EXPECT_EQ(TakeConsole(), "");
}

// The skip key is held from 1.0 s to 4.9 s and must have no effect, then released before the 5 s
// mark, so that the later end can come only from the fresh press at 5.1 s. The second run repeats
// the skip with the other command.
TEST_F(CutScenePlayerTest, ABorrowedActorGoesBackAndSkippingWaitsFiveSeconds) {
    HOBJECT prop = Add(OT_SKINMESH);
    EEngine::SetObjectName(prop, "crate_prop");
    const D3DXVECTOR3 home(300.0f, 0.0f, -100.0f);
    EEngine::SetObjectPosition(prop, &home, false);
    // The full mask replaces the whole flag word, so the later comparison with 0x1005 also notices
    // a single bit that the scene failed to put back.
    EEngine::SetObjectFlags(prop, 0x1005, ~0u);

    CutScene.Start("borrow");
    ASSERT_TRUE(CutScene.IsRunning());
    // Marks actor 0 as an object the scene does not own: at the end it is returned to its place
    // and flags, whereas a created actor is deleted.
    EXPECT_EQ(CutScene.m_bBorrowed[0], 1);
    RunFor(1.0f);
    EXPECT_FALSE(Near(prop->vPos, home, 1.0f)) << "the actor stands at its guide socket";

    PressCommand(18, true);
    RunFor(3.9f);
    EXPECT_TRUE(CutScene.IsRunning()) << "no skip in the first 5 s";
    PressCommand(18, false);
    RunFor(0.2f);
    PressCommand(11, true);
    SceneFrame();
    PressCommand(11, false);
    EXPECT_FALSE(CutScene.IsRunning());
    EXPECT_TRUE(Near(prop->vPos, home, 0.01f));
    EXPECT_EQ(prop->dwFlags, 0x1005u) << "its own flag word back";
    EXPECT_EQ(Named("crate_prop"), prop);
    // This line can come only from starting no_first, so it also proves that a skip follows
    // scene_on_end just as a normal end does.
    EXPECT_EQ(TakeConsole(), "Nie ma fazy startowej!\n") << "the chained scene has no first phase";
    EXPECT_FALSE(CutScene.IsRunning());

    CutScene.Start("borrow");
    RunFor(5.1f);
    PressCommand(18, true);
    SceneFrame();
    PressCommand(18, false);
    EXPECT_FALSE(CutScene.IsRunning()) << "E skips after 5 s as well";
}

// A phase hides and shows its sector groups and drives animated textures by name; a
// voice follows its guide socket; with nothing chained, quit_on_end quits. A scene whose
// guide cannot be made still runs.
TEST_F(CutScenePlayerTest, PhaseKeysReachTheWorldAndQuitOnEndQuits) {
    // The phase is short, 0.5 s, with its voice at 0.1 s, so one run of 0.3 s lands between the
    // two. The three texture names match nothing in the world, which turns each animation key into
    // a console line that can be checked.
    AddScenes("keys.txt",
              "scene keys\nmodel models\\guide\\guide.x\nfirst_phase p1\nquit_on_end\nphase p1\ntime 0.5\n"
              "socket_camera cam\nanim guide_p1\nhide_sector 3\nshow_sector 4\nanimation_play water.tga\n"
              "animation_pause lava.tga\nanimation_stop fire.tga\nvoice voices\\Other\\cs01.wav cam 0.1\n"
              "scene no_guide\nmodel models\\none\\none.x\nfirst_phase p1\nphase p1\ntime 1\n");
    // The two objects start in opposite states, so both sector keys have to change something: the
    // one in sector 3 must become hidden and the one in sector 4 visible.
    HOBJECT shown = Add(OT_MESH), hidden = Add(OT_MESH);
    shown->iSectorIdx = 3;
    hidden->iSectorIdx = 4;
    hidden->bSectorHidden = 1;
    TakeConsole();

    CutScene.Start("keys");
    ASSERT_TRUE(CutScene.IsRunning());
    EXPECT_EQ(shown->bSectorHidden, 1);
    EXPECT_EQ(hidden->bSectorHidden, 0);
    // The script lists play, pause, stop, while the lines come out as stop, pause, play. The order
    // belongs to the player and not to the script, and the comparison fixes it.
    EXPECT_EQ(TakeConsole(), "AnimationStop: not found fire.tga\nAnimationPause: not found lava.tga\n"
                             "AnimationPlay: not found water.tga\n");
    RunFor(0.3f);
    const strSound* voice = CutScene.m_Voices[0].pSound;
    ASSERT_NE(voice, nullptr);
    D3DXVECTOR3 socket;
    ASSERT_TRUE(EEngine::GetSocketVector(Named("prowadnica"), "cam", &socket, nullptr));
    EXPECT_TRUE(Near(voice->vPosition, socket, 0.01f)) << "the voice at its moving socket";
    // 0.6 s in total passes the end of the 0.5 s phase. No next phase, scene or world is named, so
    // quit_on_end decides what happens.
    RunFor(0.3f);
    EXPECT_FALSE(CutScene.IsRunning());
    EXPECT_EQ(SoundMgr.CountSounds(), 0) << "voices end with the scene";
    EXPECT_EQ(Engine.bQuit, 1);
    Engine.bQuit = 0;

    CutScene.Start("no_guide");
    EXPECT_TRUE(CutScene.IsRunning());
    // Looks for the line instead of comparing the whole text, because the missing model may print
    // lines of its own.
    EXPECT_NE(TakeConsole().find("Nie ma prowadnicy\n"), std::string::npos);
    SceneFrame();
    EXPECT_EQ(TakeConsole(), "Nie odczytano socketa kamery z prowadnicy!\n");
}

// A shotgun fires six pellets, each along its socket's own direction turned by at most
// 0.05 about two axes; a single bullet is turned a quarter turn instead.
TEST_F(CutScenePlayerTest, AShotgunFiresSixPelletsAlongItsSocket) {
    // The description built below is tied to actor 1 by name alone: bron1 says shotgun, and so
    // must szName. The shot is due at 0.1 s from the actor's own socket bron.
    AddScenes("volley.txt",
              "scene volley\nmodel models\\guide\\guide.x\nactor1 models\\guard\\guard.x\nbron1 shotgun\n"
              "first_phase p1\nphase p1\ntime 5\nsocket_camera cam\nsocket_actor1 a1\nanim_actor1 stoi\n"
              "shoot 1 0.1 bron\n");
    dsc shotgun{};
    std::snprintf(shotgun.szName, sizeof shotgun.szName, "shotgun");
    shotgun.Shotgun = 1;
    // The weapon list becomes this one object on the stack. The scene must be stopped before the
    // pointer is cleared at the end, since its actor uses the weapon.
    ItemMgr.m_pDescriptions = &shotgun;
    CutScene.Start("volley");
    ASSERT_TRUE(CutScene.IsRunning());
    RunFor(0.15f);
    D3DXVECTOR3 muzzle;
    ERotation socket;
    ASSERT_TRUE(EEngine::GetSocketVector(Named("aktor1"), "bron", &muzzle, &socket));
    int pellets = 0;
    for (const strFXInstance& fx : FX.m_Instances) {
        // Instances sit in a fixed array with free slots between them, and other effects share it
        // with the bullets, so both conditions are needed to count pellets.
        if (!fx.bUsed || fx.dwType != FX_TYPE_BULLET) continue;
        ++pellets;
        D3DXVECTOR3 along;
        D3DXVec3Normalize(&along, &fx.vVel);
        // Two turns of at most 0.05 add up to no more than about 0.1 radians. A dot product above
        // cos(0.1), about 0.995, means a smaller angle than that.
        EXPECT_GT(D3DXVec3Dot(&along, &socket.vForward), std::cos(0.1f)) << "along the socket, within the spread";
    }
    EXPECT_EQ(pellets, 6);
    CutScene.Stop();
    ItemMgr.m_pDescriptions = nullptr;
}

// Events fire once when due: a guide effect, a shot that flies as a bullet of its actor's
// weapon, blood, a kill that hands the victim to its ragdoll, actor effects (the endless one
// ends with the phase, one without a description is tried every frame), an attached
// object carried on an actor's socket and put back when the phase ends; the phase's time
// speed and black-and-white view hold while it runs.
TEST_F(CutScenePlayerTest, DueEventsFireOnceAndThePhaseEndPutsCarriedObjectsBack) {
    // All shots and effects are due at 0.1 s and the kill at 0.2 s, so a first run of 0.3 s covers
    // them well inside the 1 s phase. Effect nothing is deliberately left without a description.
    AddScenes("events.txt",
              "scene events\nmodel models\\guide\\guide.x\nactor0 models\\guard\\guard.x\n"
              "actor1 models\\guard\\guard.x\nbron1 pistol\nfirst_phase p1\nphase p1\ntime 1.0\nnext_phase p2\n"
              "socket_camera cam\nsocket_actor0 a1\nsocket_actor1 a1\nanim_actor0 stoi\nanim_actor1 stoi\n"
              "AFX flash cam 0.1\nshoot 1 0.1 bron\nkill 0 1 0.2\nattach 1 crate_prop bron\nTime_Speed 0.5\nblack_white\n"
              "FX 1 0.1 bron smoke\nFX 1 0.1 bron puff\nFX 1 0.1 bron nothing\nblood 1 0.1 bron\n"
              "phase p2\ntime 5\nsocket_camera cam\n");
    const D3DXVECTOR3 home(-300.0f, 0.0f, 0.0f);
    HOBJECT prop = CrateProp(home);

    dsc pistol{};
    std::snprintf(pistol.szName, sizeof pistol.szName, "pistol");
    ItemMgr.m_pDescriptions = &pistol;
    AddEffectDescription("flash");
    AddEffectDescription("smoke"); // endless
    AddEffectDescription("puff");
    // The script's blood line names no effect; the player picks this one itself, so it has to
    // exist under exactly this name.
    AddEffectDescription("z_emiter_dymek_krew");
    // A finite life far beyond the 1.1 s run. The effect must therefore outlive its phase, in
    // contrast to smoke, which is endless and has to be ended with it.
    FX.FindFXDesc("puff")->fLifeTime = 30.0f;
    CutScene.Start("events");
    ASSERT_TRUE(CutScene.IsRunning());
    DWORD shooterFlags = 0;
    // Read before the shot falls due, as the value the flag word has to return to.
    EEngine::GetObjectFlags(Named("aktor1"), &shooterFlags);
    EXPECT_FLOAT_EQ(g_Settings.GlobalTimeSpeed, 0.5f);
    EXPECT_EQ(CutScene.bBlackWhite, 1);
    RunFor(0.3f);
    EXPECT_EQ(CountLiveEffects("flash"), 1) << "the guide effect fired once";
    const strFXInstance* bullet =
        std::find_if(std::begin(FX.m_Instances), std::end(FX.m_Instances),
                     [](const strFXInstance& fx) { return fx.bUsed && fx.dwType == FX_TYPE_BULLET; });
    ASSERT_NE(bullet, std::end(FX.m_Instances)) << "the shot's bullet";
    EXPECT_EQ(bullet->hOwner, Named("aktor1"));
    EXPECT_EQ(bullet->pWeapon, ItemMgr.FindDsc("pistol"));
    EXPECT_NEAR(D3DXVec3Length(&bullet->vVel), 4400.0f, 0.5f);
    EXPECT_FLOAT_EQ(bullet->fLife, 5.0f);
    D3DXVECTOR3 muzzle, along;
    ERotation socket;
    ASSERT_TRUE(EEngine::GetSocketVector(Named("aktor1"), "bron", &muzzle, &socket));
    D3DXVec3Normalize(&along, &bullet->vVel);
    // An exact quarter turn gives a dot product of 0. The bound of 0.2 leaves about 11.5 degrees
    // either way for the spread.
    EXPECT_LT(std::fabs(D3DXVec3Dot(&along, &socket.vForward)), 0.2f) << "a bullet leaves turned a quarter turn";
    EXPECT_EQ(CountLiveEffects("z_emiter_dymek_krew"), 1) << "blood at the actor's socket";
    EXPECT_EQ(CountLiveEffects("smoke"), 1);
    EXPECT_EQ(CountLiveEffects("puff"), 1);
    EXPECT_EQ(Named("aktor1")->dwFlags, shooterFlags) << "the shooter's flag word back after its bullet";
    auto* victim = static_cast<ESkinMesh*>(Named("aktor0")->Object);
    EXPECT_EQ(victim->m_iChannelMode[0], SKINMESH_MODE_RAGDOLL) << "killed into its ragdoll";
    EXPECT_FALSE(Near(prop->vPos, home, 1.0f)) << "carried on the actor's socket";

    // 1.1 s in all, past the 1.0 s phase. The phase's time speed of 0.5 does not delay this, since
    // SceneFrame sets the frame time itself.
    RunFor(0.8f);
    EXPECT_STREQ(CutScene.m_pPhase->szName, "p2");
    EXPECT_TRUE(Near(prop->vPos, home, 0.01f)) << "back where the phase found it";
    EXPECT_EQ(CutScene.bBlackWhite, 0);
    EXPECT_FLOAT_EQ(g_Settings.GlobalTimeSpeed, 1.0f);
    EXPECT_EQ(CountLiveEffects("smoke"), 0) << "the endless effect ends with its phase";
    EXPECT_EQ(CountLiveEffects("puff"), 1);
    const std::string log = TakeConsole(), missing = "Nie ma FXCreate nothing\n";
    size_t tries = 0;
    // Counts the refusals by searching on from one character past the last match. The phase has 50
    // frames of 0.02 s and the effect is due from 0.1 s, so about 45 tries are expected; the bound
    // of 40 allows for rounding.
    for (size_t at = log.find(missing); at != std::string::npos; at = log.find(missing, at + 1)) ++tries;
    EXPECT_GT(tries, 40u) << "tried again every frame of the phase";
    // If the log is exactly as long as its counted lines, nothing else was printed in the whole
    // run.
    EXPECT_EQ(log.size(), tries * missing.size()) << log;

    // Starting over while p2 still runs also shows that events are armed afresh: the effect due at
    // 0.1 s has to fire a second time.
    CutScene.Start("events");
    RunFor(0.2f);
    EXPECT_EQ(CountLiveEffects("smoke"), 1);
    CutScene.Stop();
    EXPECT_EQ(CountLiveEffects("smoke"), 0) << "a scene cut short takes its endless effects along";
    // The stop came within p1, while its speed of 0.5 held; the global is put back to normal for
    // the tests that follow.
    g_Settings.GlobalTimeSpeed = 1.0f;
    ItemMgr.m_pDescriptions = nullptr;
}

// A scene skipped in the middle of a phase puts the objects its actors carry back where
// the phase found them, as the end of the phase would have.
TEST_F(CutScenePlayerTest, ASkippedSceneLeavesCarriedObjectsWhereThePhaseEndPutsThem) {
    // With a phase of 20 s, the scene cannot reach the phase's end by itself within the 5.2 s run,
    // so the object's return has to come from the skip.
    AddScenes("carry.txt",
              "scene carry\nmodel models\\guide\\guide.x\nactor1 models\\guard\\guard.x\nfirst_phase p1\n"
              "phase p1\ntime 20\nsocket_camera cam\nsocket_actor1 a1\nanim_actor1 stoi\n"
              "attach 1 crate_prop bron\n");
    const D3DXVECTOR3 home(-300.0f, 0.0f, 0.0f);
    HOBJECT prop = CrateProp(home);
    CutScene.Start("carry");
    ASSERT_TRUE(CutScene.IsRunning());
    RunFor(5.2f);
    EXPECT_FALSE(Near(prop->vPos, home, 1.0f)) << "carried on the actor's socket";
    PressCommand(11, true);
    SceneFrame();
    PressCommand(11, false);
    ASSERT_FALSE(CutScene.IsRunning());
    EXPECT_TRUE(Near(prop->vPos, home, 0.01f)) << "back where the phase found it";
}

// A start that finds no scene, or a scene without its first phase, leaves the weapon in
// hand as it was, so the hero can still fire.
TEST_F(CutScenePlayerTest, AStartThatFindsNothingLeavesTheWeaponInHand) {
    strItem held{};
    Bronie.m_pActBron = &held;
    // The two names fail at different points: nosuch is not found at all, while no_first is found
    // and then lacks its phase. The weapon must stay visible on both paths.
    for (const char* name : {"nosuch", "no_first"}) {
        CutScene.Start(name);
        EXPECT_FALSE(CutScene.IsRunning()) << name;
        EXPECT_EQ(Bronie.m_bHiddenForCutscene, 0) << name;
    }
    Bronie.m_pActBron = nullptr;
}

// Each event that cannot run prints its line and is tried again next frame; a shot from
// an unreadable socket and a voice whose file is missing are done with.
TEST_F(CutScenePlayerTest, RefusedEventsPrintTheirLinesAndAreTriedAgain) {
    // Most of the refused events have a defect of their own: actor 1 names no object, actor 2 has
    // no weapon, actor 3 is not declared, nosock is no socket. All event times are 0, so
    // everything is due in the first frame.
    AddScenes("refusals.txt",
              "scene refusals\nmodel models\\guide\\guide.x\nactor0 models\\guard\\guard.x\nactor1 nobody\n"
              "actor2 models\\guard\\guard.x\nbron0 pistol\nfirst_phase p1\nphase p1\ntime 5\nsocket_camera cam\n"
              "socket_actor0 a1\nsocket_actor2 a1\nanim_actor0 stoi\nanim_actor2 stoi\nmesh crate_prop nosock\n"
              "AFX flash nosock 0\nshoot 1 0 bron\nshoot 2 0 bron\nshoot 0 0 nosock\nkill 0 1 0\n"
              "voice voices\\Other\\cs01.wav nosock 0\nvoice voices\\none.wav cam 0\n"
              "attach 0 missing_obj bron\nattach 3 crate_prop bron\nattach 0 crate_prop nosock\n");
    // The object must exist, or the mesh and attach lines would fail at the object lookup and not
    // reach the socket check they are meant for.
    EEngine::SetObjectName(Add(OT_MESH), "crate_prop");
    dsc pistol{};
    std::snprintf(pistol.szName, sizeof pistol.szName, "pistol");
    ItemMgr.m_pDescriptions = &pistol;
    CutScene.Start("refusals");
    ASSERT_TRUE(CutScene.IsRunning());
    TakeConsole();

    // Text common to both frames is held in two parts, because the lines that appear once are
    // printed between them.
    const std::string every = "Dla mesha crate_prop brak socketa nosock\nFX nie czyta socketa prowadnicy nosock\n"
                              "Brak aktora do strzalu: 1\nBrak broni u aktora 2\n";
    const std::string attach = "Nie znaleziono obiektu \"missing_obj\" do podpiecia!\nNie znaleziono aktora 3\n"
                               "Nie odczytano socketu nosock z postaci 0\n";
    SceneFrame();
    EXPECT_EQ(TakeConsole(), every + "Nie czytam socketa strzalu: nosock\nNie ma zabitego aktora 1\n"
                                     "Socket voice failed - nosock\nFailed to create voice voices\\none.wav\n" +
                                 attach);
    SceneFrame();
    // Compared with the first frame, just the shot from nosock and the voice with the missing file
    // are gone; the rest repeats in the same order.
    EXPECT_EQ(TakeConsole(), every + "Nie ma zabitego aktora 1\nSocket voice failed - nosock\n" + attach);
    CutScene.Stop();
    ItemMgr.m_pDescriptions = nullptr;
}

// A bullet that hits an actor ends there with blood and a body-hit sound; other hits
// and hits without a weapon go on down the chain.
TEST_F(CutScenePlayerTest, HitsOnActorsAreTakenWithBloodAndASound) {
    // With all three files present, the check for exactly one sound does not depend on which of
    // them is played.
    tree.Write("sounds/hero/wcialo1.wav", ToneWav(22050, 1, 16, 2205));
    tree.Write("sounds/hero/wcialo2.wav", ToneWav(22050, 1, 16, 2205));
    tree.Write("sounds/hero/wcialo3.wav", ToneWav(22050, 1, 16, 2205));
    AddEffectDescription("krew0");
    CutScene.Start("intro");
    SegmentHit hit{};
    hit.hObject = Named("aktor1");
    hit.vPoint = D3DXVECTOR3(0.0f, 50.0f, 200.0f);
    // Zeroed, so the weapon has no body-hit effect of its own and the first hit falls back to
    // krew0. Once one is entered below, spray appears and the count of krew0 stays at 1.
    dsc weapon{};
    g_CallLog.clear();
    EXPECT_TRUE(CutScene.BulletHit(&weapon, &hit, nullptr, 0.0f));
    EXPECT_EQ(CountLiveEffects("krew0"), 1) << "blood";
    EXPECT_EQ(SoundMgr.CountSounds(), 1);
    AddEffectDescription("spray");
    weapon.Hit_Body_FX.pFX[0] = FX.FindFXDesc("spray");
    weapon.Hit_Body_FX.iCount = 1;
    EXPECT_TRUE(CutScene.BulletHit(&weapon, &hit, nullptr, 0.0f));
    EXPECT_EQ(CountLiveEffects("spray"), 1) << "the weapon's own body-hit effect";
    EXPECT_EQ(CountLiveEffects("krew0"), 1);
    EXPECT_FALSE(CutScene.BulletHit(nullptr, &hit, nullptr, 0.0f));
    // A named object of the world that is not an actor of the scene, so the hit is left to whoever
    // handles it next.
    hit.hObject = Named("intro_floor");
    EXPECT_FALSE(CutScene.BulletHit(&weapon, &hit, nullptr, 0.0f));
}

TEST_F(CutScenePlayerTest, LeavingTheWorldMidSceneStartsNothing) {
    CutScene.Start("intro");
    RunFor(1.0f);
    CutScene.Stop();
    EXPECT_FALSE(CutScene.IsRunning());
    // The intro names a world to start at its end, and the first test sees it requested. Stop must
    // drop that request.
    EXPECT_STREQ(Engine.m_WorldToStart, "");
    EXPECT_EQ(Named("aktor1"), nullptr);
    CutScene.End(true);
    EXPECT_STREQ(Engine.m_WorldToStart, "") << "ending again does nothing";

    CutScene.Start("intro");
    RunFor(0.5f);
    CutScene.Start("no_first"); // ends the intro, then finds no first phase
    EXPECT_FALSE(CutScene.IsRunning());
    EXPECT_STREQ(Engine.m_WorldToStart, "") << "a new start ends the running scene without its world_on_end";
    EXPECT_EQ(Named("aktor1"), nullptr);

    g_PlayerState.m_bDead = 1;
    CutScene.Start("intro");
    EXPECT_FALSE(CutScene.IsRunning()) << "not while the hero is dead";
    g_PlayerState.m_bDead = 0;
}

} // namespace

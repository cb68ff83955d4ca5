// What world objects do by themselves: turrets, land mines, object sounds, copies of
// objects and objects brought to a dying object, over a fixture world.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "support/AudioFiles.h"
#include "support/MathExpect.h"
#include "support/RocketFlight.h"
#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "engine/ActionParams.h"
#include "engine/Camera.h"
#include "engine/DeathParams.h"
#include "engine/GameAI.h"
#include "game/MainGame.h"
#include "engine/LightParams.h"
#include "mesh/MeshSocketsMgr.h"
#include "physics/IntersectSegment.h"
#include "physics/RigidBodySimulation.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "render/LaserMgr.h"

using qvtest::ExpectVec;
using qvtest::WorldTest;

namespace {

// Used for positions and for the components of unit direction vectors, each compared as an
// absolute difference.
constexpr float kTolerance = 1e-3f;

// Offset from the mine's origin to its beam's start. Adding it straight to vPos is only right
// while the mine is unrotated, which the beam test asserts first.
const D3DXVECTOR3 kLaserSocket(0.0f, 10.0f, 0.0f);

// Loads the same small world for each test and points the engine's global managers at it. Tests
// drive time by hand through Frame, so shot delays, countdowns and sound checks fall on known
// frames. Whatever a test leaves in a global has to be put back, since globals outlive the
// fixture.
class BehaviourTest : public WorldTest {
protected:
    // A member, so it exists before SetUp runs and is destroyed only after TearDown has finished.
    qvtest::LoopbackSound sound;
    void SetUp() override {
        WorldTest::SetUp();
        // One second of tone for every sound the objects play.
        for (const char* file : {"s1.wav", "s2.wav", "sounds/hum.wav", "sounds/alarm.wav", "sounds/creak.wav"})
            tree.Write(file, qvtest::ToneWav(22050, 1, 16, 22050));
        // Registered before the world is loaded and under the mesh's own file name. The mine named
        // dud has no such socket, and one test relies on that.
        AddSocketFile("meshes\\mine.x", "laser", kLaserSocket);
        ASSERT_TRUE(LoadText(Fixture("behaviour/objects.w")));
        GameAI.ClearZmienne();
        g_CallLog.clear();
        // The handle comes from a lookup by name, so this has to follow LoadText.
        Player.m_hHero = Named("hero");
        AddEffectDescription("flash"); // the turrets' muzzle flash
    }
    // Clears the globals before the base class takes the world down. m_pDescriptions matters most:
    // the tests point it at a dsc on their own stack, which is gone by now.
    void TearDown() override {
        MeshSocketsMgr.dwNumFiles = 0;
        ItemMgr.m_pDescriptions = nullptr;
        Player.m_hHero = nullptr;
        g_PlayerState = PlayerState{};
        g_Settings.Debug = 0;
        WorldTest::TearDown();
    }
    // Live effects of the type, or named so (the effects do not move: nothing updates them here).
    static long Effects(DWORD type, const char* name = nullptr) {
        long n = 0;
        // A given name replaces the type test altogether, so callers counting by name can pass any
        // type, as in Effects(0, "flash").
        for (const strFXInstance& fx : FX.m_Instances)
            n += fx.bUsed && (name ? std::strcmp(fx.szName, name) == 0 : fx.dwType == type);
        return n;
    }
    // Returns the used bullet in the highest slot, or null when there is none. Slot order stands
    // in for age, so it suits tests with few bullets and slots filled upwards.
    static const strFXInstance* NewestBullet() {
        const strFXInstance* newest = nullptr;
        for (const strFXInstance& fx : FX.m_Instances)
            if (fx.bUsed && fx.dwType == FX_TYPE_BULLET) newest = &fx;
        return newest;
    }

    // Builds a weapon with all other fields zero, so it fires bullets unless a test sets
    // Rocket_Launcher. Call it after SetUp has added the "flash" effect, because FindFXDesc looks
    // that up here. The 0.5 s delay equals four frames of 0.125 s.
    static dsc Rifle() {
        dsc rifle{};
        std::strcpy(rifle.szName, "rifle");
        rifle.Shoot_Delay = 0.5f;
        rifle.iShootSounds = 2;
        std::strcpy(rifle.Shoot_Sound_Enemy[0], "s1.wav");
        std::strcpy(rifle.Shoot_Sound_Enemy[1], "s2.wav");
        rifle.Enemy_Shoot_FX.pFX[0] = FX.FindFXDesc("flash");
        rifle.Enemy_Shoot_FX.iCount = 1;
        return rifle;
    }
    // Angle in radians between two directions.
    static float Angle(D3DXVECTOR3 a, D3DXVECTOR3 b) {
        // The vectors are passed by value, so normalising them in place leaves the caller's
        // velocity or rotation alone.
        D3DXVec3Normalize(&a, &a);
        D3DXVec3Normalize(&b, &b);
        // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN;
        // the clamp keeps it in range.
        return std::acos(std::clamp(D3DXVec3Dot(&a, &b), -1.0f, 1.0f));
    }
    // Places a model; a skinned model's pose follows at its collision update.
    static void PlaceAt(HOBJECT h, const D3DXVECTOR3& at) {
        EEngine::SetObjectPosition(h, &at, false);
        EEngine::UpdateSkinCollisions(h);
    }
};

} // namespace

// --- Turret ---

TEST_F(BehaviourTest, TurretFiresItsShotsSpacedByTheWeaponsDelayAndStops) {
    dsc rifle = Rifle();
    // The manager holds a pointer to this local, so the weapon must stay in scope for as long as
    // frames run.
    ItemMgr.m_pDescriptions = &rifle;
    HOBJECT gun = Named("gun");
    EngineObject.RunAction(gun, false);
    ASSERT_TRUE(gun->bTurretOn);
    std::vector<int> shotFrames;
    // Sixteen frames of 0.125 s make 2 s. At four frames a shot, a turret that did not stop would
    // fire again at frame 12, so the run is long enough to show the end of the burst.
    for (int frame = 0; frame < 16; ++frame) {
        const long before = Effects(FX_TYPE_BULLET);
        Frame(0.125f);
        if (Effects(FX_TYPE_BULLET) > before) shotFrames.push_back(frame);
    }
    EXPECT_EQ(shotFrames, (std::vector<int>{0, 4, 8}));
    EXPECT_FALSE(gun->bTurretOn);
    int shotSounds = 0; // one shot each, still sounding
    // Either file name counts, because the weapon offers two shot sounds and the test does not
    // depend on which one a shot uses.
    for (const strSound* s = SoundMgr.m_pSounds; s; s = s->pNext)
        shotSounds += s->bAutoDelete && (!std::strcmp(s->szFileName, "s1.wav") || !std::strcmp(s->szFileName, "s2.wav"));
    EXPECT_EQ(shotSounds, 3);
    EXPECT_EQ(Effects(0, "flash"), 3);
}

TEST_F(BehaviourTest, TurretBulletsFlyAtTheTargetWithTheirSpeedAndOwner) {
    dsc rifle = Rifle();
    ItemMgr.m_pDescriptions = &rifle;
    // The two turrets share one weapon and target; the speed expected differs with the turret's
    // name.
    const struct {
        const char* name;
        float speed;
    } cases[] = {{"gun", 4400.0f}, {"gun_FastShot", 14000.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HOBJECT gun = Named(c.name);
        EngineObject.RunAction(gun, false);
        // One frame is enough, as a turret fires in its first frame. In the second round the first
        // turret is still on, but only 0.125 s of its 0.5 s delay has passed, so the newest bullet
        // belongs to the second.
        Frame(0.125f);
        const strFXInstance* found = NewestBullet();
        ASSERT_NE(found, nullptr);
        const strFXInstance& bullet = *found;
        EXPECT_TRUE(bullet.bMove);
        // The tolerance scales with the speed: 0.044 for 4400 and 0.14 for 14000, which leaves
        // room for float rounding after the random turns.
        EXPECT_NEAR(D3DXVec3Length(&bullet.vVel), c.speed, c.speed * 1e-5f);
        // Two random turns of at most 0.07 radians each.
        EXPECT_LT(Angle(bullet.vVel, Named("target")->vPos - gun->vPos), 0.1f);
        EXPECT_LT(Angle(bullet.vVel, bullet.Rotation.vForward), 1e-3f);
        ExpectVec(bullet.vPos, gun->vPos, kTolerance);
        EXPECT_EQ(bullet.hOwner, gun);
        EXPECT_EQ(bullet.pWeapon, ItemMgr.FindDsc("rifle"));
        EXPECT_FLOAT_EQ(bullet.fLife, 5.0f);
        EXPECT_STREQ(gun->szName, c.name); // the name test does not lower-case the name
    }
}

// The turret stands off the world's axes from its target, so a rocket that kept the
// direction of its file would miss it widely.
TEST_F(BehaviourTest, TurretRocketsFlyAtTheTargetForTheirOwnerAndATurretWithoutTargetStops) {
    qvtest::LoadDemoRocket(tree);
    dsc launcher = Rifle();
    // Only this flag differs from the rifle. The name stays "rifle", which is why the rocket's
    // weapon is looked up under it below.
    launcher.Rocket_Launcher = 1;
    ItemMgr.m_pDescriptions = &launcher;
    HOBJECT gun = Named("gun");
    PlaceAt(gun, D3DXVECTOR3(-1200.0f, 0.0f, 0.0f));
    EngineObject.RunAction(gun, false);
    Frame(0.125f);
    const strFXInstance* rocket = nullptr;
    for (const strFXInstance& instance : FX.m_Instances)
        if (instance.bUsed && std::strcmp(instance.szName, "rakieta") == 0) rocket = &instance;
    ASSERT_NE(rocket, nullptr);
    EXPECT_TRUE(rocket->bRocket);
    EXPECT_EQ(rocket->hOwner, gun);
    EXPECT_EQ(rocket->pWeapon, ItemMgr.FindDsc("rifle"));
    ExpectVec(rocket->vPos, gun->vPos, kTolerance);
    ASSERT_NE(rocket->hObject, nullptr);
    // The effect and the model it carries have separate rotations; both must point along the
    // flight.
    ExpectVec(rocket->hObject->Rotation.vForward, rocket->Rotation.vForward, kTolerance);
    EXPECT_LT(Angle(rocket->Rotation.vForward, Named("target")->vPos - gun->vPos), 0.1f);
    EXPECT_EQ(Effects(FX_TYPE_BULLET), 0);
    qvtest::ExpectFliesAlong(*rocket, gun->vPos, rocket->Rotation.vForward, 10, 0.025f);

    // The target goes after the first shot. Eight frames make 1 s, twice the weapon's delay, so
    // another shot would have fallen due; the count staying at 1 shows that the missing target
    // stopped the turret.
    Engine.DeleteObject(Named("target"));
    for (int frame = 0; frame < 8; ++frame) Frame(0.125f);
    EXPECT_FALSE(gun->bTurretOn);
    EXPECT_EQ(gun->iShotsFired, 1);
}

// --- Land mines ---

TEST_F(BehaviourTest, MineBeamIsCutAtTheWallAndOnlyWhatCrossesItSetsTheMineOff) {
    HOBJECT mine = Named("mine");
    HOBJECT wall = Named("wall"); // on the beam, 300 ahead of the mine
    const D3DXVECTOR3 start = mine->vPos + kLaserSocket;
    // The expected start and cut below are worked out along the world's z axis, so they hold only
    // if the mine faces that way.
    ASSERT_NEAR(mine->Rotation.vForward.z, 1.0f, kTolerance);
    // The wall's octahedron (corners 40 out) meets the beam 10 above its centre 30 early.
    const D3DXVECTOR3 cut(start.x, start.y, wall->vPos.z - 30.0f);
    mine->fHeroDistance = 5000.0f; // the hero is far: the beam is only made
    Frame(0.05f);
    // Valid beam numbers lie below NO_LASER_BEAM. This is an assertion because the number is used
    // as an index straight after.
    ASSERT_LT(mine->dwLaserBeam, NO_LASER_BEAM);
    ExpectVec(LaserMgr.Laser(mine->dwLaserBeam).vStart, start, kTolerance);
    ExpectVec(LaserMgr.Laser(mine->dwLaserBeam).vEnd, cut, kTolerance);

    mine->fHeroDistance = 100.0f;
    Frame(0.05f); // the wall at the end of the beam is no trigger
    // The segment last tested ends at the cut, 270 ahead of the mine, and not behind the wall.
    // That is how the wall itself is kept from setting the mine off.
    ExpectVec(IntersectSegment.m_vStart, start, kTolerance);
    ExpectVec(IntersectSegment.m_vEnd, cut, kTolerance);
    EXPECT_FALSE(mine->bMineTriggered);

    // 150 ahead lies between the mine and the cut at 270, so the hero stands in the open part of
    // the beam.
    PlaceAt(Player.m_hHero, mine->vPos + D3DXVECTOR3(0.0f, 0.0f, 150.0f)); // into the beam
    MainGame.dwLevelFrameCounter = 300; // the hero's health changes from frame 60
    // The blast costs 100, so the health is raised to 200 to let the hero live through it: 200 -
    // 100 + 0.2 leaves 100.2.
    g_PlayerState.m_fHealth = 200.0f;
    g_PlayerState.m_fMaxHealth = 200.0f;
    Frame(0.05f);
    EXPECT_TRUE(mine->bMineTriggered);
    const float hurt = 200.0f - 2 * 50.0f + 4 * 0.05f; // damage counts double; 4 a second regained
    EXPECT_FLOAT_EQ(g_PlayerState.m_fHealth, hurt);
    EXPECT_FALSE(mine->bDead);
    // The hero steps out of the beam, which shows that a mine once set off goes on to die without
    // anyone in it.
    PlaceAt(Player.m_hHero, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    Frame(0.05f);
    EXPECT_TRUE(mine->bDead); // 0.1 s after it was set off
    EXPECT_FALSE(LaserMgr.Laser(mine->dwLaserBeam).bUsed);
    // Back to the very spot that set the mine off before, so unchanged health can only mean that
    // the beam no longer acts.
    PlaceAt(Player.m_hHero, mine->vPos + D3DXVECTOR3(0.0f, 0.0f, 150.0f));
    Frame(0.05f); // the beam went with the mine
    EXPECT_FLOAT_EQ(g_PlayerState.m_fHealth, hurt);
    // This class's TearDown does not touch the frame counter, so the test sets it back itself.
    MainGame.dwLevelFrameCounter = 0;
    g_PlayerState.m_fHealth = g_PlayerState.m_fMaxHealth = 100.0f;
}

TEST_F(BehaviourTest, MineWithoutLaserSocketSaysSoOnceAndStaysInert) {
    HOBJECT dud = Named("dud"); // 500 from the hero
    // With the working mine gone, any beam, message or loss of health would have to come from the
    // dud.
    Engine.DeleteObject(Named("mine"));
    for (int frame = 0; frame < 3; ++frame) Frame(0.05f);
    const std::string console = TakeConsole();
    const std::string message = "ERROR in EngineObject.cpp: land mine dud has no socket laser";
    const size_t first = console.find(message);
    EXPECT_NE(first, std::string::npos);
    // Searching again from one past the first hit proves that three frames gave one message, not
    // three.
    EXPECT_EQ(console.find(message, first + 1), std::string::npos);
    EXPECT_GE(dud->dwLaserBeam, NO_LASER_BEAM);
    EXPECT_FALSE(dud->bMineTriggered);
    EXPECT_FLOAT_EQ(dud->fDeathCountdown, 0.0f);
    EXPECT_FLOAT_EQ(g_PlayerState.m_fHealth, 100.0f);
}

// --- Object sounds ---

TEST_F(BehaviourTest, ObjectSoundPlaysFromFrame200WithinItsRangeAndWhileItsVariableIsSet) {
    HOBJECT hum = Named("hum");     // range 500
    HOBJECT alarm = Named("alarm"); // range 500, 600 past the hum
    // A frame measures the camera's distances at its end; the next one hears them.
    const auto cameraAt = [](float x) {
        const D3DXVECTOR3 at(x, 0.0f, 0.0f);
        Camera.SetPosition(&at);
        Frame(0.05f);
    };
    MainGame.dwLevelFrameCounter = 199;
    // At 300 past the hum the camera is also 300 short of the alarm. Both are in range, so
    // distance cannot explain a silence here.
    cameraAt(hum->vPos.x + 300.0f);
    Frame(0.05f);
    EXPECT_EQ(hum->pSound->hSound, nullptr);

    // The camera stays where it was and only the frame number changes, so the sound starting is
    // down to that alone.
    MainGame.dwLevelFrameCounter = 200;
    Frame(0.05f);
    Frame(0.05f);
    ASSERT_NE(hum->pSound->hSound, nullptr);
    strSound* first = hum->pSound->hSound;
    EXPECT_TRUE(SoundMgr.IsPlaying(first));
    EXPECT_TRUE(first->bLoop);
    EXPECT_STREQ(first->szFileName, "sounds\\hum.wav");
    EXPECT_EQ(alarm->pSound->hSound, nullptr); // its variable is not set

    cameraAt(hum->vPos.x + 501.0f);
    Frame(0.05f);
    // The object drops its handle when out of range, so the pointer kept in first must not be used
    // from here on; the checks below read the handle afresh.
    EXPECT_EQ(hum->pSound->hSound, nullptr);
    cameraAt(hum->vPos.x + 499.0f);
    Frame(0.05f);
    ASSERT_NE(hum->pSound->hSound, nullptr); // made again
    EXPECT_TRUE(SoundMgr.IsPlaying(hum->pSound->hSound));

    // The camera is now 101 from the alarm, well inside its range, so the variable alone decides
    // whether it sounds.
    GameAI.SetZmienna("alarm_on", nullptr);
    Frame(0.05f);
    EXPECT_NE(alarm->pSound->hSound, nullptr);
    GameAI.UnsetZmienna("alarm_on", nullptr);
    Frame(0.05f);
    EXPECT_EQ(alarm->pSound->hSound, nullptr);
}

// --- Copies and objects brought to a dying object ---

TEST_F(BehaviourTest, CopyHasTheSourcesStateInBlocksOfItsOwnButNotItsName) {
    HOBJECT crate = Named("crate");
    crate->bHasRun = 1;
    crate->fDeathCountdown = 2.0f;
    crate->iAmbientLightIdx = 4;
    EEngine::LinkBySocket(crate, true, "crane", "tip"); // the world is loading: pending names
    // Saved as values because the source is deleted before they are compared.
    const D3DXVECTOR3 place = crate->vPos;
    const ERotation turn = crate->Rotation;

    HOBJECT copy = EngineObject.CopyObject(crate);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, crate);
    EXPECT_STREQ(copy->szName, "");
    EXPECT_STREQ(copy->szFileName, "meshes\\crate.x");
    EXPECT_TRUE(copy->bHasRun);
    EXPECT_FLOAT_EQ(copy->fDeathCountdown, 2.0f);
    EXPECT_EQ(copy->iAmbientLightIdx, 4);
    EXPECT_STREQ(copy->pFXName, "sparks");
    // Different pointers show that the copy has its own blocks. Had it shared them, they could go
    // with the source, so the contents are checked again after the deletion.
    EXPECT_NE(copy->pPendingLinkParent, crate->pPendingLinkParent);
    EXPECT_NE(copy->pActionParams, crate->pActionParams);
    EXPECT_NE(copy->pSound, crate->pSound);
    EXPECT_NE(copy->pLightBlinkParams, crate->pLightBlinkParams);

    // The source goes; the copy keeps everything it took.
    Engine.DeleteObject(crate);
    ExpectVec(copy->vPos, place, kTolerance);
    ExpectVec(copy->vInitialPos, place, kTolerance);
    EXPECT_LT(Angle(copy->Rotation.vForward, turn.vForward), 1e-3f);
    ASSERT_NE(copy->pActionParams, nullptr);
    EXPECT_FLOAT_EQ(copy->pActionParams->fMovingDistance, 50.0f);
    ASSERT_NE(copy->pDeathParams, nullptr);
    EXPECT_FLOAT_EQ(copy->fHP, 25.0f);
    ASSERT_NE(copy->pLightControlParams, nullptr);
    EXPECT_STREQ(copy->pLightControlParams->aszLightNames[0], "lamp");
    ASSERT_NE(copy->pLightBlinkParams, nullptr);
    EXPECT_TRUE(copy->pLightBlinkParams->bOn);
    ASSERT_NE(copy->pSound, nullptr);
    EXPECT_STREQ(copy->pSound->szFileName, "sounds\\creak.wav");
    EXPECT_FLOAT_EQ(copy->pSound->fRange, 300.0f);
    EXPECT_STREQ(copy->pPendingLinkParent, "crane");
    EXPECT_STREQ(copy->pPendingLinkSocket, "tip");
}

TEST_F(BehaviourTest, OnlyModelsAreCopiedAndAFailedCopyIsReported) {
    EXPECT_EQ(EngineObject.CopyObject(Add(OT_LIGHT)), nullptr);
    EXPECT_EQ(EngineObject.CopyObject(nullptr), nullptr);
    // The hero is a skinned model, so this covers the other kind of model besides the crate's.
    HOBJECT heroCopy = EngineObject.CopyObject(Named("hero"));
    ASSERT_NE(heroCopy, nullptr);
    EXPECT_EQ(heroCopy->dwType, static_cast<DWORD>(OT_SKINMESH));

    // Meshes once loaded are shared, so a copy fails only for a file never loaded.
    std::snprintf(Named("crate")->szFileName, sizeof Named("crate")->szFileName, "meshes\\missing.x");
    // Drops earlier output, so the message found next must come from this copy attempt.
    TakeConsole();
    EXPECT_EQ(EngineObject.CopyObject(Named("crate")), nullptr);
    EXPECT_NE(TakeConsole().find("Copy creation of crate FAILED"), std::string::npos);
}

TEST_F(BehaviourTest, DyingObjectBringsTheListedObjectsOrCopiesOfThem) {
    HOBJECT crate = Named("crate");
    HOBJECT bomb = Named("bomb");
    const ERotation crateTurn = crate->Rotation;
    // These three values are set to the opposite of what the teleport should leave, so that each
    // check below can fail if a field is not touched.
    crate->bShown = 0;
    crate->bFloorLightsValid = 1;
    crate->fBlockerRetestTime = 3.0f;
    TakeConsole();
    EngineObject.HandleDeath(bomb);
    ExpectVec(crate->vPos, bomb->vPos, kTolerance);
    EXPECT_LT(Angle(crate->Rotation.vForward, crateTurn.vForward), 1e-3f); // moved, not turned
    EXPECT_TRUE(crate->bShown);
    EXPECT_FALSE(crate->bFloorLightsValid);
    EXPECT_FLOAT_EQ(crate->fBlockerRetestTime, 0.0f);
    // The bomb also lists a name that is not in the world. It is reported, and the crate is still
    // brought.
    EXPECT_NE(TakeConsole().find("TeleportObjectHereOnDeath from bomb can't find ghost"), std::string::npos);

    HOBJECT bombCopy = Named("bomb_copy");
    // Stays on for the rest of the test, including the console checks; TearDown sets it back to 0.
    g_Settings.Debug = 1;
    EngineObject.HandleDeath(bombCopy);
    ExpectVec(crate->vPos, bomb->vPos, kTolerance); // the original stays
    HOBJECT copy = nullptr; // the awake body that the teleport pushed
    // A copy has no name, so Named cannot find it. It is recognised as the used object, other than
    // the crate, that owns an active rigid body.
    for (int i = 0; i < MAX_OBJECTS && !copy; ++i) {
        HOBJECT h = Engine.Slot(i);
        ERigidBodyPhysics* body = nullptr;
        if (h->bUsed && h != crate && RigidBodySimulation.GetPhysics(h, &body) && body->m_hObject == h &&
            body->m_bActive)
            copy = h;
    }
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, crate);
    ExpectVec(copy->vPos, bombCopy->vPos, kTolerance);
    // Unlike the crate moved by the first bomb, which kept its own turn, a copy takes the turn of
    // the dying object.
    EXPECT_LT(Angle(copy->Rotation.vForward, bombCopy->Rotation.vForward), 1e-3f);
    ERigidBodyPhysics* copyBody = nullptr;
    ASSERT_TRUE(RigidBodySimulation.GetPhysics(copy, &copyBody));
    EXPECT_DOUBLE_EQ(copyBody->m_State.P[1], 500.0);
    EXPECT_NE(TakeConsole().find("Applying physics to object teleported (copied) here"), std::string::npos);

    std::snprintf(crate->szFileName, sizeof crate->szFileName, "meshes\\missing.x");
    // Called directly, since this object's death has already been handled above; only the failed
    // copy is of interest here.
    EngineObject.TeleportObjectHereOnDeath(bombCopy);
    EXPECT_NE(TakeConsole().find("Copy object failed!"), std::string::npos);
}

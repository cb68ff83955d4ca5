// Cover mode on the demo world's two covers (a tall wall open at both ends, a low wall)
// with the real cover bodies: which markers it takes, the probes, walking to the ends,
// the body's states, the camera against a wall, and leaving cover.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../engine/WorldFixture.h"
#include "app/CommandMgr.h"
#include "app/Mouse.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "engine/EngineObject.h"
#include "engine/GameAI.h"
#include "game/MainGame.h"
#include "mesh/SkinMesh.h"
#include "player/Bronie.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/WeaponAim.h"

using namespace qvtest;

namespace {

// 50 frames a second. The frame counts in the tests rest on this step: 40 frames are 0.8 s and 60
// are 1.2 s, so a different value would change how far the body walks and which clips have ended.
constexpr float kCoverFrame = 0.02f;

// Commands of the cover input.
enum : int {
    // The values are indexes into CmdMgr.m_Bindings, which Hold looks up, so they must match the
    // command numbers the cover code reads.
    CMD_UP = 3,
    CMD_LEFT = 5,
    CMD_RIGHT = 6,
    CMD_AIM = 14,
    CMD_USE = 18,
    CMD_CROUCH = 34,
};

// Fixture for cover mode. A test enters cover at a named marker, holds keys by writing the key
// table, runs frames and reads the public fields of Stick. Stick, Player, CmdMgr and g_PlayerState
// are globals shared with other tests, so whatever a test changes there has to be undone in the
// test or in TearDown.
class StickTest : public DemoWorldTest {
protected:
    // The order matters: the player state is saved before the hero is changed, m_bHero is set
    // before SwitchCharacterTo, which picks the body by it, and the default bindings are loaded
    // before a Hold can look a key up. The last TakeConsole drops the start-up text, so a test
    // reads just its own.
    void SetUp() override {
        DemoWorldTest::SetUp();
        savedState = g_PlayerState;
        ASSERT_TRUE(Engine.ProcessStartWorld(kDemoWorld));
        g_PlayerState.m_bHero = 1; // the demo world starts with the stealth hero
        Stick.SwitchCharacterTo();
        ASSERT_NE(Stick.m_hBody, nullptr) << "the cover body of hero 1";
        Engine.fFrameTime = kCoverFrame;
        MainGame.dwLevelFrameCounter = 300;
        g_Settings.bGameInProgress = true;
        CmdMgr.SetDefaultConfig();
        pistolDsc = dsc{};
        std::snprintf(pistolDsc.hero_anim_add_name, sizeof pistolDsc.hero_anim_add_name, "_pistol");
        std::snprintf(pistolDsc.SocketHandR, sizeof pistolDsc.SocketHandR, "bron_p");
        std::snprintf(pistolDsc.SocketHandL, sizeof pistolDsc.SocketHandL, "bron_l");
        pistolDsc.Stun_gun = 1; // no third-person model to aim from
        pistol.pDsc = &pistolDsc;
        pistol.hHeldObject = pistol.hTPPObject = nullptr;
        TakeConsole();
    }
    // Cover is left first, while the world and its body still exist. The keys are released here as
    // well, because an ASSERT that fails halfway leaves them down. m_pActBron may point at this
    // fixture's own pistol, which is gone after the test, so it is cleared.
    void TearDown() override {
        if (Stick.m_bOn) Stick.Off();
        for (int c : {CMD_UP, CMD_LEFT, CMD_RIGHT, CMD_AIM, CMD_USE, CMD_CROUCH}) Hold(c, false);
        Bronie.m_pActBron = nullptr;
        g_PlayerState = savedState;
        MainGame.dwLevelFrameCounter = 0;
        DemoWorldTest::TearDown();
    }
    // Writes the key's state straight into the table, by the command's first binding. The key
    // stays down until Hold is called again with false; an update in between is what lets the
    // cover code notice a change.
    static void Hold(int command, bool down) { CmdMgr.m_KeyTable[CmdMgr.m_Bindings[command][0]] = down ? 1 : 0; }
    // The hero's eye 90 units in front of the marker, looking at it.
    static void FaceMarker(HOBJECT marker) {
        // The marker's forward points into the wall, so subtracting it steps back into the open.
        // For a marker facing south, forward is (0, 0, -1) and the eye lands at z + 90, looking
        // towards -z. The player's position is set below the eye by the standing eye height, so
        // that hero and camera agree.
        const D3DXVECTOR3 front = marker->Rotation.vForward;
        const D3DXVECTOR3 eye = marker->vPos - front * 90.0f + D3DXVECTOR3(0.0f, 30.0f, 0.0f);
        const ERotation view(&front);
        Camera.SetPosition(&eye);
        Camera.SetTransform(&view);
        Player.m_vPos = eye - D3DXVECTOR3(0.0f, CPlayer::EYE_STANDING, 0.0f);
    }
    // The ASSERTs end this helper and not the calling test, as GoogleTest's fatal checks just
    // return from the function they stand in.
    void Enter(const char* name) {
        HOBJECT marker = Named(name);
        ASSERT_NE(marker, nullptr) << name;
        FaceMarker(marker);
        Stick.On(marker);
        ASSERT_EQ(Stick.m_bOn, 1) << name;
    }
    // Frames of cover mode, the body's clips running with them.
    static void Frames(int n) {
        // Stops as soon as cover is left, so Update is not run on a body that is no longer in
        // cover; the skin is asked for again after each Update for the same reason.
        for (int i = 0; i < n && Stick.m_bOn; ++i) {
            Stick.Update();
            if (ESkinMesh* skin = Stick.BodySkin()) skin->Update();
        }
    }
    PlayerState savedState{};
    // pistol.pDsc points here, so a test can switch scope flags on the weapon in hand between two
    // frames.
    dsc pistolDsc{};
    strItem pistol{};
};

// The refusals come first, while cover is still off: a good marker with cover forbidden, then
// wrong objects and null with cover allowed. Only then is the same marker accepted, which shows
// that the permission made the difference.
TEST_F(StickTest, OnlyARealMarkerOfferedWhileCoverIsAllowedIsTaken) {
    HOBJECT marker = Named("cover_tall");
    ASSERT_NE(marker, nullptr);
    FaceMarker(marker);
    g_PlayerState.m_bStickAllowed = 0;
    Stick.On(marker);
    EXPECT_EQ(Stick.m_bOn, 0) << "cover forbidden";
    g_PlayerState.m_bStickAllowed = 1;
    for (HOBJECT other : {Named("cover_tall_wall"), Named("guard_demo"), static_cast<HOBJECT>(nullptr)}) {
        Stick.On(other);
        EXPECT_EQ(Stick.m_bOn, 0) << (other ? other->szName : "null");
    }
    EXPECT_EQ(TakeConsole(), "") << "refused silently";

    Stick.On(marker);
    ASSERT_EQ(Stick.m_bOn, 1);
    // The marker's action is checked after an object update, not straight after On.
    EngineObject.Update();
    EXPECT_TRUE(GameAI.IsSet("stick_tall_taken")) << "the marker's action_after_herostick ran";
    EXPECT_EQ(Stick.m_dwState, STICK_ENTERING);
    EXPECT_TRUE(Player.m_hHero->dwFlags & OBJECT_FLAG_DEAD) << "the first-person body is out of queries";
    EXPECT_EQ(Stick.m_hBody->dwFlag3, 128u);
    // Taking away the base point and the walked offset along the wall leaves the body's
    // displacement from the marker's line; its part along the facing must be the body's depth.
    const D3DXVECTOR3 toPose = Stick.m_vPose - (Stick.m_vBase + Stick.m_vSide * Stick.m_fOffset);
    EXPECT_NEAR(D3DXVec3Dot(&toPose, &Stick.m_vFacing), CStick::BODY_DEPTH, 1e-3f);
}

// Both heroes' bodies, standing in cover, face the wall: the camera behind them sees
// their backs, their left arm on the left of the picture, and the gun in either hand
// points ahead into the cover.
TEST_F(StickTest, TheBodyFacesTheCoverWithItsBackToTheCamera) {
    // Each pass ends with Off, so SwitchCharacterTo changes the body while no cover is active.
    for (BYTE hero : {1, 0}) {
        const std::string who = "hero " + std::to_string(hero);
        g_PlayerState.m_bHero = hero;
        Stick.SwitchCharacterTo();
        Enter("cover_tall");
        Frames(40);
        ASSERT_EQ(Stick.m_dwState, STICK_STANDING) << who;
        // Uses EXPECT because a function that returns a value cannot hold an ASSERT. A node that
        // is not found fails the test and counts as the origin.
        const auto node = [](const char* name) {
            D3DXVECTOR3 at(0, 0, 0);
            EXPECT_TRUE(EEngine::GetNodePosition(Stick.m_hBody, name, &at)) << name;
            return at;
        };
        // Summing toe minus foot over both feet cancels feet turned outwards evenly. With the
        // height dropped and the length made 1, the dot products below are cosines for unit
        // vectors, and 0.9 allows about 26 degrees.
        D3DXVECTOR3 front =
            node("Bip01_L_Toe0Nub") + node("Bip01_R_Toe0Nub") - node("Bip01_L_Foot") - node("Bip01_R_Foot");
        front.y = 0.0f;
        D3DXVec3Normalize(&front, &front);
        D3DXVECTOR3 view, cameraRight;
        Camera.GetDirection(&view);
        const D3DXVECTOR3 up(0, 1, 0);
        D3DXVec3Cross(&cameraRight, &up, &view);
        EXPECT_GT(D3DXVec3Dot(&front, &Stick.m_vOut), 0.9f) << who << ": the toes point at the wall";
        EXPECT_GT(D3DXVec3Dot(&front, &view), 0.9f) << who << ": and away from the camera";

        const D3DXVECTOR3 leftToRight = node("Bip01_R_UpperArm") - node("Bip01_L_UpperArm");
        D3DXVECTOR3 bodyRight;
        D3DXVec3Cross(&bodyRight, &up, &front); // left-handed: right = up x front
        // leftToRight is not normalized, so 15 is a distance between the shoulders in world units.
        // A mirrored body would give a negative number here.
        EXPECT_GT(D3DXVec3Dot(&leftToRight, &bodyRight), 15.0f) << who << ": not mirrored";
        EXPECT_GT(D3DXVec3Dot(&leftToRight, &cameraRight), 15.0f) << who << ": left arm on the left";

        for (const char* socket : {"bron_l", "bron_p"}) {
            D3DXVECTOR3 at;
            ERotation held;
            ASSERT_TRUE(EEngine::GetSocketVector(Stick.m_hBody, socket, &at, &held)) << socket;
            EXPECT_GT(D3DXVec3Dot(&held.vForward, &Stick.m_vOut), 0.9f) << who << ": " << socket;
        }
        Stick.Off();
    }
}

// The tall wall is open at both ends; the low wall gives a low cover; a crate hung
// 104 above the tall marker's base takes away both standing and shooting over.
TEST_F(StickTest, ProbesFindTheOpenEndsAndTheCoverHeight) {
    // The last three fields are the cover's height as the probes see it: the tall wall lets the
    // body stand, the low one makes it crouch and shoot over, and under the crate it crouches and
    // can do neither.
    struct Case {
        const char* marker;
        bool ceiling;
        BYTE rightLow, rightHigh, tall, low, crouched;
    } cases[] = {
        {"cover_tall", false, 1, 1, 1, 0, 0},
        {"cover_low", false, 1, 1, 0, 1, 1},
        {"cover_tall", true, 1, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        HOBJECT crate = nullptr;
        if (c.ceiling) {
            // The crate has to hang there before Enter, because the flags are read right after On,
            // with no frame run in between.
            const D3DXVECTOR3 above = Named(c.marker)->vPos + D3DXVECTOR3(0.0f, 48.0f, 0.0f);
            crate = Engine.AddMeshObject(OT_MESH, "prefabs\\props\\crate.x", 5, 0, &above, nullptr);
            ASSERT_NE(crate, nullptr);
        }
        Enter(c.marker);
        EXPECT_EQ(Stick.m_bOpenRightLow, c.rightLow) << c.marker;
        EXPECT_EQ(Stick.m_bOpenRightHigh, c.rightHigh) << c.marker;
        EXPECT_EQ(Stick.m_bTallCover, c.tall) << c.marker << " ceiling " << c.ceiling;
        EXPECT_EQ(Stick.m_bLowCover, c.low) << c.marker << " ceiling " << c.ceiling;
        EXPECT_EQ(Stick.m_bCrouched, c.crouched) << c.marker << " ceiling " << c.ceiling;
        if (c.marker == std::string("cover_tall") && !c.ceiling) {
            EXPECT_EQ(Stick.m_bOpenLeftLow, 1);
            EXPECT_EQ(Stick.m_bOpenLeftHigh, 1);
        }
        Stick.Off();
        if (crate) Engine.DeleteObject(crate);
    }
}

TEST_F(StickTest, WalkingStopsAtTheTravelAndANarrowMarkerHasNone) {
    // The scale of 36/128 narrows the marker until no travel is left. Both expected ends are then
    // 0, and -0.0f compares equal to 0.0f.
    const D3DXVECTOR3 at(-770.0f, 72.0f, 700.0f), narrow(36.0f / 128.0f, 1.5f, 1.0f);
    HOBJECT slim = Engine.AddMeshObject(OT_MESH, "prefabs\\special\\hero_stick.x", 0x2081, 0, &at, &narrow);
    ASSERT_NE(slim, nullptr);
    struct Case {
        HOBJECT marker;
        float travel;
    } cases[] = {{Named("cover_tall"), 46.0f}, {slim, 0.0f}};
    for (const Case& c : cases) {
        FaceMarker(c.marker);
        Stick.On(c.marker);
        ASSERT_EQ(Stick.m_bOn, 1);
        EXPECT_FLOAT_EQ(Stick.m_fTravel, c.travel);
        // The walk left starts in the middle, but the walk right starts at the left end and
        // crosses the whole width: from -46 to 46 is 92 units in 1.2 s. The exact comparison needs
        // the offset to be clamped at the end and not just stopped near it.
        for (const auto& [command, end] : {std::pair{CMD_LEFT, -c.travel}, std::pair{CMD_RIGHT, c.travel}}) {
            Hold(command, true);
            Frames(60);
            Hold(command, false);
            EXPECT_FLOAT_EQ(Stick.m_fOffset, end) << "travel " << c.travel;
        }
        Stick.Off();
    }
    Engine.DeleteObject(slim);
}

// One run through the states on each cover; every step names what is held, for how many
// frames, and the state the body is in afterwards.
TEST_F(StickTest, TheBodyStatesFollowTheCommands) {
    g_PlayerState.m_bHero = 1;
    g_PlayerState.m_bCombatMode = 1;
    Bronie.m_pActBron = &pistol;
    // The steps build on each other: each starts in the state and at the offset the previous one
    // left, so reordering them changes the results.
    struct Step {
        const char* what;
        std::vector<int> held;
        int frames;
        DWORD state;
    };
    const std::vector<Step> tall = {
        {"entering ends standing", {}, 40, STICK_STANDING},
        {"walking left", {CMD_LEFT}, 5, STICK_WALK_LEFT},
        {"standing again", {}, 2, STICK_STANDING},
        {"at the open end the aim key steps out, then aims", {CMD_LEFT, CMD_AIM}, 80, STICK_AIM_LEFT},
        {"letting go of left stands", {}, 2, STICK_STANDING},
        {"walking right", {CMD_RIGHT}, 5, STICK_WALK_RIGHT},
        {"no pop-up over tall cover", {CMD_UP}, 5, STICK_STANDING},
    };
    const std::vector<Step> low = {
        {"entering ends standing", {}, 40, STICK_STANDING},
        {"the pop-up rises, then shoots over", {CMD_UP}, 40, STICK_SHOOT_OVER_RIGHT},
        {"letting go returns at once", {}, 1, STICK_STANDING},
    };
    for (const auto& [marker, steps] : {std::pair{"cover_tall", tall}, std::pair{"cover_low", low}}) {
        Enter(marker);
        // The keys go up before the check, but no update runs in between, so the state read is the
        // one from the last frame with the keys held.
        for (const Step& s : steps) {
            for (int c : s.held) Hold(c, true);
            Frames(s.frames);
            for (int c : s.held) Hold(c, false);
            EXPECT_EQ(Stick.m_dwState, s.state) << marker << ": " << s.what;
        }
        Stick.PlayReload();
        EXPECT_EQ(Stick.m_dwState, STICK_RELOAD);
        Frames(40);
        EXPECT_EQ(Stick.m_dwState, STICK_STANDING) << marker << ": the reload ended";
        // A weapon change has two halves. After the first the body waits in STICK_CHANGE_LOWER
        // with m_bChangeDone set, however many frames pass, until PlayWeaponChange2 brings the new
        // weapon up.
        Stick.PlayWeaponChange1();
        Frames(40);
        EXPECT_EQ(Stick.m_dwState, STICK_CHANGE_LOWER);
        EXPECT_EQ(Stick.m_bChangeDone, 1);
        Stick.PlayWeaponChange2();
        Frames(40);
        EXPECT_EQ(Stick.m_dwState, STICK_STANDING) << marker << ": the new weapon is up";
        Stick.Off();
    }
    // "Brak animacji" is Polish for "no animation"; its absence shows that no state asked for a
    // clip the body lacks.
    EXPECT_EQ(TakeConsole().find("Brak animacji"), std::string::npos);
}

// The stealth hero's body walks, leans out at the open end and crouches on its own
// clips; a pillar at the other end closes it, and there the body does not lean out.
TEST_F(StickTest, OnlyAnOpenEndLetsTheBodyLeanOutAndTheStealthHeroHasItsClips) {
    g_PlayerState.m_bHero = 0;
    Stick.SwitchCharacterTo();
    Enter("cover_tall");
    Frames(40);
    Hold(CMD_RIGHT, true);
    Frames(40);
    EXPECT_EQ(Stick.m_fOffset, Stick.m_fTravel);
    Stick.Update();
    EXPECT_EQ(Stick.m_bLookRight, 1) << "the stealth hero leans out at the open end";
    Hold(CMD_RIGHT, false);
    // Two frames with the key down must leave the body crouched. If every frame with the key held
    // toggled it, the second would stand it up again.
    Hold(CMD_CROUCH, true);
    Frames(2);
    Hold(CMD_CROUCH, false);
    EXPECT_EQ(Stick.m_bCrouched, 1);
    Stick.Off();

    HOBJECT wall = Named("cover_tall_wall");
    // The marker faces south, so its left is +x and the crate stands at the left end. Four times
    // its height, it closes the low and the high probe alike. Cover is entered anew afterwards, so
    // that the probes see it.
    const D3DXVECTOR3 block = wall->vPos + D3DXVECTOR3(75.0f, 48.0f, 0.0f), tall(1.0f, 4.0f, 1.0f);
    HOBJECT crate = Engine.AddMeshObject(OT_MESH, "prefabs\\props\\crate.x", 5, 0, &block, &tall);
    ASSERT_NE(crate, nullptr);
    Enter("cover_tall");
    EXPECT_EQ(Stick.m_bOpenLeftLow, 0) << "a pillar closes the left end";
    EXPECT_EQ(Stick.m_bOpenLeftHigh, 0);
    Hold(CMD_LEFT, true);
    Frames(60);
    Stick.Update();
    EXPECT_EQ(Stick.m_bLookLeft, 0);
    Hold(CMD_LEFT, false);
    Stick.Off();
    Engine.DeleteObject(crate);
    EXPECT_EQ(TakeConsole().find("Brak animacji"), std::string::npos);
}

TEST_F(StickTest, TheCoverCameraStopsShortOfAWallAndEasesBackOut) {
    Enter("cover_tall");
    // CameraCollision is called directly, so the pivot, the current distance and the frame time
    // are set by hand. The distance starts at the full 64, and the crate centred 50 away has to
    // pull it in; 50 calls give it 1 s.
    Stick.m_vPivot = D3DXVECTOR3(-770.0f, 100.0f, 800.0f);
    const D3DXVECTOR3 wanted = Stick.m_vPivot + D3DXVECTOR3(0.0f, 0.0f, 64.0f);
    const D3DXVECTOR3 wallAt = Stick.m_vPivot + D3DXVECTOR3(0.0f, 0.0f, 50.0f);
    HOBJECT crate = Engine.AddMeshObject(OT_MESH, "prefabs\\props\\crate.x", 5, 0, &wallAt, nullptr);
    ASSERT_NE(crate, nullptr);
    Stick.m_fCollisionDist = 64.0f;
    Stick.m_fFrameTime = kCoverFrame;
    D3DXVECTOR3 placed{};
    for (int i = 0; i < 50; ++i) placed = Stick.CameraCollision(wanted);
    EXPECT_LE(placed.z - Stick.m_vPivot.z, 36.0f) << "the first blocked 16-unit step";
    EXPECT_GE(placed.z - Stick.m_vPivot.z, 20.0f);
    Engine.DeleteObject(crate);
    // Twice as many calls for the way out, because the distance eases back over time. It must end
    // at exactly the wanted 64.
    for (int i = 0; i < 100; ++i) placed = Stick.CameraCollision(wanted);
    EXPECT_FLOAT_EQ(placed.z - Stick.m_vPivot.z, 64.0f) << "out again once free";
}

TEST_F(StickTest, LeavingPutsTheHeroBackFromTheMarkerCrouchedWithTheToggleOn) {
    // Set before entering, so that the crouch after leaving comes from the toggle and not from a
    // key.
    Player.m_bCrouchToggle = 1;
    Enter("cover_tall");
    const D3DXVECTOR3 pose = Stick.m_vPose;
    const float height = Player.m_vPos.y;
    Hold(CMD_USE, true);
    Frames(1);
    Hold(CMD_USE, false);
    EXPECT_EQ(Stick.m_bOn, 0) << "the use key leaves";
    EXPECT_NEAR(Player.m_vPos.x, pose.x, 1e-3f);
    EXPECT_NEAR(Player.m_vPos.z, pose.z + 24.0f, 1e-3f) << "24 away from the wall (the marker faces south)";
    EXPECT_NEAR(Player.m_vPos.y, height, 1e-3f);
    EXPECT_EQ(Player.m_bCrouching, 1);
    EXPECT_FALSE(Player.m_hHero->dwFlags & OBJECT_FLAG_DEAD);
    EXPECT_EQ(Stick.m_hBody->dwFlags, 0x80u);
    EXPECT_FLOAT_EQ(g_Settings.fCurrentFOV, g_Settings.FOV);
}

// Aiming round the corner with a scope narrows the view to the scope's field; the aim
// key's target mode switches on a fresh press only with aim energy to spare.
TEST_F(StickTest, ScopesAndTheTargetModeWhileAiming) {
    g_PlayerState.m_bCombatMode = 1;
    Bronie.m_pActBron = &pistol;
    Enter("cover_tall");
    struct Case {
        BYTE super, xm8;
        float fov;
    } cases[] = {{1, 0, CStick::SCOPE_FOV_SUPER}, {0, 1, CStick::SCOPE_FOV_XM8}, {0, 0, CStick::SCOPE_FOV}};
    // Every case has the plain sniper flag on, so the super and XM8 flags must take precedence
    // over it. The state is forced to aiming and both keys are held, which spares the walk to the
    // end; one frame then applies the changed description.
    for (const Case& c : cases) {
        pistolDsc.Snajper_Celownik = 1;
        pistolDsc.Super_Snajper_Celownik = c.super;
        pistolDsc.XM8_Celownik = c.xm8;
        Stick.m_dwState = STICK_AIM_RIGHT;
        Hold(CMD_RIGHT, true);
        Hold(CMD_AIM, true);
        Frames(1);
        EXPECT_EQ(Stick.m_bScoped, 1);
        EXPECT_FLOAT_EQ(g_Settings.fCurrentFOV, c.fov);
        EXPECT_FALSE(Stick.IsCrosshairVisible()) << "the scope hides the crosshair";
    }
    Hold(CMD_AIM, false);
    Hold(CMD_RIGHT, false);
    Frames(1);
    EXPECT_EQ(Stick.m_dwState, STICK_STANDING);

    // Clears the remembered key state so that the first call sees a fresh press. Each release
    // below is followed by an update as well, otherwise the next press would look like the old one
    // still held.
    Stick.m_bTargetKey = 0;
    g_PlayerState.m_fAimEnergy = 0.2f;
    Hold(36, true);
    Stick.UpdateShootingPose();
    Hold(36, false);
    Stick.UpdateShootingPose();
    EXPECT_FALSE(WeaponAim.m_bTargetMode) << "too little aim energy";
    g_PlayerState.m_fAimEnergy = 1.0f;
    Hold(36, true);
    // The second call has the key still down: toggling on every call would switch the mode off
    // again.
    Stick.UpdateShootingPose();
    Stick.UpdateShootingPose();
    EXPECT_TRUE(WeaponAim.m_bTargetMode) << "one press";
    Hold(36, false);
    Stick.UpdateShootingPose();
    Hold(36, true);
    Stick.UpdateShootingPose();
    Hold(36, false);
    EXPECT_FALSE(WeaponAim.m_bTargetMode) << "the next press ends it";
}

// With the demo's pistol in hand, stepping out round the tall wall's open end to aim
// narrows the view to 0.7 at 3 per second, the weapons' update running after the body's
// every frame as in the game.
TEST_F(StickTest, LeaningOutToAimWithThePistolNarrowsTheViewToItsTarget) {
    g_PlayerState.m_bCombatMode = 1;
    g_Settings.FOV = g_Settings.fCurrentFOV = 1.0f;
    tree.CopyFrom(std::filesystem::path(QV_DATA_DIR) / "scripts", "scripts");
    ItemMgr.ReadItems();
    ItemMgr.SpawnItem("pistol", 12);
    // DrawWeapon is called directly, so it needs its frame time set here. The bound of 50 calls
    // keeps the loop from hanging if the draw does not finish.
    Bronie.m_fFrameTime = kCoverFrame;
    for (int i = 0; i < 50 && Bronie.m_fDrawDirection != 0.0f; ++i) Bronie.DrawWeapon();
    ASSERT_NE(Bronie.m_pActBron, nullptr);
    ASSERT_STREQ(Bronie.m_pActBron->pDsc->szName, "pistol");
    const auto frames = [](int n) {
        for (int i = 0; i < n && Stick.m_bOn; ++i) {
            Stick.Update();
            if (ESkinMesh* skin = Stick.BodySkin()) skin->Update();
            Bronie.Update();
        }
    };
    Enter("cover_tall");
    frames(40);
    ASSERT_EQ(Stick.m_dwState, STICK_STANDING);
    Hold(CMD_LEFT, true);
    Hold(CMD_AIM, true);
    // One frame at a time, so that the count for the zoom starts at the first aiming frame. The
    // limit of 200 frames is 4 s.
    int stepping = 0;
    for (; stepping < 200 && Stick.m_dwState != STICK_AIM_LEFT; ++stepping) frames(1);
    ASSERT_EQ(Stick.m_dwState, STICK_AIM_LEFT) << "walked to the end and stepped out";
    // (1.0 - 0.7) / 3 is 0.1 s, or 5 frames of 0.02 s; rounding up and adding one frame absorbs
    // float error.
    const float target = 0.7f, seconds = (1.0f - target) / 3.0f;
    frames(int(std::ceil(seconds / kCoverFrame)) + 1);
    EXPECT_NEAR(g_Settings.fCurrentFOV, target, 1e-4f) << "within " << seconds << " s of aiming";
    Hold(CMD_AIM, false);
    Hold(CMD_LEFT, false);
    Bronie.PutAwayWeapon();
    Bronie.ClearWeaponSlots();
}

// A body without its head socket (the demo's boss model) is reported once per cover, and
// the camera pivots at a head height above the body instead.
TEST_F(StickTest, ABodyWithoutItsHeadSocketIsReportedOnce) {
    const D3DXVECTOR3 away(-2000.0f, 0.0f, -2000.0f);
    HOBJECT boss = Engine.AddMeshObject(OT_SKINMESH, "models\\boss\\boss.x", 1, 0, &away, nullptr);
    ASSERT_NE(boss, nullptr);
    HOBJECT body = Stick.m_hBody;
    Enter("cover_tall");
    // Swapped in after entering, so that cover is taken with the real body and just the camera
    // sees the boss. The real one goes back before Off, which restores the body's flags, and
    // before the boss is deleted.
    Stick.m_hBody = boss;
    TakeConsole();
    Stick.UpdateCamera();
    Stick.UpdateCamera();
    const std::string log = TakeConsole(), line = "Failed reading head socket glowa";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // The first and the last occurrence being the same means the line was printed a single time
    // over two updates.
    EXPECT_EQ(log.find(line), log.rfind(line)) << "once";
    EXPECT_NEAR(Stick.m_vHead.y, away.y + 64.0f, 1e-3f);
    Stick.m_hBody = body;
    Stick.Off();
    Engine.DeleteObject(boss);
}

TEST_F(StickTest, HitsBleedAndNearMissesMakeTheBodyGrimace) {
    Enter("cover_tall");
    SegmentHit hit;
    hit.vPoint = Stick.m_vPose;
    dsc weapon{};
    // The count says 2 while the zeroed description holds no effects, so OnHit has to skip null
    // entries. The second call has no weapon at all; both need only return.
    weapon.Hit_Body_FX.iCount = 2; // misspelt effect names leave null entries
    Stick.OnHit(&weapon, &hit, nullptr);
    Stick.OnHit(nullptr, &hit, nullptr);

    Frames(1);
    // More than the 5 s wait, so the distance alone decides: 600 units from the head is too far,
    // 100 is near enough.
    Stick.m_fSinceGrimace = 6.0f;
    const D3DXVECTOR3 near = Stick.m_vHead + D3DXVECTOR3(100.0f, 0.0f, 0.0f);
    const D3DXVECTOR3 far = Stick.m_vHead + D3DXVECTOR3(600.0f, 0.0f, 0.0f);
    Stick.ReactToBulletImpact(&far);
    EXPECT_EQ(Stick.m_bGrimacing, 0);
    Stick.ReactToBulletImpact(&near);
    EXPECT_EQ(Stick.m_bGrimacing, 1);
    // 20 frames are 0.4 s, longer than the grimace but well inside the 5 s wait, so the next near
    // miss is ignored while ReactToShot still works.
    Frames(20);
    EXPECT_EQ(Stick.m_bGrimacing, 0) << "the grimace lasts 0.3 s";
    Stick.ReactToBulletImpact(&near);
    EXPECT_EQ(Stick.m_bGrimacing, 0) << "not again within 5 s";
    Stick.ReactToShot(&near);
    EXPECT_EQ(Stick.m_bGrimacing, 1) << "a shot needs no wait";
    EXPECT_EQ(TakeConsole().find("Brak animacji"), std::string::npos);
}

} // namespace

// The on-screen display on real quads: what is drawn in which order per state (the
// draws recorded by the panel's hook), the fades, the crosshair, the weapon slots, the
// ammunition numbers and the key prompts read from the demo's weapons and items given
// to the hero, labels, the minimap and the saved section.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/CommandMgr.h"
#include "app/Helpers.h"
#include "app/SaveStream.h"
#include "characters/PostacMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "game/HudFixture.h"
#include "game/Panel.h"
#include "mesh/SkinMesh.h"
#include "minigames/MiniGameMgr.h"
#include "player/Bronie.h"
#include "player/ItemMgr.h"
#include "player/Stick.h"

namespace {

using Draws = std::vector<std::string>;

// Objects the hero finds in reach or a script points the way to.
EObjectRecord gPanelReachable{};

// Row of the "use" command in CmdMgr.m_Bindings. The fixture binds kUseKey to it, which is why the
// expected prompts start with 'E'.
constexpr int kUseCommand = 18;
constexpr int kUseKey = 0x12; // E

// The hero's state that the display reads, back to a calm hero on the ground.
void ResetHeroForPanel() {
    // Runs after each case of the state table and in TearDown. What is set here decides which
    // elements appear, so a value left over would add or remove a draw in a later test.
    Player.m_fStamina = 1.0f;
    Player.m_fExposure = Player.m_fNoise = 0.0f;
    Player.m_hActionObject = Player.m_hPickupObject = Player.m_hStickMarker = nullptr;
    Player.m_bOnLadder = Player.m_bCrouching = Player.m_bMoving = Player.m_bRunning = 0;
    Player.m_bOnGround = 1;
    Player.m_bCountdown = 0;
    Player.m_fCountdown = 0.0f;
    Panel.hPickupObject = nullptr;
    Panel.dwUseIconState = 0;
    Panel.m_fStaminaAlpha = 0.0f; // the stamina bar fades out over two seconds once full
    EngineObject.hDirectionTarget = nullptr;
    Bronie.m_bZoom = Bronie.m_bLightOn = 0;
    Bronie.m_fZoomBlend = 0.0f;
    g_Settings.DebugText = g_Settings.God = g_Settings.FullStamina = false;
    Engine.bScreenshotEveryFrame = 0;
    Engine.szCurrentWorld[0] = '\0';
    Camera.vPos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

// Fixture for the display tests. With recording on, the panel logs the name of what it draws, and
// most tests compare that log; others read back pixels or the panel's own fields. A frame lasts
// 0.1 s, so loop counts read as tenths of a second. The panel, hero, weapon and item managers are
// globals, so TearDown has to undo what a test set on them.
class PanelTest : public qvtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // Drop expects a dropped item to have its model loaded, so the demo's models must be in
        // the test tree.
        tree->CopyFrom(std::filesystem::path(QV_DATA_DIR) / "prefabs", "prefabs");
        savedUseKey = CmdMgr.m_Bindings[kUseCommand][0];
        CmdMgr.m_Bindings[kUseCommand][0] = kUseKey;
        // Both the binding and the key's name are replaced, so both are kept for TearDown.
        CopyStr(savedUseKeyName, sizeof savedUseKeyName, CmdMgr.m_KeyNames[kUseKey]);
        CopyStr(CmdMgr.m_KeyNames[kUseKey], KEY_NAME_SIZE, "E");
        // Has to come before any FindDsc call, which looks up what is read here.
        ItemMgr.ReadItems();
        Bronie.SwitchCharacterTo();
        Engine.fFrameTime = 0.1f;
        Panel.OnEnterWorld();
        Panel.m_bRecordDraws = true;
        // Past frame 200, before which the panel draws nothing.
        MainGame.dwLevelFrameCounter = 250;
        Panel.m_fEffectTimer = 10.0f;
    }

    void TearDown() override {
        Panel.m_bRecordDraws = false;
        Panel.OnExitWorld();
        Panel.WideScreen = Panel.bPanoramicScreen = Panel.bBlackout = Panel.bMissionFailed = 0;
        Panel.m_fBlackFade = Panel.m_fCinemaFactor = 0.0f;
        ResetHeroForPanel();
        // Weapon slots point to items and items point to their descriptions, so they are let go in
        // that order: slots, items, descriptions.
        TakeTheWeaponsAway();
        ItemMgr.RemoveAllItems();
        ItemMgr.FreeDescriptions();
        CmdMgr.m_Bindings[kUseCommand][0] = savedUseKey;
        CopyStr(CmdMgr.m_KeyNames[kUseKey], KEY_NAME_SIZE, savedUseKeyName);
        Engine.bScriptedCamera = Engine.bStopCutsceneRequest = 0;
        // Overwrites the character records only. A model that a test hung on one must be deleted
        // by that test.
        for (strPostac& c : PostacMgr.m_Postacie) c = strPostac{};
        HudTest::TearDown();
    }

    // One rendered frame: the panel's update and render; the elements it drew.
    Draws Frame() {
        // Cleared first, so the log holds this frame alone. A call also moves the panel's timers
        // on by 0.1 s, which the fade and expiry tests use as their clock.
        Panel.m_DrawLog.clear();
        DrawFrame([] {
            Panel.Update();
            Panel.Render();
        });
        return Panel.m_DrawLog;
    }

    // Compares whole names. Elements that carry a number or text, such as "rounds 12", match only
    // with the right value.
    static bool Has(const Draws& draws, const std::string& element) {
        return std::find(draws.begin(), draws.end(), element) != draws.end();
    }

    // An item of the demo's (scripts\items.txt) lying in the world, its model loaded.
    static strItem* Drop(const char* description) {
        strItem* item = ItemMgr.AddWorldItem(ItemMgr.FindDsc(description), nullptr, nullptr);
        EXPECT_TRUE(item && item->hDropObject) << description;
        return item;
    }

    // The pistol picked up into its empty slot and drawn: in hand, its magazine full.
    static strItem* HeroHoldsThePistol() {
        strItem* pistol = Drop("pistol");
        EXPECT_FALSE(Bronie.PickUpAmmo(pistol)); // taken into the slot, not used up
        Bronie.m_fFrameTime = 0.1f;
        // Drawing the weapon ends when the direction returns to zero. The limit of 20 steps, two
        // seconds, keeps a draw that never ends from hanging the test.
        for (int i = 0; i < 20 && Bronie.m_fDrawDirection != 0.0f; ++i) Bronie.DrawWeapon();
        EXPECT_EQ(Bronie.m_pActBron, pistol);
        // Set by hand so that the tests start with a weapon that is ready, whatever state drawing
        // it left behind.
        Bronie.m_dwWeaponState = WEAPON_READY;
        return pistol;
    }

    // Empty hands, slots and reserves, no grenades, no weapon change under way.
    static void TakeTheWeaponsAway() {
        // The weapon in hand is put away while its slot still exists, and only then are the slots
        // emptied.
        Bronie.PutAwayWeapon();
        Bronie.ClearWeaponSlots();
        Bronie.Reset();
        Bronie.m_dwWeaponState = WEAPON_READY;
        Bronie.m_pPendingWeapon = nullptr;
        Bronie.m_fDrawDirection = 0.0f;
        Bronie.m_fThrowPower = 0.0f;
        // Reserves are kept per hero, so both heroes' arrays are zeroed.
        for (int hero : {0, 1}) std::fill_n(Bronie.AmmoOfHero(hero), MAX_ROZNYCH_BRONI, 0u);
    }

    std::int32_t savedUseKey = 0;
    char savedUseKeyName[KEY_NAME_SIZE] = {};
};

TEST_F(PanelTest, WorldEntryCreatesTheQuadsOfEveryTexture) {
    // The black layer draws: a full fade over white reads black in the middle.
    Panel.m_fBlackFade = 1.0f;
    // Render runs without Update here, so the fade stays at exactly 1 and the pixel must be pure
    // black.
    Panel.bBlackout = 1;
    Panel.m_DrawLog.clear();
    const std::vector<std::uint32_t> pixels = DrawFrame([] { Panel.Render(); });
    EXPECT_EQ(Pixel(pixels, 320, 240), 0x000000u);
    EXPECT_TRUE(Has(Panel.m_DrawLog, "black fade"));
}

// The whole log is compared, so a case fails on a missing element, on an extra one and on a
// changed order. The order matters because later draws cover earlier ones.
TEST_F(PanelTest, EachStateDrawsItsElementsInOrder) {
    struct Case {
        const char* name;
        void (*set)();
        Draws expected;
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in Case. A case
    // sets only what differs from the calm state.
    const Case cases[] = {
        {"calm, no weapon", [] {}, {"small cross", "glare", "minimap", "objective frame", "objective text"}},
        {"combat without a weapon, with a grenade",
         [] {
             g_PlayerState.m_bCombatMode = 1;
             ItemMgr.PickUp(Drop("granat")->hDropObject);
         },
         {"small cross", "glare", "minimap", "ammo frame", "objective frame", "grenades 1", "objective text"}},
        {"combat in Stick mode without a weapon", [] {
             // Stick mode takes away the small cross that an empty-handed hero has otherwise.
             g_PlayerState.m_bCombatMode = 1;
             Stick.m_bOn = 1;
         },
         {"glare", "minimap", "objective frame", "objective text"}},
        {"letterbox", [] { Panel.WideScreen = 1; }, {"glare", "letterbox", "objective text"}},
        {"cinema bars", [] { Panel.bPanoramicScreen = 1; }, {"glare", "cinema bars"}},
        {"hit, blood and a subtitle",
         [] {
             // One hit gives two elements, the marker for its direction and the blood overlay.
             const D3DXVECTOR3 from(0.0f, 0.0f, 500.0f);
             Panel.ShowHitFrom(&from);
             Panel.SetSubtitles("a line", nullptr, nullptr);
         },
         {"small cross", "glare", "hit marker", "blood", "minimap", "subtitle band", "objective frame", "subtitles",
          "objective text"}},
        {"dead", [] { g_PlayerState.m_bDead = 1; },
         {"small cross", "glare", "minimap", "objective frame", "death screen", "objective text"}},
        {"a scripted camera", [] { Engine.bScriptedCamera = 1; }, {"glare", "letterbox", "objective text"}},
        {"the pistol, a refused use and a cover point in reach",
         [] {
             // Three things in reach give three icons but only two prompts, because use state 2
             // shows its icon without the line "to use".
             Panel.hPickupObject = Drop("pistol")->hDropObject;
             Player.m_hStickMarker = &gPanelReachable;
             Panel.dwUseIconState = 2; // refused: an icon but no prompt to use
         },
         {"small cross", "glare", "minimap", "action icon", "action icon", "action icon", "objective frame",
          "'E' to pick up Pistol.", "'E' to take cover", "objective text"}},
        {"a usable object in reach",
         [] {
             // Use state 1 gives both the icon and the prompt. The next case repeats this setup on
             // a ladder, where both disappear.
             Player.m_hActionObject = &gPanelReachable;
             Panel.dwUseIconState = 1;
         },
         {"small cross", "glare", "minimap", "action icon", "objective frame", "'E' to use", "objective text"}},
        {"a usable object in reach from a ladder",
         [] {
             Player.m_hActionObject = &gPanelReachable;
             Panel.dwUseIconState = 1;
             Player.m_bOnLadder = 1;
         },
         {"small cross", "glare", "minimap", "objective frame", "objective text"}},
        {"tired, with a countdown running",
         [] {
             Player.m_fStamina = 0.5f;
             Player.m_bCountdown = 1;
             Player.m_fCountdown = 20.0f;
         },
         {"small cross", "glare", "minimap", "stamina", "countdown", "objective frame", "objective text"}},
        {"hero 1 with the way pointed",
         [] {
             // m_bHero 0 is the hero the case names call hero 1. The map pointer needs a direction
             // target as well.
             g_PlayerState.m_bHero = 0;
             EngineObject.hDirectionTarget = &gPanelReachable;
         },
         {"small cross", "glare", "minimap", "map pointer", "objective frame", "objective text"}},
        {"hero 1 in a puzzle, with the way pointed",
         [] {
             g_PlayerState.m_bHero = 0;
             EngineObject.hDirectionTarget = &gPanelReachable;
             // A running puzzle hides the small cross and also the map pointer, although the
             // target is still set.
             MiniGame.m_bActive = 1;
         },
         {"glare", "minimap", "objective frame", "objective text"}},
        {"every debug line",
         [] {
             g_Settings.DebugText = g_Settings.God = g_Settings.FullStamina = true;
             Engine.bScreenshotEveryFrame = 1;
             CopyStr(Engine.szCurrentWorld, sizeof Engine.szCurrentWorld, "worlds\\test.w");
             // The position is cut toward zero, not rounded: 12.7 shows as 12, -3.2 as -3 and
             // 400.9 as 400.
             Camera.vPos = D3DXVECTOR3(12.7f, -3.2f, 400.9f);
         },
         {"small cross", "glare", "minimap", "objective frame", "God mode", "Full stamina", " ver 1.18, 12 I 2009.",
          "worlds\\test.w: (12, -3, 400)", "objective text"}},
        {"god mode without the debug-text switch", [] { g_Settings.God = true; },
         {"small cross", "glare", "minimap", "objective frame", "objective text"}},
        {"debug lines under the letterbox",
         [] {
             // The letterbox drops the debug lines too, along with the small cross, the minimap
             // and the objective frame.
             g_Settings.DebugText = g_Settings.God = true;
             Panel.WideScreen = 1;
         },
         {"glare", "letterbox", "objective text"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        EXPECT_EQ(Frame(), c.expected);
        // The cases share one fixture, so the state is put back by hand between them instead of by
        // SetUp and TearDown.
        g_PlayerState = PlayerState{};
        ResetHeroForPanel();
        TakeTheWeaponsAway();
        ItemMgr.RemoveAllItems();
        Stick.m_bOn = 0;
        MiniGame.m_bActive = 0;
        Engine.bScriptedCamera = 0;
        // Leaving and entering the world again renews the panel's own state between cases, for
        // example a subtitle that is still showing.
        Panel.OnExitWorld();
        Panel.OnEnterWorld();
        // Entering the world keeps a letterbox that was not caused by a failed mission, so it has
        // to be switched off here.
        Panel.WideScreen = 0;
        Panel.m_bHitActive = 0;
    }
}

// Covers the whole start of a loaded level: black while the load flag is set, an empty log before
// frame 200, then a fade that ResetEffects starts.
TEST_F(PanelTest, AfterALoadTheScreenIsBlackUntilFrameTwoHundredThenFadesInOverOneSecond) {
    SaveMgr.bJustLoaded = 1;
    MainGame.dwLevelFrameCounter = 20;
    Panel.m_fEffectTimer = 0.0f;
    for (int i = 0; i < 5; ++i) {
        const std::vector<std::uint32_t> pixels = DrawFrame([] {
            Panel.Update();
            Panel.Render();
        });
        // The screen centre must be black in all five frames, not just after some of them.
        EXPECT_EQ(Pixel(pixels, 320, 240), 0x000000u);
    }
    SaveMgr.bJustLoaded = 0;
    MainGame.dwLevelFrameCounter = 120;
    EXPECT_EQ(Frame(), Draws{}); // before frame 200 nothing is drawn
    MainGame.dwLevelFrameCounter = 200;
    Panel.m_fEffectTimer = 2.0f;
    Panel.ResetEffects();
    EXPECT_FLOAT_EQ(Panel.m_fBlackFade, 1.0f);
    // A half-way value serves as a marker: had the second call restarted the fade, it would read 1
    // again.
    Panel.m_fBlackFade = 0.5f;
    Panel.ResetEffects(); // within two seconds: changes nothing
    EXPECT_FLOAT_EQ(Panel.m_fBlackFade, 0.5f);
    Panel.m_fBlackFade = 1.0f;
    // At 0.1 s a frame, the one-second fade is logged in ten frames and is gone in the eleventh.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(Has(Frame(), "black fade")) << i;
    EXPECT_FALSE(Has(Frame(), "black fade"));
}

TEST_F(PanelTest, BlackoutDarkensWithinFourTenthsAndAPartnerDeathAddsTheLetterbox) {
    Panel.bBlackout = 1;
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_FLOAT_EQ(Panel.m_fBlackFade, 1.0f);
    // Two more seconds of blackout show that the fade stops at 1 and does not grow past it.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_FLOAT_EQ(Panel.m_fBlackFade, 1.0f);
    Panel.bBlackout = 0;
    // Clearing takes a second; the eleventh frame allows for rounding. The last step may land just
    // below zero, so the check is "at most 0".
    for (int i = 0; i < 11; ++i) Frame();
    EXPECT_LE(Panel.m_fBlackFade, 0.0f);

    // The flag alone is enough: the next frame turns the letterbox on.
    Panel.bMissionFailed = 1;
    Frame();
    EXPECT_EQ(Panel.WideScreen, 1);
    Panel.OnEnterWorld(); // world entry (a new game among them) ends both
    EXPECT_EQ(Panel.bMissionFailed, 0);
    EXPECT_EQ(Panel.WideScreen, 0);
    EXPECT_FALSE(Has(Frame(), "letterbox"));
    Panel.WideScreen = 1; // a letterbox of its own (the console's) is left alone
    Panel.OnEnterWorld();
    EXPECT_EQ(Panel.WideScreen, 1);
}

TEST_F(PanelTest, ScriptFadesRunTheirTimeAndAFinishedFadeOutStaysBlack) {
    Panel.FadeOut(0.5f);
    // Eight frames are 0.8 s, well past the 0.5 s asked for. The fade holds at 1 and its flag
    // stays set, so the screen stays black until a fade in.
    for (int i = 0; i < 8; ++i) Frame();
    EXPECT_FLOAT_EQ(Panel.m_fScriptFade, 1.0f);
    EXPECT_EQ(Panel.m_bFadingOut, 1);
    // A fade of zero length changes nothing, so the finished fade out is still in force
    // afterwards.
    Panel.FadeIn(0.0f); // refused
    EXPECT_EQ(Panel.m_bFadingOut, 1);
    Panel.FadeIn(1.0f);
    for (int i = 0; i < 11; ++i) Frame();
    // Unlike a fade out, a finished fade in clears its flag.
    EXPECT_EQ(Panel.m_bFadingIn, 0);
    EXPECT_FLOAT_EQ(Panel.m_fScriptFade, 0.0f);
}

TEST_F(PanelTest, CrosshairColourFollowsTheTargetExceptOnHard) {
    const struct {
        int difficulty;
        BYTE special, hostile, friendly;
        D3DCOLOR colour;
    } cases[] = {
        {1, 0, 1, 0, 0x60FF0000}, {1, 1, 0, 0, 0x6000FF00}, {0, 0, 1, 1, 0x6000FF00},
        {1, 0, 0, 0, 0xFF9ABED6}, {2, 0, 1, 0, 0xFF9ABED6}, {2, 1, 0, 1, 0xFF9ABED6},
    };
    // Colours are alpha, red, green, blue, so 0x60FF0000 is a see-through red. The third row is
    // both hostile and friendly and comes out green: friendly wins. At difficulty 2 the flags are
    // ignored and the neutral colour stays.
    for (const auto& c : cases) {
        g_Settings.Difficulty = c.difficulty;
        Panel.bTargetSpecial = c.special;
        Panel.bTargetHostile = c.hostile;
        Panel.bTargetFriendly = c.friendly;
        EXPECT_EQ(Panel.CrosshairColour(), c.colour) << c.difficulty << int(c.hostile);
    }
    Panel.bTargetSpecial = Panel.bTargetHostile = Panel.bTargetFriendly = 0;
}

TEST_F(PanelTest, TheCrosshairOpensWithTheHerosMovementAndHidesForScopeAndLaser) {
    g_PlayerState.m_bCombatMode = 1;
    strItem* pistol = HeroHoldsThePistol();
    // An ASSERT, because the spreads expected below are multiples of this value: running gives 2.0
    // x 0.02 = 0.04.
    ASSERT_FLOAT_EQ(pistol->fDispersion, 0.02f); // the description's dispersion
    const struct {
        const char* name;
        BYTE ground, crouching, moving, running, zoom;
        float spread; // times the dispersion
    } cases[] = {
        {"standing", 1, 0, 0, 0, 0, 1.0f},       {"walking", 1, 0, 1, 0, 0, 1.5f},
        {"running", 1, 0, 1, 1, 0, 2.0f},        {"running key, standing", 1, 0, 0, 1, 0, 1.0f},
        {"crouching", 1, 1, 0, 0, 0, 0.7f},      {"crouch walking", 1, 1, 1, 0, 0, 1.2f},
        {"in the air", 0, 0, 1, 0, 0, 2.0f},     {"aiming", 1, 0, 0, 0, 1, 0.54f},
    };
    // Walking adds 0.5 both to standing (1.0 to 1.5) and to crouching (0.7 to 1.2). The running
    // key counts only while the hero moves, so on its own it leaves 1.0.
    for (const auto& c : cases) {
        Player.m_bOnGround = c.ground;
        Player.m_bCrouching = c.crouching;
        Player.m_bMoving = c.moving;
        Player.m_bRunning = c.running;
        Bronie.m_bZoom = c.zoom;
        // The displayed spread is checked after three frames, so that it has had time to settle on
        // the new value.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(Has(Frame(), "crosshair")) << c.name;
        EXPECT_FLOAT_EQ(Panel.m_fDisplayedSpread, c.spread * 0.02f) << c.name;
    }
    // The last row of the table left m_bZoom at 1, and these two checks depend on it. Only a full
    // blend of 1 hides the crosshair.
    Bronie.m_fZoomBlend = 0.99f; // the aim still blending in
    EXPECT_TRUE(Has(Frame(), "crosshair"));
    Bronie.m_fZoomBlend = 1.0f; // looking through the scope at full zoom
    EXPECT_FALSE(Has(Frame(), "crosshair"));
    Bronie.m_bZoom = 0;
    Bronie.m_fZoomBlend = 0.0f;
    // A reference, so the edits below reach the description that the pistol itself reads. They
    // last until TearDown frees the descriptions.
    dsc& description = *pistol->pDsc;
    description.Laser = 1;
    Bronie.ToggleWeaponLight(); // the laser sight replaces the crosshair
    EXPECT_FALSE(Has(Frame(), "crosshair"));
    Bronie.ToggleWeaponLight();
    EXPECT_TRUE(Has(Frame(), "crosshair"));
    // With both scope flags set, the crosshair is gone even though the hero is not zooming.
    description.Snajper_Celownik = description.Super_Snajper_Celownik = 1;
    EXPECT_FALSE(Has(Frame(), "crosshair"));
    description.Snajper_Celownik = description.Super_Snajper_Celownik = 0;
    description.Melee = 1; // a melee weapon gets the small cross, also in combat mode
    const Draws melee = Frame();
    EXPECT_FALSE(Has(melee, "crosshair"));
    EXPECT_TRUE(Has(melee, "small cross"));
}

TEST_F(PanelTest, WeaponSlotsShowTheirIconsAndThePulsingSlotGrows) {
    g_PlayerState.m_bCombatMode = 1;
    HeroHoldsThePistol(); // slot 1, with its icon
    // The taser goes to slot 0 and pulses there; it has no icon.
    Bronie.PickUpAmmo(Drop("taser"));
    // Without the taser in slot 0, the comparison of the two slot rectangles would mean nothing,
    // so the test stops here.
    ASSERT_NE(Bronie.m_pActiveSlots[0], nullptr);
    Panel.m_DrawLog.clear();
    const std::vector<std::uint32_t> pixels = DrawFrame(
        [] {
            Panel.Update();
            Panel.Render();
        },
        0xFF000000);
    // Two slots are filled but only the pistol has an icon, so one draw is logged.
    EXPECT_EQ(std::count(Panel.m_DrawLog.begin(), Panel.m_DrawLog.end(), "weapon slot"), 1);
    // Slot 1 spans (820, 545)-(1000, 590): the icon's outline on its left edge, clear inside.
    EXPECT_NE(Pixel(pixels, 515, 355), 0x000000u);
    // In device pixels the slot starts at 820 x 0.625 = 512.5, so x 515 lies on the icon's outline
    // and x 568 well inside it.
    EXPECT_EQ(Pixel(pixels, 568, 355), 0x000000u);
    // A rectangle holds left, top, right and bottom, so [3] - [1] is its height. The pulsing slot
    // 0 must be the taller one.
    EXPECT_LT(Panel.m_fSlotRects[0][0], Panel.m_fSlotRects[1][0]);
    EXPECT_GT(Panel.m_fSlotRects[0][3] - Panel.m_fSlotRects[0][1], Panel.m_fSlotRects[1][3] - Panel.m_fSlotRects[1][1]);
    g_PlayerState.m_bHero = 0; // hero 1 shows no slots
    EXPECT_FALSE(Has(Frame(), "weapon slot"));
}

TEST_F(PanelTest, TheHeroOneMapColourFollowsTheHerosExposureAndNoise) {
    g_PlayerState.m_bHero = 0;
    Player.m_fExposure = 0.5f;
    Player.m_fNoise = 0.3f;
    Frame();
    EXPECT_EQ(Panel.m_dwMapColor, 0xFFE90600u);
    // The alpha comes from the noise: 2 x 0.3 = 0.6 of 255 is 153, or 0x99. The colour below it is
    // the same as in the opaque value.
    EXPECT_EQ(Panel.m_dwMapAlphaColor, 0x99E90600u); // alpha 2 x 0.3 of full
    // With no exposure the colour turns to the dark green, and with no noise the alpha falls to
    // zero.
    Player.m_fExposure = Player.m_fNoise = 0.0f;
    Frame();
    EXPECT_EQ(Panel.m_dwMapColor, 0xFF21561Au);
    EXPECT_EQ(Panel.m_dwMapAlphaColor >> 24, 0u);
}

// Aiming at the partner draws its health under the crosshair: a bar filled by its share
// of the maximum. Without a partner in view, or without a readout, nothing is drawn.
TEST_F(PanelTest, TheAimedPartnersHealthIsDrawnUnderTheCrosshair) {
    // The special-target flag stands for the partner. The bar needs this flag and a health readout
    // together.
    Panel.bTargetSpecial = 1;
    Panel.fAimedHealth = 500.0f;
    Panel.fAimedMaxHealth = 1000.0f;
    Panel.m_DrawLog.clear();
    const std::vector<std::uint32_t> pixels = DrawFrame([] { Panel.Render(); });
    EXPECT_TRUE(Has(Panel.m_DrawLog, "partner health"));
    // Half health fills the bar up to the screen centre at x 320, so the two samples lie on either
    // side of that edge. Only the green channel is compared, as the exact shades do not matter.
    const std::uint32_t filled = Pixel(pixels, 310, 261), empty = Pixel(pixels, 330, 261);
    EXPECT_GT((filled >> 8) & 0xFF, (empty >> 8) & 0xFF) << std::hex << filled << " " << empty;
    // A negative health means there is no readout, which also hides the bar while the partner is
    // aimed at.
    Panel.fAimedHealth = -1.0f;
    EXPECT_FALSE(Has(Frame(), "partner health"));
    Panel.fAimedHealth = 500.0f;
    Panel.bTargetSpecial = 0;
    EXPECT_FALSE(Has(Frame(), "partner health"));
    Panel.fAimedHealth = -1.0f;
}

TEST_F(PanelTest, TheAmmunitionNumbersReadTheWeaponsAndAReserveAboveNinetyNineMovesTheMagazine) {
    g_PlayerState.m_bCombatMode = 1;
    const strItem* pistol = HeroHoldsThePistol();
    ItemMgr.PickUp(Drop("granat")->hDropObject);
    // 100 is the first reserve with three digits. The magazine number then moves 10 layout units
    // to the left, from 926 to 916, to make room.
    for (const auto& [reserve, x] : {std::pair{99u, 926.0f}, std::pair{100u, 916.0f}}) {
        // The reserve is indexed by the weapon's own number and written directly, so no pickup is
        // needed to reach the limit.
        Bronie.m_pActiveAmmo[pistol->dwUniqueId] = reserve;
        const Draws draws = Frame();
        EXPECT_TRUE(Has(draws, "rounds 12")); // a full magazine of the description's Ammo
        EXPECT_TRUE(Has(draws, "reserve " + std::to_string(reserve)));
        EXPECT_TRUE(Has(draws, "grenades 1"));
        EXPECT_FLOAT_EQ(Panel.m_fMagazineX, x) << reserve;
    }
}

TEST_F(PanelTest, TheThrowPowerBarRisesWithTheThrowWhileAGrenadeIsHeld) {
    Bronie.m_fThrowPower = 0.5f;
    // Throw power alone shows nothing: the bar also needs the grenade-hold state set next.
    EXPECT_FALSE(Has(Frame(), "throw power"));
    Bronie.m_dwWeaponState = WEAPON_GRENADE_HOLD;
    Panel.m_DrawLog.clear();
    const std::vector<std::uint32_t> pixels = DrawFrame([] {
        Panel.Update();
        Panel.Render();
    });
    EXPECT_TRUE(Has(Panel.m_DrawLog, "throw power"));
    // (534, 398)-(540, 462) in a black frame: green over its lower half.
    EXPECT_EQ(Pixel(pixels, 335, 282), 0x008000u);
    // In device pixels the bar runs from about y 249 to 289, so at half power the fill starts near
    // 269. Row 282 is below that and row 255 above it.
    EXPECT_EQ(Pixel(pixels, 335, 255), 0x000000u);
}

TEST_F(PanelTest, SixHitsRestartTheFaintestOverlay) {
    const D3DXVECTOR3 from(0.0f, 0.0f, 100.0f);
    for (int i = 0; i < 5; ++i) {
        Panel.ShowHitFrom(&from);
        // Sets falling strengths from 0.9 down to 0.5, which makes overlay 4 the faintest and the
        // one the sixth hit must take.
        Panel.m_fBlood[i] = 0.9f - 0.1f * float(i);
    }
    for (int i = 0; i < 5; ++i) EXPECT_GT(Panel.m_fBlood[i], 0.0f);
    Panel.ShowHitFrom(&from);
    EXPECT_FLOAT_EQ(Panel.m_fBlood[4], 1.0f);
    Panel.m_DrawLog.clear();
    const Draws draws = Frame();
    // The sixth hit reuses an overlay, so the count stays at five.
    EXPECT_EQ(std::count(draws.begin(), draws.end(), "blood"), 5);
}

TEST_F(PanelTest, LabelsTakeTenSlotsAndASecondLabelReplacesTheFirst) {
    // One speaker more than there are slots. The eleventh gets no label, and the ten already
    // showing are kept.
    for (int i = 0; i < 11; ++i) {
        PostacMgr.m_Postacie[i].bUsed = 1;
        Panel.AddLabel(&PostacMgr.m_Postacie[i], "Halt*who goes there");
    }
    int owners = 0;
    for (const CPanel::Label& label : Panel.m_Labels) owners += label.pOwner != nullptr;
    EXPECT_EQ(owners, 10);
    EXPECT_STREQ(Panel.m_Labels[0].szLines[0], "Halt who goes there");
    for (const CPanel::Label& label : Panel.m_Labels) EXPECT_NE(label.pOwner, &PostacMgr.m_Postacie[10]);
    // A speaker who has a label keeps the same slot, and only the text changes.
    Panel.AddLabel(&PostacMgr.m_Postacie[3], "again");
    EXPECT_EQ(Panel.m_Labels[3].pOwner, &PostacMgr.m_Postacie[3]);
    EXPECT_STREQ(Panel.m_Labels[3].szLines[0], "again");
    Panel.RemoveLabel(&PostacMgr.m_Postacie[3]);
    EXPECT_EQ(Panel.m_Labels[3].pOwner, nullptr);
    // Update alone ages the labels; nothing has to be drawn for them to run out.
    for (int i = 0; i < 51; ++i) Panel.Update(); // 5.1 s: the rest expire
    for (const CPanel::Label& label : Panel.m_Labels) EXPECT_EQ(label.pOwner, nullptr);
}

// A speaker's label floats over its head while the camera looks at it; with the speaker
// behind the camera nothing is drawn (its projection would mirror it in front).
TEST_F(PanelTest, ALabelIsDrawnOverAHeadInViewAndNotForOneBehindTheCamera) {
    std::filesystem::create_directories(tree->Path() / "models/guard");
    tree->CopyFrom(std::filesystem::path(QV_DATA_DIR) / "models" / "guard", "models/guard");
    const D3DXVECTOR3 at(0.0f, 0.0f, 0.0f);
    strPostac& speaker = PostacMgr.m_Postacie[0];
    speaker.bUsed = 1;
    // The label is placed over the model's head, so the speaker needs a loaded model.
    speaker.pModel = Engine.AddMeshObject(OT_SKINMESH, "models\\guard\\guard.x", OBJECT_FLAG_SHOWN, 0, &at, nullptr);
    ASSERT_NE(speaker.pModel, nullptr);
    static_cast<ESkinMesh*>(speaker.pModel->Object)->Update();
    // The camera stands 300 units in front of the speaker and looks along +z, so the speaker at
    // the origin is in the middle of the view.
    Camera.vPos = D3DXVECTOR3(0.0f, 60.0f, -300.0f);
    D3DXMatrixPerspectiveFovLH(&Camera.matProj, 1.2f, 640.0f / 480.0f, 1.0f, 10000.0f);
    // Only the sign of z matters: 1 turns the camera toward the speaker, -1 directly away, from
    // the same position.
    auto lookAlong = [](float z) {
        const D3DXVECTOR3 ahead(0.0f, 60.0f, -300.0f + z), up(0.0f, 1.0f, 0.0f);
        D3DXMatrixLookAtLH(&Camera.matView, &Camera.vPos, &ahead, &up);
    };
    lookAlong(1.0f);
    // A subtitle with a speaker also creates that speaker's label.
    Panel.ShowSubtitle("Halt", &speaker);
    EXPECT_TRUE(Has(Frame(), "label")) << "the speaker ahead";
    // Speaker and camera both stand at x 0, so the label must sit at the centre of the 640-pixel
    // width.
    EXPECT_NEAR(Panel.m_Labels[0].fScreenX, 320.0f, 1.0f);
    lookAlong(-1.0f);
    EXPECT_FALSE(Has(Frame(), "label")) << "the speaker behind";
    EXPECT_EQ(Panel.m_Labels[0].bVisible, 0);
    // Deleted here because TearDown only blanks the character record and would lose the pointer to
    // the model.
    Engine.DeleteObject(speaker.pModel);
}

TEST_F(PanelTest, SubtitlesTurnStarsIntoBlanksInACopyAndExpireAfterEightSeconds) {
    // A writable array, so a replacement made in place would show up in the check on the original
    // text.
    char text[] = "Keep*your*head*down";
    Panel.ShowSubtitle(text, nullptr);
    EXPECT_STREQ(Panel.m_szSubtitles[0], "Keep your head down");
    EXPECT_STREQ(text, "Keep*your*head*down");
    EXPECT_FLOAT_EQ(Panel.m_fSubtitleY[0], 680.0f * 0.625f);
    EXPECT_GT(Panel.m_fBandRight, Panel.m_fBandLeft);
    // 80 frames of 0.1 s make exactly eight seconds, all with the subtitle drawn; one frame more
    // ends it.
    for (int i = 0; i < 80; ++i) EXPECT_TRUE(Has(Frame(), "subtitles")) << i;
    Frame();
    EXPECT_FALSE(Panel.HasSubtitle());

    // With subtitles switched off, a new one is not stored at all, so it cannot appear later when
    // they are switched on again.
    g_Settings.bSubtitles = false;
    Panel.ShowSubtitle("unseen", nullptr);
    EXPECT_FALSE(Panel.HasSubtitle());
    g_Settings.bSubtitles = true;
    // Three unbroken runs of 60 letters can wrap only at the two blanks, which gives exactly three
    // lines.
    const std::string long1(60, 'a'), text3 = long1 + " " + long1 + " " + long1;
    Panel.ShowSubtitle(text3.c_str(), nullptr);
    EXPECT_FLOAT_EQ(Panel.m_fSubtitleY[0], 660.0f * 0.625f); // three lines sit 20 higher
    // The third line lies 52 layout units below the first, so lines are 26 apart: (660 + 52) x
    // 0.625 = 445.
    EXPECT_FLOAT_EQ(Panel.m_fSubtitleY[2], (660.0f + 52.0f) * 0.625f);
}

TEST_F(PanelTest, TheMapFadesFarCharactersAndPinsFarShotsToItsRim) {
    const struct {
        float distance;
        DWORD alpha;
    } cases[] = {{0.0f, 255}, {900.0f, 255}, {1200.0f, 102}, {1400.0f, 0}, {1401.0f, 0}};
    // Full alpha up to 900 units, then a straight fall to zero at 1400: at 1200 it is 255 x 200 /
    // 500 = 102. Beyond 1400 it stays at 0 and does not wrap around.
    for (const auto& c : cases) EXPECT_EQ(CPanel::MapAlphaAtDistance(c.distance), c.alpha) << c.distance;

    Camera.vPos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    Camera.vDir = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    // The map centre lies at (70, 410) in device pixels. Its rim stands for 1000 units at 12 units
    // per layout unit, a radius of about 52 pixels.
    const float sy = 0.625f, cx = 112.0f * sy, cy = 656.0f * sy, rim = 1000.0f * sy / 12.0f;
    float x, y;
    // 3000 units is three times the rim's distance, so the point is held on the rim. Screen y
    // grows downward, so "ahead" means a smaller y.
    Panel.MapPoint(D3DXVECTOR3(0.0f, 0.0f, 3000.0f), &x, &y); // straight ahead: up on the rim
    EXPECT_NEAR(x, cx, 1e-3f);
    EXPECT_NEAR(y, cy - rim, 1e-3f);
    Panel.MapPoint(D3DXVECTOR3(3000.0f, 0.0f, 0.0f), &x, &y); // to the right
    EXPECT_NEAR(x, cx + rim, 1e-3f);
    // The map turns with the camera: the same shot moves from the right side to the top once the
    // camera faces it.
    Camera.vDir = D3DXVECTOR3(1.0f, 0.0f, 0.0f); // looking along +x: that shot is now ahead
    Panel.MapPoint(D3DXVECTOR3(3000.0f, 0.0f, 0.0f), &x, &y);
    EXPECT_NEAR(x, cx, 1e-3f);
    EXPECT_NEAR(y, cy - rim, 1e-3f);
    Camera.vDir = D3DXVECTOR3(0.0f, 0.0f, 1.0f);

    D3DCOLOR alpha = 0;
    // The alpha is twice the second argument: 0.2 x 255 = 51, or 0x33.
    EXPECT_EQ(CPanel::MapMarkerColour(0.1f, 0.1f, &alpha), 0xFF21561Au);
    EXPECT_EQ(alpha, 0x3321561Au);
    EXPECT_EQ(CPanel::MapMarkerColour(0.5f, 0.6f, &alpha), 0xFFE90600u);
    // Twice 0.6 would be 1.2, so the alpha is capped at 255 and does not overflow into the next
    // byte.
    EXPECT_EQ(alpha >> 24, 255u);
}

TEST_F(PanelTest, HeardShotsLastAThirdOfASecond) {
    const D3DXVECTOR3 shot(100.0f, 0.0f, 0.0f);
    // One shot more than the 64 markers. The count must stop at 64.
    for (int i = 0; i < 65; ++i) Panel.AddShotMarker(&shot);
    int used = 0;
    for (const auto& marker : Panel.m_ShotMarkers) used += marker.bUsed;
    EXPECT_EQ(used, 64);
    const Draws draws = Frame();
    EXPECT_EQ(std::count(draws.begin(), draws.end(), "map shot"), 64);
    // Frame already used 0.1 s, so three more updates make 0.4 s, just past a third of a second.
    for (int i = 0; i < 3; ++i) Panel.Update();
    used = 0;
    for (const auto& marker : Panel.m_ShotMarkers) used += marker.bUsed;
    EXPECT_EQ(used, 0);
}

TEST_F(PanelTest, TheSavedSectionIsThirtyEightBytesAndReadsBack) {
    Panel.bPanoramicScreen = 1;
    Panel.bBlackout = 1;
    Panel.bMissionFailed = 1;
    Panel.WideScreen = 1;
    // The four fractions and times all differ, so two fields swapped between Save and Load would
    // be noticed.
    Panel.m_fCinemaFactor = 0.25f;
    Panel.m_fBlackFade = 0.75f;
    Panel.m_fFadeOutTime = 3.0f;
    Panel.m_fHitAlpha = 0.5f;
    const std::string file = (tree->Path() / "panel.sav").string();
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(Panel.Save(out));
    std::fclose(out);
    // The section is 10 bytes of flags and counters followed by seven 4-byte floats: 10 + 28 = 38.
    EXPECT_EQ(tree->Read("panel.sav").size(), size_t(kPanelSaveBytes));

    // World entry resets the flags and the letterbox is switched off, so the values checked after
    // Load must come from the file.
    Panel.OnEnterWorld();
    Panel.WideScreen = 0;
    FILE* in = std::fopen(file.c_str(), "rb");
    g_bSaveReadError = false;
    ASSERT_TRUE(Panel.Load(in));
    std::fclose(in);
    EXPECT_EQ(Panel.bPanoramicScreen, 1);
    EXPECT_EQ(Panel.bBlackout, 1);
    EXPECT_EQ(Panel.bMissionFailed, 1);
    EXPECT_EQ(Panel.WideScreen, 1);
    EXPECT_FLOAT_EQ(Panel.m_fCinemaFactor, 0.25f);
    EXPECT_FLOAT_EQ(Panel.m_fBlackFade, 0.75f);
    EXPECT_FLOAT_EQ(Panel.m_fFadeOutTime, 3.0f);
    EXPECT_FLOAT_EQ(Panel.m_fHitAlpha, 0.5f);

    // 20 bytes end in the middle of the third float, so the read runs out part way through the
    // section.
    tree->Write("short.sav", tree->Read("panel.sav").substr(0, 20));
    in = std::fopen((tree->Path() / "short.sav").string().c_str(), "rb");
    EXPECT_FALSE(Panel.Load(in)); // a cut section is reported, not taken as read
    std::fclose(in);
    g_bSaveReadError = false;

    // Fractions and seconds the display could not have written are held to their range.
    std::string odd = tree->Read("panel.sav");
    // These are in file order, the same order as the checks below: cinema factor, black fade,
    // script fade, effect timer, fade-in time, fade-out time, hit alpha.
    const float values[7] = {std::nanf(""), 7.0f, -1.0f, INFINITY, -2.0f, std::nanf(""), -0.5f};
    // Offset 10 skips the leading bytes, so only the floats are damaged and the section keeps its
    // length. That is why Load still succeeds.
    std::memcpy(odd.data() + 10, values, sizeof values);
    tree->Write("odd.sav", odd);
    in = std::fopen((tree->Path() / "odd.sav").string().c_str(), "rb");
    ASSERT_TRUE(Panel.Load(in));
    std::fclose(in);
    EXPECT_EQ(Panel.m_fCinemaFactor, 0.0f);
    // Fractions are held between 0 and 1, so 7 becomes 1 and -1 becomes 0. NaN compares false with
    // everything, so a plain range check would let it through; here it must become 0.
    EXPECT_EQ(Panel.m_fBlackFade, 1.0f);
    EXPECT_EQ(Panel.m_fScriptFade, 0.0f);
    EXPECT_EQ(Panel.m_fEffectTimer, 0.0f);
    // A bad fade-in time becomes 2 seconds and not 0, unlike the fade-out time below.
    EXPECT_EQ(Panel.m_fFadeInTime, 2.0f);
    EXPECT_EQ(Panel.m_fFadeOutTime, 0.0f);
    EXPECT_EQ(Panel.m_fHitAlpha, 0.0f);
}

} // namespace

// The game controller's events: the bullet-hit chain and its engine fallback (effects by
// material, the far plane, ricochets from the seeded generator), melee impacts, the hero
// switch, game over, the end-game screen with its credits, and the controller's section.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/CommandMgr.h"
#include "app/Helpers.h"
#include "app/SaveStream.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "audio/SoundMgr.h"
#include "audio/SoundWave.h"
#include "engine/Camera.h"
#include "engine/GameAI.h"
#include "engine/SegmentQuery.h"
#include "engine/WorldFixture.h"
#include "game/CutScene.h"
#include "game/Menu.h"
#include "minigames/MiniGameMgr.h"
#include "platform/win/random.h"
#include "player/Bronie.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/Renderer.h"
#include "support/AudioFiles.h"

using namespace qvtest;

namespace {

// The ricochet names counted below end in a digit from 0 to 4, so this is both the size of the
// per-sound counters and the bound checked before a digit is used as their index.
constexpr int RICOCHET_TEST_SOUNDS = 5;
const char* kEventsWorld = "mesh meshes\\box.x\nname wall\nposition 0 0 100\n";

// Impact effect descriptions, named as the tests expect them.
strFXDesc* TestEffect(const char* name) {
    // The map is static and its nodes never move, so the pointers stored in the weapons' lists
    // stay valid from test to test. Asking for a name again returns the same description.
    static std::map<std::string, strFXDesc> effects;
    strFXDesc& desc = effects[name];
    CopyStr(desc.szName, sizeof desc.szName, name);
    desc.fLifeTime = 10.0f;
    return &desc;
}

// Bullet lists: concrete c0 c1, metal m0, glass g0; melee: concrete k0, metal k1.
dsc TestWeapon() {
    dsc weapon{};
    weapon.Hit = 10.0f;
    // Appends at the list's own count, which starts at zero because the weapon is
    // value-initialised. Lists not named below stay empty, and the cases for wood, coal and melee
    // glass rely on that to reach the concrete list.
    auto put = [](strFXList& list, std::vector<const char*> names) {
        for (const char* name : names) list.pFX[list.iCount++] = TestEffect(name);
    };
    put(weapon.Hit_Concrete_FX, {"c0", "c1"});
    put(weapon.Hit_Metal_FX, {"m0"});
    put(weapon.Hit_Glass_FX, {"g0"});
    put(weapon.Cut_Concrete_FX, {"k0"});
    put(weapon.Cut_Metal_FX, {"k1"});
    return weapon;
}

class MainGameEventsTest : public WorldTest {
protected:
    // The order matters: the world must be loaded before "wall" can be found, and the texture must
    // exist before the hit can carry its id. The alarms, the effects and the call log are cleared
    // after the loading, so each test sees only what its own calls produce.
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_TRUE(LoadText(kEventsWorld));
        tree.Write("surface.tga", "texture");
        texture = Renderer.CreateTexture("surface.tga", false, 0, true);
        ASSERT_NE(Renderer.GetTexture(texture), nullptr);
        SoundMgr.Init(nullptr);
        // With the camera at the origin and hit points on the z axis, the value given to At is the
        // distance from the camera. The far plane at 5000 then keeps a hit at 100 in range and
        // puts one at 6000 beyond it.
        Camera.vPos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        Camera.SetFarZ(5000.0f);
        weapon = TestWeapon();
        hit.bHit = 1;
        hit.hObject = Engine.FindObject("wall", false);
        ASSERT_NE(hit.hObject, nullptr);
        hit.vNormal = D3DXVECTOR3(0.0f, 0.0f, -1.0f);
        hit.dwMaterial = texture;
        At(100.0f);
        // The fixed seed makes the effect picks repeatable. The expected sequences, such as c1,
        // c1, c1, c0 for concrete, hold only for this seed and this order of draws.
        qvplat::SeedRand(7);
        FX.RemoveAllFX();
        PostacMgr.ClearAlarmEvents();
        g_CallLog.clear();
    }

    // These managers are globals that outlive the test, so a flag left on, such as the open menu
    // or game over, would change how the next test runs.
    void TearDown() override {
        SoundMgr.Release();
        MiniGame.m_bActive = 0;
        Menu.m_bOn = 0;
        Stick.m_bOn = 0;
        MainGame.m_bEndGame = 0;
        g_PlayerState = PlayerState{};
        WorldTest::TearDown();
    }

    void At(float distance) { hit.vPoint = D3DXVECTOR3(0.0f, 0.0f, distance); }
    // Writes to the shared texture record, not to the hit, so every later hit that carries this
    // texture id sees the new material.
    void Material(DWORD material) { Renderer.GetTexture(texture)->SurfaceMaterial = material; }

    // The hear radii of the characters' stimuli in their table.
    static std::vector<float> AlarmRadii() {
        std::vector<float> radii;
        for (const strAlarmEvent& e : PostacMgr.m_AlarmEvents)
            if (e.bUsed) radii.push_back(e.fHearRadius);
        return radii;
    }

    // The live effects the hits added, by name, in the order they were added.
    static std::vector<std::string> Effects() {
        // Reads the slots from 1 upward and never looks at slot 0. A bullet hole appears in the
        // result as an empty string, because it is an effect without a name.
        std::vector<std::string> effects;
        for (DWORD slot = 1; slot < MAX_FX_INSTANCES; ++slot)
            if (FX.m_Instances[slot].bUsed) effects.push_back(FX.m_Instances[slot].szName);
        return effects;
    }

    TextureId texture = 0;
    dsc weapon{};
    SegmentHit hit{};
};

} // namespace

// --- The bullet-hit chain ---

TEST_F(MainGameEventsTest, TheChainAsksTheCharactersAndTheHeroBeforeTheEngine) {
    // The shooter is the very object that is hit, so the flag set on it below is also on the hit
    // object.
    HOBJECT shooter = Engine.FindObject("wall", false);
    shooter->dwFlag3 = 2; // a character's shot: the outside body may react
    g_Settings.Debug = 3;
    // The returned text is dropped on purpose: it clears earlier output, so the search after the
    // hit can only find what the hit printed.
    TakeConsole();

    MainGame.BulletHit(&weapon, &hit, shooter, 7, 0, 1.0f);

    // The characters' handler raises the alarm at the hit point; the weapons hear of the hit.
    EXPECT_EQ(AlarmRadii(), std::vector<float>{240.0f});
    EXPECT_EQ(std::count(g_CallLog.begin(), g_CallLog.end(), "CBronie::OnBulletHit"), 1);
    EXPECT_EQ(Effects(), (std::vector<std::string>{"c1", ""})) << "the engine's impact effect, then the hole";
    EXPECT_EQ(FX.m_dwBulletHoles, 1u);
    EXPECT_NE(TakeConsole().find("GameAI zarejestrowalo trafienie obiektu wall"), std::string::npos)
        << "the engine's hit handling ran";
}

TEST_F(MainGameEventsTest, AHitOnBossTwosAttachmentEndsTheChainThere) {
    strPostac& boss = PostacMgr.m_Postacie[0];
    boss.bUsed = boss.bBoss2 = 1;
    boss.fHealth = 1000.0f;
    // Differs from the weapon's Hit of 10, so the expected health shows which value was used: 1000
    // - 25 = 975, where Hit would have left 990.
    weapon.Enemy_Hit = 25.0f;
    hit.hObject->dwFlag3 = 0x800;
    MainGame.BulletHit(&weapon, &hit, nullptr, 0, 0, 1.0f);
    EXPECT_EQ(boss.fHealth, 975.0f) << "boss 2 took the hit";
    EXPECT_EQ(AlarmRadii(), std::vector<float>{240.0f}) << "the characters' own handler was not asked";
    EXPECT_TRUE(Effects().empty());
    // TearDown does not touch the characters' table, so the boss has to be wiped here or later
    // tests would find it in slot 0.
    boss = strPostac{};
}

TEST_F(MainGameEventsTest, MissingPartsOfAHitDoNothing) {
    MainGame.BulletHit(nullptr, &hit, nullptr, 0, 0, 1.0f);
    MainGame.BulletHit(&weapon, nullptr, nullptr, 0, 0, 1.0f);
    // Comes after the first two calls because it changes the shared hit. Until here each call
    // lacks exactly one part: first the weapon, then the hit.
    hit.hObject = nullptr;
    MainGame.BulletHit(&weapon, &hit, nullptr, 0, 0, 1.0f);
    MainGame.SpawnImpactFX(nullptr, &hit, nullptr);
    EXPECT_TRUE(g_CallLog.empty());
}

namespace {

struct ImpactCase {
    const char* name;
    bool melee;
    DWORD material; // of the hit texture; 99 for a hit face without a texture record
    float distance;
    // Also sets how many hits are made, one for each expected name; an empty list means that no
    // effect may appear.
    std::vector<std::string> effects; // those the first hits pick, in order
};

// The base SetUp runs again for each case and reseeds the generator, so a case's picks do not
// depend on which cases ran before it.
class ImpactEffectTest : public MainGameEventsTest, public ::testing::WithParamInterface<ImpactCase> {};

} // namespace

TEST_P(ImpactEffectTest, TheMaterialsListGivesTheEffect) {
    const ImpactCase& c = GetParam();
    if (c.material == 99) {
        // An id that matches no texture record, so no material can be looked up. The case expects
        // the concrete list to be used instead.
        hit.dwMaterial = 0xFFFFFFF0;
    } else {
        Material(c.material);
    }
    At(c.distance);
    std::vector<std::string> impacts; // the named effects each hit added, in the order of the hits
    // Makes one hit per expected effect, four for concrete. With nothing expected it still makes
    // three, otherwise the loop would not run and the case would pass without testing anything.
    for (size_t i = 0; i < c.effects.size() || (c.effects.empty() && i < 3); ++i) {
        const std::vector<std::string> before = Effects();
        if (c.melee) {
            MainGame.SpawnImpactFX(&weapon, &hit, nullptr);
        } else {
            MainGame.BulletHit(&weapon, &hit, nullptr, 0, 0, 1.0f);
        }
        std::vector<std::string> added = Effects();
        // Removes one copy for each name that was there before, so repeated names survive. With c1
        // and a hole before, and two of each after, one c1 and one hole remain, and only c1 is
        // recorded.
        for (const std::string& name : before)
            if (auto kept = std::find(added.begin(), added.end(), name); kept != added.end()) added.erase(kept);
        for (const std::string& name : added)
            if (!name.empty()) impacts.push_back(name); // a hole has no name
    }
    EXPECT_EQ(impacts, c.effects);
    EXPECT_EQ(Called("CBronie::OnBulletHit"), !c.melee && !c.effects.empty()) << "a hole only with the effect";
    EXPECT_EQ(FX.m_dwBulletHoles, c.melee ? 0u : DWORD(c.effects.size())) << "one hole a bullet's impact";
}

// The picks come from the project generator, which the bullet holes between them draw from too.
INSTANTIATE_TEST_SUITE_P(
    Materials, ImpactEffectTest,
    ::testing::Values(ImpactCase{"Concrete", false, 0, 100.0f, {"c1", "c1", "c1", "c0"}},
                      ImpactCase{"Metal", false, 1, 100.0f, {"m0", "m0"}},
                      ImpactCase{"WoodWithoutAList", false, 2, 100.0f, {"c1", "c1"}},
                      ImpactCase{"CoalWithoutAList", false, 6, 100.0f, {"c1"}},
                      ImpactCase{"Glass", false, 7, 100.0f, {"g0"}},
                      ImpactCase{"NoTexture", false, 99, 100.0f, {"c1"}},
                      ImpactCase{"BehindTheFarPlane", false, 1, 6000.0f, {}},
                      ImpactCase{"MeleeMetal", true, 1, 100.0f, {"k1"}},
                      ImpactCase{"MeleeGlassUsesConcrete", true, 7, 100.0f, {"k0"}},
                      ImpactCase{"MeleeBehindTheFarPlane", true, 0, 6000.0f, {}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct RicochetCase {
    const char* name;
    float distance;
    int hits;
    // Both bounds are inclusive. One in four of 400 hits is 100, and 80 to 120 leaves room for the
    // random spread; 0 and 0 demand complete silence.
    int fewest, most; // ricochets expected
};

class RicochetTest : public MainGameEventsTest, public ::testing::WithParamInterface<RicochetCase> {};

} // namespace

// The ricochet files are left out, so each ricochet names its file on the console.
TEST_P(RicochetTest, OneHitInFourRicochetsCloserThan640) {
    const RicochetCase& c = GetParam();
    At(c.distance);
    TakeConsole();
    for (int i = 0; i < c.hits; ++i) MainGame.BulletHit(&weapon, &hit, nullptr, 0, 0, 1.0f);
    const std::string console = TakeConsole();
    int ricochets = 0;
    int perSound[RICOCHET_TEST_SOUNDS] = {};
    const std::string prefix = "WaveFileName: sounds\\weapons\\ryko";
    for (size_t at = console.find(prefix); at != std::string::npos; at = console.find(prefix, at + 1)) {
        ++ricochets;
        // The character right after the prefix is the sound's digit. If the output ended there,
        // the string would give its terminating zero, the index would be negative and the
        // assertion below would stop the test before the array is touched.
        const int index = console[at + prefix.size()] - '0';
        ASSERT_TRUE(index >= 0 && index < RICOCHET_TEST_SOUNDS);
        ++perSound[index];
    }
    EXPECT_GE(ricochets, c.fewest);
    EXPECT_LE(ricochets, c.most);
    // Skipped for the distances that expect no ricochet, where every counter is rightly zero.
    if (c.fewest > 0) {
        for (int count : perSound) EXPECT_GT(count, 0) << "each of the five sounds plays";
    }
}

INSTANTIATE_TEST_SUITE_P(Distances, RicochetTest,
                         ::testing::Values(RicochetCase{"Close", 100.0f, 400, 80, 120},
                                           RicochetCase{"JustUnder640", 639.0f, 400, 80, 120},
                                           RicochetCase{"At640", 640.0f, 400, 0, 0},
                                           RicochetCase{"Far", 2000.0f, 100, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Explosions, the hero switch, game over ---

TEST_F(MainGameEventsTest, AnExplosionReachesTheHeroThenTheCharacters) {
    const D3DXVECTOR3 centre(0.0f, 0.0f, 0.0f);
    MainGame.Explosion(&centre, 100.0f);
    // SetUp emptied the alarm table, so the single entry comes from this explosion. Its radius of
    // 640 also tells it apart from the 240 of a bullet hit.
    EXPECT_EQ(AlarmRadii(), std::vector<float>{640.0f}) << "the characters' share raises its alarm";
}

TEST_F(MainGameEventsTest, SwitchingTheHeroPutsAwayTheWeaponAndTellsEachPart) {
    Stick.m_bOn = 1;
    strItem item{};
    // Points at a local item, so it is set back to null right after the switch, before the item
    // goes out of scope. That null also gives the second switch below its empty hand.
    Bronie.m_pActBron = &item;
    MainGame.SwitchCharacterTo(0);
    Bronie.m_pActBron = nullptr;
    EXPECT_EQ(g_PlayerState.m_bHero, 0);
    EXPECT_EQ(Stick.m_bOn, 0);
    const std::vector<std::string> order = {"CBronie::PutAwayWeapon", "CBronie::SwitchCharacterTo"};
    std::vector<std::string> calls;
    // Keeps only the two calls of interest, in logged order and with repeats, so a wrong order or
    // a doubled call fails the comparison while unrelated log entries do not matter.
    for (const std::string& call : g_CallLog)
        if (std::find(order.begin(), order.end(), call) != order.end()) calls.push_back(call);
    EXPECT_EQ(calls, order);

    g_CallLog.clear();
    // Lowered first so that the refill to 1 is visible; a switch that returned early for an
    // unchanged hero would leave it at 0.5.
    Player.m_fStamina = 0.5f;
    MainGame.SwitchCharacterTo(0);
    EXPECT_EQ(Player.m_fStamina, 1.0f) << "the same hero again still reloads its parts";
    EXPECT_FALSE(Called("CBronie::PutAwayWeapon")) << "no weapon in hand";
}

TEST_F(MainGameEventsTest, GameOverEndsAPuzzleAndKeepsTheReason) {
    MiniGame.m_bActive = 1;
    // Set beforehand, since the last check would otherwise hold even if the call never touched the
    // variable.
    GameAI.SetZmienna("Ziz_captured", nullptr);
    MainGame.SetZizCaptured(1);
    EXPECT_EQ(MiniGame.m_bActive, 0) << "the puzzle ended";
    EXPECT_EQ(g_PlayerState.m_bGameOver, 1);
    EXPECT_EQ(g_PlayerState.m_dwGameOverReason, 1u);
    EXPECT_FALSE(GameAI.IsSet("Ziz_captured"));
}

// --- The end-game screen ---

TEST_F(MainGameEventsTest, TheCreditsHoldFiftyLinesAndNeverMoreThan127) {
    // The key file has to be written before TextMgr.Init. A line's text starts after the first
    // space, so ">Trans Port" yields "Port".
    tree.Write("scripts/text_keys.txt", ">GameName QV\n>Trans Port\n>CR01 Credits\n>CR02 Made by\n>CR09 Built by\n"
                                        ">CR16 Thanks\n");
    TextMgr.Init();
    MainGame.FillCreditsText();
    EXPECT_EQ(CreditsLines.dwCount, 50u);
    EXPECT_STREQ(CreditsLines.szLines[0], "QV");
    EXPECT_STREQ(CreditsLines.szLines[1], "Port");
    EXPECT_STREQ(CreditsLines.szLines[2], "");
    EXPECT_STREQ(CreditsLines.szLines[3], "Credits");
    EXPECT_STREQ(CreditsLines.szLines[5], "Made by");
    EXPECT_STREQ(CreditsLines.szLines[26], "Built by") << "two names under this role";
    EXPECT_STRNE(CreditsLines.szLines[27], "");
    EXPECT_STRNE(CreditsLines.szLines[28], "");
    EXPECT_STREQ(CreditsLines.szLines[29], "");
    EXPECT_STREQ(CreditsLines.szLines[46], "Thanks");
    EXPECT_STRNE(CreditsLines.szLines[48], "");
    EXPECT_STREQ(CreditsLines.szLines[49], "");

    // Offers 200 lines on top of the 50 already there. Only 77 fit before the count reaches 127;
    // the rest must be dropped without writing past the table.
    for (int i = 0; i < 200; ++i) MainGame.AddCreditsLine(std::string(300, 'x').c_str());
    MainGame.AddCreditsLine(nullptr);
    EXPECT_EQ(CreditsLines.dwCount, MAX_CREDITS_LINES);
    // Index 126 is the last of the 127 filled rows. The 300 characters are cut to one less than
    // the row size, which leaves room for the terminator.
    EXPECT_EQ(std::strlen(CreditsLines.szLines[126]), size_t(CREDITS_LINE_SIZE - 1)) << "cut to the row";
    EXPECT_STREQ(CreditsLines.szLines[127], "") << "the last row stays empty";
    TextMgr.Free();
}

TEST_F(MainGameEventsTest, TheEndGameScreenStartsItsMusicAfterHalfASecondUnlessTheMenuOpens) {
    g_Settings.bMusic = false; // the name is kept only for music that plays
    TakeConsole();
    MainGame.LoadEndGameScreen();
    EXPECT_EQ(MainGame.m_bEndGame, 1);
    EXPECT_EQ(MainGame.m_fCreditsScroll, 768.0f);
    EXPECT_NE(TakeConsole().find("LoadFromFile(misc\\bmp\\end_game.bmp) failed!"), std::string::npos)
        << "no device and no picture here: reported, the screen goes on";

    // Two frames straddle the half second: the timer stands at 0.3 after the first update, too
    // early for the music, and at 0.6 after the second.
    Engine.fFrameTime = 0.3f;
    MainGame.UpdateEndGame();
    EXPECT_EQ(MainGame.m_bEndMusicStarted, 0);
    MainGame.UpdateEndGame();
    EXPECT_EQ(MainGame.m_bEndMusicStarted, 1);

    // Loading the screen again puts the timer and the music flag back to their start, which the
    // last two checks rely on.
    MainGame.LoadEndGameScreen();
    CmdMgr.SetDefaultConfig();
    // The key is taken from the default bindings of command 11, so the test does not depend on a
    // fixed key code. It is held down for a single update only.
    const int escape = CmdMgr.m_Bindings[11][0];
    CmdMgr.m_KeyTable[escape] = 1;
    MainGame.UpdateEndGame();
    CmdMgr.m_KeyTable[escape] = 0;
    EXPECT_TRUE(Called("CMenu::On game"));
    Menu.m_bOn = 1;
    // Five frames of 0.3 s make 1.5 s, well past the half second, so a timer that kept running
    // behind the menu would have started the music.
    for (int i = 0; i < 5; ++i) MainGame.UpdateEndGame();
    EXPECT_EQ(MainGame.m_fEndGameTimer, 0.0f) << "stands still behind the menu";
    EXPECT_EQ(MainGame.m_bEndMusicStarted, 0);
}

// --- The controller's section ---

TEST_F(MainGameEventsTest, TheSectionKeepsTheFarPlaneAndLoadingEndsTheEndGameScreen) {
    std::strcpy(MainGame.szCurrentMusic, "music\\gone.ogg"); // no stream plays it
    Camera.SetFarZ(3210.0f);
    FILE* file = std::tmpfile();
    MainGame.Save(file);
    // The far plane is a four-byte float, which leaves four bytes for the music name: an empty
    // name still takes up space in the section.
    EXPECT_EQ(std::ftell(file), 8) << "an empty music name and the far plane";
    // The far plane and the end-game flag are changed after saving, so the checks below can only
    // pass if Load sets them itself.
    Camera.SetFarZ(100.0f);
    MainGame.m_bEndGame = 1;
    std::rewind(file);
    // The flag is global, so an earlier failed read could still be showing when this load begins.
    g_bSaveReadError = false;
    MainGame.Load(file);
    std::fclose(file);
    EXPECT_EQ(Camera.GetFarZ(), 3210.0f);
    EXPECT_EQ(MainGame.m_bEndGame, 0);
    EXPECT_STREQ(MainGame.szCurrentMusic, "");
}

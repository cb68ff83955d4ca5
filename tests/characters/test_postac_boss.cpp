// The two arena bosses in worlds\arena.w with their descriptions, body, effects and
// sounds from data/: boss 1's marker and switch choice, the bullets it takes only at its
// final marker, its hanging and the switch resets, its trance voice; boss 2's statue
// targets by stage, its fall when their health runs out, its attacks' blows and the
// foot blow's reach, the hero hidden in cover, and the statue hands; both bosses' phases
// while the stealth hero is half seen.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/SaveStream.h"
#include "audio/SoundMgr.h"
#include "CharacterFixture.h"
#include "characters/PathMgr.h"
#include "characters/PostacCommon.h"
#include "characters/PostacMgr.h"
#include "engine/GameAI.h"
#include "engine/WorldFixture.h"
#include "game/MainGame.h"
#include "mesh/SkinMesh.h"
#include "platform/win/paths.h"
#include "player/FX.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/Renderer.h"
#include "support/AudioFiles.h"
#include "support/ConsoleTail.h"

using namespace qvtest;

namespace {

constexpr float kBossFrame = 0.1f;
constexpr float kFullHealth = 1000.0f; // no blow of a case ends the hero

class BossArenaTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        CopyDemoWorld();
        const std::filesystem::path data(QV_DATA_DIR);
        for (const char* folder : {"scripts", "afx", "sounds", "voices"})
            tree.CopyFrom(data / folder, folder);
        ASSERT_TRUE(Engine.ProcessStartWorld("worlds\\arena.w"));
        FX.LoadAllAFX();
        PostacMgr.LoadDescriptions();
        g_PlayerState.m_bHero = 1;
        g_PlayerState.m_fHealth = g_PlayerState.m_fMaxHealth = kFullHealth;
        MainGame.dwLevelFrameCounter = 300;
        Stick.m_bOn = 0;
        Camera.vPos = D3DXVECTOR3(0.0f, 100.0f, -900.0f);
        PostacMgr.m_fFrameTime = Engine.fFrameTime = kBossFrame;
        // The bosses act only on a path graph: one node at boss 2's fall point.
        OneNodeGraph(D3DXVECTOR3(600.0f, 0.0f, 800.0f));
    }

    void TearDown() override {
        Stick.m_bOn = 0;
        Stick.m_hBody = nullptr;
        PostacMgr.DeleteAllCharacters();
        PostacMgr.FreeDescriptions();
        PathMgr.Clear();
        GameAI.ClearZmienne();
        g_PlayerState = PlayerState{};
        SoundMgr.DeleteAll();
        Engine.ProcessStartWorld("*");
        Bronie.Reset();
        Console.EndLoadingBlock();
        WorldTest::TearDown();
    }

    static void HeroAt(const char* object) { Player.m_vPos = Named(object)->vPos; }

    static void SetSwitch(int index, bool on) {
        static constexpr const char* kSwitches[] = {"hal_03", "hal_04", "hal_05", "hal_01", "pr4687"};
        Named(kSwitches[index - 1])->bAtDestination = on ? 1 : 0;
    }

    static ESkinMesh* Body(HOBJECT h) { return static_cast<ESkinMesh*>(h->Object); }
    static ESkinMesh* Body(const strPostac* c) { return Body(c->pModel); }

    // The health the hero loses to the health handler's own change by delta from full.
    static float HealthLostTo(float delta) {
        g_PlayerState.m_fHealth = kFullHealth;
        Player.HandleHealth(delta);
        const float lost = kFullHealth - g_PlayerState.m_fHealth;
        g_PlayerState.m_fHealth = kFullHealth;
        return lost;
    }

    // A bullet of the weapon, fired by no hero, through the game controller's hit chain
    // into the object at its position.
    static void ShootAt(const dsc& weapon, HOBJECT h) {
        SegmentHit hit;
        hit.hObject = h;
        hit.vPoint = h->vPos + D3DXVECTOR3(0.0f, 60.0f, 0.0f);
        MainGame.BulletHit(&weapon, &hit, nullptr, 0, 0, 1.0f);
    }

    static int CountSounds(const char* file) {
        int n = 0;
        for (const strSound* s = SoundMgr.m_pSounds; s; s = s->pNext) n += StrCmpI(s->szFileName, file) == 0;
        return n;
    }

    LoopbackSound sound;
};

TEST_F(BossArenaTest, TheLevelStartBringsBothBosses) {
    EEngine::RunActionOn("level_start", false);
    for (int i = 0; i < 5; ++i) Frame(kBossFrame);
    const strPostac* first = PostacMgr.FindCharacterByName("boss1_spawn", true);
    const strPostac* second = PostacMgr.FindCharacterByName("boss2_spawn", true);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->bBoss1);
    EXPECT_TRUE(second->bBoss2);
    EXPECT_STREQ(second->pActFaza ? second->pActFaza->szName : "", "czeka");
}

// --- Boss 1 ---

TEST_F(BossArenaTest, Boss1GuardsTheFirstSwitchStillOffInTheOrderOfTheHerosRow) {
    strPostac* boss = SpawnCharacter("boss1", D3DXVECTOR3(0, 0, 650));
    ASSERT_NE(boss, nullptr);
    ASSERT_TRUE(boss->bBoss1);
    EXPECT_EQ(boss->pModel->bBoss1, 1) << "the body is marked for the skinned light pass";
    const struct {
        const char* hero;
        int on[5]; // switches 1..5
        const char* rowOrMarker;
        bool vulnerable;
    } cases[] = {
        {"m21", {0, 0, 0, 0, 0}, "m1", false}, // row 2 looks at 1 first
        {"m12", {0, 0, 0, 0, 0}, "m2", false}, // row 1 looks at 2 first
        {"m33", {0, 0, 0, 1, 0}, "m1", false}, // row 3: 4 is on, then 1
        {"m44", {0, 0, 0, 0, 0}, "m3", false}, // row 4 looks at 3 first
        {"m44", {1, 1, 1, 0, 0}, "m4", false},
        {"m11", {1, 1, 1, 1, 0}, "m50", false}, // all four on: the final marker, switch 5 still off
        {"m11", {1, 1, 1, 1, 1}, "m50", true},
    };
    for (const auto& t : cases) {
        HeroAt(t.hero);
        for (int k = 1; k <= 5; ++k) SetSwitch(k, t.on[k - 1] != 0);
        boss->fTimeSinceSpawn = 10.0f;
        boss->pBossAnchor = nullptr;
        PostacMgr.Boss1Teleport(boss);
        ASSERT_NE(boss->pBossAnchor, nullptr);
        EXPECT_EQ(std::string(boss->pBossAnchor->szName).rfind(t.rowOrMarker, 0), 0u)
            << t.hero << ": " << boss->pBossAnchor->szName;
        EXPECT_EQ(boss->bBossVulnerable != 0, t.vulnerable) << t.hero;
        EXPECT_NEAR(boss->pModel->vPos.z, boss->pBossAnchor->vPos.z, 0.01f)
            << "the body stands at the marker";
    }
    // Just respawned, the boss goes to row 1 whatever the hero's row.
    for (int k = 1; k <= 5; ++k) SetSwitch(k, false);
    HeroAt("m12");
    boss->fTimeSinceSpawn = 4.9f;
    PostacMgr.Boss1Teleport(boss);
    EXPECT_EQ(boss->pBossAnchor->szName[1], '1');
    // A missing row falls back to the final marker.
    for (const char* marker : {"m11", "m12", "m13", "m14"}) Engine.DeleteObject(Named(marker));
    PostacMgr.Boss1Teleport(boss);
    EXPECT_STREQ(boss->pBossAnchor->szName, "m50");
    EXPECT_FALSE(boss->bBossVulnerable);
}

TEST_F(BossArenaTest, Boss1HangsAndTheSwitchesGoBackThroughTheirPartners) {
    strPostac* boss = SpawnCharacter("boss1", D3DXVECTOR3(0, 0, 650));
    ASSERT_NE(boss, nullptr);
    // The hero turns the five switches on through their own actions.
    for (const char* name : {"hal_03", "hal_04", "hal_05", "hal_01", "pr4687"})
        EEngine::RunActionOn(name, true);
    Frame(kBossFrame);
    for (int k = 1; k <= 5; ++k) ASSERT_TRUE(PostacMgr.Boss1IsSwitchOn(k)) << k;
    boss->fTimeSinceSpawn = 10.0f;
    PostacMgr.Boss1Teleport(boss);
    ASSERT_STREQ(boss->pBossAnchor->szName, "m50");
    ASSERT_TRUE(boss->bBossVulnerable);
    // Any phase change of the vulnerable boss becomes its struggle.
    PostacMgr.SetFaza(boss, "czeka");
    EXPECT_STREQ(boss->pActFaza->szName, "szarpie_sie");
    // A hit that takes it from 2100 to 1950 hangs it and sends every switch back.
    boss->fHealth = 1950.0f;
    PostacMgr.Boss1SetWisi(boss);
    EXPECT_STREQ(boss->pActFaza->szName, "wisi");
    EXPECT_FALSE(boss->bBossVulnerable);
    for (int k = 1; k <= 5; ++k) {
        const std::string back = "switch" + std::to_string(k) + "_back";
        EXPECT_TRUE(GameAI.IsSet(back.c_str())) << back;
    }
    Frame(kBossFrame);
    Frame(kBossFrame);
    for (int k = 1; k <= 5; ++k) EXPECT_FALSE(PostacMgr.Boss1IsSwitchOn(k)) << k;
}

// Bullets through the hit chain: away from "m50" they only spark; at "m50" with switch 5
// on they hurt, and crossing 2000 (or 1000) hangs the boss and sends the switches back.
TEST_F(BossArenaTest, Boss1TakesBulletsOnlyAtTheFinalMarkerAndHangsAtEachThousand) {
    strPostac* boss = SpawnCharacter("boss1", D3DXVECTOR3(0, 0, 650));
    ASSERT_NE(boss, nullptr);
    dsc rifle{};
    rifle.Enemy_Hit = 150.0f;
    const struct {
        bool allOn;       // all five switches on: the boss stands at "m50"
        float health, left;
        const char* phase; // after the hit
        bool switchesBack;
        int sparks;
    } cases[] = {
        {false, 2100.0f, 2100.0f, "czeka", false, 3},
        {true, 2100.0f, 1950.0f, "wisi", true, 0},
        {true, 1500.0f, 1350.0f, "czeka", false, 0},
        {true, 1100.0f, 950.0f, "wisi", true, 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.health);
        Frame(kBossFrame); // the last hang's switches finish going back
        GameAI.ClearZmienne();
        FX.RemoveAllFX();
        for (int k = 1; k <= 5; ++k) SetSwitch(k, t.allOn || k == 2);
        HeroAt("m21");
        boss->fTimeSinceSpawn = 10.0f;
        PostacMgr.Boss1Teleport(boss);
        ASSERT_EQ(std::strcmp(boss->pBossAnchor->szName, "m50") == 0, t.allOn) << boss->pBossAnchor->szName;
        boss->pActFaza = PostacMgr.FindFaza(boss->pDsc, "czeka");
        boss->fHealth = t.health;
        ShootAt(rifle, boss->pModel);
        EXPECT_EQ(boss->fHealth, t.left);
        EXPECT_STREQ(boss->pActFaza->szName, t.phase);
        EXPECT_EQ(GameAI.IsSet("switch5_back"), t.switchesBack);
        EXPECT_EQ(GameAI.IsSet("switch1_back"), t.switchesBack);
        EXPECT_EQ(CountLiveEffects("z_emiter_metal"), t.sparks);
    }
}

TEST_F(BossArenaTest, Boss1ResetsTheSwitchesWhenSwitchFiveStaysOnTenSeconds) {
    for (int k = 1; k <= 5; ++k) SetSwitch(k, true);
    PostacMgr.m_fFrameTime = 1.0f;
    for (int s = 0; s < 10; ++s) PostacMgr.Boss1UpdateSwitches();
    EXPECT_FALSE(GameAI.IsSet("switch5_back")) << "10 s exactly is not yet more than 10";
    PostacMgr.Boss1UpdateSwitches();
    EXPECT_TRUE(GameAI.IsSet("switch5_back"));
    EXPECT_TRUE(GameAI.IsSet("switch1_back"));
    EXPECT_EQ(PostacMgr.m_fBoss1SwitchTimer[4], 0.0f);
    // Switch 5 alone keeps no time while 1-4 are not all on.
    GameAI.ClearZmienne();
    SetSwitch(2, false);
    for (int s = 0; s < 12; ++s) PostacMgr.Boss1UpdateSwitches();
    EXPECT_EQ(PostacMgr.m_fBoss1SwitchTimer[4], 0.0f);
    EXPECT_FALSE(GameAI.IsSet("switch5_back"));
}

TEST_F(BossArenaTest, Boss1TranceVoicesStartAtLeastFiveSecondsApart) {
    strPostac* boss = SpawnCharacter("boss1", D3DXVECTOR3(0, 0, 650));
    ASSERT_NE(boss, nullptr);
    int frames = 0;
    while (!boss->pTranceVoice && frames < 100) {
        PostacMgr.Update();
        ++frames;
    }
    ASSERT_NE(boss->pTranceVoice, nullptr);
    EXPECT_GE(float(frames) * kBossFrame, 5.0f - 1e-3f);
    const std::string first = boss->pTranceVoice->szFileName;
    EXPECT_EQ(first.rfind("voices\\other\\aktrans", 0), 0u) << first;
    // While it plays no other starts; once it ends the next waits five seconds again.
    for (int i = 0; i < 20; ++i) PostacMgr.Update();
    EXPECT_EQ(CountSounds(first.c_str()), 1);
    SoundMgr.Stop(boss->pTranceVoice);
    PostacMgr.Update();
    EXPECT_EQ(boss->pTranceVoice, nullptr) << "an ended voice is deleted";
    frames = 0;
    while (!boss->pTranceVoice && frames < 100) {
        PostacMgr.Update();
        ++frames;
    }
    EXPECT_GE(float(frames + 1) * kBossFrame, 5.0f - 1e-3f);
}

// --- Boss 2 ---

TEST_F(BossArenaTest, Boss2StatueTargetsFollowTheStage) {
    strPostac* boss = SpawnCharacter("boss2", D3DXVECTOR3(600, 0, 800));
    ASSERT_NE(boss, nullptr);
    ASSERT_EQ(boss->iBoss2Target, -1);
    const struct {
        int stage;
        const char* target;  // file of pBoss2Target, or null
        const char* target4; // file of pBoss2Target4, or null
    } stages[] = {
        {0, "monster_statue_target1.x", nullptr},
        {1, "monster_statue_target2.x", nullptr},
        {2, "monster_statue_target3.x", "monster_statue_target4.x"},
        {3, nullptr, nullptr},
    };
    for (const auto& s : stages) {
        boss->iBoss2Stage = s.stage;
        PostacMgr.Update();
        EXPECT_EQ(boss->iBoss2Target, s.stage);
        for (auto [h, file] :
             {std::pair{boss->pBoss2Target, s.target}, std::pair{boss->pBoss2Target4, s.target4}}) {
            if (!file) {
                EXPECT_EQ(h, nullptr) << s.stage;
                continue;
            }
            ASSERT_NE(h, nullptr) << s.stage;
            EXPECT_NE(std::strstr(h->szFileName, file), nullptr) << h->szFileName;
            EXPECT_EQ(h->dwFlag3, 2048u) << "the boss-2 attachment category, exactly";
        }
    }
    D3DXVECTOR3 seat;
    boss->iBoss2Stage = 0;
    PostacMgr.Update();
    ASSERT_TRUE(EEngine::GetSocketVector(boss->pModel, "target1", &seat, nullptr));
    const D3DXVECTOR3 off = boss->pBoss2Target->vPos - seat;
    EXPECT_NEAR(D3DXVec3Length(&off), 0.0f, 0.01f) << "the target rides its socket";
}

// A saved game keeps the stage (and the stage whose targets were made) but not the
// target objects, which are no world objects: the loaded boss makes them again.
TEST_F(BossArenaTest, Boss2LoadedMidFightMakesItsStageTargetsAgain) {
    strPostac* boss = SpawnCharacter("boss2", D3DXVECTOR3(600, 0, 800));
    ASSERT_NE(boss, nullptr);
    boss->iBoss2Stage = 2;
    PostacMgr.Update();
    ASSERT_EQ(boss->iBoss2Target, 2);
    FILE* file = qvplat::FileOpen("boss.sav", "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(PostacMgr.Save(file));
    std::fclose(file);
    PostacMgr.DeleteAllCharacters();
    file = qvplat::FileOpen("boss.sav", "rb");
    g_bSaveReadError = false;
    ASSERT_TRUE(PostacMgr.Load(file));
    std::fclose(file);
    boss = nullptr;
    for (strPostac& c : PostacMgr.m_Postacie)
        if (c.bUsed && c.bBoss2) boss = &c;
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->pBoss2Target, nullptr);
    PostacMgr.Update();
    ASSERT_NE(boss->pBoss2Target, nullptr);
    EXPECT_NE(std::strstr(boss->pBoss2Target->szFileName, "monster_statue_target3.x"), nullptr);
    EXPECT_NE(boss->pBoss2Target4, nullptr);
}

// A statue target whose file does not load is tried once, not on every frame.
TEST_F(BossArenaTest, Boss2TriesAMissingTargetFileOnce) {
    std::filesystem::remove(tree.Path() / "prefabs" / "postacie" / "dodatki" / "monster_statue_target1.x");
    strPostac* boss = SpawnCharacter("boss2", D3DXVECTOR3(600, 0, 800));
    ASSERT_NE(boss, nullptr);
    ConsoleTail tail(tree);
    for (int i = 0; i < 5; ++i) PostacMgr.Update();
    EXPECT_EQ(boss->pBoss2Target, nullptr);
    const std::string console = tail.Take();
    size_t tries = 0;
    const std::string attempt = "D3DXLoadMeshFromX prefabs\\postacie\\dodatki\\monster_statue_target1.x";
    for (size_t at = console.find(attempt); at != std::string::npos; at = console.find(attempt, at + 1))
        ++tries;
    EXPECT_EQ(tries, 1u) << console;
}

TEST_F(BossArenaTest, Boss2NextStageRunsReturnThenVictory) {
    strPostac* boss = SpawnCharacter("boss2", D3DXVECTOR3(600, 0, 800));
    ASSERT_NE(boss, nullptr);
    PostacMgr.SetFaza(boss, "wstaje");
    EXPECT_EQ(boss->iBoss2Stage, 1);
    EXPECT_TRUE(GameAI.IsSet("Rovu_return"));
    EXPECT_FALSE(GameAI.IsSet("Rovu_victory"));
    PostacMgr.SetFaza(boss, "wstaje");
    PostacMgr.SetFaza(boss, "wstaje");
    EXPECT_EQ(boss->iBoss2Stage, 3);
    EXPECT_TRUE(GameAI.IsSet("Rovu_victory"));
    // The phase on a character that is not boss 2 does nothing.
    strPostac* other = SpawnCharacter("boss1", D3DXVECTOR3(0, 0, 650));
    ASSERT_NE(other, nullptr);
    PostacMgr.Boss2NastepnaFaza(other);
    EXPECT_EQ(other->iBoss2Stage, 0);
}

// Bullets on a statue target hurt the stage's health; once it runs out the boss gets the
// next stage's health back, falls at "rboss2" and the stage's attack object acts.
TEST_F(BossArenaTest, Boss2FallsAtRboss2WhenItsTargetsHealthRunsOut) {
    strPostac* boss = SpawnCharacter("boss2", D3DXVECTOR3(0, 0, 0));
    ASSERT_NE(boss, nullptr);
    dsc rifle{};
    rifle.Enemy_Hit = 100.0f;
    const struct {
        int stage;
        float health, left;
        const char* phase;
        const char* acted; // the attack object whose action ran, or null
    } cases[] = {
        {0, 500.0f, 400.0f, "czeka", nullptr},
        {0, 100.0f, 500.0f, "pada", "atak01_jenn"},
        {1, 60.0f, 200.0f, "pada", "atak02_jenn"},
        {2, 100.0f, 200.0f, "pada", "atak03_jenn"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.stage);
        GameAI.ClearZmienne();
        boss->iBoss2Stage = t.stage;
        PostacMgr.SetFaza(boss, "czeka");
        PostacMgr.Update();
        ASSERT_NE(boss->pBoss2Target, nullptr);
        boss->fHealth = t.health;
        ShootAt(rifle, boss->pBoss2Target);
        EXPECT_EQ(boss->fHealth, t.left);
        EXPECT_STREQ(boss->pActFaza->szName, t.phase);
        for (const char* attack : {"atak01_jenn", "atak02_jenn", "atak03_jenn"})
            EXPECT_EQ(GameAI.IsSet(attack), t.acted && std::strcmp(attack, t.acted) == 0) << attack;
        const D3DXVECTOR3 fall = Named("rboss2")->vPos;
        const D3DXVECTOR3 off = boss->vPos - fall;
        EXPECT_EQ(D3DXVec3Length(&off) < 1.0f, t.acted != nullptr) << "falls at rboss2";
        const D3DXVECTOR3 start(0.0f, 0.0f, 0.0f);
        PostacMgr.TeleportCharacter(boss->szName, &start);
    }
    // Without "rboss2" the boss falls where it stands.
    Engine.DeleteObject(Named("rboss2"));
    PostacMgr.SetFaza(boss, "czeka");
    PostacMgr.Update();
    boss->fHealth = 50.0f;
    ShootAt(rifle, boss->pBoss2Target);
    EXPECT_STREQ(boss->pActFaza->szName, "pada");
    EXPECT_NEAR(boss->vPos.z, 0.0f, 1.0f);
}

// With the stealth hero half seen (alarm level 1, which holds other characters' phases
// back) the bosses still fall and hang.
TEST_F(BossArenaTest, BossesFallAndHangWhileTheStealthHeroIsHalfSeen) {
    g_PlayerState.m_bHero = 0;
    ASSERT_TRUE(postac::HeroOneActive());
    dsc rifle{};
    rifle.Enemy_Hit = 1000.0f;
    strPostac* second = SpawnCharacter("boss2", D3DXVECTOR3(600, 0, 800));
    ASSERT_NE(second, nullptr);
    Player.m_vPos = D3DXVECTOR3(600.0f, 0.0f, 700.0f); // close behind it
    PostacMgr.Update();
    ASSERT_EQ(second->dwAlarmLevel, 1u);
    ShootAt(rifle, second->pBoss2Target);
    EXPECT_STREQ(second->pActFaza->szName, "pada");
    strPostac* first = SpawnCharacter("boss1", D3DXVECTOR3(0, 0, 650));
    ASSERT_NE(first, nullptr);
    first->dwAlarmLevel = 1;
    PostacMgr.Boss1SetWisi(first);
    EXPECT_STREQ(first->pActFaza->szName, "wisi");
}

// The stomp strikes with the right foot at 1.2, the jump with both feet at 1.35; each
// once per attack phase, through the boss's own update.
TEST_F(BossArenaTest, Boss2StompAndJumpDealOneBlowPerAttackFromTheirPoint) {
    const struct {
        int kind;
        double point;
        const char* effect;
        int effects;
        const char* sound;
    } attacks[] = {{0, 1.2, "boss2_tup", 6, "sounds\\temple\\boss_tupniecie.wav"},
                   {1, 1.35, "boss2_tup_big", 2, "sounds\\temple\\boss_skok.wav"}};
    for (const auto& t : attacks) {
        strPostac* boss = SpawnCharacter("boss2", D3DXVECTOR3(0, 0, 0));
        ASSERT_NE(boss, nullptr);
        PostacMgr.SetFaza(boss, "atak");
        boss->iBoss2AttackKind = t.kind;
        ASSERT_TRUE(boss->bBoss2Attack);
        D3DXVECTOR3 foot;
        ASSERT_TRUE(EEngine::GetSocketVector(boss->pModel, "stopa_prawa", &foot, nullptr));
        Player.m_vPos = foot + D3DXVECTOR3(0.0f, 0.0f, -320.0f);
        for (double progress : {t.point - 0.05, t.point, t.point + 0.3, 1.9}) {
            Body(boss)->m_Channels[0].dLocalTime = progress;
            const float before = g_PlayerState.m_fHealth;
            PostacMgr.Update();
            const bool struck = g_PlayerState.m_fHealth < before;
            EXPECT_EQ(struck, progress == t.point) << t.kind << " at " << progress;
        }
        EXPECT_EQ(CountLiveEffects(t.effect), t.effects) << t.kind;
        EXPECT_EQ(CountSounds(t.sound), 1) << t.kind;
        EXPECT_TRUE(Camera.ShakeState.bScreenOn);
        // A new attack phase deals its blow again.
        PostacMgr.SetFaza(boss, "atak");
        EXPECT_FALSE(boss->bBoss2AttackDone);
        PostacMgr.DeleteCharacter(boss);
        FX.RemoveAllFX();
        Camera.StopShakes();
    }
}

// At the stomp's point the blow from 320 away is the health handler's change of -50.
TEST_F(BossArenaTest, Boss2StompFrom320TakesFifty) {
    strPostac* boss = SpawnCharacter("boss2", D3DXVECTOR3(0, 0, 0));
    ASSERT_NE(boss, nullptr);
    PostacMgr.SetFaza(boss, "atak");
    boss->iBoss2AttackKind = 0;
    D3DXVECTOR3 foot;
    ASSERT_TRUE(EEngine::GetSocketVector(boss->pModel, "stopa_prawa", &foot, nullptr));
    Player.m_vPos = foot + D3DXVECTOR3(0.0f, 0.0f, -320.0f);
    const float expected = HealthLostTo(-50.0f);
    Body(boss)->m_Channels[0].dLocalTime = 1.2;
    PostacMgr.Boss2Stomp(boss);
    EXPECT_NEAR(kFullHealth - g_PlayerState.m_fHealth, expected, 0.5f);
}

// Walking: the left foot lands past 0.5 of the cycle, the right past 1.87, and a new
// cycle starts them again; off the path no step is taken.
TEST_F(BossArenaTest, Boss2WalkingStepsShakeTheGround) {
    strPostac* boss = SpawnCharacter("boss2", D3DXVECTOR3(600, 0, 800));
    ASSERT_NE(boss, nullptr);
    boss->bOnPath = 1;
    const char* step = "sounds\\temple\\temple_jeden_krok_potwora.wav";
    const struct {
        double progress;
        int steps;  // iBoss2Steps after
        int sounds; // step sounds so far
    } cycle[] = {{0.4, 0, 0}, {0.6, 1, 1}, {1.8, 1, 1}, {1.9, 2, 2}, {1.95, 2, 2}, {0.1, 0, 2}, {0.6, 1, 3}};
    for (const auto& c : cycle) {
        Body(boss)->m_Channels[0].dLocalTime = c.progress;
        PostacMgr.Boss2UpdateStatueHands(boss);
        EXPECT_EQ(boss->iBoss2Steps, c.steps) << c.progress;
        EXPECT_EQ(CountSounds(step), c.sounds) << c.progress;
    }
    EXPECT_TRUE(Camera.ShakeState.bScreenOn);
    boss->bOnPath = 0;
    PostacMgr.Boss2UpdateStatueHands(boss);
    EXPECT_EQ(boss->iBoss2Steps, 0);
}

TEST_F(BossArenaTest, Boss2FootBlowReachAndCover) {
    strPostac* boss = SpawnCharacter("boss2", D3DXVECTOR3(600, 0, 800));
    ASSERT_NE(boss, nullptr);
    const D3DXVECTOR3 foot(0.0f, 60.0f, 0.0f);
    const struct {
        float distance;
        float delta; // the change the hero's health handler is given
    } reach[] = {{320.0f, -50.0f}, {0.0f, -100.0f}, {639.0f, -100.0f / 640.0f}, {700.0f, 0.0f}};
    for (const auto& r : reach) {
        Player.m_vPos = foot + D3DXVECTOR3(0.0f, 0.0f, r.distance);
        const float expected = r.delta != 0.0f ? HealthLostTo(r.delta) : 0.0f;
        PostacMgr.Boss2HitPlayer(boss, foot, 1.0f);
        EXPECT_NEAR(kFullHealth - g_PlayerState.m_fHealth, expected, 0.01f) << r.distance;
        g_PlayerState.m_fHealth = kFullHealth;
    }
    // In cover behind a wall taller than the body: none of the four bones is in sight.
    EObjectDesc wall;
    wall.dwType = OT_MESH;
    std::snprintf(wall.szFileName, sizeof wall.szFileName, "models\\demo\\wall.x");
    wall.vPos = D3DXVECTOR3(0.0f, 0.0f, 160.0f);
    ASSERT_NE(Engine.AddObject(&wall), nullptr);
    const D3DXVECTOR3 coverAt(0.0f, 0.0f, 320.0f);
    EObjectDesc body;
    body.dwType = OT_SKINMESH;
    std::snprintf(body.szFileName, sizeof body.szFileName, "models\\!postacie\\hero\\hero.x");
    body.vPos = coverAt;
    Stick.m_hBody = Engine.AddObject(&body);
    ASSERT_NE(Stick.m_hBody, nullptr);
    Body(Stick.m_hBody)->UpdateCollisions(); // its bones where it stands
    Stick.m_bOn = 1;
    boss->pTarget = Stick.m_hBody; // as the boss's vision aims at the hero in cover
    PostacMgr.Boss2HitPlayer(boss, foot, 1.0f);
    EXPECT_EQ(g_PlayerState.m_fHealth, kFullHealth) << "hidden in cover";
    // In the open on the other side the head is hit.
    PostacMgr.Boss2HitPlayer(boss, coverAt + D3DXVECTOR3(0.0f, 60.0f, 320.0f), 1.0f);
    EXPECT_LT(g_PlayerState.m_fHealth, kFullHealth);
    ConsoleTail tail(tree);
    Stick.m_hBody = nullptr;
    g_PlayerState.m_fHealth = kFullHealth;
    PostacMgr.Boss2HitPlayer(boss, coverAt, 1.0f);
    EXPECT_EQ(g_PlayerState.m_fHealth, kFullHealth);
    EXPECT_NE(tail.Take().find("Fatal - not existing stick hero model!"), std::string::npos);
}

TEST_F(BossArenaTest, Boss2ScreamSoundsOnceAndHurtsEveryFrame) {
    strPostac* boss = SpawnCharacter("boss2", D3DXVECTOR3(0, 0, 0));
    ASSERT_NE(boss, nullptr);
    PostacMgr.SetFaza(boss, "atak");
    boss->iBoss2AttackKind = 2;
    D3DXVECTOR3 mouth;
    ERotation facing;
    ASSERT_TRUE(EEngine::GetSocketVector(boss->pModel, "usta", &mouth, &facing));
    Camera.vPos = mouth + facing.vForward * 200.0f;
    Player.m_vPos = mouth + facing.vForward * 100.0f;
    Body(boss)->m_Channels[0].dLocalTime = 1.24;
    PostacMgr.Boss2Scream(boss);
    EXPECT_EQ(g_PlayerState.m_fHealth, kFullHealth) << "before its point";
    float last = kFullHealth;
    for (int frame = 0; frame < 3; ++frame) {
        Body(boss)->m_Channels[0].dLocalTime = 1.3 + 0.1 * frame;
        PostacMgr.Boss2Scream(boss);
        EXPECT_LT(g_PlayerState.m_fHealth, last) << frame;
        last = g_PlayerState.m_fHealth;
    }
    EXPECT_EQ(CountSounds("sounds\\temple\\boss_krzyk.wav"), 1);
    // Turned away from the camera the scream hurts nobody.
    Camera.vPos = mouth - facing.vForward * 200.0f;
    PostacMgr.Boss2Scream(boss);
    EXPECT_EQ(g_PlayerState.m_fHealth, last);
}

TEST_F(BossArenaTest, Boss2StatueHandsVanishByStage) {
    strPostac* boss = SpawnCharacter("boss2", D3DXVECTOR3(600, 0, 800));
    ASSERT_NE(boss, nullptr);
    Renderer.CreateTexture("monster_statue_reka_lewa.tga", false, 0, false);
    Renderer.CreateTexture("monster_statue_reka_prawa.tga", false, 0, false);
    strtexture* left = Renderer.FindTexture("monster_statue_reka_lewa.tga");
    strtexture* right = Renderer.FindTexture("monster_statue_reka_prawa.tga");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    for (int stage : {0, 1, 2, 3}) {
        boss->iBoss2Stage = stage;
        PostacMgr.Boss2UpdateStatueHands(boss);
        EXPECT_EQ(left->do_not_render != 0, stage > 0) << stage;
        EXPECT_EQ(right->do_not_render != 0, stage > 1) << stage;
    }
}

} // namespace

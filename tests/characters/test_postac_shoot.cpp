// Characters shooting, frame by frame on the demo guard: the shot cadence with and
// without bursts, the line of fire refused through a wall (and never tested near the
// hero), the missing muzzle socket, the magazine refilled at once, the attack tokens
// handed over at difficulty 0, the rockets of phases flying at their targets, and the
// demo's rocket launcher from the launch to the burst and its harm.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CombatFixture.h"
#include "characters/PostacCommon.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "support/ConsoleTail.h"
#include "support/RocketFlight.h"

using namespace qvtest;

namespace {

constexpr float kShotFrame = 1.0f / 32.0f; // exact in binary: the timers meet 0 on a frame

class PostacShootTest : public CombatTest {
protected:
    // An armed guard at the origin that sees the hero standing at `hero`.
    strPostac* Shooter(const char* description, const D3DXVECTOR3& hero) {
        strPostac* c = Guard(description, D3DXVECTOR3(0.0f, 0.0f, 0.0f), "strzela");
        Arm(c);
        c->pTarget = Player.m_hHero;
        c->bSeesTarget = 1;
        c->vAimPoint = hero;
        c->vAlarmPoint = hero;
        c->fDistToHero = c->fDistToTarget = D3DXVec3Length(&hero);
        return c;
    }
    // The times of the shots fired over the seconds, with the dispatcher's countdown of
    // the pause between bursts.
    std::vector<float> ShotTimes(strPostac* c, float seconds) {
        std::vector<float> times;
        PostacMgr.m_fFrameTime = kShotFrame;
        for (int frame = 1; float(frame) * kShotFrame <= seconds + 1e-4f; ++frame) {
            c->fBurstWait -= kShotFrame;
            const DWORD rounds = c->pWeapon->dwRounds;
            PostacMgr.UpdateStrzal(c);
            if (c->pWeapon->dwRounds < rounds) times.push_back(float(frame) * kShotFrame);
        }
        return times;
    }
};

TEST_F(PostacShootTest, AShotDelayOfPointFourFiresEveryPointSixAndBurstsEveryPointFourInRunsOfSixToThirteen) {
    strPostac* single = Shooter("guard", D3DXVECTOR3(0.0f, 0.0f, 150.0f));
    single->pDsc->bBurst = 0; // every description bursts; only the record can say otherwise
    const std::vector<float> singles = ShotTimes(single, 3.0f);
    ASSERT_EQ(singles.size(), 5u);
    for (size_t i = 1; i < singles.size(); ++i) {
        EXPECT_GE(singles[i] - singles[i - 1], 0.6f);
        EXPECT_LT(singles[i] - singles[i - 1], 0.6f + kShotFrame);
    }
    EXPECT_TRUE(single->bFiredThisFrame);
    EXPECT_EQ(single->pWeapon->dwRounds, 95u);

    strPostac* burst = Shooter("seria", D3DXVECTOR3(0.0f, 0.0f, 150.0f));
    burst->pWeapon->dwRounds = 1000;
    const std::vector<float> bursts = ShotTimes(burst, 30.0f);
    std::vector<int> runs = {1};
    for (size_t i = 1; i < bursts.size(); ++i) {
        const float gap = bursts[i] - bursts[i - 1];
        if (gap < 0.45f) {
            EXPECT_GE(gap, 0.4f);
            EXPECT_LT(gap, 0.4f + kShotFrame);
            ++runs.back();
        } else {
            EXPECT_EQ(gap, 0.5f) << "the pause between bursts";
            runs.push_back(1);
        }
    }
    ASSERT_GT(runs.size(), 4u);
    EXPECT_EQ(runs.front(), 1) << "the first shot starts the first pause";
    for (size_t i = 1; i + 1 < runs.size(); ++i) {
        EXPECT_GE(runs[i], 6);
        EXPECT_LE(runs[i], 13);
    }
}

TEST_F(PostacShootTest, AWallOnTheLineOfFireRefusesTheShotUnlessTheHeroIsWithin196) {
    Wall(D3DXVECTOR3(0.0f, 0.0f, 120.0f));
    strPostac* far = Shooter("guard", D3DXVECTOR3(0.0f, 60.0f, 1000.0f));
    PostacMgr.StrzalWlasciwy(far);
    PostacMgr.StrzalWlasciwy(far);
    EXPECT_EQ(far->dwBlockedShots, 2u);
    EXPECT_EQ(far->pWeapon->dwRounds, 100u);
    EXPECT_FALSE(far->bFiredThisFrame);

    Engine.DeleteObject(far->pModel);
    *far = strPostac{};
    strPostac* near = Shooter("guard", D3DXVECTOR3(0.0f, 0.0f, 190.0f));
    PostacMgr.StrzalWlasciwy(near);
    EXPECT_EQ(near->dwBlockedShots, 0u);
    EXPECT_EQ(near->pWeapon->dwRounds, 99u) << "no line-of-fire test within 196";
}

TEST_F(PostacShootTest, AClearLineFiresAndAnEmptyMagazineIsRefilledWithoutAShot) {
    strPostac* c = Shooter("guard", D3DXVECTOR3(0.0f, 60.0f, 1000.0f));
    c->dwBlockedShots = 3;
    PostacMgr.StrzalWlasciwy(c);
    EXPECT_EQ(c->dwBlockedShots, 0u);
    EXPECT_EQ(c->pWeapon->dwRounds, 99u);
    c->pWeapon->dwRounds = 0;
    PostacMgr.StrzalWlasciwy(c);
    EXPECT_EQ(c->pWeapon->dwRounds, 100u);
    PostacMgr.StrzalWlasciwy(c);
    EXPECT_EQ(c->pWeapon->dwRounds, 99u) << "the next attempt fires";
}

TEST_F(PostacShootTest, AMissingMuzzleSocketIsReportedAndTheShotGoesOn) {
    strPostac* c = Shooter("guard", D3DXVECTOR3(0.0f, 60.0f, 150.0f));
    CopyStr(c->pDsc->szSocketBlik, sizeof c->pDsc->szSocketBlik, "blik");
    ConsoleTail console(tree);
    PostacMgr.StrzalWlasciwy(c);
    EXPECT_NE(console.Take().find(std::string("Postac ") + c->szName + " nie czyta socketa strzalu: blik"),
              std::string::npos);
    EXPECT_EQ(c->pWeapon->dwRounds, 99u);
}

// A phase's rocket leaves the body's socket for a character (64 above its feet), the
// hero, an engine object, or, for a name that is none of these, along the socket's own
// axis; each target lies off the world's axes, and the rocket flies where it was aimed.
TEST_F(PostacShootTest, APhasesRocketFliesFromTheSocketAtItsTarget) {
    LoadDemoRocket(tree);
    dsc launcher{};
    std::strcpy(launcher.szName, "rlauncher");
    ItemMgr.m_pDescriptions = &launcher;
    strPostac* shooter = Guard("guard", D3DXVECTOR3(0.0f, 0.0f, 0.0f), "stoi");
    const strPostac* other = Guard("guard", D3DXVECTOR3(900.0f, 0.0f, 700.0f), "stoi");
    HOBJECT crate = Mesh(kMeshFile, D3DXVECTOR3(-800.0f, 200.0f, 600.0f));
    CopyStr(crate->szName, sizeof crate->szName, "skrzynia");
    Player.m_vPos = D3DXVECTOR3(-600.0f, 40.0f, -300.0f);
    D3DXVECTOR3 socket;
    ERotation socketAxes;
    ASSERT_TRUE(EEngine::GetSocketVector(shooter->pModel, "bron", &socket, &socketAxes));
    const struct {
        const char* target;
        D3DXVECTOR3 aim;
    } cases[] = {{other->szName, other->vPos + D3DXVECTOR3(0.0f, 64.0f, 0.0f) - socket},
                 {"hero", Player.m_vPos - socket},
                 {"skrzynia", crate->vPos - socket},
                 {"nikt", socketAxes.vForward}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        FX.RemoveAllFX();
        PostacMgr.FireRocket(shooter, "bron", c.target);
        const strFXInstance* rocket = nullptr;
        for (const strFXInstance& fx : FX.m_Instances)
            if (fx.bUsed && fx.bRocket) rocket = &fx;
        ASSERT_NE(rocket, nullptr);
        EXPECT_EQ(rocket->hOwner, shooter->pModel);
        EXPECT_EQ(rocket->pWeapon, &launcher);
        ExpectFliesAlong(*rocket, socket, c.aim, 10, 0.025f);
    }

    FX.RemoveAllFX();
    for (strFXDesc& d : FX.m_Cache) d.Reset();
    ConsoleTail console(tree);
    PostacMgr.FireRocket(shooter, "bron", "hero");
    EXPECT_NE(console.Take().find("Nie ma efektu!"), std::string::npos);
    ItemMgr.m_pDescriptions = nullptr;
    Player.m_vPos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

// The demo's rocket end to end: a phase's rocket carries the launcher of
// scripts\items.txt, flies at a wall and bursts on this side of it with the launcher's
// concrete hit effect. Its explosion power, read from that effect's file, hurts a guard
// and the hero within reach by their distance from the burst; a guard behind the wall is
// sheltered.
TEST_F(PostacShootTest, TheDemoRocketBurstsAtAWallAndHurtsThoseInReachOnItsSide) {
    ConsoleTail console(tree);
    const DemoWeapons weapons(tree);
    const std::string loading = console.Take();
    EXPECT_EQ(loading.find("Weapon FX failed"), std::string::npos) << loading;
    EXPECT_EQ(loading.find("FATAL"), std::string::npos) << loading;
    const dsc* launcher = ItemMgr.FindDsc("rlauncher");
    ASSERT_NE(launcher, nullptr);
    EXPECT_TRUE(launcher->Rocket_Launcher);
    const strFXDesc* burstDesc = launcher->Hit_Concrete_FX.pFX[0];
    ASSERT_NE(burstDesc, nullptr) << "the concrete hit effect names an effect of data/";
    const float power = burstDesc->fExplosionPower;
    ASSERT_GT(power, 0.001f) << "the burst explodes";

    HOBJECT wall = Wall(D3DXVECTOR3(0.0f, 0.0f, 600.0f));
    CopyStr(wall->szName, sizeof wall->szName, "sciana");
    strPostac* shooter = Guard("guard", D3DXVECTOR3(0.0f, 0.0f, 0.0f), "stoi");
    const strPostac* near = Guard("guard", D3DXVECTOR3(300.0f, 0.0f, 450.0f), "stoi");
    const strPostac* behind = Guard("guard", D3DXVECTOR3(100.0f, 0.0f, 800.0f), "stoi");
    Player.m_vPos = D3DXVECTOR3(-400.0f, 0.0f, 300.0f);
    PostacMgr.FireRocket(shooter, "bron", "sciana");
    const strFXInstance* rocket = nullptr;
    for (const strFXInstance& fx : FX.m_Instances)
        if (fx.bUsed && fx.bRocket) rocket = &fx;
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->pWeapon, launcher);

    Engine.fFrameTime = 0.025f;
    for (int i = 0; i < 40 && rocket->bUsed && rocket->bRocket; ++i) FX.Update();
    EXPECT_FALSE(rocket->bUsed && rocket->bRocket) << "the rocket is gone";
    const strFXInstance* burst = nullptr;
    for (const strFXInstance& fx : FX.m_Instances)
        if (fx.bUsed && !std::strcmp(fx.szName, burstDesc->szName)) burst = &fx;
    ASSERT_NE(burst, nullptr) << "no burst";
    EXPECT_LT(burst->vPos.z, 600.0f) << "on this side of the wall";
    EXPECT_GT(burst->vPos.z, 600.0f - 2.0f * 2000.0f * Engine.fFrameTime) << "within an update of the wall";

    const float reach = 1240.0f * power;
    const float s = postac::PointDistance(burst->vPos, near->vPos);
    EXPECT_NEAR(near->fHealth, 1000.0f - (reach - s) * power * 1000.0f / reach, 0.5f);
    EXPECT_EQ(behind->fHealth, 1000.0f) << "sheltered by the wall";
    // The hero loses twice the explosion's damage (20 at the centre, 1.6 times at
    // difficulty 1) and regains a frame's worth of standing still.
    const float d = postac::PointDistance(burst->vPos, Player.m_vPos);
    const float damage = 20.0f * (1.0f - d / (1536.0f * power)) * 1.6f;
    EXPECT_NEAR(g_PlayerState.m_fHealth, 100.0f - 2.0f * damage + 4.0f * Engine.fFrameTime, 0.01f);
    Player.m_vPos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

// An empty magazine is full again at once; a bot standing on an edge node of its graph
// also plays the reload (through the character's animation names) and goes on in the
// reload-only update. Not on an inner node, off the graph, or outside a bot phase.
TEST_F(PostacShootTest, AnEmptyMagazineOfABotAtTheEdgeOfItsGraphPlaysTheReload) {
    strPlace inner{}, edge{}, around[PATH_SLOTS]{};
    for (int k = 0; k < PATH_SLOTS; ++k) inner.pNeighbours[k] = edge.pNeighbours[k] = &around[k];
    edge.pNeighbours[3] = nullptr;
    const struct {
        const char* what;
        bool bot;
        strPlace* node;
        bool reloads;
    } cases[] = {
        {"a bot on an edge node", true, &edge, true},
        {"a bot on an inner node", true, &inner, false},
        {"a bot off the graph", true, nullptr, false},
        {"not a bot, on an edge node", false, &edge, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        strPostac* c = Shooter("guard", D3DXVECTOR3(0.0f, 60.0f, 1000.0f));
        strFaza phase = *c->pActFaza;
        phase.bBot = k.bot;
        c->pActFaza = &phase;
        c->pActPlace = k.node;
        c->fDistToCamera = 1000.0f;
        c->pWeapon->dwRounds = 0;
        PostacMgr.StrzalWlasciwy(c);
        EXPECT_EQ(c->pWeapon->dwRounds, 100u);
        EXPECT_EQ(bool(c->bReloading), k.reloads);
        const std::string clip = static_cast<ESkinMesh*>(c->pModel->Object)->m_Channels[0].szAnimName;
        EXPECT_EQ(clip == "dol_reload", k.reloads) << clip;
        c->pActFaza = nullptr;
    }
}

// The shooting decision's trace lines at debug level 4: a shot, and a burst's pause.
TEST_F(PostacShootTest, TheShootingDecisionTracesItsSteps) {
    const auto debug = g_Settings.Debug;
    g_Settings.Debug = 4;
    strPostac* c = Shooter("guard", D3DXVECTOR3(0.0f, 60.0f, 150.0f));
    const std::string name = c->szName;
    TakeConsole();
    PostacMgr.UpdateStrzal(c);
    std::string console = TakeConsole();
    size_t at = 0;
    for (const std::string& line : {name + " - UpdateStrzal", name + " - StrzalWlasciwy", name + " strzela",
                                   name + " oddal strzal.", name + " -wychodze z UpdateStrzal"}) {
        at = console.find(line + "\n", at);
        EXPECT_NE(at, std::string::npos) << line << "\n" << console;
    }
    c->fShotTimer = 0.0f;
    c->fBurstWait = 0.3f;
    PostacMgr.UpdateStrzal(c);
    console = TakeConsole();
    EXPECT_NE(console.find("wychodze -burst wait\n"), std::string::npos) << console;
    g_Settings.Debug = debug;
}

TEST_F(PostacShootTest, AtDifficultyZeroASixthShooterTakesTheTokenOnlyFromAFartherHolder) {
    g_Settings.Difficulty = 0;
    strPostac* holders[5];
    for (int i = 0; i < 5; ++i) {
        holders[i] = Shooter("guard", D3DXVECTOR3(0.0f, 0.0f, 500.0f + 100.0f * float(i)));
        PostacMgr.UpdateAttackToken(holders[i]);
        EXPECT_TRUE(holders[i]->bAttackToken) << i;
    }
    strPostac* farther = Shooter("guard", D3DXVECTOR3(0.0f, 0.0f, 1200.0f));
    PostacMgr.UpdateAttackToken(farther);
    EXPECT_FALSE(farther->bAttackToken);
    strPostac* nearer = Shooter("guard", D3DXVECTOR3(0.0f, 0.0f, 700.0f));
    PostacMgr.UpdateAttackToken(nearer);
    EXPECT_TRUE(nearer->bAttackToken);
    EXPECT_FALSE(holders[4]->bAttackToken) << "the farthest holder that sees the hero lost it";
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(holders[i]->bAttackToken) << i;
}

} // namespace

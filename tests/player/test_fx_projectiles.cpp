// Effects with flights of their own on the demo world's geometry: shells bouncing on the
// yard, bullets passing wood once, blood drops staining level floors only, and the
// mortar burst chosen by the ground below.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/WorldFixture.h"
#include "support/AudioFiles.h"
#include "support/MathExpect.h"
#include "support/RocketFlight.h"
#include "audio/SoundMgr.h"
#include "characters/PostacMgr.h"
#include "physics/IntersectSegment.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "render/TextureRecord.h"

namespace {

constexpr float kFrame = 0.02f;

class FXProjectileTest : public qvtest::DemoWorldTest {
protected:
    qvtest::LoopbackSound sound;
    void SetUp() override {
        DemoWorldTest::SetUp();
        ASSERT_TRUE(Engine.ProcessStartWorld(kDemoWorld));
        FX.RemoveAllFX();
        for (strFXDesc& d : FX.m_Cache) d.Reset();
        Engine.fFrameTime = kFrame;
        Camera.vPos = D3DXVECTOR3(0.0f, 100.0f, -600.0f);
        g_CallLog.clear();
    }
    void TearDown() override {
        FX.RemoveAllFX();
        for (strFXDesc& d : FX.m_Cache) d.Reset();
        FX.m_BloodDrops = strBloodDrops{};
        DemoWorldTest::TearDown();
    }
    static SegmentHit Cast(const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
        SegmentQuery query;
        query.pStart = &from;
        query.pEnd = &to;
        SegmentHit hit;
        IntersectSegment.Intersect(&query, &hit);
        return hit;
    }
    static void SetMaterial(const SegmentHit& hit, DWORD material) {
        ASSERT_NE(Renderer.GetTexture(hit.dwMaterial), nullptr);
        Renderer.GetTexture(hit.dwMaterial)->SurfaceMaterial = material;
    }
    static int Playing(const char* file) {
        int n = 0;
        for (const strSound* s = SoundMgr.m_pSounds; s; s = s->pNext) n += !std::strcmp(s->szFileName, file);
        return n;
    }
    static strFXDesc& Desc(const char* name) {
        for (strFXDesc& d : FX.m_Cache)
            if (!d.szName[0]) {
                std::strcpy(d.szName, name);
                return d;
            }
        return FX.m_Cache[0];
    }
};

TEST_F(FXProjectileTest, AShellBouncesOnceAtSpeed200AndRestsBelow126) {
    tree.CopyFrom(std::filesystem::path(QV_DATA_DIR) / "sounds", "sounds");
    const float floor = Cast({0, 100, -500}, {0, -100, -500}).vPoint.y;
    strFXDesc shell;
    shell.dwType = FX_TYPE_SHELL;
    shell.bMove = 1;
    shell.vPos = D3DXVECTOR3(0.0f, floor + 20.0f, -500.0f);
    shell.vVel = D3DXVECTOR3(0.0f, -200.0f, 0.0f);
    shell.fLifeTime = 10.0f;
    strFXInstance* fx = FX.AddFX(&shell, nullptr, nullptr, 0);
    ASSERT_NE(fx, FX.Dummy());
    float bounced = 0.0f;
    for (int i = 0; i < 20 && bounced <= 0.0f; ++i) {
        FX.Update();
        bounced = fx->vVel.y;
    }
    EXPECT_TRUE(fx->bFloorKnown);
    EXPECT_FLOAT_EQ(fx->fFloorHeight, floor);
    EXPECT_NEAR(bounced, 70.0f, 1e-3f);
    EXPECT_EQ(Playing("sounds\\weapons\\luska1.wav"), 1);

    fx->fGravity = 400.0f; // up and down again, landing at about 70
    for (int i = 0; i < 100 && fx->bMove; ++i) FX.Update();
    EXPECT_FALSE(fx->bMove) << "at rest";
    EXPECT_NEAR(fx->vPos.y, floor + 1.0f, 2.0f);
    EXPECT_EQ(Playing("sounds\\weapons\\luska1.wav"), 1) << "no clink at rest";
}

TEST_F(FXProjectileTest, ABulletPassesWoodOnceAndStopsAtTheNextHit) {
    const D3DXVECTOR3 start(100.0f, 64.0f, 200.0f), far(100.0f, 64.0f, 500.0f);
    const SegmentHit front = Cast(start, far);
    ASSERT_TRUE(front.bHit);
    ASSERT_EQ(front.hObject->dwType, DWORD(OT_MESH));
    SetMaterial(front, MATERIAL_WOOD);
    const D3DXVECTOR3 behind = front.vPoint + D3DXVECTOR3(0.0f, 0.0f, 8.0f);
    const SegmentHit next = Cast(behind, far);

    strFXDesc bullet;
    bullet.dwType = FX_TYPE_BULLET;
    bullet.bMove = 1;
    bullet.vPos = start;
    bullet.vVel = D3DXVECTOR3(0.0f, 0.0f, 1000.0f);
    bullet.fLifeTime = 5.0f;
    strFXInstance* fx = FX.AddFX(&bullet, nullptr, nullptr, 0);
    dsc weapon{};
    fx->pWeapon = &weapon; // its hits go down the controller's hit chain, which asks the characters first
    PostacMgr.ClearAlarmEvents();
    // The hits reported to the characters: each leaves a stimulus heard within 240.
    const auto reported = [] {
        return std::count_if(std::begin(PostacMgr.m_AlarmEvents), std::end(PostacMgr.m_AlarmEvents),
                             [](const strAlarmEvent& e) { return e.bUsed && e.fHearRadius == 240.0f; });
    };
    for (int i = 0; i < 50 && !fx->bPassedThrough; ++i) FX.Update();
    ASSERT_TRUE(fx->bPassedThrough);
    EXPECT_NEAR(fx->vPos.z, behind.z, 1e-3f) << "8 units behind the hit";
    EXPECT_EQ(reported(), 1);
    for (int i = 0; i < 50 && fx->bUsed && !fx->bStopped; ++i) FX.Update();
    ASSERT_TRUE(next.bHit);
    EXPECT_TRUE(fx->bStopped);
    EXPECT_NEAR(fx->vPos.z, next.vPoint.z, 1e-3f);
    EXPECT_EQ(reported(), 1) << "a back face is not reported";
    for (int i = 0; i < 200 && fx->bUsed; ++i) FX.Update();
    EXPECT_FALSE(fx->bUsed) << "removed once its tail caught up";
}

TEST_F(FXProjectileTest, BloodDropsStainLevelFloorsOnly) {
    std::strcpy(FX.m_BloodDrops.szStains[0], "stain.tga");
    FX.m_BloodDrops.iStains = 1;
    const struct {
        const char* where;
        D3DXVECTOR3 above;
        bool stains;
    } cases[] = {{"yard", {0, 50, -500}, true}, {"ramp50", {-560, 300, -940}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const SegmentHit ground = Cast(c.above, c.above - D3DXVECTOR3(0, 400, 0));
        ASSERT_TRUE(ground.bHit);
        if (!c.stains) {
            ASSERT_LT(ground.vNormal.y, 0.75f) << "a steep slope under the drop";
        }
        strFXDesc drop;
        drop.dwType = FX_TYPE_BLOOD_DROP;
        drop.bMove = 1;
        drop.fGravity = 600.0f;
        drop.vPos = ground.vPoint + D3DXVECTOR3(0, 10, 0);
        drop.fLifeTime = 5.0f;
        strFXInstance* fx = FX.AddFX(&drop, nullptr, nullptr, 0);
        EXPECT_TRUE(drop.bMultiply) << "blood drops multiply";
        for (int i = 0; i < 100 && fx->bUsed && fx->dwType == FX_TYPE_BLOOD_DROP; ++i) FX.Update();
        EXPECT_FALSE(fx->bUsed && fx->dwType == FX_TYPE_BLOOD_DROP) << "the drop ends where it lands";
        const strFXInstance* stain = nullptr;
        for (const strFXInstance& f : FX.m_Instances)
            if (f.bUsed && f.dwType == FX_TYPE_SPRITE) stain = &f;
        EXPECT_EQ(stain != nullptr, c.stains);
        if (stain) {
            EXPECT_NEAR(stain->vPos.y, ground.vPoint.y + 2.0f, 1e-3f);
            EXPECT_EQ(stain->dwBlendFlags & FX_BLEND_MULTIPLY, FX_BLEND_MULTIPLY);
            EXPECT_FLOAT_EQ(stain->fLife, 60.0f);
        }
        FX.RemoveAllFX();
    }
}

TEST_F(FXProjectileTest, TheMortarBurstFollowsTheGroundBelow) {
    for (const char* name : {"z_wybuch_mozdzierz_cement_caly", "z_wybuch_mozdzierz_piasek",
                             "z_wybuch_mozdzierz_powietrze"})
        Desc(name);
    const SegmentHit yard = Cast({0, 100, -500}, {0, -100, -500});
    const struct {
        const char* where;
        D3DXVECTOR3 at;
        DWORD yardMaterial;
        const char* effect;
    } cases[] = {
        {"water", {800, 30, 800}, MATERIAL_CEMENT, "z_wybuch_mozdzierz_cement_caly"},
        {"sand", {0, 30, -500}, MATERIAL_SAND, "z_wybuch_mozdzierz_piasek"},
        {"coal", {0, 30, -500}, MATERIAL_COAL, "z_wybuch_mozdzierz_piasek"},
        {"air", {0, 300, -500}, MATERIAL_CEMENT, "z_wybuch_mozdzierz_powietrze"},
    };
    HOBJECT dying = Named("crate2");
    ASSERT_NE(dying, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        SetMaterial(yard, c.yardMaterial);
        FX.AddMortarExplosion(dying, &c.at);
        int found = 0;
        for (const strFXInstance& f : FX.m_Instances) found += f.bUsed && !std::strcmp(f.szName, c.effect);
        EXPECT_EQ(found, 1);
        EXPECT_EQ(FX.m_Instances[1].vPos, c.at);
        FX.RemoveAllFX();
    }
    SetMaterial(yard, MATERIAL_CEMENT);
    FX.AddMortarExplosion(nullptr, &yard.vPoint);
    FX.AddMortarExplosion(dying, nullptr);
    EXPECT_FALSE(FX.m_Instances[1].bUsed);
}

// Projectiles fired at the wall the bullet case uses: a launcher grenade falls by 296 a
// second squared of its own and bursts by the weapon's impact list where it last was; a
// ball flies straight and bursts where it hits. Both are gone once they hit.
TEST_F(FXProjectileTest, GrenadesAndBallsFlyToTheWallAndBurstThere) {
    const SegmentHit wall = Cast(D3DXVECTOR3(100.0f, 64.0f, 200.0f), D3DXVECTOR3(100.0f, 64.0f, 500.0f));
    ASSERT_TRUE(wall.bHit);
    // 6 units a step: the wall is met within a step of the flight's own, not of the
    // ordinary motion that follows a grenade's.
    const D3DXVECTOR3 start = wall.vPoint - D3DXVECTOR3(0.0f, 0.0f, 14.0f);
    strFXDesc& impact = Desc("impact");
    Desc("z_wybuch_mozdzierz_cement_caly");
    dsc weapon{};
    weapon.Hit_Concrete_FX.pFX[0] = &impact;
    weapon.Hit_Concrete_FX.iCount = 1;
    const struct {
        const char* kind;
        BYTE strFXInstance::*flag;
        const char* burst;
        float fallAfterOneUpdate;
    } cases[] = {{"grenade", &strFXInstance::bGrenade, "impact", 296.0f * kFrame},
                 {"ball", &strFXInstance::bBall, "z_wybuch_mozdzierz_cement_caly", 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        strFXDesc shot;
        shot.bMove = 1;
        shot.vPos = start;
        shot.fLifeTime = 5.0f;
        strFXInstance* fx = FX.AddFX(&shot, nullptr, nullptr, 0);
        fx->*c.flag = 1;
        fx->vVel = D3DXVECTOR3(0.0f, 0.0f, 300.0f);
        fx->pWeapon = &weapon;
        FX.Update();
        EXPECT_FLOAT_EQ(fx->vVel.y, -c.fallAfterOneUpdate);
        for (int i = 0; i < 10 && fx->bUsed && !std::strcmp(fx->szName, ""); ++i) FX.Update();
        const strFXInstance* burst = nullptr;
        for (const strFXInstance& f : FX.m_Instances)
            if (f.bUsed && !std::strcmp(f.szName, c.burst)) burst = &f;
        ASSERT_NE(burst, nullptr) << "no burst";
        EXPECT_LT(burst->vPos.z, wall.vPoint.z + 1e-3f) << "on this side of the wall";
        EXPECT_GT(burst->vPos.z, wall.vPoint.z - 20.0f);
        int projectiles = 0;
        for (const strFXInstance& f : FX.m_Instances) projectiles += f.bUsed && (f.bGrenade || f.bBall);
        EXPECT_EQ(projectiles, 0);
        FX.RemoveAllFX();
    }
}

// A rocket or launcher grenade moves twice an update: by its own flight and then by the
// plain motion of its velocity. A thin wall placed so that only the second move crosses
// it still stops the projectile, which bursts on this side of it.
TEST_F(FXProjectileTest, AThinWallCrossedByThePlainMoveStopsAProjectile) {
    const D3DXVECTOR3 wallAt(0.0f, 300.0f, -400.0f); // in open air, facing the flight
    EObjectDesc quad;
    quad.dwType = OT_MESH;
    std::strcpy(quad.szFileName, qvtest::kQuadFile);
    quad.vPos = wallAt;
    ASSERT_NE(Engine.AddObject(&quad), nullptr);
    ASSERT_TRUE(Cast(wallAt - D3DXVECTOR3(0, 0, 10), wallAt + D3DXVECTOR3(0, 0, 10)).bHit);
    strFXDesc& impact = Desc("impact");
    dsc weapon{};
    weapon.Hit_Concrete_FX.pFX[0] = &impact;
    weapon.Hit_Concrete_FX.iCount = 1;
    // 300 units a second: 6 units a move. The rocket's flight is its wobble and one unit
    // a second; the grenade's is 6 units: both end short of the wall, the plain move
    // beyond it.
    const struct {
        const char* kind;
        BYTE strFXInstance::*flag;
        float before;
    } cases[] = {{"rocket", &strFXInstance::bRocket, 3.0f}, {"grenade", &strFXInstance::bGrenade, 9.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        strFXDesc shot;
        shot.bMove = 1;
        shot.vPos = wallAt - D3DXVECTOR3(0.0f, 0.0f, c.before);
        shot.fLifeTime = 5.0f;
        strFXInstance* fx = FX.AddFX(&shot, nullptr, nullptr, 0);
        fx->*c.flag = 1;
        fx->vVel = D3DXVECTOR3(0.0f, 0.0f, 300.0f);
        fx->pWeapon = &weapon;
        FX.Update();
        EXPECT_FALSE(fx->bUsed && fx->*c.flag) << "stopped at the wall, at " << fx->vPos.z;
        const strFXInstance* burst = nullptr;
        for (const strFXInstance& f : FX.m_Instances)
            if (f.bUsed && !std::strcmp(f.szName, "impact")) burst = &f;
        ASSERT_NE(burst, nullptr) << "no burst";
        EXPECT_LT(burst->vPos.z, wallAt.z) << "on this side of the wall";
        EXPECT_GT(burst->vPos.z, wallAt.z - 6.0f);
        FX.RemoveAllFX();
    }
}

// A rocket's own step: one unit a second along its forward axis plus its wobble, twice as
// wide when the hero's active body fired it.
TEST_F(FXProjectileTest, ARocketWobblesTwiceAsWideForTheHero) {
    const HOBJECT hero = Named("crate2");
    ASSERT_NE(hero, nullptr);
    for (const bool fromHero : {false, true}) {
        SCOPED_TRACE(fromHero ? "the hero's" : "a turret's");
        Player.m_hHero = fromHero ? hero : nullptr;
        strFXDesc shot;
        shot.bMove = 1;
        shot.vPos = D3DXVECTOR3(0.0f, 300.0f, -500.0f); // in open air
        shot.fLifeTime = 5.0f;
        strFXInstance* fx = FX.AddFX(&shot, nullptr, nullptr, 0);
        fx->bRocket = 1;
        fx->hOwner = hero;
        const ERotation axes = fx->Rotation;
        FX.Update();
        const float a = fromHero ? 60.0f : 30.0f;
        const D3DXVECTOR3 expected = shot.vPos + axes.vForward * kFrame +
                                     axes.vRight * (kFrame * std::sin(13.0f * kFrame) * a) +
                                     axes.vUp * (kFrame * std::sin(11.0f * kFrame) * a);
        EXPECT_NEAR(fx->vPos.x, expected.x, 1e-4f);
        EXPECT_NEAR(fx->vPos.y, expected.y, 1e-4f);
        EXPECT_NEAR(fx->vPos.z, expected.z, 1e-4f);
        FX.RemoveAllFX();
    }
    Player.m_hHero = nullptr;
}

// The hero's launcher: the rocket of data/ leaves the start along the aim, its mesh
// facing the aim, and flies along it.
TEST_F(FXProjectileTest, TheHerosRocketFliesAlongItsAim) {
    qvtest::LoadDemoRocket(tree);
    Player.m_hHero = Named("crate2");
    ASSERT_NE(Player.m_hHero, nullptr);
    dsc launcher{};
    launcher.Rocket_Launcher = 1;
    strItem weapon{};
    weapon.pDsc = &launcher;
    const D3DXVECTOR3 start(0.0f, 300.0f, -500.0f); // in open air
    D3DXVECTOR3 toward(0.6f, 0.3f, 0.74f);
    D3DXVec3Normalize(&toward, &toward);
    const ERotation aim(&toward);
    Bronie.FireRocket(&weapon, &start, &aim, Player.m_hHero);
    const strFXInstance* rocket = nullptr;
    for (const strFXInstance& fx : FX.m_Instances)
        if (fx.bUsed && fx.bRocket) rocket = &fx;
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->hOwner, Player.m_hHero);
    EXPECT_EQ(rocket->pWeapon, &launcher);
    ASSERT_NE(rocket->hObject, nullptr);
    qvtest::ExpectVec(rocket->hObject->Rotation.vForward, toward, 1e-4f);
    qvtest::ExpectFliesAlong(*rocket, start, toward, 10, 0.025f);
    Player.m_hHero = nullptr;
}

} // namespace

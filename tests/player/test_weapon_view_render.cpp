// The weapon lights on a real device: the laser's dust and dot by the beam's length, the
// flashlight projector, the beam drawn over the scene, and the render states it leaves
// as it found them; the taser's double beam and its end.
#include <gtest/gtest.h>

#include "mesh/MeshSocketsMgr.h"
#include "player/Bronie.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "render/SpriteFixture.h"
#include "support/MathExpect.h"

namespace {

class WeaponLightTest : public qvtest::SpriteFrameTest {
protected:
    void SetUp() override {
        SpriteFrameTest::SetUp();
        tree->Write("textures/spr_pylek_lasera.tga", qvtest::SolidTga(0xFFFFFFFF));
        tree->Write("scripts/mesh_sockets/gun.txt", "mesh_filename meshes\\box.x\nsocket laser 0 0 0\n");
        MeshSocketsMgr.Init();
        laserDsc.Laser = 1;
        std::snprintf(laserDsc.Light_Socket, sizeof laserDsc.Light_Socket, "laser");
        gun.hHeldObject = Place("meshes\\box.x", 0, -1, 2);
        ASSERT_NE(gun.hHeldObject, nullptr);
        // Not drawn, and out of the way of the laser's sight ray.
        EEngine::SetObjectFlag2(gun.hHeldObject, 0x1000, ~0u);
        EEngine::SetObjectFlags(gun.hHeldObject, 0x80, ~0u);
        gun.pDsc = &laserDsc;
        Bronie.m_pActBron = &gun;
        Bronie.m_bLightOn = 1;
        Bronie.m_LaserTexture = Renderer.CreateTexture("white.tga", false, 0, false);
    }
    void TearDown() override {
        Bronie.DeleteLaserSprites();
        Bronie.DeleteProjector();
        Bronie = CBronie();
        SpriteFrameTest::TearDown();
    }
    static int DustShown() {
        int shown = 0;
        for (int k = 1; k < LASER_SPRITES; ++k)
            shown += (Bronie.m_hLaserSprites[k]->dwFlags & 1) != 0;
        return shown;
    }

    dsc laserDsc{};
    strItem gun{};
};

// The dust gaps grow by 4.08 a speck: 100 units hold six specks, 3 units none; the dot
// sits one unit short of the hit, larger the longer the beam.
TEST_F(WeaponLightTest, TheLaserSpreadsDustByItsLengthAndPutsItsDotShortOfTheHit) {
    const struct {
        float wallZ;
        int dust;
    } cases[] = {{102.0f, 6}, {5.0f, 0}};
    for (const auto& c : cases) {
        HOBJECT wall = Place("meshes\\wall.x", 0, 0, c.wallZ);
        Bronie.UpdateLight();
        ASSERT_NE(Bronie.m_hLaserSprites[LASER_SPRITES - 1], nullptr);
        ASSERT_NE(Bronie.m_pLaserVB, nullptr);
        EXPECT_EQ(DustShown(), c.dust) << c.wallZ;
        const float length = c.wallZ - 2.0f;
        HOBJECT dot = Bronie.m_hLaserSprites[0];
        EXPECT_TRUE(qvtest::Near(dot->vPos, D3DXVECTOR3(0, -1, c.wallZ - 1.0f), 1e-3f));
        D3DXVECTOR3 scale;
        EEngine::GetObjectScale(dot, &scale);
        EXPECT_NEAR(scale.x, 0.01f * length + 2.0f, 1e-4f);
        EXPECT_EQ(dot->dwFlags, 0x801u);
        Engine.DeleteObject(wall);
    }
}

TEST_F(WeaponLightTest, TheFlashlightFollowsTheSocketAndTheLightSwitchRemovesBoth) {
    laserDsc.Latarka = 1;
    Bronie.UpdateLight();
    ASSERT_NE(Bronie.m_hProjector, nullptr);
    EXPECT_STREQ(Bronie.m_hProjector->szName, "PlayerProjector");
    EXPECT_TRUE(qvtest::Near(Bronie.m_hProjector->vPos, D3DXVECTOR3(0, -1, 2), 1e-4f));
    EXPECT_NE(Bronie.m_hLaserSprites[0], nullptr) << "both lights";
    laserDsc.Laser = 0;
    Bronie.UpdateLight();
    EXPECT_EQ(Bronie.m_hLaserSprites[0], nullptr);
    EXPECT_EQ(Bronie.m_pLaserVB, nullptr);
    EXPECT_NE(Bronie.m_hProjector, nullptr);
    Bronie.ToggleWeaponLight();
    Bronie.UpdateLight();
    EXPECT_EQ(Bronie.m_hProjector, nullptr);
}

// The beam lightens the grey near its socket, where it is a few pixels wide; the nine
// states it changes are as before afterwards.
TEST_F(WeaponLightTest, TheBeamIsDrawnAndTheRenderStatesComeBack) {
    Bronie.UpdateLight();
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } before[] = {
        {D3DRS_CULLMODE, D3DCULL_CW},    {D3DRS_ZENABLE, FALSE},         {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_ALPHATESTENABLE, TRUE},   {D3DRS_ALPHAREF, 77},           {D3DRS_ALPHAFUNC, D3DCMP_LESS},
    };
    SpriteFrame();
    const D3DXVECTOR3 onBeam(0, -1, 3);
    const int background = Brightness(PixelAt(D3DXVECTOR3(0, 1, 3)));
    device->BeginScene();
    for (const auto& b : before) device->SetRenderState(b.state, b.value);
    Bronie.Render();
    for (const auto& b : before) {
        DWORD now = 0;
        device->GetRenderState(b.state, &now);
        EXPECT_EQ(now, b.value) << "state " << int(b.state);
    }
    device->EndScene();
    EXPECT_GT(Brightness(PixelAt(onBeam)), background + 60) << "white at alpha 0x50 over the grey";

    Engine.hForceLookFrom = gun.hHeldObject; // a forced look hides the beam
    SpriteFrame();
    device->BeginScene();
    Bronie.Render();
    device->EndScene();
    Engine.hForceLookFrom = nullptr;
    EXPECT_EQ(Brightness(PixelAt(onBeam)), background);
}

// The taser in hand, aimed at a point 60 ahead with nobody there; beam pixels count the
// lit pixels on the row of a point half-way.
class TaserBeamTest : public WeaponLightTest {
protected:
    void SetUp() override {
        WeaponLightTest::SetUp();
        Bronie.OnEnterWorld(); // the taser's vertex buffer
        Bronie.m_pActBron = &gun;
        laserDsc.Laser = 0;
        laserDsc.Stun_gun = 1;
        std::snprintf(laserDsc.Shoot_Socket, sizeof laserDsc.Shoot_Socket, "laser");
        Bronie.m_vAimPoint = D3DXVECTOR3(0, -1, 60);
        Bronie.m_bAimHit = 0;
        Bronie.m_fFrameTime = 0.02f;
    }
    void TearDown() override {
        Bronie.OnExitWorld();
        WeaponLightTest::TearDown();
    }
    int BeamPixels() {
        SpriteFrame();
        device->BeginScene();
        Bronie.Render();
        device->EndScene();
        const std::vector<std::uint32_t> pixels = BackBufferPixels();
        const int width = g_Settings.screenwidth, y = ScreenOf(D3DXVECTOR3(0, -1, 30)).y;
        int lit = 0;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            lit += Channel(p, 0) > 0x80 && Channel(p, 0) >= Channel(p, 16);
        }
        return lit;
    }
};

// A taser shot with nobody aimed at: two blue-white strands from the muzzle socket to the
// aim point cross the row of a point half-way, and none is drawn once the 0.4 s are over.
TEST_F(TaserBeamTest, TheTaserBeamIsDrawnFromTheMuzzleForFourTenthsOfASecond) {
    Bronie.FireStunGun();
    Bronie.UpdateTaser();
    ASSERT_TRUE(Bronie.m_bTaserOn);
    EXPECT_GE(BeamPixels(), 2) << "both strands";
    for (int i = 0; i < 20; ++i) Bronie.UpdateTaser();
    EXPECT_EQ(Bronie.m_bTaserOn, 0);
    EXPECT_EQ(BeamPixels(), 0);
}

// The beam ends with the gun that fired it: a slot key, or the weapon put away (a hero
// switch, combat mode off, the hero's death) within the 0.4 s leaves nothing drawn.
TEST_F(TaserBeamTest, NoBeamStaysOnScreenOnceTheTaserLeavesTheHand) {
    const BYTE combat = g_PlayerState.m_bCombatMode;
    g_PlayerState.m_bCombatMode = 1;
    for (bool slotKey : {true, false}) {
        Bronie.m_pActBron = &gun;
        Bronie.m_dwWeaponState = WEAPON_READY;
        Bronie.FireStunGun();
        Bronie.UpdateTaser();
        ASSERT_GE(BeamPixels(), 2);
        Bronie.m_dwWeaponState = WEAPON_READY;
        if (slotKey)
            Bronie.SelectWeaponSlot(2);
        else
            Bronie.PutAwayWeapon();
        EXPECT_EQ(BeamPixels(), 0) << (slotKey ? "a slot key" : "put away");
        Bronie.m_pPendingWeapon = nullptr;
        Bronie.m_fDrawDirection = 0.0f;
    }
    g_PlayerState.m_bCombatMode = combat;
}

} // namespace

/*
 * Checks what one frame of the engine-object manager decides about lights, meshes, skinned meshes
 * and projectors: whether they are shown, blocked, approved, given a shadow slot or counted for a
 * render pass. A test places objects through the static engine calls, runs Frame() and reads the
 * result fields straight from the handles. Camera, settings, level frame counter, blockers and
 * shadow slots are globals shared with the engine, so the fixture sets them up and puts settings
 * and blockers back. Some fields carry over from frame to frame, which is why several tests run a
 * frame first, then edit light lists or settings and run another.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "engine/Env.h"
#include "engine/VisBlockers.h"
#include "render/DepthMgr.h"
#include "render/Projector.h"
#include "render/Renderer.h"
#include "render/SkyProjector.h"
#include "support/MathExpect.h"

using qvtest::EngineTest;

namespace {

constexpr DWORD SHOWN = 0x1;
constexpr DWORD CASTS_SHADOWS = 0x10;
// Passed as the mask to SetObjectFlags so that the given flags become the whole flag word; the
// debris test later relies on reading back exactly the 0x45 it placed.
constexpr DWORD ALL_BITS = 0xFFFFFFFF;

// The camera at the origin looking along +z with a far plane of 10000, a level long
// running, and frames of 20 ms through the engine-object manager's real frame.
class VisibilityTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Saved before a test body runs, because tests overwrite settings and the engine itself
        // rewrites some, such as NumApprovedLights.
        savedSettings = g_Settings;
        Look({0, 0, 0});
        Camera.SetFarZ(10000.0f);
        // 300 lies past level frame 150, up to which models do not count as blocked. The blocker
        // test lowers the counter to see both sides of that limit.
        MainGame.dwLevelFrameCounter = 300;
        EngineObject.OnEnterWorld();
        EngineObject.dwUpdateCount = 0; // lights are approved again in the first updates
    }

    // Leaves the world before the base fixture is taken down. Blockers and settings are globals
    // that outlive the test, so a blocker or a switched-off option left here would change what the
    // next test sees.
    void TearDown() override {
        EngineObject.OnExitWorld();
        VisBlockers.Clear();
        g_Settings = savedSettings;
        EngineTest::TearDown();
    }

    // The view direction is fixed at +z and the callers vary only the z of the position, so the
    // distances expected below are plain differences in z.
    static void Look(const D3DXVECTOR3& from) {
        Camera.SetPosition(&from);
        const D3DXVECTOR3 ahead(0, 0, 1);
        const ERotation view(&ahead);
        Camera.SetTransform(&view);
    }


    // Replaces the flags after the object is added, so an object placed with flags 0 really has
    // its shown bit off.
    static HOBJECT Place(DWORD type, const D3DXVECTOR3& pos, DWORD flags = SHOWN) {
        HOBJECT h = Add(type);
        EEngine::SetObjectPosition(h, &pos, false);
        EEngine::SetObjectFlags(h, flags, ALL_BITS);
        return h;
    }

    // The range of 50 is the same for every light made here: the far-plane cases and the litRange
    // check depend on it. A negative power makes a darkening light.
    static HOBJECT Light(const D3DXVECTOR3& pos, float power = 1.0f, DWORD flags = SHOWN | CASTS_SHADOWS) {
        HOBJECT h = Place(OT_LIGHT, pos, flags);
        EEngine::SetLightRange(h, 50.0f);
        h->fPower = power;
        return h;
    }

    // Forty shadow-casting lights along the view, the later slots nearer: 100 to 4000 away.
    static std::vector<HOBJECT> LightsAlongTheView() {
        std::vector<HOBJECT> lights;
        // i = 0 gives 100 * 40 = 4000 and i = 39 gives 100 * 1 = 100, so lights.back() is the
        // nearest. With the order reversed, approval by slot order instead of by distance would
        // not pass unnoticed.
        for (int i = 0; i < 40; ++i) lights.push_back(Light({0, 0, 100.0f * static_cast<float>(40 - i)}));
        return lights;
    }

    // Writes the object's light list by hand, so a test decides which lights reach it. Entries
    // past the new count keep their old handles, and the count is what ends the list. The tests
    // call it after a Frame(), when approval and shadow slots have been settled.
    static void SetLights(HOBJECT h, std::initializer_list<HOBJECT> lights) {
        std::copy(lights.begin(), lights.end(), h->pLights);
        h->dwNumLights = static_cast<DWORD>(lights.size());
    }

    GameSettings savedSettings{};
};

// Reads the flags left by the last frame, so the answer is meaningful only after Frame() has run
// with these lights.
int CountApproved(const std::vector<HOBJECT>& lights) {
    return static_cast<int>(
        std::count_if(lights.begin(), lights.end(), [](HOBJECT h) { return h->bApprovedLight; }));
}

// Distances from the camera of the lights holding shadow slots, nearest first.
std::vector<float> SlotHolderDistances(const std::vector<HOBJECT>& lights) {
    // Measures along z alone, which is the full distance here because the lights and the camera
    // all sit on the z axis. Sorting makes the result independent of which slot each light got.
    std::vector<float> distances;
    for (HOBJECT h : lights)
        if (h->bHasShadowSlot) distances.push_back(std::fabs(h->vPos.z - Camera.vPos.z));
    std::sort(distances.begin(), distances.end());
    return distances;
}

} // namespace

TEST_F(VisibilityTest, LightsAreShownByTheirBitDisappearRangeAndFarPlane) {
    struct Case {
        const char* name;
        D3DXVECTOR3 pos;
        DWORD flags;
        DWORD flag2;
        float disappearRange;
        bool shown;
    };
    // A disappear range of 300 counts double for a light: 590 is inside 600 and 610 is outside.
    // The light at 10060 is 60 past the far plane, more than its range of 50, and still shows when
    // flag2 has 0x20. A light behind the camera stays shown, unlike a mesh, since it can light
    // what is in view.
    const Case cases[] = {
        {"ahead", {0, 0, 1000}, SHOWN, 0, 0.0f, true},
        {"behind the camera", {0, 0, -1000}, SHOWN, 0, 0.0f, true},
        {"shown bit off", {0, 0, 1000}, 0, 0, 0.0f, false},
        {"within twice its disappear range", {0, 0, 590}, SHOWN, 0, 300.0f, true},
        {"past twice its disappear range", {0, 0, 610}, SHOWN, 0, 300.0f, false},
        {"past the far plane", {0, 0, 10060}, SHOWN, 0, 0.0f, false},
        {"past the far plane with the far view", {0, 0, 10060}, SHOWN, 0x20, 0.0f, true},
    };
    std::vector<HOBJECT> lights;
    for (const Case& c : cases) {
        HOBJECT h = Light(c.pos, 1.0f, c.flags);
        h->dwFlag2 = c.flag2;
        h->fDisappearRange = c.disappearRange;
        lights.push_back(h);
    }
    // One frame judges all the cases together, so they must not hide or displace one another; the
    // results are matched to the rows by index.
    Frame();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lights[i]->bShown, cases[i].shown) << cases[i].name;
}

TEST_F(VisibilityTest, ModelsAreShownNearByInViewAndWithinTheFarPlane) {
    struct Case {
        const char* name;
        DWORD type;
        D3DXVECTOR3 pos;
        DWORD flags;
        float disappearRange;
        bool shown;
    };
    // Being behind the camera hides a model only beyond a near distance: a mesh at -200 is within
    // 256 and stays, one at -1000 goes, while a skinned mesh stays at -3000 and goes at -5000. A
    // disappear range of 0 sets no limit, as the mesh at 1000 shows.
    const Case cases[] = {
        {"mesh ahead", OT_MESH, {0, 0, 1000}, SHOWN, 0.0f, true},
        {"mesh behind", OT_MESH, {0, 0, -1000}, SHOWN, 0.0f, false},
        {"mesh behind within 256", OT_MESH, {0, 0, -200}, SHOWN, 0.0f, true},
        {"mesh past the far plane", OT_MESH, {0, 0, 10050}, SHOWN, 0.0f, false},
        {"mesh past its disappear range", OT_MESH, {0, 0, 1000}, SHOWN, 500.0f, false},
        {"mesh with its shown bit off", OT_MESH, {0, 0, 1000}, 0, 0.0f, false},
        {"stick marker while markers are not drawn", OT_MESH, {0, 0, 1000}, SHOWN | 0x2000, 0.0f, false},
        {"skinned mesh behind within 4000", OT_SKINMESH, {0, 0, -3000}, SHOWN, 0.0f, true},
        {"skinned mesh behind past 4000", OT_SKINMESH, {0, 0, -5000}, SHOWN, 0.0f, false},
        {"skinned mesh past the far plane", OT_SKINMESH, {0, 0, 10100}, SHOWN, 0.0f, false},
    };
    std::vector<HOBJECT> models;
    for (const Case& c : cases) {
        models.push_back(Place(c.type, c.pos, c.flags));
        models.back()->fDisappearRange = c.disappearRange;
    }
    Frame();
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(models[i]->bShown, cases[i].shown) << cases[i].name;
        // The marker row is left out because no camera distance is promised for it; the other
        // hidden models must still have theirs. The distance is unsigned: a mesh at z = -1000
        // reports 1000.
        if (!(cases[i].flags & 0x2000)) {
            EXPECT_FLOAT_EQ(models[i]->fCameraDistance, std::fabs(cases[i].pos.z)) << cases[i].name;
        }
    }
    // Rows 0 and 1 differ only in the sign of z, so bInFront here tells the side of the camera and
    // not the distance.
    EXPECT_EQ(models[0]->bInFront, 1);
    EXPECT_EQ(models[1]->bInFront, 0);
}

TEST_F(VisibilityTest, ObjectsBehindABlockerAreHiddenOnceTheLevelRunsAndTheirRetestIsDue) {
    HOBJECT blockerMesh = Add(OT_MESH, qvtest::kQuadFile);
    const D3DXVECTOR3 blockerAt(0, 0, 500);
    EEngine::SetObjectPosition(blockerMesh, &blockerAt, false);
    const D3DXVECTOR3 scale(4, 4, 1);
    // The mesh has to be in place and at its final size before AddBlocker takes it, since it is
    // deleted right afterwards and the blocker goes on working without it.
    EEngine::SetObjectScale(blockerMesh, &scale);
    ASSERT_TRUE(VisBlockers.AddBlocker(blockerMesh));
    Engine.DeleteObject(blockerMesh);
    HOBJECT mesh = Place(OT_MESH, {0, 0, 1000});
    // Seen from the origin, the light's line of sight crosses the blocker's plane at z = 500 at
    // half its height, y = 25, which the quad covers. The mesh beside crosses at x = 500, well
    // clear of it.
    HOBJECT light = Light({0, 50, 1000});
    HOBJECT beside = Place(OT_MESH, {1000, 0, 1000});

    // Below level frame 150 lights are already hidden by blockers but models are not, so the same
    // blocker gives two different answers in this frame.
    MainGame.dwLevelFrameCounter = 140;
    Frame();
    EXPECT_EQ(light->bShown, 0);
    EXPECT_EQ(light->bBlocked, 1);
    EXPECT_EQ(mesh->bShown, 1) << "models count as blocked only after level frame 150";
    EXPECT_EQ(beside->bShown, 1);

    MainGame.dwLevelFrameCounter = 160;
    // Neither the camera nor the objects move between these frames, so the test asks for the view
    // to be worked out again before each one.
    EngineObject.ForceViewRefresh();
    Frame();
    EXPECT_EQ(mesh->bShown, 1) << "the next test waits 1000 / 4000 seconds";
    EngineObject.ForceViewRefresh();
    // The wait of 1000 / 4000 = 0.25 s grows with distance. The frame before was 20 ms and fell
    // short of it; this one of 0.5 s passes it, so the mesh is tested and found blocked.
    Frame(0.5f);
    EXPECT_EQ(mesh->bShown, 0);
    EXPECT_EQ(mesh->bBlocked, 1);
    EXPECT_EQ(beside->bShown, 1);
}

TEST_F(VisibilityTest, TheNearestLightsAreApprovedAndTheNearestSixCastersHoldShadowSlots) {
    std::vector<HOBJECT> lights = LightsAlongTheView();
    // Overwrites the whole flag word, which drops the shadow bit. This light is still approved as
    // the nearest, but the six slots begin with the light at 200.
    lights.back()->dwFlags = SHOWN; // the nearest casts no shadow
    DepthMgr.CreateDeviceObjects(); // the world's shadow slots: six for its casters
    Frame();
    EXPECT_EQ(CountApproved(lights), 30);
    // Thirty approvals at steps of 100 reach from 100 to 3000, so the ten lights from 3100 to 4000
    // go without.
    for (HOBJECT h : lights) EXPECT_EQ(h->bApprovedLight, h->vPos.z <= 3000.0f) << h->vPos.z;
    EXPECT_EQ(SlotHolderDistances(lights), (std::vector<float>{200, 300, 400, 500, 600, 700}));

    // Standing at the far end the slots move to the lights now nearest.
    Look({0, 0, 4050});
    Frame();
    // From 4050 the lights at 4000, 3900 and so on down to 3500 are 50 to 550 away. Slots held by
    // the old six have to be released for them, and approvals are likewise moved, not added, as
    // the count stays at 30.
    EXPECT_EQ(SlotHolderDistances(lights), (std::vector<float>{50, 150, 250, 350, 450, 550}));
    EXPECT_EQ(CountApproved(lights), 30);
    // After the exchange no slot may be left empty, or a caster would go without its shadow while
    // room remained.
    for (HOBJECT occupant : DepthMgr.m_hLightSlot) EXPECT_NE(occupant, nullptr);

    // Without point-light shadows slots are neither given nor taken.
    g_Settings.bPointLightShadows = false;
    Look({0, 0, 0});
    Frame();
    // The six holders are still those at 3500 to 4000 although the camera is back at the origin.
    // The nearest of them is 3500 away, hence the check for more than 3000.
    EXPECT_EQ(SlotHolderDistances(lights).size(), 6u);
    EXPECT_GT(SlotHolderDistances(lights).front(), 3000.0f);
}

TEST_F(VisibilityTest, TheApprovedCountIsCappedAtThirtyTwo) {
    const struct {
        int setting;
        // Forty lights are on offer, so the setting and the cap decide the count, not the supply.
        // Both 40 and -1 end at 32, and the corrected value is written back to the setting, which
        // is why each round sets it anew.
        int approved;
    } cases[] = {{10, 10}, {40, 32}, {-1, 32}};
    std::vector<HOBJECT> lights = LightsAlongTheView();
    for (const auto& c : cases) {
        g_Settings.NumApprovedLights = c.setting;
        Frame();
        EXPECT_EQ(CountApproved(lights), c.approved) << c.setting;
        EXPECT_EQ(g_Settings.NumApprovedLights, c.approved) << c.setting;
    }
}

TEST_F(VisibilityTest, MeshConstantsTakeApprovedLightsAndEveryDarkeningLight) {
    // With two approvals the lights at 100 and 200 take both, leaving farLit and farDark
    // unapproved. That separates the two rules: farLit must drop out, farDark must stay because
    // darkening lights need no approval.
    g_Settings.NumApprovedLights = 2;
    HOBJECT nearLit = Light({0, 0, 100}, 2.0f);
    HOBJECT nearDark = Light({0, 0, 200}, -1.0f);
    HOBJECT farLit = Light({0, 0, 5000}, 3.0f);
    HOBJECT farDark = Light({0, 0, 6000}, -2.0f);
    // A light's scale serves as its colour and comes back as litDiffuse below.
    nearLit->vScale = D3DXVECTOR3(0.5f, 0.25f, 1.0f);
    HOBJECT mesh = Place(OT_MESH, {0, 0, 1000});
    mesh->iAmbientLightIdx = 1;
    Environment.SetAmbientR(255.0f, 1);
    Environment.SetAmbientG(51.0f, 1);
    mesh->iFogIdx = 2;
    Environment.SetFogFar(5000.0f, 2);
    Environment.SetFogNear(100.0f, 2);
    DepthMgr.CreateDeviceObjects(); // the world's shadow slots
    Frame();
    // Has to follow Frame(), which approves the lights and hands out the slots that the constants
    // are built from. The order is mixed on purpose for the checks: the darkening lights keep
    // their list order, -2 before -1.
    SetLights(mesh, {farLit, nearLit, farDark, nearDark});
    mesh->bOccluderVisible = 1; // as the occluder's read-back leaves it
    EngineObject.PrepareObjectConstants(); // the first step of the scene

    const EObjectLightSet& set = mesh->LightSet;
    ASSERT_EQ(set.litCount, 1);
    // The position is in world space: the mesh stands at z = 1000, yet the light is given as 100
    // and not as -900.
    EXPECT_EQ(set.litPos[0], D3DXVECTOR4(0, 0, 100, 0));
    EXPECT_EQ(set.litDiffuse[0], D3DXVECTOR4(0.5f, 0.25f, 1.0f, 0));
    EXPECT_FLOAT_EQ(set.litPower.x, 2.0f);
    EXPECT_FLOAT_EQ(set.litRange.x, 50.0f);
    EXPECT_EQ(set.litCastShadows[0], TRUE);
    EXPECT_EQ(set.litShadowSlot[0], static_cast<DWORD>(nearLit->iLightShadowSlot));
    // Entry 1 has no light. Its slot reads 6, the number of caster slots, so it cannot be mistaken
    // for a real one.
    EXPECT_EQ(set.litShadowSlot[1], 6u);
    // The used mark goes to a light that reached an object's set; farLit was in the list but was
    // turned away, so it stays unmarked.
    EXPECT_EQ(nearLit->bLightUsedThisFrame, 1);
    EXPECT_EQ(farLit->bLightUsedThisFrame, 0);
    ASSERT_EQ(set.minusCount, 2);
    EXPECT_FLOAT_EQ(set.minusPower[0], -2.0f);
    EXPECT_FLOAT_EQ(set.minusPower[1], -1.0f);

    D3DXMATRIX expected;
    // D3DX matrices work on row vectors, so the order is world, then view, then projection;
    // swapping the factors gives a different matrix.
    D3DXMatrixMultiply(&expected, &mesh->mWorld, &Camera.matView);
    D3DXMatrixMultiply(&expected, &expected, &Camera.matProj);
    qvtest::ExpectMatrix(mesh->mWorldViewProjection, expected, 1e-4f);
    // The camera at the origin seen from a mesh at z = 1000 without turn or scale is 0 - 1000 =
    // -1000.
    EXPECT_EQ(mesh->vCameraModel, D3DXVECTOR4(0, 0, -1000, 1));
    // Ambient channels are stored from 0 to 255 and scaled down: 255 / 255 = 1 and 51 / 255 = 0.2.
    // Blue was not set here and is expected to be 0.
    EXPECT_EQ(mesh->vAmbientColor, D3DXVECTOR4(1.0f, 0.2f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(mesh->fFogFar, 5000.0f);
    EXPECT_FLOAT_EQ(mesh->fFogNear, 100.0f);
}

TEST_F(VisibilityTest, EachObjectIsFirstUpdatedOnceAndNotWhileItsSectorIsHidden) {
    HOBJECT projector = Place(OT_PROJECTOR, {0, 0, 500});
    projector->fProjectorDirectionWidth = 100.0f; // takes effect at the next recalculation
    HOBJECT mesh = Place(OT_MESH, {0, 0, 1000});
    // Stands exactly where the visible mesh stands, so the sector alone can explain a different
    // result.
    HOBJECT hidden = Place(OT_MESH, {0, 0, 1000});
    hidden->iSectorIdx = 3;
    // The second argument reads the other way round from the name: 1 hides the sector's objects
    // and 0 brings them back.
    EngineObject.SetGroupRender(3, 1);
    Frame();
    Frame();
    // An orthographic projection has 2 / width in _11. Finding 2 / 100 proves that the width
    // written after placing was picked up by the first update.
    EXPECT_FLOAT_EQ(static_cast<EProjector*>(projector->Object)->mProjection._11, 2.0f / 100.0f);
    EXPECT_EQ(projector->bFirstUpdated, 1);
    EXPECT_EQ(mesh->bFirstUpdated, 1);
    EXPECT_EQ(hidden->bFirstUpdated, 0);
    EXPECT_EQ(hidden->bShown, 0);

    // The update held back by the hidden sector is not lost: one frame after the sector returns
    // the object has it.
    EngineObject.SetGroupRender(3, 0);
    Frame();
    EXPECT_EQ(hidden->bFirstUpdated, 1);
}

TEST_F(VisibilityTest, NotImportantObjectsAreSwitchedOffAndBackWithTheirShadows) {
    HOBJECT light = Light({0, 100, 1000});
    HOBJECT debris = Place(OT_MESH, {0, 0, 1000}, 0x45);
    debris->dwFlag2 = 0x100;
    Frame();
    // Set by hand after the frame so that the debris has a light whose shadow map must be redrawn
    // when it comes back.
    SetLights(debris, {light});
    EXPECT_EQ(debris->bShown, 1);

    g_Settings.DrawNotImportant = false;
    // All entries start at 1 so that the reset shows: the first three are cleared and the fourth
    // must be left alone.
    std::fill(std::begin(SkyProjector.m_bRendered), std::end(SkyProjector.m_bRendered), 1);
    Frame();
    // The shown bit 0x1 is gone from 0xC0. Both flag words are replaced while the object is off
    // and must return bit for bit below, so the old values have to be kept somewhere meanwhile.
    EXPECT_EQ(debris->dwFlags, 0xC0u);
    EXPECT_EQ(debris->dwFlag2, 0x18011000u);
    EXPECT_EQ(debris->bShown, 0);
    EXPECT_EQ(SkyProjector.m_bRendered[0] + SkyProjector.m_bRendered[1] + SkyProjector.m_bRendered[2], 0);
    EXPECT_EQ(SkyProjector.m_bRendered[3], 1);

    g_Settings.DrawNotImportant = true;
    // Raised just before the frame, so the 0 checked below can come only from switching the debris
    // back on.
    light->bLightValid = 1;
    EngineObject.ForceViewRefresh();
    Frame();
    EXPECT_EQ(debris->dwFlags, 0x45u);
    EXPECT_EQ(debris->dwFlag2, 0x100u);
    EXPECT_EQ(debris->bShown, 1);
    EXPECT_EQ(light->bLightValid, 0) << "its light's shadow map is drawn again";
}

TEST_F(VisibilityTest, ShownModelsRaiseThePassesOfTheLightTheyGet) {
    enum Lit { SKY, SHADOW_LIGHT, PROJECTOR };
    struct Case {
        const char* name;
        DWORD type;
        Lit lit;
        DWORD flag2;
        // A pointer to member lets each row name the renderer flag it expects, so one loop covers
        // them all.
        BYTE ERenderer::*flag;
        BYTE lightPass;
    };
    // The light pass is expected exactly in the rows that raise a shadow-caster flag. The mesh
    // that is not sky lit is one of them although it is given no light.
    const Case cases[] = {
        {"mesh under the sky", OT_MESH, SKY, 0, &ERenderer::m_bSkylightMeshes, 0},
        {"mesh not sky lit", OT_MESH, SKY, 0x8, &ERenderer::m_bShadowcasterMeshes, 1},
        {"mesh by a shadow light", OT_MESH, SHADOW_LIGHT, 0, &ERenderer::m_bShadowcasterMeshes, 1},
        {"mesh in a projector", OT_MESH, PROJECTOR, 0, &ERenderer::m_bProjectorMeshes, 0},
        {"skinned mesh under the sky", OT_SKINMESH, SKY, 0, &ERenderer::m_bSkylightSkinMeshes, 0},
        {"skinned mesh by a shadow light", OT_SKINMESH, SHADOW_LIGHT, 0,
         &ERenderer::m_bShadowcasterSkinMeshes, 1},
        {"skinned mesh casting sky shadow", OT_SKINMESH, SKY, 0, &ERenderer::m_bDetailedSkyShadowSkinMeshes,
         0},
    };
    for (const Case& c : cases) {
        HOBJECT model = Place(c.type, {0, 0, 1000});
        model->dwFlag2 = c.flag2;
        HOBJECT light = c.lit == PROJECTOR ? Place(OT_PROJECTOR, {0, 200, 1000}) : Light({0, 200, 1000});
        Frame();
        // The sky rows still have a point light in the scene but it is not put on the model's
        // list. Clearing the renderer flags afterwards makes sure that the first frame's flags are
        // not counted.
        if (c.lit != SKY) SetLights(model, {light});
        Renderer.ClearFrameFlags();
        Frame();
        EXPECT_EQ(Renderer.*c.flag, 1) << c.name;
        EXPECT_EQ(model->bNeedsLightPass, c.lightPass) << c.name;
        EXPECT_EQ(Renderer.m_bDetailedSkyShadowMeshes, 0)
            << c.name << ": static meshes cast no changing shadow";
        // Both objects go before the next row, or their passes would be raised again and hide a
        // flag that the new model failed to set.
        Engine.DeleteObject(model);
        Engine.DeleteObject(light);
    }
}

TEST_F(VisibilityTest, LargeMeshesNearTheCamerasHeightAreMarked) {
    struct Case {
        const char* name;
        D3DXVECTOR3 pos;
        float radius;
        DWORD flags;
        BYTE marked;
    };
    // What counts is the lowest reach of the mesh: 400 - 200 = 200 above the camera is marked, 500
    // - 200 = 300 is not, so the edge of the band lies between them.
    const Case cases[] = {
        {"reaching into the band", {0, 400, 1000}, 200.0f, SHOWN, 1},
        {"above the band", {0, 500, 1000}, 200.0f, SHOWN, 0},
        {"too small", {0, 0, 1000}, 40.0f, SHOWN, 0},
        {"too far", {0, 0, 3000}, 200.0f, SHOWN, 0},
        {"out of segment queries", {0, 0, 1000}, 200.0f, SHOWN | 0x80, 0},
    };
    std::vector<HOBJECT> meshes;
    for (const Case& c : cases) {
        meshes.push_back(Place(OT_MESH, c.pos, c.flags));
        // The unscaled test mesh has a radius of 40, so a radius of 200 needs a scale of 200 / 40
        // = 5 and the small one keeps a scale of 1.
        const D3DXVECTOR3 scale(c.radius / 40.0f, c.radius / 40.0f, c.radius / 40.0f);
        EEngine::SetObjectScale(meshes.back(), &scale);
    }
    Frame();
    Frame();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(meshes[i]->bNearCameraHeight, cases[i].marked) << cases[i].name;
}

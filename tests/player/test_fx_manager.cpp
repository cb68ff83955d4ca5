// The effects manager: adding, refusing and evicting instances, their lives, fades,
// spreads, explosions, attachments, sub-effects and the harm they do to the hero.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/EngineFixture.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "mesh/MeshSocketsMgr.h"
#include "support/MathExpect.h"
#include "physics/HitFilters.h"
#include "platform/win/random.h"
#include "player/FX.h"

namespace {

// Puts descriptions straight into the FX cache, adds instances from them and steps FX.Update by
// hand, then looks at the instances, counters and log text that result. AddFX gives back an
// instance, the dummy when it refuses, or null when there is no description. Time passes only
// through Engine.fFrameTime, 0.1 s an update unless a test changes it. Sub-effect names have to be
// resolved to cache entries before their parent is added. The manager, camera, hero and settings
// are globals, so SetUp and TearDown bring back the state the tests rely on.
class FXManagerTest : public qvtest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        FX.RemoveAllFX();
        for (strFXDesc& d : FX.m_Cache) d.Reset();
        Camera.vPos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        Engine.fFrameTime = 0.1f;
        // A fixed seed makes the random spreads the same on each run.
        qvplat::SeedRand(1);
    }
    void TearDown() override {
        // Effects go before the base class shuts the engine down, because a mesh effect owns an
        // engine object that is deleted with it.
        FX.RemoveAllFX();
        for (strFXDesc& d : FX.m_Cache) d.Reset();
        MainGame.dwLevelFrameCounter = 0;
        MeshSocketsMgr.dwNumFiles = 0;
        g_Settings.raporttechs = false;
        g_PlayerState = PlayerState{};
        Player.m_vPos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        EngineTest::TearDown();
    }
    // A bare description (type none) in the next free cache slot.
    static strFXDesc& Desc(const char* name, float life = 1.0f) {
        // An empty name marks a free entry. Names are not compared, so asking twice for the same
        // name gives two entries.
        for (strFXDesc& d : FX.m_Cache)
            if (!d.szName[0]) {
                std::strcpy(d.szName, name);
                d.fLifeTime = life;
                return d;
            }
        // With the cache full, the caller gets entry 0 as it stands, without the new name or life.
        return FX.m_Cache[0];
    }
    static int Used() {
        int n = 0;
        for (const strFXInstance& fx : FX.m_Instances) n += fx.bUsed;
        return n;
    }
    static void Updates(int n) {
        for (int i = 0; i < n; ++i) FX.Update();
    }
};

TEST_F(FXManagerTest, ALifeOfZeroEndsAtTheEndOfTheFourthUpdate) {
    strFXInstance* fx = FX.AddFX(&Desc("brief", 0.0f), nullptr, nullptr, 0);
    ASSERT_NE(fx, FX.Dummy());
    EXPECT_EQ(fx->dwSlot, 1u) << "slot 0 is the dummy";
    // Even a life of zero survives three updates; the fourth removes the instance and takes it off
    // the live count.
    Updates(3);
    EXPECT_TRUE(fx->bUsed);
    EXPECT_EQ(FX.m_dwLive, 1u);
    FX.Update();
    EXPECT_FALSE(fx->bUsed);
    EXPECT_EQ(FX.m_dwLive, 0u);

    strFXInstance* forever = FX.AddFX(&Desc("forever", -1.0f), nullptr, nullptr, 0);
    // A hundred updates are 10 s of effect time, far past the lives used elsewhere here.
    Updates(100);
    EXPECT_TRUE(forever->bUsed) << "a negative life never ends";
    EXPECT_FALSE(forever->bEvictable);
}

TEST_F(FXManagerTest, BulletHolesStopAtEightyUntilOneGoes) {
    // No update runs in this test, so the holes cannot age out and only RemoveFX can lower the
    // count.
    strFXDesc& hole = Desc("hole", 10.0f);
    hole.bBulletHole = 1;
    strFXInstance* first = nullptr;
    for (int i = 0; i < MAX_BULLET_HOLES; ++i) {
        strFXInstance* fx = FX.AddFX(&hole, nullptr, nullptr, 0);
        ASSERT_NE(fx, FX.Dummy()) << i;
        if (!first) first = fx;
    }
    EXPECT_EQ(FX.AddFX(&hole, nullptr, nullptr, 0), FX.Dummy());
    EXPECT_EQ(FX.m_dwBulletHoles, 80u) << "a refusal does not count";
    FX.RemoveFX(first->dwSlot);
    EXPECT_EQ(FX.m_dwBulletHoles, 79u);
    EXPECT_NE(FX.AddFX(&hole, nullptr, nullptr, 0), FX.Dummy());
    EXPECT_EQ(FX.m_dwBulletHoles, 80u);
}

TEST_F(FXManagerTest, AFullTableEvictsTheSmallestFractionOfLifeLeft) {
    // Slot 0 belongs to the dummy, so the loop starts at 1 and fills the 1023 others.
    for (int i = 1; i < MAX_FX_INSTANCES; ++i) FX.AddFX(&Desc("e", 10.0f), nullptr, nullptr, 0);
    EXPECT_EQ(Used(), 1023);
    FX.Update(); // every instance becomes evictable with its fraction
    // Slots 500 and 700 tie for the smallest fraction, while slot 300 comes earlier with a larger
    // one. The choice must therefore go by fraction first and by slot order only on a tie.
    FX.m_Instances[500].fLifeFraction = 0.2f;
    FX.m_Instances[700].fLifeFraction = 0.2f;
    FX.m_Instances[300].fLifeFraction = 0.5f;
    strFXInstance* fx = FX.AddFX(&Desc("new"), nullptr, nullptr, 0);
    EXPECT_EQ(fx, &FX.m_Instances[500]) << "the first of the smallest";
    EXPECT_STREQ(fx->szName, "new");

    // With nothing evictable the full table has to refuse, rather than push out an effect that
    // must stay.
    for (strFXInstance& f : FX.m_Instances) f.bEvictable = 0;
    EXPECT_EQ(FX.AddFX(&Desc("refused"), nullptr, nullptr, 0), FX.Dummy());
}

TEST_F(FXManagerTest, FadeInRisesThenFadeOutFallsAndMultiplyRunsTheOtherWay) {
    for (BYTE multiply : {0, 1}) {
        SCOPED_TRACE(multiply ? "multiply" : "plain");
        strFXDesc& d = Desc(multiply ? "m" : "p", 2.0f);
        d.fFadeInTime = 0.5f;
        d.bFadeOut = 1;
        d.bMultiply = multiply;
        strFXInstance* fx = FX.AddFX(&d, nullptr, nullptr, 0);
        const auto red = [fx] { return int(fx->dwColor >> 16 & 0xFF); };
        // Before its first update an instance has full colour; the fade takes hold only in Update.
        EXPECT_EQ(red(), 255);
        std::vector<int> reds;
        for (int i = 0; i < 19; ++i) {
            FX.Update();
            reds.push_back(red());
            EXPECT_EQ(fx->dwColor >> 24, fx->dwColor >> 16 & 0xFF) << "alpha follows red";
        }
        // Ages 0.0 .. 1.8 s in steps of 0.1: up to 1 at 0.5 s, then down to 0 at 2 s.
        const auto at = [&](int step) { return multiply ? 255 - reds[step] : reds[step]; };
        EXPECT_EQ(at(0), 0);
        // Step 2 is age 0.2 s: 0.2 / 0.5 of 255 is 102. The tolerance of 1 allows for rounding to
        // a byte.
        EXPECT_NEAR(at(2), 102, 1);
        EXPECT_NEAR(at(5), 255, 1);
        // Step 11 is age 1.1 s: 0.9 s of the 1.5 s fade-out remain, and 0.6 of 255 is 153. Step 18
        // leaves 0.2 s, which gives 34.
        EXPECT_NEAR(at(11), 153, 1);
        EXPECT_NEAR(at(18), 34, 1);
        for (int i = 1; i < 5; ++i) EXPECT_GT(at(i), at(i - 1));
        for (int i = 6; i < 19; ++i) EXPECT_LT(at(i), at(i - 1));
    }
}

TEST_F(FXManagerTest, ExplosionsComeAbovePowerOneThousandthAfterFrame200) {
    // The technical log is how the test sees an explosion; without this setting there would be no
    // text to look for.
    g_Settings.raporttechs = true;
    const struct {
        float power;
        DWORD frame;
        bool explodes;
    } cases[] = {{0.001f, 300, false}, {0.002f, 300, true}, {0.002f, 200, false}, {0.002f, 201, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.power << " at frame " << c.frame);
        // The log is removed before each case so that a line from an earlier explosion cannot
        // count for this one.
        std::filesystem::remove(tree.Path() / "!techs.txt");
        MainGame.dwLevelFrameCounter = c.frame;
        strFXDesc& d = Desc("boom");
        d.fExplosionPower = c.power;
        FX.AddFX(&d, nullptr, nullptr, 0);
        const std::string techs = tree.Read("!techs.txt");
        // The log messages are matched word for word, so rewording them in the manager means
        // changing them here too.
        EXPECT_EQ(techs.find("AddFX wola eksplozje: boom") != std::string::npos, c.explodes) << techs;
        EXPECT_EQ(techs.find("Po zawolaniu eksplozji") != std::string::npos, c.explodes);
        d.Reset();
    }
}

TEST_F(FXManagerTest, SpreadsStayStrictlyInsideHalfTheirValue) {
    strFXDesc& d = Desc("spread");
    // A spread of 10 means up to 5 either way around the base position, with the ends themselves
    // never reached.
    d.vPosRand = D3DXVECTOR3(10.0f, 10.0f, 10.0f);
    d.vPos = D3DXVECTOR3(100.0f, 0.0f, 0.0f);
    float low = 0.0f, high = 0.0f;
    // Each round gives three samples, 6000 in all, enough for the extremes to come within 0.1 of
    // both ends.
    for (int i = 0; i < 2000; ++i) {
        strFXInstance* fx = FX.AddFX(&d, nullptr, nullptr, 0);
        for (float v : {fx->vPos.x - 100.0f, fx->vPos.y, fx->vPos.z}) {
            EXPECT_GT(v, -5.0f);
            EXPECT_LT(v, 5.0f);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        // Removed at once, since 2000 instances would not fit in the table.
        FX.RemoveFX(fx->dwSlot);
    }
    EXPECT_LT(low, -4.9f);
    EXPECT_GT(high, 4.9f);
}

TEST_F(FXManagerTest, AFollowedObjectDeletedLeavesTheEffectWhereItWas) {
    HOBJECT box = Add(OT_MESH);
    const D3DXVECTOR3 at(50.0f, 0.0f, 0.0f), moved(80.0f, 0.0f, 0.0f);
    EEngine::SetObjectPosition(box, &at, false);
    strFXInstance* fx = FX.AddFX(&Desc("attached", -1.0f), box, nullptr, 1);
    EEngine::SetObjectPosition(box, &moved, false);
    FX.Update();
    EXPECT_EQ(fx->vRenderPos, moved);
    // The effect outlives its object: the next update drops the attachment and keeps the last
    // place it was drawn at.
    Engine.DeleteObject(box);
    FX.Update();
    EXPECT_EQ(fx->hAttach, nullptr);
    EXPECT_TRUE(fx->bUsed);
    EXPECT_EQ(fx->vRenderPos, moved);
}

// Effects at a mesh's socket (the socket file of the effect_sockets fixture: "muzzle" 10
// up and 20 ahead of the box's centre), the box turned to look along +x: a still effect
// takes the socket's place and turn, its offset laid along that turn; a following one
// keeps to the socket (its mesh object too) as the box moves; a moving one starts at the
// socket and flies along the box's turn; an unknown socket is named on the console.
TEST_F(FXManagerTest, EffectsAtASocketStartThereAndFollowIt) {
    tree.CopyFrom(qvtest::Fixture("effect_sockets"));
    // One socket file must load, or the socket names below would resolve to nothing.
    ASSERT_EQ(MeshSocketsMgr.Init(), 1u);
    const D3DXVECTOR3 alongX(1.0f, 0.0f, 0.0f), at(100.0f, 0.0f, 0.0f), moved(100.0f, 0.0f, 50.0f);
    const ERotation turn(&alongX);
    HOBJECT box = Add(OT_MESH);
    EEngine::SetObjectPosition(box, &at, false);
    EEngine::SetObjectTransform(box, &turn);

    strFXDesc& still = Desc("still", -1.0f);
    still.vPos = D3DXVECTOR3(0.0f, 0.0f, 5.0f);
    strFXInstance* placed = FX.AddFX(&still, box, "MUZZLE", 0);
    // The socket's 20 ahead becomes +x for the turned box: 100 + 20 = 120, and 10 up. The effect's
    // own offset of 5 in z is turned the same way, which gives 125.
    qvtest::ExpectVec(placed->vPos, D3DXVECTOR3(125.0f, 10.0f, 0.0f), 1e-3f);
    qvtest::ExpectVec(placed->Rotation.vForward, alongX, 1e-5f);

    strFXDesc& follower = Desc("follower", -1.0f);
    strFXInstance* sprite = FX.AddFX(&follower, box, "muzzle", 1);
    strFXDesc& debris = Desc("debris", -1.0f);
    debris.dwType = FX_TYPE_MESH;
    std::strcpy(debris.szFileName, qvtest::kMeshFile);
    strFXInstance* mesh = FX.AddFX(&debris, box, "muzzle", 1);
    ASSERT_NE(mesh->hObject, nullptr);
    // A following effect is already at the socket when it is added, without waiting for an update.
    qvtest::ExpectVec(sprite->vRenderPos, D3DXVECTOR3(120.0f, 10.0f, 0.0f), 1e-3f);

    strFXDesc& flying = Desc("flying", -1.0f);
    flying.bMove = 1;
    flying.vVel = D3DXVECTOR3(0.0f, 0.0f, 100.0f);
    strFXInstance* shot = FX.AddFX(&flying, box, "muzzle", 0);
    qvtest::ExpectVec(shot->vPos, D3DXVECTOR3(120.0f, 10.0f, 0.0f), 1e-3f);
    // The velocity is given in the box's frame, so 100 along z becomes 100 along x.
    qvtest::ExpectVec(shot->vVel, D3DXVECTOR3(100.0f, 0.0f, 0.0f), 1e-3f);

    EEngine::SetObjectPosition(box, &moved, false);
    FX.Update(); // 0.1 s
    qvtest::ExpectVec(sprite->vRenderPos, D3DXVECTOR3(120.0f, 10.0f, 50.0f), 1e-3f);
    qvtest::ExpectVec(mesh->hObject->vPos, D3DXVECTOR3(120.0f, 10.0f, 50.0f), 1e-3f);
    qvtest::ExpectVec(placed->vRenderPos, D3DXVECTOR3(125.0f, 10.0f, 0.0f), 1e-3f); // a still one stays
    // 120 plus 100 units a second for 0.1 s is 130; z stays 0 because this one was not told to
    // follow the box.
    qvtest::ExpectVec(shot->vPos, D3DXVECTOR3(130.0f, 10.0f, 0.0f), 1e-3f);         // a moving one flies on

    qvtest::ConsoleTail console(tree);
    strFXInstance* lost = FX.AddFX(&Desc("lost", -1.0f), box, "nowhere", 1);
    // An unknown socket is reported but does not refuse the effect.
    EXPECT_NE(lost, FX.Dummy());
    FX.Update();
    const std::string log = console.Take();
    EXPECT_NE(log.find("FX nie czyta socketa nowhere"), std::string::npos) << log;
}

TEST_F(FXManagerTest, RefusalsAndMissingNames) {
    qvtest::ConsoleTail console(tree);
    // Null means there was no description to work from; the refusals further down return the dummy
    // instead, so callers can meet either.
    EXPECT_EQ(FX.AddFX(nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(FX.AddFXDesc(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(FX.AddFXByName("nowhere", nullptr, nullptr), nullptr);
    EXPECT_EQ(FX.AddFXByNameAtSocket("nowhere2", nullptr, nullptr, 0), nullptr);
    const std::string log = console.Take();
    EXPECT_NE(log.find("Effect nowhere not found"), std::string::npos) << log;
    EXPECT_NE(log.find("Effect nowhere2 not found"), std::string::npos);

    strFXDesc& sprite = Desc("sprite");
    sprite.dwType = FX_TYPE_SPRITE; // without a texture
    EXPECT_EQ(FX.AddFX(&sprite, nullptr, nullptr, 0), FX.Dummy());
    strFXDesc& physics = Desc("physics");
    physics.dwType = FX_TYPE_MESH;
    // A mesh with physics and no file name is refused outright, while a plain one below is added
    // without an object and named on the console.
    physics.bApplyPhysicsToMesh = 1;
    EXPECT_EQ(FX.AddFX(&physics, nullptr, nullptr, 0), FX.Dummy());
    strFXDesc& mesh = Desc("nameless");
    mesh.dwType = FX_TYPE_MESH;
    strFXInstance* fx = FX.AddFX(&mesh, nullptr, nullptr, 0);
    EXPECT_NE(fx, FX.Dummy());
    EXPECT_EQ(fx->hObject, nullptr);
    EXPECT_NE(console.Take().find("nameless tworzy mesha bez nazwy!"), std::string::npos);

    g_Settings.AddFX = false;
    EXPECT_EQ(FX.AddFX(&Desc("off"), nullptr, nullptr, 0), FX.Dummy());
    strFXDesc bullet;
    bullet.dwType = FX_TYPE_BULLET;
    EXPECT_NE(FX.AddFX(&bullet, nullptr, nullptr, 0), FX.Dummy()) << "bullets are always added";
    // Switched back here because this fixture's TearDown does not touch the setting, and later
    // tests need effects to be added.
    g_Settings.AddFX = true;
}

TEST_F(FXManagerTest, AMeshEffectHasItsObjectUntilRemoved) {
    strFXDesc& d = Desc("debris", 0.0f);
    d.dwType = FX_TYPE_MESH;
    std::strcpy(d.szFileName, qvtest::kMeshFile);
    d.vScale = D3DXVECTOR3(2.0f, 2.0f, 2.0f);
    strFXInstance* fx = FX.AddFX(&d, nullptr, nullptr, 0);
    ASSERT_NE(fx->hObject, nullptr);
    // The handle is kept separately so that the object can still be checked once its effect has
    // gone.
    const HOBJECT h = fx->hObject;
    EXPECT_EQ(h->dwFlag3, DWORD(CATEGORY_EFFECT_SPAWNED));
    // Compared through masks, so the object may carry other flags as well.
    EXPECT_EQ(h->dwFlags & 0x881u, 0x881u);
    EXPECT_EQ(h->dwFlag2 & 0x20000000u, 0x20000000u);
    Updates(4);
    EXPECT_FALSE(fx->bUsed);
    EXPECT_FALSE(h->bUsed) << "its object is deleted with it";
}

TEST_F(FXManagerTest, AfterSpawnsOnceAndEverySpawnsAtItsInterval) {
    strFXDesc& child = Desc("child", 10.0f);
    strFXDesc& parent = Desc("parent", 10.0f);
    parent.vPos = D3DXVECTOR3(5.0f, 0.0f, 0.0f);
    std::strcpy(parent.szAfter[0], "child");
    // 0.25 falls between two updates, so the entry fires at the first one past it, the third. The
    // Every interval of 0.5 is met on the fifth and tenth.
    parent.fAfterTime[0] = 0.25f;
    std::strcpy(parent.szEvery[0], "child");
    parent.fEveryTime[0] = 0.5f;
    FX.ResolveSubEffects();
    ASSERT_EQ(parent.pAfter[0], &child);
    strFXInstance* fx = FX.AddFX(&parent, nullptr, nullptr, 0);
    // An effect with an After entry still to come must not be evicted, or its sub-effect would
    // never appear.
    EXPECT_FALSE(FX.m_Instances[1].bEvictable);
    const auto children = [] {
        int n = 0;
        for (const strFXInstance& f : FX.m_Instances) n += f.bUsed && !std::strcmp(f.szName, "child");
        return n;
    };
    Updates(2);
    EXPECT_EQ(children(), 0);
    FX.Update(); // 0.3 s: the After entry
    EXPECT_EQ(children(), 1);
    Updates(2); // 0.5 s: the first Every
    EXPECT_EQ(children(), 2);
    Updates(5); // 1.0 s: the second
    // One child from After and two from Every make three; an After entry that fired again would
    // raise the count. Children live 10 s, so none has ended yet.
    EXPECT_EQ(children(), 3);
    for (const strFXInstance& f : FX.m_Instances)
        if (f.bUsed && !std::strcmp(f.szName, "child")) {
            EXPECT_EQ(f.vPos, fx->vPos) << "at the parent";
        }
    EXPECT_TRUE(fx->bEvictable) << "no After entry left";
}

// An attached effect's sub-effects come only while its object is shown, and beyond 512
// units from the camera only while the object is seen from afar (its far-view flag).
TEST_F(FXManagerTest, AnAttachedEffectsSubEffectsNeedItsObjectNearOrSeenFromAfar) {
    strFXDesc& child = Desc("child", 10.0f);
    strFXDesc& parent = Desc("parent", 10.0f);
    std::strcpy(parent.szAfter[0], "child");
    parent.fAfterTime[0] = 0.05f;
    FX.ResolveSubEffects();
    ASSERT_EQ(parent.pAfter[0], &child);
    struct Case {
        float distance;
        BYTE shown;
        DWORD flag2;
        int children;
    };
    // 500 and 520 lie on either side of the 512 limit. The far-view flag 0x20 lifts the limit, but
    // a hidden object blocks the sub-effect even when near.
    for (const Case c : {Case{500.0f, 1, 0, 1}, Case{520.0f, 1, 0, 0}, Case{520.0f, 1, 0x20, 1},
                         Case{500.0f, 0, 0, 0}}) {
        HOBJECT box = Add(OT_MESH);
        const D3DXVECTOR3 at(c.distance, 0.0f, 0.0f);
        EEngine::SetObjectPosition(box, &at, false);
        FX.AddFX(&parent, box, nullptr, 1);
        box->bShown = c.shown;
        // The stored distance is set to match the position given above, so the two agree.
        box->fCameraDistance = c.distance;
        box->dwFlag2 |= c.flag2;
        Updates(3);
        int children = 0;
        for (const strFXInstance& f : FX.m_Instances) children += f.bUsed && !std::strcmp(f.szName, "child");
        EXPECT_EQ(children, c.children) << c.distance << " shown " << int(c.shown) << " flag2 " << c.flag2;
        // Children from one case would otherwise be counted in the next.
        FX.RemoveAllFX();
        Engine.DeleteObject(box);
    }
}

TEST_F(FXManagerTest, TheHeroIsHurtWithinReachEachSecond) {
    strFXDesc& fire = Desc("fire", -1.0f);
    fire.fHurtPlayer = 20.0f;
    FX.AddFX(&fire, nullptr, nullptr, 0);
    MainGame.dwLevelFrameCounter = 300; // the hero takes damage once the level runs
    const struct {
        float distance;
        bool hurt;
    } cases[] = {{71.0f, true}, {72.0f, false}};
    for (const auto& c : cases) {
        // Health is refilled for each case, so any drop comes from this update alone.
        g_PlayerState.m_fHealth = 100.0f;
        Player.m_vPos = D3DXVECTOR3(c.distance, 0.0f, 0.0f);
        FX.Update();
        EXPECT_EQ(g_PlayerState.m_fHealth < 100.0f, c.hurt) << c.distance;
    }
}

// Acceleration waits out its delay, changes the speed for its span by the coefficient
// per second (a negative one gains speed) and then stops; the direction is kept.
TEST_F(FXManagerTest, AccelerationChangesTheSpeedOnlyForItsSpanAfterItsDelay) {
    // An eighth of a second is exact in binary, so the delay of 0.25 is reached after exactly two
    // frames without rounding.
    Engine.fFrameTime = 0.125f;
    const struct {
        float coefficient;
        float speeds[4]; // after each update
    } cases[] = {{50.0f, {100.0f, 93.75f, 93.75f, 93.75f}}, {-50.0f, {100.0f, 106.25f, 106.25f, 106.25f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coefficient);
        strFXDesc& d = Desc("speeding", 10.0f);
        d.bMove = 1;
        d.vVel = D3DXVECTOR3(0.0f, 60.0f, 80.0f);
        d.fAccelerateAfter = 0.25f;
        d.fAccelerateCoef = c.coefficient;
        d.fAccelerateFor = 0.25f;
        strFXInstance* fx = FX.AddFXDesc(&d, nullptr, nullptr);
        for (float speed : c.speeds) {
            FX.Update();
            EXPECT_FLOAT_EQ(D3DXVec3Length(&fx->vVel), speed);
        }
        // 60 / 80 is 0.75; both parts must be scaled alike for the ratio to hold.
        EXPECT_FLOAT_EQ(fx->vVel.y / fx->vVel.z, 0.75f) << "the direction stays";
        FX.RemoveAllFX();
        d.Reset();
    }
}

// A spinning effect faces from the camera and turns about that line by its speed (degrees
// a second in the description), its angle wrapped within one turn.
TEST_F(FXManagerTest, ASpinningEffectFacesFromTheCameraAndTurnsByItsSpeed) {
    strFXDesc& d = Desc("spinner", 100.0f);
    d.vPos = D3DXVECTOR3(0.0f, 0.0f, 100.0f);
    d.bSpinningSprite = 1;
    d.fSpinningSpeed = 90.0f;
    strFXInstance* fx = FX.AddFXDesc(&d, nullptr, nullptr);
    FX.Update(); // 0.1 s
    // 90 degrees a second is pi / 2 radians a second, so a frame of 0.1 s turns it by about 0.157;
    // the instance keeps its angle in radians.
    EXPECT_NEAR(fx->fSpinAngle, 0.1f * 3.14159265f / 2.0f, 1e-5f);
    EXPECT_NEAR(fx->vForward.z, 1.0f, 1e-5f) << "along the line of sight";
    // The camera is at the origin and the effect straight ahead on z, so its right axis stays in
    // the x-y plane and its angle there is the spin. The sign is left open.
    const float turned = std::atan2(fx->vRight.y, fx->vRight.x);
    EXPECT_NEAR(std::fabs(turned), 0.1f * 3.14159265f / 2.0f, 1e-4f) << "turned about it by the angle";
    Updates(45); // 4.6 s at a quarter turn a second: past one turn
    // With the first update this makes 46, or 4.6 s: about 7.226 radians, less one full turn,
    // leaves about 0.943. The wider tolerance covers the error summed over the frames.
    EXPECT_NEAR(fx->fSpinAngle, 4.6f * 3.14159265f / 2.0f - 2.0f * 3.14159265f, 1e-3f);
}

} // namespace

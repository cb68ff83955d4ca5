// Characters taking hits through the game controller's bullet-hit chain on the demo
// guard's hit zones: the zone damage table, the health floors, death by health with
// its death animation or ragdoll and the kill camera, explosions by distance and
// shelter with their phase thresholds, knife stabs and the game over they may bring,
// the disarming shot, and the hero hurt by a phase's blow.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CombatFixture.h"
#include "engine/CallLog.h"
#include "game/MainGame.h"
#include "player/ItemMgr.h"

using namespace qvtest;

namespace {

const D3DXVECTOR3 kFromBehind(0.0f, 0.0f, -300.0f);

class PostacHitsTest : public CombatTest {
protected:
    // The hero's pistol hits the guard at the bone, from behind him (he faces +z).
    void Shoot(strPostac* c, const char* bone, const D3DXVECTOR3& from = kFromBehind) {
        const SegmentHit hit = HitAt(c, bone, from);
        ASSERT_EQ(hit.hObject, c->pModel) << bone;
        MainGame.BulletHit(&pistol, &hit, Player.m_hHero, 0, 0, 1.0f);
    }
    static int Notes(const std::string& call) {
        return int(std::count(g_CallLog.begin(), g_CallLog.end(), call));
    }
    static ESkinMesh* Skin(const strPostac* c) { return static_cast<ESkinMesh*>(c->pModel->Object); }
    // The clip the body plays on its whole-body channel.
    static std::string BodyClip(const strPostac* c) { return Skin(c)->m_Channels[0].szAnimName; }
    // The seconds of frames of 1/20 s as the game runs them (the body's animation, then
    // the character's update); the height of the chest after each.
    static std::vector<float> RunFrames(strPostac* c, float seconds) {
        Engine.fFrameTime = PostacMgr.m_fFrameTime = 0.05f;
        std::vector<float> chest;
        for (float t = 0.0f; t < seconds; t += 0.05f) {
            Skin(c)->Update();
            PostacMgr.UpdatePostac(c);
            chest.push_back(Bone(c, "Bip01_Spine1").y);
        }
        return chest;
    }
    // The guard's clips are also there with the suffix of a weapon: the names given.
    void AddSuffixedClips(const std::vector<std::string>& names, const std::string& suffix) {
        std::string list = tree.Read("models/guard/animations/animations_desc.txt");
        for (const std::string& name : names) {
            tree.Write("models/guard/animations/" + name + suffix + ".bin",
                       tree.Read("models/guard/animations/" + name + ".bin"));
            list += name + suffix + " 0 0 0 1.0\n";
        }
        tree.Write("models/guard/animations/animations_desc.txt", list);
    }
};

TEST_F(PostacHitsTest, HitZonesOfTheGuardTakeTheirShareOfTheHerosDamage) {
    struct Case {
        const char* what;
        const char* description;
        const char* phase;
        const char* bone;
        int difficulty;
        float health, left;
    } cases[] = {
        {"head x3", "guard", "stoi", "Bip01_Head", 1, 1000.0f, 880.0f},
        {"arm at difficulty 1", "guard", "stoi", "Bip01_L_Forearm", 1, 1000.0f, 962.0f},
        {"leg at difficulty 1", "guard", "stoi", "Bip01_R_Calf", 1, 1000.0f, 966.0f},
        {"arm at difficulty 0", "guard", "stoi", "Bip01_L_Forearm", 0, 1000.0f, 960.0f},
        {"torso", "guard", "stoi", "Bip01_Spine1", 1, 1000.0f, 960.0f},
        // The partner takes 0.3 x 0.3 of the hero's shot, and never less than 80 below
        // difficulty 2.
        {"partner's head", "partner", "stoi", "Bip01_Head", 2, 1000.0f, 996.4f},
        {"partner's floor", "partner", "stoi", "Bip01_Spine1", 0, 82.0f, 80.0f},
        {"immortal phase", "guard", "niesmiertelny", "Bip01_Head", 1, 50.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_Settings.Difficulty = c.difficulty;
        strPostac* guard = Guard(c.description, D3DXVECTOR3(0.0f, 0.0f, 0.0f), c.phase, c.health);
        ASSERT_NE(guard, nullptr);
        Shoot(guard, c.bone);
        EXPECT_NEAR(guard->fHealth, c.left, 1e-3f);
        EXPECT_FALSE(guard->bDead);
        Engine.DeleteObject(guard->pModel);
        *guard = strPostac{};
    }
    EXPECT_EQ(g_PlayerState.m_dwHitsLevel, 8u);
    EXPECT_EQ(g_PlayerState.m_dwHeadHitsLevel, 2u) << "the partner's head counts as no head shot";
}

// Left-handed, y up: a guard facing +z has his own right along +x. His right arm and
// leg, his gun hand and the zones a shot from his right meets first are there.
TEST_F(PostacHitsTest, TheGuardsRightArmGunAndRightHitZonesAreOnHisOwnRight) {
    strPostac* guard = Guard("guard", D3DXVECTOR3(0.0f, 0.0f, 0.0f), "stoi");
    ASSERT_NE(guard, nullptr);
    D3DXVECTOR3 right;
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXVec3Cross(&right, &up, &guard->rot.vForward);
    const auto across = [&](const char* left, const char* rightBone) {
        const D3DXVECTOR3 leftToRight = Bone(guard, rightBone) - Bone(guard, left);
        return D3DXVec3Dot(&leftToRight, &right);
    };
    EXPECT_GT(across("Bip01_L_UpperArm", "Bip01_R_UpperArm"), 15.0f);
    EXPECT_GT(across("Bip01_L_Thigh", "Bip01_R_Thigh"), 10.0f);

    D3DXVECTOR3 gun;
    ERotation held;
    ASSERT_TRUE(EEngine::GetSocketVector(guard->pModel, guard->pDsc->szSocketWeapon, &gun, &held));
    const D3DXVECTOR3 toRightHand = Bone(guard, "Bip01_R_Hand") - gun, toLeftHand = Bone(guard, "Bip01_L_Hand") - gun;
    EXPECT_LT(D3DXVec3Length(&toRightHand), 5.0f) << "the gun is in his right hand";
    EXPECT_GT(D3DXVec3Length(&toLeftHand), 15.0f);
    const D3DXVECTOR3 fromSpine = gun - Bone(guard, "Bip01_Spine2");
    EXPECT_GT(D3DXVec3Dot(&fromSpine, &right), 5.0f);

    const struct {
        const char* bone;
        const char* zone;
        DWORD bodyPart;
    } fromHisRight[] = {{"Bip01_R_UpperArm", "prawa_reka", BODY_PART_RIGHT_ARM},
                        {"Bip01_R_Thigh", "prawa_noga", BODY_PART_RIGHT_LEG}};
    for (const auto& shot : fromHisRight) {
        const SegmentHit hit = HitAt(guard, shot.bone, 300.0f * right);
        EXPECT_STREQ(hit.SkinHit.szZone, shot.zone);
        EXPECT_EQ(hit.dwBodyPart, shot.bodyPart) << shot.zone;
    }
}

TEST_F(PostacHitsTest, AGuardDiesByHealthTheChainEndsAtHimAndTheKillCameraTakesTheDeath) {
    strPostac* guard = Guard("guard", D3DXVECTOR3(0.0f, 0.0f, 0.0f), "stoi", 100.0f);
    Shoot(guard, "Bip01_Spine1");
    Shoot(guard, "Bip01_Spine1");
    EXPECT_NEAR(guard->fHealth, 20.0f, 1e-4f);
    EXPECT_FALSE(guard->bDead);
    EXPECT_FALSE(OBE.bActive);
    Shoot(guard, "Bip01_Spine1");
    EXPECT_TRUE(guard->bDead);
    EXPECT_EQ(guard->fTimeSinceDeath, 0.0f);
    EXPECT_TRUE(guard->bDiedByAnim) << "open space: a death animation";
    EXPECT_FALSE(guard->bRagdoll);
    EXPECT_EQ(BodyClip(guard).rfind("ginie_0", 0), 0u) << BodyClip(guard);
    EXPECT_EQ(BodyClip(guard), guard->szAnim);
    EXPECT_EQ(guard->pModel->dwFlag2, 0x20001000u);
    EXPECT_EQ(guard->pModel->dwFlag3, 0x10u);
    EXPECT_TRUE(OBE.bActive) << "the last fighter died far from the camera";
    EXPECT_EQ(OBE.m_hTarget, guard->pModel);
    EXPECT_EQ(g_PlayerState.m_dwKillsLevel, 1u);
    EXPECT_EQ(g_PlayerState.m_dwGunKillsLevel, 1u);
    EXPECT_EQ(PostacMgr.m_dwHeroKills, 1u);
    // A dead body still takes bullets: blood, no damage, and nothing reaches the engine.
    g_CallLog.clear();
    const SegmentHit hit = HitAt(guard, "Bip01_Head", kFromBehind);
    MainGame.BulletHit(&pistol, &hit, Player.m_hHero, 0, 0, 1.0f);
    EXPECT_NEAR(guard->fHealth, -20.0f, 1e-4f);
    EXPECT_EQ(Notes("CBronie::OnBulletHit"), 0);
    PostacMgr.RemoveDeadCharacters();
    EXPECT_FALSE(guard->bUsed);
}

// Each way to die chooses its clip through the character's animation names (with the
// held weapon's suffix when the body has that variant); the clip plays once and the body
// falls and lies on the floor where it stood, still after the clip has run.
TEST_F(PostacHitsTest, EachDeathPlaysItsClipAndTheBodyLiesWhereItFell) {
    AddSuffixedClips({"ginie_headshot_01", "ginie_headshot_02"}, "_ak");
    struct Case {
        const char* what;
        const char* clip; // the start of the clip's name
        bool armed;
        void (*kill)(strPostac* guard);
        bool byAnim;
    } cases[] = {
        {"a shot in the chest", "ginie_0", false,
         [](strPostac* g) { PostacMgr.KillCharacter(g, nullptr, &g->vPos, nullptr); }, true},
        {"a head shot", "ginie_headshot_0", false,
         [](strPostac* g) { PostacMgr.KillCharacter(g, nullptr, &g->vPos, nullptr, false, true); }, true},
        {"a head shot, the rifle's clip", "ginie_headshot_0", true,
         [](strPostac* g) { PostacMgr.KillCharacter(g, nullptr, &g->vPos, nullptr, false, true); }, true},
        {"the knife", "ginie_headshot_0", false, [](strPostac* g) { PostacMgr.KnifeHit(g); }, true},
        {"the taser", "porazony", false,
         [](strPostac* g) { PostacMgr.KillCharacter(g, nullptr, nullptr, nullptr, true); }, false},
    };
    pistol.anim_add_name[0] = '\0';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        strPostac* guard = Guard("guard", D3DXVECTOR3(0.0f, 0.0f, 0.0f), "stoi");
        if (c.armed) {
            Arm(guard);
            EEngine::SetObjectFlags(guard->pWeapon->hDropObject, 128, ~0u); // held: not solid
            CopyStr(pistol.anim_add_name, sizeof pistol.anim_add_name, "_ak");
        }
        EEngine::SetAnim(guard->pModel, "stoi", true, 0.0, 1.0);
        Skin(guard)->Update();
        const float standing = Bone(guard, "Bip01_Spine1").y;
        TakeConsole();
        c.kill(guard);
        ASSERT_TRUE(guard->bDead);
        EXPECT_FALSE(guard->bRagdoll);
        EXPECT_EQ(bool(guard->bDiedByAnim), c.byAnim);
        const std::string clip = BodyClip(guard);
        EXPECT_EQ(clip.rfind(c.clip, 0), 0u) << clip;
        EXPECT_EQ(clip.size() > 3 && clip.compare(clip.size() - 3, 3, "_ak") == 0, c.armed) << clip;
        EXPECT_EQ(clip, guard->szAnim);
        EXPECT_FALSE(Skin(guard)->m_Channels[0].bLoop);
        EXPECT_EQ(TakeConsole().find(" - brak animacji "), std::string::npos);

        const std::vector<float> chest = RunFrames(guard, 3.0f);
        EXPECT_GT(chest.front(), standing - 30.0f) << "he falls over the clip, not at once";
        EXPECT_LT(chest.back(), 25.0f) << "he lies on the floor";
        EXPECT_GT(chest.back(), 0.0f);
        EXPECT_EQ(chest[chest.size() - 10], chest.back()) << "and lies still";
        EXPECT_TRUE(EEngine::IsAnimFinished(guard->pModel));
        EXPECT_FALSE(guard->bDiedByAnim) << "the clip has run";
        D3DXVECTOR3 hips = Bone(guard, "Bip01");
        hips.y = 0.0f;
        EXPECT_LT(D3DXVec3Length(&hips), 40.0f) << "where he stood";
        Engine.DeleteObject(guard->pModel);
        *guard = strPostac{};
        pistol.anim_add_name[0] = '\0';
    }
}

// A body without the death clip chosen for it says so and falls as the ragdoll instead
// of playing on the loop it had while alive.
TEST_F(PostacHitsTest, ABodyWithoutItsDeathClipSaysSoAndFallsAsTheRagdoll) {
    for (const auto& file : std::filesystem::directory_iterator(tree.Path() / "models" / "guard" / "animations"))
        if (file.path().filename().string().rfind("ginie_", 0) == 0) std::filesystem::remove(file.path());
    strPostac* guard = Guard("guard", D3DXVECTOR3(0.0f, 0.0f, 0.0f), "stoi", 30.0f);
    EEngine::SetAnim(guard->pModel, "biegnie", true, 0.0, 1.0);
    TakeConsole();
    Shoot(guard, "Bip01_Spine1");
    ASSERT_TRUE(guard->bDead);
    EXPECT_FALSE(guard->bDiedByAnim);
    EXPECT_TRUE(guard->bRagdoll);
    EXPECT_EQ(Skin(guard)->m_iChannelMode[0], SKINMESH_MODE_RAGDOLL) << "the run no longer plays";
    const std::string console = TakeConsole();
    EXPECT_NE(console.find(std::string(guard->szName) + " - brak animacji \"ginie_0"), std::string::npos) << console;
}

// A wound plays the clip of the part hit, from the front or from behind, through the
// character's animation names; the body flinches and stands as before when it has run.
// The head and a belly shot from behind have none.
TEST_F(PostacHitsTest, AWoundPlaysTheClipOfThePartAndSideHitAndTheBodyStandsAgain) {
    const struct {
        const char* what;
        DWORD part;
        bool inFront;
        const char* clip; // the start of its name, or null for none
    } cases[] = {
        {"left shoulder from the front", BODY_PART_LEFT_ARM, true, "postrzal_przod_lewy_bark_0"},
        {"right thigh from behind", BODY_PART_RIGHT_LEG, false, "postrzal_tyl_prawe_udo_01"},
        {"belly from the front", BODY_PART_NONE, true, "postrzal_przod_brzuch_0"},
        {"belly from behind", BODY_PART_NONE, false, nullptr},
        {"head", BODY_PART_HEAD, true, nullptr},
    };
    Engine.fFrameTime = 0.05f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        strPostac* guard = Guard("guard", D3DXVECTOR3(0.0f, 0.0f, 0.0f), "stoi");
        EEngine::SetAnim(guard->pModel, "stoi", true, 0.0, 1.0);
        Skin(guard)->Update();
        Skin(guard)->UpdateCollisions();
        const D3DXVECTOR3 standing = Bone(guard, "Bip01_Head");
        guard->bTargetInFront = c.inFront;
        TakeConsole();
        ASSERT_EQ(PostacMgr.PlayWoundAnim(guard, c.part), c.clip != nullptr);
        if (c.clip) {
            EXPECT_EQ(BodyClip(guard).rfind(c.clip, 0), 0u) << BodyClip(guard);
            EXPECT_EQ(BodyClip(guard), guard->szAnim);
            float moved = 0.0f;
            for (int frame = 0; frame < 30; ++frame) {
                Skin(guard)->Update();
                Skin(guard)->UpdateCollisions();
                const D3DXVECTOR3 head = Bone(guard, "Bip01_Head") - standing;
                moved = std::max(moved, D3DXVec3Length(&head));
            }
            EXPECT_GT(moved, 5.0f) << "he flinches";
            EXPECT_TRUE(EEngine::IsAnimFinished(guard->pModel));
            const D3DXVECTOR3 after = Bone(guard, "Bip01_Head") - standing;
            EXPECT_LT(D3DXVec3Length(&after), 1.0f) << "and stands as before";
            EXPECT_EQ(TakeConsole().find(" - brak animacji "), std::string::npos);
        }
        Engine.DeleteObject(guard->pModel);
        *guard = strPostac{};
    }
}

TEST_F(PostacHitsTest, AGuardKilledBesideAWallFallsAsARagdollHitWhereTheBulletStruck) {
    strPostac* guard = Guard("guard", D3DXVECTOR3(0.0f, 0.0f, 0.0f), "stoi", 30.0f);
    const D3DXVECTOR3 foot = Bone(guard, "Bip01_L_Foot");
    Wall(D3DXVECTOR3(0.0f, 0.0f, foot.z + 40.0f));
    Shoot(guard, "Bip01_Head", D3DXVECTOR3(0.0f, 0.0f, -300.0f));
    ASSERT_TRUE(guard->bDead);
    EXPECT_TRUE(guard->bRagdoll);
    EXPECT_FALSE(guard->bDiedByAnim);
    for (DWORD mode : static_cast<ESkinMesh*>(guard->pModel->Object)->m_iChannelMode)
        EXPECT_EQ(mode, SKINMESH_MODE_RAGDOLL);
}

TEST_F(PostacHitsTest, ExplosionsHurtByDistanceNotThroughAWallAndSwitchEveryCrossedThreshold) {
    struct Case {
        const char* what;
        D3DXVECTOR3 at;
        float left;
    } cases[] = {
        {"620 in the open", {620.0f, 0.0f, 0.0f}, 500.0f},
        {"620 behind a wall", {0.0f, 0.0f, 620.0f}, 1000.0f},
        {"100, too near for shelter", {0.0f, 0.0f, -100.0f}, 1000.0f - 1140.0f * 1000.0f / 1240.0f},
        {"beyond 1240", {-1300.0f, 0.0f, 0.0f}, 1000.0f},
    };
    Wall(D3DXVECTOR3(0.0f, 0.0f, 300.0f));
    strPostac* guards[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i) guards[i] = Guard("guard", cases[i].at, "stoi");
    PostacMgr.ClearAlarmEvents();
    const D3DXVECTOR3 centre(0.0f, 0.0f, 0.0f);
    MainGame.Explosion(&centre, 1.0f);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_NEAR(guards[i]->fHealth, cases[i].left, 1e-2f);
    }
    // Two guards crossed 600 in the one blast: both switch, and the alarm follows.
    for (size_t i : {0u, 2u}) {
        ASSERT_NE(guards[i]->pActFaza, nullptr);
        EXPECT_STREQ(guards[i]->pActFaza->szName, "ranny") << cases[i].what;
    }
    EXPECT_STREQ(guards[1]->pActFaza->szName, "stoi");
    const auto blastAlarm = std::find_if(std::begin(PostacMgr.m_AlarmEvents), std::end(PostacMgr.m_AlarmEvents),
                                         [](const strAlarmEvent& e) { return e.bUsed && e.fHearRadius == 640.0f; });
    EXPECT_NE(blastAlarm, std::end(PostacMgr.m_AlarmEvents));
    // A second blast kills the two in the open.
    MainGame.Explosion(&centre, 1.0f);
    EXPECT_TRUE(guards[0]->bDead);
    EXPECT_TRUE(guards[2]->bDead);
    EXPECT_FALSE(guards[1]->bDead);
    EXPECT_EQ(g_PlayerState.m_dwKillsLevel, 2u);
    EXPECT_EQ(g_PlayerState.m_dwGunKillsLevel, 0u);
}

TEST_F(PostacHitsTest, KnifeStabsKillButNotTheImmortalAndACivilianEndsTheGameOnlyWithHeroZero) {
    struct Case {
        const char* what;
        const char* description;
        const char* phase;
        BYTE hero;
        bool dies;
        BYTE gameOver;
    } cases[] = {
        {"guard", "guard", "stoi", 1, true, 0},
        {"immortal guard", "guard", "niesmiertelny", 1, false, 0},
        {"civilian, hero 0 active", "cywil", "stoi", 1, true, 1},
        {"civilian, hero 1 active", "cywil", "stoi", 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_PlayerState = PlayerState{};
        g_PlayerState.m_bHero = c.hero;
        strPostac* victim = Guard(c.description, D3DXVECTOR3(0.0f, 0.0f, 0.0f), c.phase);
        PostacMgr.KnifeHit(victim);
        EXPECT_EQ(bool(victim->bDead), c.dies);
        EXPECT_EQ(g_PlayerState.m_bGameOver, c.gameOver);
        EXPECT_EQ(g_PlayerState.m_dwGameOverReason, 0u);
        Engine.DeleteObject(victim->pModel);
        *victim = strPostac{};
    }
}

TEST_F(PostacHitsTest, TheDisarmingShotDropsTheGunAndLeavesOneHealth) {
    strPostac* guard = Guard("guard", D3DXVECTOR3(0.0f, 0.0f, 0.0f), "stoi", 100.0f);
    Arm(guard);
    PostacMgr.PlayWeaponHitAnim(guard);
    EXPECT_EQ(BodyClip(guard).rfind("postrzal_bron", 0), 0u) << "his hand is shaken: " << BodyClip(guard);
    EXPECT_EQ(BodyClip(guard), guard->szAnim);
    EXPECT_TRUE(guard->bDisarmed);
    EXPECT_EQ(guard->fHealth, 1.0f);
    EXPECT_TRUE(guard->bDrawingShortWeapon);
    EXPECT_EQ(guard->iDrawStage, 0);
    EXPECT_EQ(guard->pWeapon, nullptr);
    const strItem* gun = guns.back().get();
    EXPECT_EQ(gun->dwHolder, DWORD(ITEM_IN_WORLD));
    EXPECT_EQ(gun->fDisappearTime, 150.0f);
    EXPECT_EQ(gun->hDropObject->dwFlags, 0x281u);
    const D3DXVECTOR3 fromHand = gun->hDropObject->vPos - Bone(guard, "Bip01_R_Hand");
    EXPECT_LT(D3DXVec3Length(&fromHand), 8.0f) << "dropped from the weapon socket";
}

// Disarmed, the guard draws the short pistol: from the moment it is his it is seen, in
// his hand, while the draw plays on.
TEST_F(PostacHitsTest, ADisarmedGuardDrawsTheShortPistolSeenInHisHand) {
    tree.Write("scripts/items.txt", "item PT99\nWeapon\nDrop_Object meshes\\box.x\n");
    ItemMgr.ReadItems();
    strPostac* guard = Guard("guard", D3DXVECTOR3(0.0f, 0.0f, 0.0f), "stoi", 100.0f);
    Arm(guard);
    PostacMgr.PlayWeaponHitAnim(guard);
    Engine.fFrameTime = PostacMgr.m_fFrameTime = 0.05f;
    int seen = 0;
    for (int frame = 0; frame < 100 && guard->bDrawingShortWeapon; ++frame) {
        Skin(guard)->Update();
        PostacMgr.UpdateDrawWeapon(guard);
        if (!guard->bDrawingShortWeapon || !guard->pWeapon) continue;
        ++seen;
        const HOBJECT pistol = guard->pWeapon->hDropObject;
        EXPECT_TRUE(pistol->dwFlags & OBJECT_FLAG_SHOWN) << frame;
        const D3DXVECTOR3 fromHand = pistol->vPos - Bone(guard, "Bip01_R_Hand");
        EXPECT_LT(D3DXVec3Length(&fromHand), 8.0f) << frame;
    }
    EXPECT_FALSE(guard->bDrawingShortWeapon) << "drawn";
    EXPECT_GT(seen, 3);
    ASSERT_NE(guard->pWeapon, nullptr);
    ItemMgr.RemoveItem(guard->pWeapon->dwSlot);
    ItemMgr.FreeDescriptions();
}

TEST_F(PostacHitsTest, APhaseBlowHurtsTheHeroThroughThePlayer) {
    strPostac* guard = Guard("guard", D3DXVECTOR3(0.0f, 0.0f, 0.0f), "stoi");
    const float frameTime = Engine.fFrameTime;
    Engine.fFrameTime = 0.0f; // no regeneration within the blow
    PostacMgr.HitPlayer(guard);
    // 40 at difficulty 1 (x 0.6), counted twice as a loss.
    EXPECT_NEAR(g_PlayerState.m_fHealth, 100.0f - 48.0f, 1e-3f);
    EXPECT_FALSE(g_PlayerState.m_bDead);
    g_PlayerState.m_bHero = 0; // hero 1 cannot take a blow
    PostacMgr.HitPlayer(guard);
    EXPECT_TRUE(g_PlayerState.m_bDead);
    Engine.fFrameTime = frameTime;
}

} // namespace

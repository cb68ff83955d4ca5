// Character animation on the demo guard: the movement animation chosen for a situation,
// weapon variants of names, blends after a respawn, the head turned to a look-at point,
// step sounds by floor, the foot-driven distance with its metal steps, the talking head
// and a character blocking another's way.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "PostacBodyFixture.h"
#include "platform/win/random.h"
#include "player/ItemMgr.h"

using namespace qvtest;

namespace {

class PostacAnimTest : public PostacBodyTest {
protected:
    // The guard also has a run and an alert idle with the "_ak" weapon suffix.
    void PrepareGuardFolder() override {
        const std::filesystem::path data(QV_DATA_DIR);
        tree.CopyFrom(data / "models" / "guard", "models/guard");
        tree.Write("models/guard/animations/biegnie_ak.bin", tree.Read("models/guard/animations/biegnie.bin"));
        tree.Write("models/guard/animations/czujna_nuda_ak.bin",
                   tree.Read("models/guard/animations/czujna_nuda.bin"));
        tree.Write("models/guard/animations/animations_desc.txt",
                   tree.Read("models/guard/animations/animations_desc.txt") +
                       "biegnie_ak 0 0 0 1.0\nczujna_nuda_ak 0 0 0 1.0\n");
    }

    void SetUp() override {
        PostacBodyTest::SetUp();
        std::snprintf(ak.anim_add_name, sizeof ak.anim_add_name, "_ak");
        std::snprintf(pistol.anim_add_name, sizeof pistol.anim_add_name, "_pistol");
    }

    void TearDown() override {
        ItemMgr.m_pDescriptions = savedItems;
        PostacBodyTest::TearDown();
    }

    dsc* savedItems = ItemMgr.m_pDescriptions;
    // Two weapons by their animation suffixes, and an item that is either of them.
    dsc ak{}, pistol{};
    strItem held{};
};

struct MoveCase {
    const char* situation;
    float heroSeenClock, distToTarget;
    int aggression;
    std::set<std::string> allowed;
};

// Over many draws a situation gives only the animations its rules allow, and each of
// them; the speed is the table's times a play speed of 1.32 to 1.52.
TEST_F(PostacAnimTest, TheMovementAnimationFollowsWhatTheCharacterKnowsOfTheHero) {
    const std::map<std::string, float> speeds = {{"idzie_nisko", 70},           {"czujny_idzie", 40},
                                                 {"biegnie_zaalarmowany1", 185}, {"biegnie_zaalarmowany2", 185},
                                                 {"biegnie", 260}};
    const MoveCase cases[] = {
        {"hero seen a second ago, near", 1.0f, 500.0f, 0, {"biegnie"}},
        {"hero lost long ago: walks or alarmed runs", 10.0f, 500.0f, 0,
         {"idzie_nisko", "czujny_idzie", "biegnie_zaalarmowany1", "biegnie_zaalarmowany2"}},
        {"an aggressive guard never walks", 10.0f, 500.0f, 1,
         {"biegnie_zaalarmowany1", "biegnie_zaalarmowany2", "biegnie"}},
        {"hero seen lately, far", 2.5f, 3000.0f, 0, {"biegnie_zaalarmowany1", "biegnie_zaalarmowany2", "biegnie"}},
    };
    strPostac* c = Guard(0, D3DXVECTOR3(0, 0, 0));
    qvplat::SeedRand(7);
    for (const MoveCase& m : cases) {
        std::set<std::string> seen;
        c->fHeroSeenClock = m.heroSeenClock;
        c->fDistToTarget = m.distToTarget;
        c->iAggressionMode = m.aggression;
        for (int draw = 0; draw < 200; ++draw) {
            PostacMgr.ChooseMoveAnimation(c, true);
            seen.insert(c->szAnim);
            const float play = c->fMoveSpeed / speeds.at(c->szAnim);
            ASSERT_TRUE(play >= 1.32f && play < 1.52f) << m.situation << ": " << c->szAnim << " " << c->fMoveSpeed;
        }
        EXPECT_EQ(seen, m.allowed) << m.situation;
        EXPECT_EQ(c->iMoveAnim, 0) << "any movement animation counts as index 0";
        EXPECT_STREQ(Body(c)->m_Channels[0].szAnimName, c->szAnim) << "the body plays it";
    }
    // A security guard keeps its animation for 2 s after its path restarted.
    c->bSecurity = 1;
    c->fPathClock = 1.0f;
    c->fHeroSeenClock = 1.0f;
    c->fDistToTarget = 500.0f;
    std::snprintf(c->szAnim, sizeof c->szAnim, "czujny_idzie");
    c->iMoveAnim = 0;
    PostacMgr.ChooseMoveAnimation(c, false);
    EXPECT_STREQ(c->szAnim, "czujny_idzie");
}

// The held weapon's suffix, else the first item suffix the body has, else the plain name;
// a name the body has in no form is reported.
TEST_F(PostacAnimTest, WeaponSuffixesFallBackThroughTheItemListToThePlainName) {
    strPostac* c = Guard(0, D3DXVECTOR3(0, 0, 0));
    c->pWeapon = &held;
    struct Case {
        const char* what;
        dsc* weapon;
        dsc* list; // the item list: pistol first, then ak when linked
        bool akInList;
        const char* name;
        const char* expected;
    } cases[] = {
        {"the weapon's own suffix", &ak, &pistol, true, "biegnie", "biegnie_ak"},
        {"another item's suffix", &pistol, &pistol, true, "biegnie", "biegnie_ak"},
        {"the plain name", &pistol, &pistol, false, "biegnie", "biegnie"},
        {"no weapon: the plain name first", nullptr, &pistol, true, "biegnie", "biegnie"},
    };
    for (const Case& k : cases) {
        pistol.pNext = k.akInList ? &ak : nullptr;
        ItemMgr.m_pDescriptions = k.list;
        held.pDsc = k.weapon;
        c->pWeapon = k.weapon ? &held : nullptr;
        EXPECT_STREQ(PostacMgr.FindAnimation(c, k.name), k.expected) << k.what;
    }
    TakeConsole();
    EXPECT_STREQ(PostacMgr.FindAnimation(c, "lata"), "lata");
    EXPECT_NE(TakeConsole().find("guard1 - brak animacji \"lata\""), std::string::npos);
    EXPECT_STREQ(PostacMgr.FindAnimation(nullptr, "lata"), "lata") << "without a character the name itself";
}

// The run resumed when alarm control ends during a run order, and a waiting partner's
// alert idle, take the held weapon's variant where the body has one.
TEST_F(PostacAnimTest, ControlEndAndPartnerWaitPlayTheHeldWeaponsVariant) {
    ItemMgr.m_pDescriptions = &pistol;
    strPostac* c = Guard(0, D3DXVECTOR3(0, 0, 0));
    c->pWeapon = &held;
    const struct {
        const char* what;
        dsc* weapon;
        const char* run;
        const char* idle;
    } cases[] = {
        {"the ak's variants are there", &ak, "biegnie_ak", "czujna_nuda_ak"},
        {"no pistol variant: the plain clips", &pistol, "biegnie", "czujna_nuda"},
    };
    for (const auto& k : cases) {
        held.pDsc = k.weapon;
        c->bControl = c->bRunningToMesh = 1;
        PostacMgr.ControlOff(c);
        EXPECT_STREQ(Body(c)->m_Channels[0].szAnimName, k.run) << k.what;
        c->bRunningToMesh = 0;
        PostacMgr.PartnerWait(c);
        EXPECT_STREQ(Body(c)->m_Channels[0].szAnimName, k.idle) << k.what;
        EXPECT_STREQ(c->szLastBodyAnim, k.idle) << k.what;
    }
}

// The phase animation snaps without a blend within 2 s of a respawn, blends later, and
// with keep the playing namesake goes on; a body without the phase's animation plays its
// lower-body part instead.
TEST_F(PostacAnimTest, PhaseAnimationsBlendExceptJustAfterARespawn) {
    std::snprintf(phase.szAnimacja[0], MAX_POSTAC_NAME, "stoi");
    phase.dwAnimacjaCount = 1;
    strPostac* c = Guard(0, D3DXVECTOR3(0, 0, 0));
    ESkinMesh* body = Body(c);
    c->fTimeSinceSpawn = 1.0f;
    PostacMgr.SetAnimation(c, true);
    EXPECT_STREQ(body->m_Channels[0].szAnimName, "stoi");
    EXPECT_EQ(body->m_Channels[0].dBlendTime, 0.0) << "1 s after a respawn";
    EXPECT_EQ(c->fAnimTimeLeft, 0.0f);

    body->m_Channels[0].dTime = 0.7;
    c->fTimeSinceSpawn = 3.0f;
    PostacMgr.SetAnimation(c, true);
    EXPECT_EQ(body->m_Channels[0].dTime, 0.7) << "kept, not restarted";
    PostacMgr.SetAnimation(c, false);
    EXPECT_EQ(body->m_Channels[0].dBlendTime, 0.2) << "restarted with a blend";

    std::snprintf(phase.szAnimacja[0], MAX_POSTAC_NAME, "taniec");
    std::snprintf(phase.szAnimacjaDn, MAX_POSTAC_NAME, "dol_kuca");
    TakeConsole();
    PostacMgr.SetAnimation(c, false);
    EXPECT_EQ(c->bNoAnimation, 1);
    EXPECT_NE(TakeConsole().find("guard1 nie ma animacji \"taniec\""), std::string::npos);
    EXPECT_STREQ(body->m_Channels[2].szAnimName, "dol_kuca");
    EXPECT_STREQ(c->szLastBodyAnim, "");
}

// Only a look-at point strictly within a quarter turn of the facing turns the head; one
// behind leaves it where it was; StopLookAt turns it back.
TEST_F(PostacAnimTest, TheHeadTurnsToPointsInFrontOnly) {
    strPostac* c = Guard(0, D3DXVECTOR3(0, 0, 0));
    ESkinMesh* body = Body(c);
    struct Case {
        D3DXVECTOR3 point;
        bool turns;
    } cases[] = {{{100, 106, 100}, true}, {{-60, 106, 100}, true}, {{100, 106, -100}, false},
                 {{0, 106, -300}, false}};
    for (const Case& k : cases) {
        body->SetHeadRotX(0.25f);
        PostacMgr.LookAtPoint(c, &k.point);
        PostacMgr.UpdateLookAt(c);
        D3DXVECTOR3 eyes;
        ASSERT_TRUE(EEngine::GetSocketVector(c->pModel, "oczy", &eyes, nullptr));
        const float expected = std::atan2(k.point.x - eyes.x, k.point.z - eyes.z);
        if (k.turns)
            EXPECT_NEAR(body->m_HeadLook.dTargetX, expected, 1e-4) << k.point.x << " " << k.point.z;
        else
            EXPECT_EQ(body->m_HeadLook.dTargetX, 0.25f) << k.point.x << " " << k.point.z;
    }
    PostacMgr.StopLookAt(c);
    EXPECT_EQ(c->bLookAt, 0);
    EXPECT_EQ(body->m_HeadLook.dTargetX, 0.0);
}

// The walk cycle steps at its two progress points (a time: 1.77 is reached on the long
// walk) with the floor's step sounds, and not again until the cycle starts over.
TEST_F(PostacAnimTest, WalkStepsSoundByFloorAtTheCyclesStepPoints) {
    strPostac* c = Guard(0, D3DXVECTOR3(0, 0, 0));
    ESkinMesh* body = Body(c);
    c->bOnPath = 1;
    const std::pair<DWORD, const char*> floors[] = {{0, "sounds\\steps\\concrete"}, {1, "sounds\\steps\\metal"},
                                                    {2, "sounds\\steps\\wood"},     {3, "sounds\\steps\\sand"},
                                                    {7, "sounds\\steps\\glass"},    {5, "sounds\\steps\\concrete"}};
    EEngine::SetAnim(c->pModel, "czujny_idzie", true, 0.0, 1.0);
    std::snprintf(c->szAnim, sizeof c->szAnim, "czujny_idzie");
    for (const auto& [surface, prefix] : floors) {
        SoundMgr.DeleteAll();
        c->dwFloorSurface = surface;
        c->iStepState = 0;
        const double progress[] = {0.5, 0.9, 1.2, 1.8, 1.9, 0.1};
        const int expectedSteps[] = {0, 1, 1, 2, 2, 2};
        for (size_t i = 0; i < std::size(progress); ++i) {
            body->m_Channels[0].dLocalTime = progress[i];
            PostacMgr.UpdateWalkAnimAndSteps(c);
            EXPECT_EQ(CountSoundsStartingWith(prefix), expectedSteps[i]) << prefix << " at " << progress[i];
        }
        EXPECT_EQ(c->iStepState, 0) << "the cycle starts over below 0.2";
        EXPECT_EQ(SoundMgr.CountSounds(), 2) << "every file of the set exists";
    }
    Camera.vPos = D3DXVECTOR3(0.0f, 500.0f, 0.0f);
    c->iStepState = 0;
    SoundMgr.DeleteAll();
    body->m_Channels[0].dLocalTime = 0.9;
    PostacMgr.UpdateWalkAnimAndSteps(c);
    EXPECT_EQ(SoundMgr.CountSounds(), 0) << "the camera is 400 above";
}

// Without a scripted speed the character moves as far as its planted foot slides in
// body space, and each change of the planted foot rings on metal near the camera.
TEST_F(PostacAnimTest, TheFootDrivenStepRingsOnMetalNearTheCamera) {
    strPostac* c = Guard(0, D3DXVECTOR3(0, 0, 0));
    ESkinMesh* body = Body(c);
    EEngine::SetAnim(c->pModel, "biegnie", true, 0.0, 1.0);
    const auto run = [&](float seconds) {
        float walked = 0.0f;
        for (float t = 0.0f; t < seconds; t += 0.02f) {
            Frame(0.02f);
            body->UpdateCollisions();
            walked += PostacMgr.UpdateFootsteps(c);
        }
        return walked;
    };
    c->dwFloorSurface = 1;
    const float walked = run(2.0f);
    EXPECT_GT(walked, 20.0f);
    const int rings = CountSoundsStartingWith("sounds\\hero\\Metal");
    EXPECT_GE(rings, 3) << "two planted-foot changes a cycle";
    EXPECT_LE(rings, 6);

    SoundMgr.DeleteAll();
    c->dwFloorSurface = 0;
    run(1.0f);
    EXPECT_EQ(SoundMgr.CountSounds(), 0) << "concrete is silent here";
    c->dwFloorSurface = 1;
    Camera.vPos = D3DXVECTOR3(0.0f, 100.0f, -700.0f);
    run(1.0f);
    EXPECT_EQ(SoundMgr.CountSounds(), 0) << "beyond 640 of the camera";

    phase.bBot = 1;
    c->fMoveSpeed = 150.0f;
    EXPECT_FLOAT_EQ(PostacMgr.UpdateFootsteps(c), 3.0f) << "a bot phase moves at its movement speed";
    c->bRunningToMesh = 1;
    PostacMgr.m_fFrameTime = 1.0f;
    EXPECT_FLOAT_EQ(PostacMgr.UpdateFootsteps(c), 64.0f) << "a run moves at most 64 a frame";
}

// While a voice plays the head talks; when it has ended the voice is dropped and the head
// falls silent at once. Hero 0's stand-ins use their own faces.
TEST_F(PostacAnimTest, TheHeadTalksWhileItsVoicePlays) {
    tree.Write("voices/Other/line.wav", ToneWav(22050, 1, 16, 22050));
    strPostac* c = Guard(0, D3DXVECTOR3(0, 0, 0));
    ESkinMesh* body = Body(c);
    c->pVoiceSound = SoundMgr.CreateSound3D("voices\\Other\\line.wav");
    ASSERT_NE(c->pVoiceSound, nullptr);
    SoundMgr.PlaySound(c->pVoiceSound, false);
    PostacMgr.SetHeadAnimation(c);
    EXPECT_STREQ(body->m_Channels[3].szAnimName, "glowa_gada");
    PostacMgr.SetHeadSilent(c);
    EXPECT_NE(c->pVoiceSound, nullptr) << "still playing";

    SoundMgr.Stop(c->pVoiceSound);
    PostacMgr.SetHeadSilent(c);
    EXPECT_EQ(c->pVoiceSound, nullptr);
    EXPECT_EQ(SoundMgr.CountSounds(), 0) << "the voice was deleted";
    EXPECT_STREQ(body->m_Channels[3].szAnimName, "glowa_nie_gada");
    EXPECT_EQ(body->m_Channels[3].dBlendTime, 0.0);

    c->bHero0Char = 1;
    c->bTalking = 1;
    PostacMgr.SetHeadAnimation(c);
    EXPECT_STREQ(c->pModel->szAnimName, "h_glowa_gada");
    phase.bIgnoreGlowaGada = 1;
    c->bTalking = 0;
    PostacMgr.SetHeadAnimation(c);
    EXPECT_STREQ(c->pModel->szAnimName, "h_glowa_gada") << "the phase ignores the face";
}

// A living character 100 ahead on the way stops the walker in "bot_stoi"; one 200 ahead
// or one behind does not.
TEST_F(PostacAnimTest, ACharacterCloseAheadStopsTheWalker) {
    strPostac* c = Guard(0, D3DXVECTOR3(0, 0, 0));
    struct Case {
        D3DXVECTOR3 other;
        bool blocks;
    } cases[] = {{{0, 0, 100}, true}, {{0, 0, 200}, false}, {{0, 0, -100}, false}, {{60, 0, 60}, true}};
    for (const Case& k : cases) {
        strPostac* other = Guard(1, k.other, "guard2");
        c->bOnPath = 1;
        c->bStopped = 0;
        c->dwActPoint = 0;
        c->dwPathPoints = 2;
        c->vPathPoint[0] = c->vPos;
        c->vPathPoint[1] = D3DXVECTOR3(0, 0, 400);
        EXPECT_EQ(PostacMgr.UpdateRunAnimation(c, true, false), k.blocks) << k.other.x << " " << k.other.z;
        EXPECT_EQ(c->bOnPath, k.blocks ? 0 : 1);
        EXPECT_EQ(c->bStopped, k.blocks ? 1 : 0);
        other->bDead = 1;
    }
}

} // namespace

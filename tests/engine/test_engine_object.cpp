// The engine-object manager's frame: the ambient sound, trigger zones of the hero and
// of partners, and sectors, over a fixture world.
#include <string>

#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "support/AudioFiles.h"
#include "characters/PostacMgr.h"
#include "engine/GameAI.h"
#include "game/SaveMgr.h"
#include "platform/win/paths.h"
#include "player/OBE.h"
#include "player/Player.h"

using qvtest::WorldTest;

namespace {

// Runs the engine-object manager frame by frame over a small fixture world and checks what a frame
// does to the ambient sound, to trigger zones and to sectors. Tests set the globals a frame reads,
// such as the level's frame counter, the hero's position and partner records, call Frame with a
// step in seconds and then read the flags of the objects. A zone's outcome shows in bHasRun, so
// the loops over cases clear it first. The globals outlive a test, so TearDown stops the sound and
// puts back the save, camera, hero and partner state.
class EngineObjectTest : public WorldTest {
protected:
    qvtest::LoopbackSound sound;
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_TRUE(LoadText(Fixture("behaviour/frame.w")));
        // Cleared after the world is loaded, so that a test starts with an empty log.
        g_CallLog.clear();
    }
    void TearDown() override {
        EngineObject.StopAmbientSound();
        g_Settings.bGameInProgress = false;
        SaveMgr.bJustLoaded = 0;
        SaveMgr.dwFramesSinceLoad = 0;
        OBE.bActive = 0;
        Player.m_vPos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        PostacMgr = CPostacMgr{};
        WorldTest::TearDown();
    }
    // One frame with the game paused at from, then one running at to, so that the hero
    // moves from one to the other within a frame of a running level.
    static void MoveHero(const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
        // The paused frame comes first: it lets the manager take from as the hero's last position
        // without firing a zone. The second frame then sees one step between the points. With x
        // going from -100 to 100, neither end lies in a box of half-size 40, so only the step
        // itself can hit it.
        g_Settings.bGameInProgress = false;
        Player.m_vPos = from;
        Frame(0.01f);
        g_Settings.bGameInProgress = true;
        Player.m_vPos = to;
        Frame(0.01f);
    }
    // Clears the flags that a finished action leaves behind, so that the same zone can be tried
    // again.
    static void ResetRun(HOBJECT h) { h->bHasRun = h->bInProgress = h->bAtDestination = 0; }
};

} // namespace

// --- Ambient sound ---

TEST_F(EngineObjectTest, AmbientSoundFadesToItsTargetAndCrossFadesToANewOne) {
    tree.Write("sounds/rain.wav", qvtest::ToneWav(22050, 1, 16, 2205));
    tree.Write("sounds/wind.wav", qvtest::ToneWav(22050, 1, 16, 2205));
    EngineObject.SetAmbientSound("sounds\\rain.wav", 0.5f);
    Frame(0.25f); // nothing plays yet: the new sound starts at once, silent
    strSound* rain = EngineObject.hAmbientSound;
    ASSERT_NE(rain, nullptr);
    EXPECT_STREQ(rain->szFileName, "sounds\\rain.wav");
    EXPECT_TRUE(SoundMgr.IsPlaying(rain) && rain->bLoop);
    EXPECT_EQ(qvtest::BufferVolume(rain), CSoundMgr::VolumeToHundredths(0.0f));
    // The volume climbs by 0.5 per second, so a frame of 0.25 s adds 0.125. Four frames reach the
    // target of 0.5, and the fifth shows that it stops there.
    for (float expected : {0.125f, 0.25f, 0.375f, 0.5f, 0.5f}) {
        Frame(0.25f);
        EXPECT_EQ(qvtest::BufferVolume(rain), CSoundMgr::VolumeToHundredths(expected));
    }

    // The same sound again, named in other letters: only its volume changes.
    EngineObject.SetAmbientSound("SOUNDS\\RAIN.WAV", 0.25f);
    // One frame takes the volume from 0.5 down to 0.375, on its way to 0.25. The handle must stay
    // the same, since a restart would begin again from silence.
    Frame(0.25f);
    EXPECT_EQ(EngineObject.hAmbientSound, rain);
    EXPECT_EQ(qvtest::BufferVolume(rain), CSoundMgr::VolumeToHundredths(0.375f));

    // Another one: the current fades out at 0.5 per second, then the new one fades in.
    EngineObject.SetAmbientSound("sounds\\wind.wav", 1.0f);
    // The fade starts at 0.375, where the last step left it, and needs three frames to reach 0.
    // The old sound stays in place through the silent frame too.
    for (float expected : {0.25f, 0.125f, 0.0f}) {
        Frame(0.25f);
        ASSERT_EQ(EngineObject.hAmbientSound, rain);
        EXPECT_EQ(qvtest::BufferVolume(rain), CSoundMgr::VolumeToHundredths(expected));
    }
    // The swap takes a frame of its own after silence. The new sound starts at 0, as the first one
    // did, and gains its 0.125 in the frame after that.
    Frame(0.25f);
    ASSERT_NE(EngineObject.hAmbientSound, nullptr);
    EXPECT_STREQ(EngineObject.hAmbientSound->szFileName, "sounds\\wind.wav");
    EXPECT_STREQ(EngineObject.szAmbientCurrent, "sounds\\wind.wav");
    EXPECT_EQ(qvtest::BufferVolume(EngineObject.hAmbientSound), CSoundMgr::VolumeToHundredths(0.0f));
    Frame(0.25f);
    EXPECT_EQ(qvtest::BufferVolume(EngineObject.hAmbientSound), CSoundMgr::VolumeToHundredths(0.125f));
}

TEST_F(EngineObjectTest, MissingAmbientFileEndsTheSoundAndTheAmbientStateIsSavedAndRestored) {
    tree.Write("sounds/rain.wav", qvtest::ToneWav(22050, 1, 16, 2205));
    EngineObject.SetAmbientSound("sounds\\rain.wav", 0.5f);
    // The first frame starts the sound silent and the next two add 0.125 each, so the save is
    // taken at 0.25, halfway to the target.
    for (int i = 0; i < 3; ++i) Frame(0.25f);
    FILE* file = qvplat::FileOpen("ambient.sav", "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(EngineObject.Save(file));
    std::fclose(file);

    EngineObject.SetAmbientSound("sounds\\none.wav", 1.0f);
    // Two frames bring the rain from 0.25 to 0, and the third tries the queued file, which was not
    // written to the tree. The failed start has to clear both names and the volume.
    for (int i = 0; i < 3; ++i) Frame(0.25f);
    EXPECT_EQ(EngineObject.hAmbientSound, nullptr);
    EXPECT_STREQ(EngineObject.szAmbientQueued, "");
    EXPECT_STREQ(EngineObject.szAmbientCurrent, "");
    EXPECT_FLOAT_EQ(EngineObject.fAmbientVolume, 0.0f);

    file = qvplat::FileOpen("ambient.sav", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(EngineObject.Load(file));
    std::fclose(file);
    ASSERT_NE(EngineObject.hAmbientSound, nullptr);
    EXPECT_STREQ(EngineObject.hAmbientSound->szFileName, "sounds\\rain.wav");
    EXPECT_TRUE(SoundMgr.IsPlaying(EngineObject.hAmbientSound) && EngineObject.hAmbientSound->bLoop);
    // The sound resumes at the saved 0.25 and not at silence, with its target still 0.5, so the
    // fade can go on from where the save caught it.
    EXPECT_EQ(qvtest::BufferVolume(EngineObject.hAmbientSound), CSoundMgr::VolumeToHundredths(0.25f));
    EXPECT_FLOAT_EQ(EngineObject.fAmbientTargetVolume, 0.5f);
}

// --- Trigger zones ---

TEST_F(EngineObjectTest, MeshZoneFiresWhenTheHeroCrossesItsBoxInARunningLevel) {
    HOBJECT plate = Named("plate"); // a box of half-size 40 about the origin
    const D3DXVECTOR3 west(-100.0f, 0.0f, 0.0f), east(100.0f, 0.0f, 0.0f);
    const D3DXVECTOR3 northWest(-100.0f, 0.0f, 100.0f), northEast(100.0f, 0.0f, 100.0f);
    // Each row that must not fire changes one condition of the crossing row. The path at z = 100
    // passes 60 units outside the box, whose side is at 40. Frames 5 and 6 after a load lie on
    // either side of the guard that holds zones back.
    const struct {
        const char* what;
        D3DXVECTOR3 from, to;
        DWORD levelFrame;
        BYTE justLoaded;
        DWORD framesSinceLoad;
        BYTE killCamera;
        bool fires;
    } cases[] = {
        {"crossing", west, east, 300, 0, 0, 0, true},
        {"passing by", northWest, northEast, 300, 0, 0, 0, false},
        // A hero standing inside the box fires it; the action's own guards decide repeats.
        {"standing inside", D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(10, 0, 0), 300, 0, 0, 0, true},
        {"level frame 202", west, east, 202, 0, 0, 0, false},
        {"5 frames after a load", west, east, 300, 1, 5, 0, false},
        {"6 frames after a load", west, east, 300, 1, 6, 0, true},
        {"kill camera running", west, east, 300, 0, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The flags stay set once the zone has run, so without this a case that must not fire
        // would inherit the result of the one before.
        ResetRun(plate);
        MainGame.dwLevelFrameCounter = c.levelFrame;
        SaveMgr.bJustLoaded = c.justLoaded;
        SaveMgr.dwFramesSinceLoad = c.framesSinceLoad;
        OBE.bActive = c.killCamera;
        MoveHero(c.from, c.to);
        EXPECT_EQ(plate->bHasRun != 0, c.fires);
    }
}

TEST_F(EngineObjectTest, OtherZonesFireInAnyFrameWithin320Units) {
    MainGame.dwLevelFrameCounter = 300;
    HOBJECT field = Named("field"); // a skinned model
    // The zone's own range must be below 320, or the hit at 319 units could come from that range
    // and not from the fixed distance.
    ASSERT_LT(field->fRange, 320.0f);
    const D3DXVECTOR3 near = field->vPos + D3DXVECTOR3(319.0f, 0.0f, 0.0f);
    const D3DXVECTOR3 far = field->vPos + D3DXVECTOR3(321.0f, 0.0f, 0.0f);
    // The far case has to come first, since nothing clears bHasRun between the two.
    MoveHero(far, far);
    EXPECT_FALSE(field->bHasRun);
    MoveHero(near, near); // standing still
    EXPECT_TRUE(field->bHasRun);
}

TEST_F(EngineObjectTest, PartnerZoneFiresForLivingPartnersWithinItsRange) {
    g_Settings.bGameInProgress = true;
    MainGame.dwLevelFrameCounter = 300;
    HOBJECT plate = Named("plate");
    // The cases below stand 30 and 45 units away, one on either side of this range.
    ASSERT_FLOAT_EQ(plate->fRange, 40.0f);
    const struct {
        const char* what;
        float x; // facing the zone from the west
        BYTE partner, dead, ghost;
        bool fires;
    } cases[] = {
        {"partner in range", -30.0f, 1, 0, 0, true}, {"partner out of range", -45.0f, 1, 0, 0, false},
        {"not a partner", -30.0f, 0, 0, 0, false},   {"dead partner", -30.0f, 1, 1, 0, false},
        {"ghost partner", -30.0f, 1, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetRun(plate);
        strPostac& character = PostacMgr.m_Postacie[7];
        // The record is emptied for each case, so that no flag of the case before stays in it.
        character = strPostac{};
        character.bUsed = 1;
        character.bPartner = c.partner;
        character.bDead = c.dead;
        character.bGhost = c.ghost;
        character.vPos = D3DXVECTOR3(c.x, 0.0f, 0.0f);
        character.vLookDir = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
        // The hero is 2000 units away, so his own zone test cannot fire the plate and bHasRun
        // tells of the partner alone.
        Player.m_vPos = D3DXVECTOR3(0.0f, 0.0f, 2000.0f);
        Frame(0.01f);
        EXPECT_EQ(plate->bHasRun != 0, c.fires);
    }
}

// --- Sectors ---

TEST_F(EngineObjectTest, AZoneThatDeletesItsOwnSectorEndsItsPassAndStillChangesTheWorld) {
    ASSERT_TRUE(LoadText(Fixture("behaviour/self_delete.w")));
    MainGame.dwLevelFrameCounter = 300;
    HOBJECT trap = Named("trap");
    ASSERT_NE(trap, nullptr);
    // A partner stands in the zone too: its test comes after the hero's action ran.
    strPostac& partner = PostacMgr.m_Postacie[3];
    partner.bUsed = partner.bPartner = 1;
    partner.vPos = D3DXVECTOR3(-30.0f, 0.0f, 0.0f);
    partner.vLookDir = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
    // The hero's crossing runs the action that deletes the zone's sector, and the zone with it, in
    // the middle of the zone's own pass.
    MoveHero(D3DXVECTOR3(-100.0f, 0.0f, 0.0f), D3DXVECTOR3(100.0f, 0.0f, 0.0f));
    EXPECT_EQ(Named("trap"), nullptr);
    // The old handle still reaches the record, which is now free. Writing the action's closing
    // flags after the deletion would leave marks in an unused slot.
    EXPECT_FALSE(trap->bUsed);
    EXPECT_FALSE(trap->bInProgress); // a free record stays zero
    EXPECT_TRUE(GameAI.IsSet("trap_fired"));
}

TEST_F(EngineObjectTest, HiddenSectorReleasesShadowSlotsAndItsObjectsWaitUntilShown) {
    HOBJECT hall = Named("hall");
    HOBJECT lamp = Named("hall_lamp");
    // The slot is given by hand, so the check further down shows that hiding the sector took it
    // away.
    lamp->bHasShadowSlot = 1;
    lamp->iLightShadowSlot = 2;
    EngineObject.RunAction(Named("switch"), false); // hides sector 3
    EXPECT_TRUE(hall->bSectorHidden);
    EXPECT_TRUE(lamp->bSectorHidden);
    EXPECT_FALSE(lamp->bHasShadowSlot);
    EXPECT_FALSE(Named("yard")->bSectorHidden);

    // A frame of 0.2 s would run out a countdown of 0.1, yet the hidden object stays alive and
    // keeps the full 0.1.
    hall->fDeathCountdown = 0.1f;
    Frame(0.2f);
    EXPECT_FALSE(hall->bDead);
    EXPECT_FLOAT_EQ(hall->fDeathCountdown, 0.1f);

    DWORD sectors[ACTION_SECTOR_ENTRIES] = {0, 3};
    EngineObject.ShowSectors(sectors);
    EXPECT_FALSE(hall->bSectorHidden);
    EXPECT_TRUE(EngineObject.bRefreshView);
    // The same step now ends the kept countdown, as the object is updated again.
    Frame(0.2f);
    EXPECT_TRUE(hall->bDead);
}

TEST_F(EngineObjectTest, SectorZeroIsNoGroupAndDeletingASectorDeletesOnlyItsObjects) {
    HOBJECT street = Named("street"); // sector 0
    // Sector 0 marks objects that belong to no group, so neither call may touch the street. Taken
    // as a real sector, it would lose its ungrouped objects in one call.
    EngineObject.SetGroupRender(0, 1);
    EXPECT_FALSE(street->bSectorHidden);
    EngineObject.DeleteSector(0);
    EXPECT_EQ(Named("street"), street);

    // The yard is in sector 4 and the hall in sector 3, so only the yard goes.
    EngineObject.DeleteSector(4);
    EXPECT_EQ(Named("yard"), nullptr);
    EXPECT_NE(Named("hall"), nullptr);
    EXPECT_EQ(Named("street"), street);
}

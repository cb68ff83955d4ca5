// Radio files and radios playing on objects.
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "audio/Radio.h"
#include "audio/SoundMgr.h"
#include "engine/ActionParams.h"
#include "support/AudioFiles.h"
#include "support/ConsoleTail.h"
#include "support/TempTree.h"

namespace {

// Gives each test three short tones and one object, "box", whose action parameters name the radio
// "tunes". The radio files themselves are written by the tests, which then call Load.
class RadioTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* track : {"t1.wav", "t2.wav", "t3.wav"})
            tree.Write(std::string("sounds/") + track, qvtest::ToneWav(22050, 1, 16, 2205));
        action = EActionParams{};
        std::strcpy(action.szRadio, "tunes");
        object = std::make_unique<EObjectRecord>();
        std::strcpy(object->szName, "box");
        // The object points at the fixture's own parameters, so a test can change the wanted radio
        // by writing to action.szRadio.
        object->pActionParams = &action;
    }
    // Stops the radios before the members are destroyed, while the object and the sound device
    // still exist.
    void TearDown() override { radio.StopAll(); }


    qvtest::TempTree tree;
    // Takes the tree in its constructor, so it must be declared after it.
    qvtest::ConsoleTail consoleLog{tree};
    qvtest::LoopbackSound device;
    ERadio radio;
    EActionParams action;
    std::unique_ptr<EObjectRecord> object;
};

} // namespace

TEST_F(RadioTest, FilesDefineRadiosWithTheirTrackSettings) {
    std::string nine = "radio Nine\n";
    // Nine tracks, t0 to t8, are one more than a radio holds: eight are kept and t8 is dropped.
    for (int i = 0; i < 9; ++i) nine += "track sounds\\t" + std::to_string(i) + ".wav\n";
    tree.Write("scripts/radio/a.txt", nine);
    // CRLF lines; settings before the first track are ignored; a range after the
    // second track sets only that track's.
    tree.Write("scripts/radio/b.txt", "radio tunes\r\nrange 100\r\nloop\r\ntrack sounds\\t1.wav\r\n"
                                      "track sounds\\t2.wav\r\nrange 300\r\nvolume 0.5\r\nloop\r\n");
    // The first line comes before this file's own radio line, so the track goes to "tunes" from
    // b.txt. That relies on the files being read in name order.
    tree.Write("scripts/radio/c.txt", "track sounds\\t3.wav\nradio second\nradio\n");
    tree.Write("scripts/radio/sub/d.txt", "radio hidden\n");
    tree.Write("scripts/radio/.e.txt", "radio dotted\n");
    radio.Load();

    // Written as "Nine" in the file, so this lookup shows that case is ignored.
    const strRadio* ninth = radio.FindDefinition("NINE");
    ASSERT_NE(ninth, nullptr);
    EXPECT_EQ(ninth->iNumTracks, 8u);
    EXPECT_STREQ(ninth->szTracks[7], "sounds\\t7.wav");
    const strRadio* tunes = radio.FindDefinition("tunes");
    ASSERT_NE(tunes, nullptr);
    EXPECT_EQ(tunes->iNumTracks, 3u); // c.txt's first line adds to the definition read last
    EXPECT_STREQ(tunes->szTracks[1], "sounds\\t2.wav");
    // The "range 100" line came before the first track and had nothing to apply to, so the track
    // keeps the default of 640.
    EXPECT_FLOAT_EQ(tunes->fRange[0], 640.0f);
    EXPECT_FLOAT_EQ(tunes->fRange[1], 300.0f);
    EXPECT_FLOAT_EQ(tunes->fVolume[1], 0.5f);
    EXPECT_EQ(tunes->bLoop[0], 0);
    EXPECT_EQ(tunes->bLoop[1], 1);
    EXPECT_NE(radio.FindDefinition("second"), nullptr);
    // Neither subdirectories nor files whose names start with a dot are read.
    EXPECT_EQ(radio.FindDefinition("hidden"), nullptr);
    EXPECT_EQ(radio.FindDefinition("dotted"), nullptr);
    EXPECT_EQ(radio.FindDefinition(""), nullptr);
    // The definition read last stands at the head of the list. It has an empty name, yet looking
    // up an empty name above still finds nothing.
    EXPECT_EQ(radio.m_pRadios->szName[0], '\0'); // the bare "radio" line, read last
    radio.LoadFile("scripts\\radio\\none.txt");
    EXPECT_EQ(consoleLog.Take(), "Failed to open \"scripts\\radio\\none.txt\"\n");
}

TEST_F(RadioTest, ToggleStartsMovesOnAndWrapsAndUpdateFollowsEndedTracks) {
    tree.Write("scripts/radio/r.txt", "radio tunes\ntrack sounds\\t1.wav\ntrack sounds\\t2.wav\nvolume 0.5\n"
                                      "track sounds\\t3.wav\nloop\n");
    radio.Load();
    radio.ToggleForObject(object.get());
    // A reference into the radio, so the checks below see each change to the slot.
    const strRadioSlot& slot = radio.m_Slots[0];
    ASSERT_TRUE(slot.bActive);
    EXPECT_EQ(slot.iTrack, 0u);
    EXPECT_STREQ(slot.hSnd->szFileName, "sounds\\t1.wav");
    EXPECT_TRUE(slot.hSnd->b3D);
    radio.ToggleForObject(object.get());
    EXPECT_EQ(slot.iTrack, 1u);
    // The volume line follows t2.wav in the file, so it belongs to track 1.
    EXPECT_FLOAT_EQ(slot.hSnd->fVolumeFactor, 0.5f);

    // Track 1 ends: Update moves on to the looping track 2, which it never leaves.
    qvplat::test::RenderSound(22050);
    radio.Update();
    EXPECT_EQ(slot.iTrack, 2u);
    qvplat::test::RenderSound(22050);
    radio.Update();
    EXPECT_EQ(slot.iTrack, 2u);
    radio.ToggleForObject(object.get()); // wraps to track 0
    EXPECT_EQ(slot.iTrack, 0u);
    // Several tracks have been started by now, but one sound is left: moving on frees the sound
    // before it.
    EXPECT_EQ(SoundMgr.CountSounds(), 1);

    radio.StopForObject(object.get());
    EXPECT_FALSE(slot.bActive);
    EXPECT_EQ(SoundMgr.CountSounds(), 0);
    EXPECT_EQ(consoleLog.Take(), "");
}

TEST_F(RadioTest, EachRefusalPrintsItsLine) {
    tree.Write("scripts/radio/r.txt", "radio tunes\ntrack sounds\\t1.wav\nradio empty\nradio broken\n"
                                      "track sounds\\missing.wav\n");
    radio.Load();
    std::strcpy(action.szRadio, "nothing");
    radio.ToggleForObject(object.get());
    EXPECT_EQ(consoleLog.Take(), "box nie znalazl radia \"nothing\"\n");
    // Start takes the definition itself, so these cases skip the lookup by name that
    // ToggleForObject does.
    radio.Start(object.get(), radio.FindDefinition("empty"));
    EXPECT_EQ(consoleLog.Take(), "Radio \"empty\" has 0 tracks defined!\n");
    radio.Start(object.get(), radio.FindDefinition("broken"));
    EXPECT_EQ(consoleLog.Take(), "Radio sound \"sounds\\missing.wav\" NOT created!\n");
    // A refused start must not use up a slot, or the loop below would run out one object early.
    EXPECT_FALSE(radio.m_Slots[0].bActive);

    // One object for each slot. The empty console after the loop shows that all of them fitted, so
    // the next Start is the first over the limit.
    std::unique_ptr<EObjectRecord> others[ERadio::kSlots];
    for (auto& other : others) {
        other = std::make_unique<EObjectRecord>();
        radio.Start(other.get(), radio.FindDefinition("tunes"));
    }
    EXPECT_EQ(consoleLog.Take(), "");
    radio.Start(object.get(), radio.FindDefinition("tunes"));
    EXPECT_EQ(consoleLog.Take(), "Radio playing limit overflow\n");
    // Must come before the others go out of scope, as their radios are still playing. It drops the
    // definitions too, so a new Load is needed before radios can be found again, and TearDown then
    // calls it a second time on an empty radio.
    radio.StopAll();
    EXPECT_EQ(radio.m_pRadios, nullptr);
    EXPECT_EQ(SoundMgr.CountSounds(), 0);
}

// The sound manager through OpenAL Soft's loopback device: volume curves, placement
// around the listener, pan, ranges, lengths and resuming; the mB values it hands over.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "app/Debug.h"
#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "game/Panel.h"
#include "support/AudioFiles.h"
#include "support/TempTree.h"

namespace {

// Plays generated tones through the sound manager and checks both ends of the path: the volume and
// pan handed to the sound buffer, and the levels and lengths found in the rendered frames. The
// fixture supplies a scratch tree with tone files, a loopback device and a listener at the origin.
// Time advances only as a test asks for frames, so a test starts a sound, skips the first mixes
// and then measures. The tests outside the fixture cover the curves alone, a missing device and
// the allocation counters, and set up only what they need.
constexpr int kRate = 44100;

class SoundMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One second of tone: kRate frames at kRate. It is mono because a 3D sound cannot be made
        // from a stereo wave.
        tree.Write("tone.wav", qvtest::ToneWav(kRate, 1, 16, kRate));
        tree.Write("voices/other/v.wav", qvtest::ToneWav(kRate, 1, 16, kRate));
        const D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f), front(0.0f, 0.0f, 1.0f), up(0.0f, 1.0f, 0.0f);
        // The manager is a global that outlives each test, so the listener is put back to the
        // origin, facing +z with +y up. World +x is then to its right.
        SoundMgr.SetListenerPosition(&origin);
        SoundMgr.SetListenerOrientation(&front, &up);
        SoundMgr.CommitDeferredSettings();
    }
    // The voice test switches the letterbox on. Resetting it here also covers a test that an
    // ASSERT ended early.
    void TearDown() override { Panel.WideScreen = 0; }

    // Each call moves the device on by that many frames, so 4410 frames are a tenth of a second
    // and successive calls hear successive stretches of a sound.
    static qvtest::Levels Render(int frames) { return qvtest::Measure(qvplat::test::RenderSound(frames)); }
    // OpenAL Soft ramps gains and fades stopped sources out over its first mixes:
    // measurements of a steady level skip them.
    static void Settle() { qvplat::test::RenderSound(2048); }

    // The level of the tone played positionally at a point with a range.
    static qvtest::Levels HearAt(const char* file, D3DXVECTOR3 at, float range) {
        // The first flag starts the sound at once, so no PlaySound call follows.
        strSound* sound = SoundMgr.CreateSound3DAt(file, &at, range, true, false);
        // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_NE(sound, nullptr);
        Settle();
        const qvtest::Levels levels = Render(4410);
        SoundMgr.DeleteSound(sound);
        // Lets the deleted sound fade out here, so that a second HearAt in the same test does not
        // measure its tail.
        Settle();
        return levels;
    }

    // Declared before the device, so the files are there when it starts and are removed only after
    // it has shut down.
    qvtest::TempTree tree;
    qvtest::LoopbackSound device;
};

} // namespace

TEST(SoundMgrCurves, VolumePanMasterAndMusicGiveTheirHundredthsOfADecibel) {
    struct Case {
        double y;
        LONG mB;
    } volumes[] = {{1.0, 0}, {0.5, -2000}, {0.25, -4500}, {0.125, -7000}, {0.0, -10000}, {0.55, -1800}, {0.95, -200}};
    // From 0.5 up the cases lie on 40 dB x (1 - y): 0.55 gives 18 dB, so -1800. Below that each
    // halving takes another 25 dB, 0.25 giving -4500 and 0.125 giving -7000. Zero gives the floor
    // of -10000.
    for (const Case& c : volumes) EXPECT_EQ(CSoundMgr::VolumeToHundredths(c.y), c.mB) << c.y;
    struct MusicCase {
        float v;
        LONG mB;
    } music[] = {{1.0f, 0}, {0.65f, -510}, {0.1f, -2188}, {0.000001f, -10000}};
    // Music has a curve of its own: 0.65 costs 5.1 dB, where the sound curve would take 14. A tiny
    // volume still stops at -10000.
    for (const MusicCase& c : music) EXPECT_EQ(CSoundMgr::MusicVolumeToHundredths(c.v), c.mB) << c.v;
}

TEST_F(SoundMgrTest, TheBufferGetsTheCurveTheMasterAndThePan) {
    strSound* sound = SoundMgr.CreateSound2D("tone.wav");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(qvtest::BufferVolume(sound), 0);
    SoundMgr.SetVolume(sound, 0.5f);
    EXPECT_EQ(qvtest::BufferVolume(sound), -2000);
    SoundMgr.SetVolumeFactor(sound, 2.0f); // clamped to 1
    EXPECT_FLOAT_EQ(sound->fVolumeFactor, 1.0f);

    SoundMgr.SetMasterVolume(0.64f); // re-applies the base volume 1.0 to every record
    // The manager keeps the square root of the value it is given: 0.64 becomes 0.8.
    EXPECT_FLOAT_EQ(SoundMgr.m_fMasterVolume, 0.8f);
    // 40 x (1 - 0.8f) in double is a hair under 8: truncation toward zero gives -799.
    EXPECT_EQ(qvtest::BufferVolume(sound), -799);
    SoundMgr.SetMasterVolume(1.0f);

    struct PanCase {
        float pan;
        LONG value;
    } pans[] = {{2.0f, 10000}, {-0.5f, -5000}, {0.5f, 5000}, {0.0f, 0}};
    for (const PanCase& c : pans) {
        SoundMgr.SetPan(sound, c.pan);
        // Starts at a value no case expects, so the 0.0 case passes only if GetPan really wrote a
        // zero.
        LONG pan = 1;
        sound->pBuffer->GetPan(&pan);
        EXPECT_EQ(pan, c.value) << c.pan;
    }
    SoundMgr.SetAttenuation(sound, 150.0);
    // An attenuation of 150 is past the floor and is held at -10000.
    EXPECT_EQ(qvtest::BufferVolume(sound), -10000);
}

TEST_F(SoundMgrTest, ThreeDVolumeFollowsDistanceAndRange) {
    const D3DXVECTOR3 at(0.0f, 0.0f, 0.0f);
    // Created without being played: the volume is worked out and given to the buffer even for a
    // silent record.
    strSound* sound = SoundMgr.CreateSound3DAt("tone.wav", &at, 0.5f, false, false);
    ASSERT_NE(sound, nullptr);
    EXPECT_FLOAT_EQ(sound->fRange, 1.0f); // SetRange(0.5) raises the range to 1
    SoundMgr.SetRange(sound, 1000.0f);
    struct Case {
        float distance;
        LONG mB;
    } cases[] = {{0.0f, 0}, {500.0f, -1799}, {1000.0f, -10000}, {2000.0f, -10000}};
    // v at half the range is 0.55f, a hair over 0.55: 18 dB less a hundredth.
    for (const Case& c : cases) {
        const D3DXVECTOR3 p(0.0f, 0.0f, c.distance);
        SoundMgr.SetPosition3D(sound, &p);
        // Read straight after SetPosition3D, with no commit or update between, so the move itself
        // must set the volume. At exactly the range, 1000, the sound is already at the floor.
        EXPECT_EQ(qvtest::BufferVolume(sound), c.mB) << c.distance;
    }
    EXPECT_FALSE(sound->bVoice);
}

TEST_F(SoundMgrTest, ASoundAtWorldPlusXIsLouderOnTheRight) {
    const qvtest::Levels levels = HearAt("tone.wav", D3DXVECTOR3(300.0f, 0.0f, 0.0f), 1000.0f);
    // Keeps two near-silent channels from passing the ratio check below on noise alone.
    EXPECT_GT(levels.right, 100.0);
    EXPECT_GT(levels.right, 2.0 * levels.left);
}

TEST_F(SoundMgrTest, HalfTheRangeIsEighteenDecibelsDown) {
    // The reference stands 10 units ahead rather than on the listener, so both sounds come from
    // the same direction and differ only in distance.
    const qvtest::Levels near = HearAt("tone.wav", D3DXVECTOR3(0.0f, 0.0f, 10.0f), 1000.0f);
    const qvtest::Levels half = HearAt("tone.wav", D3DXVECTOR3(0.0f, 0.0f, 500.0f), 1000.0f);
    EXPECT_NEAR(qvtest::Decibels(half.left, near.left), -18.0, 0.5);
    EXPECT_NEAR(qvtest::Decibels(half.right, near.right), -18.0, 0.5);
}

TEST_F(SoundMgrTest, AVoiceBeyondItsRangeIsSilentAtTheLetterboxFloor) {
    Panel.WideScreen = 1;
    const D3DXVECTOR3 far(0.0f, 0.0f, 2000.0f);
    strSound* voice = SoundMgr.CreateSound3DAt("voices\\other\\v.wav", &far, 1000.0f, true, false);
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->bVoice);
    // 0.95 on the curve is 40 x 0.05 = 2 dB down, hence -200 although the voice is at twice its
    // range.
    EXPECT_EQ(qvtest::BufferVolume(voice), -200); // held at 0.95
    // The buffer volume is almost full here, so this silence has to come from the range and not
    // from the volume.
    EXPECT_EQ(Render(4410).soundingFrames, 0);
    const D3DXVECTOR3 inside(0.0f, 0.0f, 900.0f);
    SoundMgr.SetPosition3D(voice, &inside);
    SoundMgr.CommitDeferredSettings();
    EXPECT_EQ(qvtest::BufferVolume(voice), -200);
    // Same buffer volume as before, but now within the range: nearly all of the 4410 frames must
    // sound.
    EXPECT_GT(Render(4410).soundingFrames, 4000);
}

TEST_F(SoundMgrTest, PanAndVolumeAreHeardInDecibels) {
    SoundMgr.PlaySound2D("tone.wav", 1.0f, 0.5f);
    Settle();
    const qvtest::Levels panned = Render(4410);
    // A pan of 0.5 reaches the buffer as 5000 hundredths, which is 50 dB off the left channel.
    EXPECT_NEAR(qvtest::Decibels(panned.left, panned.right), -50.0, 1.0);
    SoundMgr.DeleteAll();
    Settle();

    strSound* sound = SoundMgr.CreateSound2D("tone.wav");
    SoundMgr.PlaySound(sound, false);
    Settle();
    const qvtest::Levels full = Render(4410);
    SoundMgr.DeleteSound(sound);
    Settle();
    // A new record instead of the old one replayed, so both measurements cover the same stretch of
    // the tone.
    sound = SoundMgr.CreateSound2D("tone.wav");
    SoundMgr.SetVolume(sound, 0.5f);
    SoundMgr.PlaySound(sound, false);
    Settle();
    const qvtest::Levels halfVolume = Render(4410);
    // Volume 0.5 is -2000 hundredths, so 20 dB below the full level.
    EXPECT_NEAR(qvtest::Decibels(halfVolume.left, full.left), -20.0, 0.3);
    EXPECT_NEAR(qvtest::Decibels(halfVolume.right, full.right), -20.0, 0.3);
}

TEST_F(SoundMgrTest, AWaveLastsItsFramesAtItsRate) {
    struct Case {
        int rate, channels, bits, frames;
    } cases[] = {{22050, 1, 8, 4410}, {44100, 2, 16, 8820}};
    for (const Case& c : cases) {
        tree.Write("len.wav", qvtest::ToneWav(c.rate, c.channels, c.bits, c.frames));
        SoundMgr.PlaySound2D("len.wav", 1.0f, 0.0f);
        // Converts the file's frames to device frames: 4410 at 22050 last 0.2 s, which is 8820 at
        // 44100. The one second rendered below is long enough to hold the whole sound.
        const int expected = int(std::lround(double(c.frames) * kRate / c.rate));
        EXPECT_NEAR(Render(kRate).soundingFrames, expected, 100) << c.rate;
        SoundMgr.Update(); // the finished one-shot is reaped
        EXPECT_EQ(SoundMgr.CountSounds(), 0);
    }
}

TEST_F(SoundMgrTest, StopThenPlayResumesWhereItStopped) {
    tree.Write("half.wav", qvtest::ToneWav(kRate, 1, 16, kRate / 2));
    strSound* sound = SoundMgr.CreateSound2D("half.wav");
    SoundMgr.PlaySound(sound, false);
    Render(4410);
    SoundMgr.Stop(sound);
    EXPECT_FALSE(SoundMgr.IsPlaying(sound));
    Settle();
    EXPECT_EQ(Render(4410).soundingFrames, 0);
    SoundMgr.PlaySound(sound, false);
    // a restart would sound for the whole half second
    EXPECT_NEAR(Render(kRate).soundingFrames, kRate / 2 - 4410, 300);
    EXPECT_FALSE(SoundMgr.IsPlaying(sound));
}

TEST_F(SoundMgrTest, SoundSwitchOffAndDeletingOutsideTheListGateAndFree) {
    g_Settings.sound = false;
    EXPECT_EQ(SoundMgr.CreateSound2D("tone.wav"), nullptr);
    SoundMgr.PlaySound2D("tone.wav", 1.0f, 0.0f);
    EXPECT_EQ(SoundMgr.CountSounds(), 0);
    // Restored by hand, as TearDown does not touch it. The checks above are EXPECTs, which do not
    // leave the test, so this line is reached.
    g_Settings.sound = true;

    strSound* kept = SoundMgr.CreateSound2D("tone.wav");
    ASSERT_NE(kept, nullptr);
    // DeleteSound takes ownership of the record, so the test must not delete it again.
    auto* stray = new strSound{}; // in no list: freed, the list unchanged
    SoundMgr.DeleteSound(stray);
    EXPECT_EQ(SoundMgr.CountSounds(), 1);
    EXPECT_EQ(SoundMgr.m_pSounds, kept);
}

TEST(SoundMgrDevice, WithoutADeviceInitFailsAndEveryCallDoesNothing) {
    qvtest::TempTree tree;
    tree.Write("tone.wav", qvtest::ToneWav(kRate, 1, 16, 100));
    qvplat::test::SetNoSoundDevice(true);
    SoundMgr.Init(nullptr);
    // Cleared right after Init, or the tests that follow would find no device either.
    qvplat::test::SetNoSoundDevice(false);
    EXPECT_EQ(SoundMgr.m_pDS, nullptr);
    EXPECT_NE(tree.Read("!console.txt").find("Sound Initialize Failed... (DirectSoundCreate8)"), std::string::npos);
    EXPECT_EQ(SoundMgr.CreateSound3D("tone.wav"), nullptr);
    SoundMgr.PlaySound3D("tone.wav", nullptr, 100.0f);
    SoundMgr.Music_Play("tone.wav", 0);
    SoundMgr.Update();
    EXPECT_EQ(SoundMgr.CountSounds(), 0);
    EXPECT_EQ(SoundMgr.m_pMusicThread, nullptr);
    // Release has to cope with an Init that failed and must leave no buffer behind.
    SoundMgr.Release();
    EXPECT_EQ(qvplat::test::LiveSoundBuffers(), 0);
}

TEST_F(SoundMgrTest, CreateFailuresPrintTheirLines) {
    tree.Write("stereo.wav", qvtest::ToneWav(kRate, 2, 16, 100));
    tree.Write("deep.wav", qvtest::ToneWav(kRate, 1, 24, 100));
    tree.Write("bad.wav", "RIFF....WAVEjunk");
    // Only text added after this point is compared, and it is compared whole, so an extra line or
    // another order fails too.
    const size_t before = tree.Read("!console.txt").size();
    EXPECT_EQ(SoundMgr.CreateSound3D("stereo.wav"), nullptr);
    // The WAV reader accepts 24 bits, so this one fails at the buffer, while bad.wav fails
    // earlier, in the reader.
    EXPECT_EQ(SoundMgr.CreateSound2D("deep.wav"), nullptr);
    EXPECT_EQ(SoundMgr.CreateSound2D("bad.wav"), nullptr);
    EXPECT_EQ(tree.Read("!console.txt").substr(before),
              " \nERROR in SoundMgr:\nWaveFileName: stereo.wav\nCreateSoundBuffer() failed...\n"
              "DSERR_INVALIDPARAM\n---> 3D Sound has to be mono!\n \n"
              " \nERROR in SoundMgr:\nWaveFileName: deep.wav\nCreateSoundBuffer() failed...\nDSERR_BADFORMAT\n \n"
              "ERR #2: format chunk wrong\nERR #3: data chunk wrong\n"
              "ERROR: SoundMgr  *** Sound loading problem!\nWaveFileName: bad.wav\n \n");
    EXPECT_EQ(SoundMgr.CountSounds(), 0);
}

// Every block the sound manager counts — sounds, cached waves, the listener, the music
// thread with its source and stream — is uncounted again by the time it shuts down.
TEST(SoundMgrCounters, BalanceAfterSoundsCacheAndMusic) {
    g_Settings.SystemDebug = 1;
    qvtest::TempTree tree;
    tree.Write("tone.wav", qvtest::ToneWav(kRate, 1, 16, kRate / 10));
    tree.CopyFrom(qvtest::Fixture("audio"), "music");
    {
        // The inner scope ends the device, and the sound manager with it, before the second report
        // is printed.
        qvtest::LoopbackSound device;
        const D3DXVECTOR3 at(10.0f, 0.0f, 0.0f);
        ASSERT_NE(SoundMgr.CreateSound2D("tone.wav"), nullptr);
        ASSERT_NE(SoundMgr.CreateSound3DAt("tone.wav", &at, 100.0f, true, true), nullptr);
        SoundMgr.PlaySound3D("tone.wav", &at, 100.0f);
        SoundMgr.Music_Play("music\\short.ogg", 1);
        ASSERT_NE(SoundMgr.m_pMusicThread, nullptr);
        qvplat::test::RenderSound(4096);
        SoundMgr.Update();
        // A report while sounds and music are live shows that the counters do count. Without it
        // the empty report at the end would prove little.
        Debug.PrintAllocations();
        const std::string live = tree.Read("!console.txt");
        EXPECT_NE(live.find("strSound: "), std::string::npos) << live;
        EXPECT_NE(live.find("CMusicThread: 1"), std::string::npos) << live;
    }
    Debug.PrintAllocations();
    g_Settings.SystemDebug = 0;
    const std::string log = tree.Read("!console.txt");
    // Polish for "has no counterpart".
    EXPECT_EQ(log.find("nie ma odpowiednika"), std::string::npos) << log;
    const std::string report = "*** Current memory allocations:\n";
    // A shorter log would wrap the subtraction below and make substr throw.
    ASSERT_GE(log.size(), report.size());
    // The log must end with the bare heading: a block still counted would be listed after it.
    EXPECT_EQ(log.substr(log.size() - report.size()), report) << log;
}

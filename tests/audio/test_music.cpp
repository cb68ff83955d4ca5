// Music streaming: the decoder, the in-memory source, and tracks played through the
// ring on the loopback device while the music thread runs beside the test.
#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "audio/MusicThread.h"
#include "audio/SoundMgr.h"
#include "support/AudioFiles.h"
#include "support/TempTree.h"

namespace {

constexpr int kMixRate = 44100;

class MusicTest : public ::testing::Test {
protected:
    // The tracks are copied to the top of the tree, so the tests can name them without a
    // directory.
    void SetUp() override {
        for (const char* track : {"short.ogg", "twin44.ogg", "twin22.ogg", "stereo.ogg"})
            std::filesystem::copy_file(std::filesystem::path(QV_FIXTURES_DIR) / "audio" / track,
                                       tree.Path() / track);
    }

    // Mixes the given time in small steps, filling the ring after each as the thread would.
    static qvtest::Levels Play(const char* file, BYTE loop, double seconds) {
        SoundMgr.Music_Play(file, loop);
        // ASSERT needs a function that returns void, so this one can merely record the failure.
        EXPECT_NE(SoundMgr.m_pMusicThread, nullptr);
        std::vector<short> all;
        const int chunk = 512;
        // The time is rounded up to whole chunks: one second takes 87 of them, or 44,544 frames.
        for (int done = 0; done < int(seconds * kMixRate); done += chunk) {
            const std::vector<short> part = qvplat::test::RenderSound(chunk);
            all.insert(all.end(), part.begin(), part.end());
            CMusicThread* music = SoundMgr.m_pMusicThread;
            // The music thread may be filling the same ring, so Fill is called with its lock held.
            // The guard lets go at the end of each step, which gives the thread its turn.
            MusicLockGuard guard(music->Lock());
            music->Fill();
        }
        return qvtest::Measure(all);
    }

    qvtest::TempTree tree;
    // Declared after the tree, so the device is destroyed first, while the files are still there.
    qvtest::LoopbackSound device;
};

} // namespace

// Full scale is 32767 both ways, so -32768 is never expected here. Halves are cut towards zero:
// 0.5 gives 16383.5 and so 16383, and -0.5 gives -16383. NaN must come out as the lower limit.
TEST(OggSamples, ConvertToSixteenBitsWithClamping) {
    struct Case {
        float in;
        short out;
    } cases[] = {{1.0f, 32767}, {-1.0f, -32767}, {1.5f, 32767}, {-2.0f, -32767},
                 {0.5f, 16383}, {-0.5f, -16383}, {0.0f, 0},     {NAN, -32767}};
    for (const Case& c : cases) EXPECT_EQ(OggSampleToPcm(c.in), c.out) << c.in;
}

TEST_F(MusicTest, SourceSeeksWithinTheFileAndReportsItsEnd) {
    tree.Write("ten.bin", "0123456789");
    CMusicSource source;
    EXPECT_EQ(source.Open(nullptr), -1);
    EXPECT_EQ(source.Open("none.bin"), -1);
    ASSERT_EQ(source.Open("ten.bin"), 0);
    // Seek returns the new position, held between 0 and the file's ten bytes.
    EXPECT_EQ(source.Seek(50, 0), 10u);
    EXPECT_EQ(source.Seek(-5, 0), 0u);
    char buffer[16] = {};
    EXPECT_EQ(source.Read(buffer, 4), 4u);
    EXPECT_FALSE(source.m_bEOF);
    EXPECT_EQ(source.Read(buffer, 6), 6u); // ends exactly at the size
    // The end is reported as soon as the last byte is read, without a further read that comes back
    // short.
    EXPECT_TRUE(source.m_bEOF);
    EXPECT_EQ(source.Read(buffer, 0), 0u);
}

TEST_F(MusicTest, DecoderGivesWholeFramesAndOnlyOggOpens) {
    CMusicSource source;
    ASSERT_EQ(source.Open("stereo.ogg"), 0);
    OGG_Stream stream(&source);
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.Channels(), 2);
    EXPECT_EQ(stream.GetRate(), 44100);
    BYTE pcm[4096];
    // A stereo frame of 16-bit samples takes 4 bytes, so 1023 is rounded down to 255 frames, or
    // 1020 bytes.
    EXPECT_EQ(stream.Read(pcm, 1023), 1020u); // whole stereo frames only
    // Starts with the bytes already read above, so that the sum covers the whole track.
    DWORD total = 1020;
    while (!stream.IsEOF()) total += stream.Read(pcm, sizeof pcm);
    EXPECT_NEAR(double(total) / 4, 0.5 * 44100, 100); // two notes of 0.25 s
    EXPECT_TRUE(stream.Rewind());
    EXPECT_FALSE(stream.IsEOF());
    EXPECT_EQ(stream.Read(pcm, sizeof pcm), sizeof pcm);

    tree.Write("fake.ogg", std::string(10000, 'x'));
    CMusicSource fake;
    ASSERT_EQ(fake.Open("fake.ogg"), 0);
    OGG_Stream notOgg(&fake);
    EXPECT_FALSE(notOgg.IsOpen());
    // A stream that failed to open must still accept Read and give nothing.
    EXPECT_EQ(notOgg.Read(pcm, sizeof pcm), 0u);
}

TEST_F(MusicTest, AShortTrackPlaysOnceOrRepeatsWhenLooping) {
    const qvtest::Levels once = Play("short.ogg", 0, 1.0);
    // 0.1 s, less the 1024 bytes the ring starts past
    EXPECT_NEAR(once.soundingFrames, 4410 - 512, 300);
    EXPECT_FALSE(SoundMgr.IsMusicActive());

    const qvtest::Levels looping = Play("short.ogg", 1, 1.0);
    // A second has room for about ten passes of the 0.1 s track; asking for more than three leaves
    // a wide margin.
    EXPECT_GT(looping.soundingFrames, 3 * once.soundingFrames);
    EXPECT_TRUE(SoundMgr.IsMusicActive());
}

// Both tracks last half a second. At 44,100 Hz about 22050 - 512 = 21,538 frames sound, at 22,050
// Hz about 22050 - 1024 = 21,026, and adding 512 brings them level.
TEST_F(MusicTest, ATrackPlaysAtItsOwnRate) {
    const qvtest::Levels at44 = Play("twin44.ogg", 0, 1.0);
    const qvtest::Levels at22 = Play("twin22.ogg", 0, 1.0);
    EXPECT_NEAR(at44.soundingFrames, 0.5 * kMixRate - 512, 300);
    // Both skip the ring's first 1024 bytes: 512 frames at 44,100 Hz, twice that at 22,050.
    EXPECT_NEAR(at22.soundingFrames + 512, at44.soundingFrames, 0.01 * at44.soundingFrames);
}

TEST_F(MusicTest, VolumeStopResumeAndBadFiles) {
    SoundMgr.Music_Play("stereo.ogg", 1);
    ASSERT_NE(SoundMgr.m_pMusicThread, nullptr);
    // DirectSound volumes run from -10000 to 0, so 1 shows up a call that wrote nothing.
    LONG volume = 1;
    SoundMgr.SetMusicVolume(0.65f);
    SoundMgr.m_pMusicThread->m_pBuffer->GetVolume(&volume);
    // The unit is a hundredth of a decibel. The curve is steeper than plain 20 * log10, which
    // would give -374 here and -2000 for 0.1.
    EXPECT_EQ(volume, -510);
    SoundMgr.SetMusicVolume(0.1f);
    SoundMgr.m_pMusicThread->m_pBuffer->GetVolume(&volume);
    EXPECT_EQ(volume, -2188);
    EXPECT_TRUE(SoundMgr.IsMusicActive());
    SoundMgr.MusicStop();
    EXPECT_FALSE(SoundMgr.IsMusicActive());
    SoundMgr.MusicResume();
    EXPECT_TRUE(SoundMgr.IsMusicActive());

    tree.Write("fake.ogg", "not a vorbis file");
    // The console file already holds earlier output, so the comparison starts from its present
    // size.
    const size_t before = tree.Read("!console.txt").size();
    SoundMgr.Music_Play("fake.ogg", 0);
    SoundMgr.Music_Play("none.ogg", 0);
    // A failed Music_Play doesn't bring back the track that was playing before it.
    EXPECT_EQ(SoundMgr.m_pMusicThread, nullptr);
    EXPECT_EQ(tree.Read("!console.txt").substr(before),
              " \nERROR in CSoundMgr::Music_Play(): loading failed...\nMusic File: fake.ogg\n \n"
              " \nERROR in CSoundMgr::Music_Play(): Music file doesn't exist!\nMusic File: none.ogg\n \n");
}

// Sounds made and freed every frame while the thread streams: no deadlock, no race.
TEST_F(MusicTest, SoundsComeAndGoWhileMusicStreams) {
    tree.Write("tick.wav", qvtest::ToneWav(22050, 1, 16, 200));
    SoundMgr.Music_Play("stereo.ogg", 1);
    ASSERT_NE(SoundMgr.m_pMusicThread, nullptr);
    const D3DXVECTOR3 at(100.0f, 0.0f, 0.0f);
    // The test never calls Fill itself, so the ring is left to the music thread. The 300 rounds
    // mix 76,800 frames, about 1.7 s, which is longer than the half-second track.
    for (int frame = 0; frame < 300; ++frame) {
        SoundMgr.PlaySound3D("tick.wav", &at, 500.0f);
        strSound* sound = SoundMgr.CreateSound2D("tick.wav");
        SoundMgr.PlaySound(sound, false);
        SoundMgr.DeleteSound(sound);
        SoundMgr.SetListenerPosition(&at);
        // Steps from 0.0 to 0.9, so silence, which has no logarithm, is covered too.
        SoundMgr.SetMusicVolume(float(frame % 10) / 10.0f);
        SoundMgr.IsMusicActive();
        SoundMgr.Update();
        qvplat::test::RenderSound(256);
    }
    SoundMgr.DeleteAll();
    // DeleteAll frees the sounds but must leave the music playing.
    EXPECT_TRUE(SoundMgr.IsMusicActive());
}

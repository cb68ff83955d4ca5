// The WAV reader and the sound cache.
#include <string>

#include <gtest/gtest.h>

#include "audio/SoundWave.h"
#include "engine/Engine.h"
#include "support/AudioFiles.h"
#include "support/TempTree.h"

using qvtest::Riff;
using qvtest::WavChunk;
using qvtest::WavFormat;

// Feeds small generated WAV files to the reader and to the cache above it, and checks results,
// stored fields and console text. The reader test runs a table of well-formed and broken files,
// each in a scratch tree of its own so that the console log starts empty. The cache test works on
// the one global cache: it loads, looks up, fills every entry and then watches which entries are
// replaced. Replacement goes by the level time stamped at loading, so that test sets the engine's
// clock itself and puts it back at the end.
TEST(SoundWave, ReadsChunksAndReportsBrokenFiles) {
    const std::string pcm = qvtest::TonePcm(22050, 1, 16, 50); // 100 bytes
    // RIFF pads a chunk of odd size to an even one. A reader that stepped only 3 bytes would miss
    // the data chunk behind it.
    const std::string odd(3, 'x');
    struct Case {
        const char* name;
        std::string file; // empty: no file at all
        bool loads;
        DWORD dataSize;
        WORD bits;
        const char* console;
    } cases[] = {
        {"missing", "", false, 0, 0, "ERR #1: There's no disk file!\n"},
        {"no_fmt", Riff(WavChunk("data", pcm)), false, 0, 0, "ERR #2: format chunk wrong\nERR #3: data chunk wrong\n"},
        {"no_data", Riff(WavFormat(22050, 1, 16)), false, 0, 0, "ERR #3: data chunk wrong\n"},
        {"odd_chunk", Riff(WavFormat(22050, 1, 16) + WavChunk("junk", odd) + WavChunk("data", pcm)), true, 100, 16, ""},
        {"list_chunk", Riff(WavFormat(22050, 1, 16) + WavChunk("LIST", "INFOISFT\4\0\0\0qv\0\0") + WavChunk("data", pcm)),
         true, 100, 16, ""},
        {"bits24", Riff(WavFormat(22050, 1, 24) + WavChunk("data", pcm)), true, 100, 24, ""},
        // a data chunk that claims more than the file holds keeps the bytes there
        {"cut_data", Riff(WavFormat(22050, 1, 16) + "data" + std::string("\xE8\x03\0\0", 4) + pcm), true, 100, 16, ""},
        // the later format chunk wins
        {"two_fmt", Riff(WavFormat(22050, 1, 16) + WavFormat(44100, 2, 8) + WavChunk("data", pcm)), true, 100, 8, ""},
    };
    for (const Case& c : cases) {
        qvtest::TempTree tree;
        if (!c.file.empty()) tree.Write("s.wav", c.file);
        CSoundWave wave;
        // Written as s.wav and asked for as S.WAV, so the lookup must ignore case.
        EXPECT_EQ(wave.LoadWaveFromFile("S.WAV"), c.loads) << c.name;
        // In cut_data the header bytes E8 03 claim 1000 bytes, but 100 follow, and 100 is what
        // must be reported.
        EXPECT_EQ(wave.m_dwDataSize, c.dataSize) << c.name;
        // A failed load leaves no format behind: no_data has a good 16-bit format chunk and still
        // ends with 0 bits.
        EXPECT_EQ(wave.wfx.wBitsPerSample, c.bits) << c.name;
        EXPECT_EQ(tree.Read("!console.txt"), c.console) << c.name;
        if (c.loads) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(wave.m_pReadedWaveData), 100), pcm) << c.name;
        }
    }
}

TEST(SoundCache, FindsInAnyCaseAndReplacesTheEarliestWhenFull) {
    qvtest::TempTree tree;
    tree.Write("a.wav", qvtest::ToneWav(22050, 1, 16, 10));
    tree.Write("broken.wav", "RIFF");
    CSoundCache& cache = SoundCache;
    // Empties what earlier tests may have cached, so a.wav takes entry 0 and the counts below
    // start from nothing.
    cache.FreeAll();
    Engine.fLevelTime = 0.0f;
    EXPECT_FALSE(cache.LoadToCache(nullptr));
    EXPECT_TRUE(cache.LoadToCache("a.wav"));
    EXPECT_TRUE(cache.IsInCache("A.WAV"));
    EXPECT_TRUE(cache.LoadToCache("A.Wav")); // already there
    EXPECT_EQ(cache.UsedEntries(), 1);
    EXPECT_FALSE(cache.LoadToCache("broken.wav"));
    EXPECT_NE(tree.Read("!console.txt").find("ERROR in CSoundCache::LoadToCache(): LoadWaveFromFile() failed...\n"
                                             "broken.wav\n"),
              std::string::npos);
    // A failed load uses up no entry.
    EXPECT_EQ(cache.UsedEntries(), 1);

    // Fill every entry at level time 0: the next two loads take entries 0 and 1, the earliest.
    const std::string small = qvtest::ToneWav(22050, 1, 16, 2);
    for (int i = 1; i <= CSoundCache::kEntries + 1; ++i) tree.Write("w" + std::to_string(i) + ".wav", small);
    // With a.wav in entry 0, loading w1 to w(kEntries - 1) fills the table exactly, w1 going to
    // entry 1.
    for (int i = 1; i < CSoundCache::kEntries; ++i)
        ASSERT_TRUE(cache.LoadToCache(("w" + std::to_string(i) + ".wav").c_str())) << i;
    EXPECT_EQ(cache.UsedEntries(), CSoundCache::kEntries);
    Engine.fLevelTime = 5.0f;
    // The file names rely on kEntries being 550: w550 is then the first file not loaded yet. All
    // stamps are 0, and the tie goes to the lowest entry.
    ASSERT_TRUE(cache.LoadToCache("w550.wav"));
    EXPECT_STREQ(cache.m_Entries[0].szName, "w550.wav");
    EXPECT_FALSE(cache.IsInCache("a.wav"));
    // Entry 0 now carries the stamp 5, so entry 1 is the earliest.
    ASSERT_TRUE(cache.LoadToCache("w551.wav"));
    EXPECT_STREQ(cache.m_Entries[1].szName, "w551.wav");
    EXPECT_FALSE(cache.IsInCache("w1.wav"));
    EXPECT_DOUBLE_EQ(cache.m_Entries[1].dLoadTime, 5.0);
    cache.FreeAll();
    Engine.fLevelTime = 0.0f;
    EXPECT_EQ(cache.UsedEntries(), 0);
}

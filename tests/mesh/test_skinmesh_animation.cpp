// The BINA animation format (reader, writer) and the keyframe sampler, through real files.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/SkinMeshAnimation.h"
#include "mesh/SkinMeshMgr.h"
#include "support/MathExpect.h"
#include "support/TempTree.h"
#include "support/BinaBytes.h"

using qvtest::BinaBytes;
using qvtest::OneTrackClip;

namespace {

// Load sends bytes through a real file, from which the reader fills the record and creates the
// link fields. Sample then writes its results into those link fields, and a test finds them again
// by track name through Field.
class BinaTest : public testing::Test {
protected:
    // anim is declared without an initializer, so it is reset before a test or TearDown touches
    // it.
    void SetUp() { ResetAnimationRecord(&anim); }
    void TearDown() {
        // The first test has already freed its clip by the time this runs, so Free must accept a
        // record that it has emptied before.
        ESkinMeshAnimation::Free(&anim);
        FreeAllLinkFields(&list);
    }
    bool Load(const std::string& bytes, const char* name = "clip.bin") {
        tree.Write(name, bytes);
        return ESkinMeshAnimation::Load_Animation_From_Bin_File(&list, name, &anim);
    }
    strSkinMeshChannel Channel(double time, bool loop, int index = 0) {
        // Value-initialised, so the loop count and the finished flag start at zero and whatever a
        // test reads there comes from its own Sample call.
        strSkinMeshChannel c{};
        c.dTime = time;
        c.bLoop = loop;
        c.iChannel = index;
        return c;
    }
    strLinkField* Field(const char* name) {
        strLinkField* field = nullptr;
        FindLinkField(list, name, &field);
        return field;
    }

    qvtest::TempTree tree;
    strLinkField* list = nullptr;
    strSkinMeshAnimation anim;
};

} // namespace

TEST_F(BinaTest, OneTrackClipSamplesLoopingAndOnce) {
    const std::string clip = OneTrackClip();
    // 28 bytes of header, 128 of name, 40 for ten floats, 12 for three key counts, and 32 for two
    // translation keys of 16 bytes each (a time and a vector).
    ASSERT_EQ(clip.size(), 240u);
    // The counter is shared by the whole process, so the test compares against its value at the
    // start and not against zero.
    const DWORD memoryBefore = SkinMeshMgr.dwAnimationMemory;
    ASSERT_TRUE(Load(clip));
    EXPECT_EQ(anim.iNumNodes, 1u);
    EXPECT_GT(SkinMeshMgr.dwAnimationMemory, memoryBefore);
    strLinkField* bip = Field("bip01"); // names match without case
    ASSERT_NE(bip, nullptr);

    struct Case {
        double time;
        bool loop;
        D3DXVECTOR3 t;
        int loops;
        bool finished;
    };
    // The clip moves x from 0 to 10 in one second. Looping, 1.25 wraps to 0.25 and counts one
    // loop, giving 2.5 again; played once, 1.5 stays on the last key at 10 and is finished.
    const Case cases[] = {
        {0.25, true, {2.5f, 0, 0}, 0, false},
        {1.25, true, {2.5f, 0, 0}, 1, false},
        {1.0, false, {10, 0, 0}, 0, false}, // exactly the period is not finished
        {1.5, false, {10, 0, 0}, 0, true},
    };
    for (const Case& c : cases) {
        strSkinMeshChannel channel = Channel(c.time, c.loop);
        // Clears what the previous case left in the fields, so the values below come from this
        // Sample call alone.
        ResetAllLinkFields(list);
        ESkinMeshAnimation::Sample(&anim, &channel);
        qvtest::ExpectVec(bip->vT, c.t, 1e-4f);
        EXPECT_EQ(channel.iLoopCount, c.loops) << c.time;
        EXPECT_EQ(channel.bFinished != 0, c.finished) << c.time;
        // The sampled translation must also reach the matrix, where _41 is the x of the
        // translation row.
        EXPECT_FLOAT_EQ(bip->mTransform._41, c.t.x);
    }
    ESkinMeshAnimation::Free(&anim);
    EXPECT_EQ(SkinMeshMgr.dwAnimationMemory, memoryBefore);
}

TEST_F(BinaTest, LowerCaseMagicLoadsAndForeignFilesFailWithTheirLines) {
    std::string lower = OneTrackClip();
    lower.replace(0, 4, "bina");
    EXPECT_TRUE(Load(lower));

    std::string foreign = OneTrackClip();
    foreign.replace(0, 4, "RIFF");
    EXPECT_FALSE(Load(foreign, "foreign.bin"));
    // The record still held the lower-case clip with its one track, so a failed load has to leave
    // an empty record and not the earlier contents.
    EXPECT_EQ(anim.iNumNodes, 0u);
    std::string version = OneTrackClip();
    // Byte 4 is the low byte of the little-endian version that follows the magic, so this turns
    // version 2 into 3.
    version[4] = 3;
    EXPECT_FALSE(Load(version, "v3.bin"));
    EXPECT_FALSE(ESkinMeshAnimation::Load_Animation_From_Bin_File(&list, "missing.bin", &anim));

    const std::string log = tree.Read("!console.txt");
    EXPECT_NE(log.find("File is not BIN animation!, AnimFile=foreign.bin"), std::string::npos);
    EXPECT_NE(log.find("Wrong version of file format!, AnimFile=v3.bin"), std::string::npos);
    EXPECT_EQ(log.find("missing.bin"), std::string::npos); // a missing file says nothing
}

TEST_F(BinaTest, EveryShorterPrefixFailsCleanly) {
    const std::string clip = OneTrackClip();
    const DWORD memoryBefore = SkinMeshMgr.dwAnimationMemory;
    const DWORD loadedBefore = SkinMeshMgr.m_iTotalNumberOfLoadedAnimations;
    // Cuts the file at each length from 0 to 239, which ends it inside the header, the name, the
    // counts and the keys in turn.
    for (size_t n = 0; n < clip.size(); ++n) {
        EXPECT_FALSE(Load(clip.substr(0, n))) << n;
        EXPECT_EQ(anim.iNumNodes, 0u) << n;
        EXPECT_EQ(anim.pNodeAnims, nullptr) << n;
    }
    // Compared after the loop, so that even a small amount kept by one failed load would show up
    // here.
    EXPECT_EQ(SkinMeshMgr.dwAnimationMemory, memoryBefore);
    EXPECT_EQ(SkinMeshMgr.m_iTotalNumberOfLoadedAnimations, loadedBefore);
}

TEST_F(BinaTest, CountsBeyondTheFileFailWithoutAllocating) {
    BinaBytes huge;
    // Announces 4294967295 tracks in a file that ends with its 28-byte header.
    huge.Raw("BINA", 4).Put<uint32_t>(2).Put<uint32_t>(0xFFFFFFFFu).Put(30.0).Put(1.0);
    EXPECT_FALSE(Load(huge.bytes));
    BinaBytes keys;
    keys.Raw("BINA", 4).Put<uint32_t>(2).Put<uint32_t>(1).Put(30.0).Put(1.0).Name("Bip01");
    for (int i = 0; i < 10; ++i) keys.Put(0.0f);
    // 0x40000000 keys of 16 bytes make 2^34 bytes, which is 0 in 32-bit arithmetic. A size check
    // that wrapped like this would take the keys for present.
    keys.Put<uint32_t>(0x40000000u).Put<uint32_t>(0).Put<uint32_t>(0);
    EXPECT_FALSE(Load(keys.bytes));
}

TEST_F(BinaTest, UnterminatedTrackNameIsCutAtItsLastByte) {
    std::string clip = OneTrackClip();
    // The first track's name starts at 28, after magic, version, count and two doubles (4 + 4 + 4
    // + 8 + 8). Filling its 128 bytes leaves no terminator, and the reader must give up the last
    // byte for one.
    std::memset(&clip[28], 'A', 128);
    ASSERT_TRUE(Load(clip));
    EXPECT_EQ(std::strlen(anim.pNodeAnims[0].szName), 127u);
}

TEST_F(BinaTest, ZeroTracksLoadAndWriteBothDoubles) {
    BinaBytes empty;
    // The input ends right after the track count, at 12 bytes. With no tracks the reader does not
    // ask for the two doubles, but the writer adds them: 12 + 16 = 28.
    empty.Raw("BINA", 4).Put<uint32_t>(2).Put<uint32_t>(0);
    ASSERT_TRUE(Load(empty.bytes));
    EXPECT_EQ(anim.dPeriod, 0.0);
    ASSERT_TRUE(ESkinMeshAnimation::Save_Animation_To_Bin_File(&anim, "out.bin"));
    EXPECT_EQ(tree.Read("out.bin").size(), 28u);
}

TEST_F(BinaTest, WriteThenReadIsByteExact) {
    BinaBytes b;
    b.Raw("BINA", 4).Put<uint32_t>(2).Put<uint32_t>(2).Put(30.0).Put(2.0);
    b.TranslationTrack("Bip01", {0.0f, 30.0f, 60.0f}, {D3DXVECTOR3(0, 1, 2), D3DXVECTOR3(3, 4, 5), {6, 7, 8}});
    // A track with rotation and scale keys too.
    b.Name("Bip01_Spine");
    for (float f : {1.f, 2.f, 3.f, 0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f}) b.Put(f);
    // One translation key, two rotation keys and one scale key. The times follow in that order (0,
    // then 0 and 60, then 0), and after them the values: 3 + 2 * 4 + 3 = 14 floats.
    b.Put<uint32_t>(1).Put<uint32_t>(2).Put<uint32_t>(1);
    for (float f : {0.f, 0.f, 60.f, 0.f}) b.Put(f);
    for (float f : {1.f, 2.f, 3.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.7071f, 0.f, 0.7071f, 2.f, 2.f, 2.f}) b.Put(f);
    ASSERT_TRUE(Load(b.bytes));
    ASSERT_TRUE(ESkinMeshAnimation::Save_Animation_To_Bin_File(&anim, "copy.bin"));
    EXPECT_EQ(tree.Read("copy.bin"), b.bytes);
}

TEST_F(BinaTest, KeySearchEdgeCases) {
    BinaBytes b;
    b.Raw("BINA", 4).Put<uint32_t>(2).Put<uint32_t>(3).Put(30.0).Put(2.0);
    b.TranslationTrack("single", {15.0f}, {D3DXVECTOR3(4, 4, 4)});
    b.TranslationTrack("late", {30.0f, 60.0f}, {D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(2, 0, 0)});
    b.TranslationTrack("same", {0.0f, 30.0f, 30.0f, 60.0f},
                       {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(5, 0, 0), D3DXVECTOR3(7, 0, 0), D3DXVECTOR3(9, 0, 0)});
    ASSERT_TRUE(Load(b.bytes));
    struct Case {
        const char* track;
        double time;
        float x;
    };
    // Key times are in ticks, 30 to the second. Time 1.5 is tick 45, halfway between the keys of
    // "late" at 30 and 60, hence 1.5; time 0.5 is tick 15, before its first key.
    const Case cases[] = {
        {"single", 0.0, 4}, {"single", 1.9, 4}, // one key: its value at every time
        {"late", 0.5, 2},                       // before the first key: the last key
        {"late", 1.5, 1.5f},
        {"same", 1.0, 5}, // equal neighbouring times: the earlier key
    };
    for (const Case& c : cases) {
        strSkinMeshChannel channel = Channel(c.time, false);
        ResetAllLinkFields(list);
        ESkinMeshAnimation::Sample(&anim, &channel);
        EXPECT_FLOAT_EQ(Field(c.track)->vT.x, c.x) << c.track << " " << c.time;
    }
}

TEST_F(BinaTest, ChannelsSampleOnlyTheirBodyPartAndZeroPeriodLoopsAtZero) {
    BinaBytes b;
    b.Raw("BINA", 4).Put<uint32_t>(2).Put<uint32_t>(1).Put(30.0).Put(0.0);
    b.TranslationTrack("arm", {0.0f, 30.0f}, {D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(2, 0, 0)});
    ASSERT_TRUE(Load(b.bytes));
    strLinkField* arm = Field("arm");
    // Set by hand after loading, so the outcome does not hang on the flags the field had before.
    arm->bUpper = 1;
    arm->bLower = 0;
    arm->bFace = 0;
    for (int index : {0, 1, 2, 3}) {
        strSkinMeshChannel channel = Channel(5.0, true, index);
        ResetAllLinkFields(list);
        ESkinMeshAnimation::Sample(&anim, &channel);
        // With a period of zero there is nothing to wrap 5.0 into, so the local time has to come
        // out as exactly 0 and not as the result of a division by zero.
        EXPECT_EQ(channel.dLocalTime, 0.0);
        // Channels 0 and 1 drive an upper-body field and read the key at tick 0, where x is 1.
        // Channels 2 and 3 leave the field at its reset value of 0.
        EXPECT_FLOAT_EQ(arm->vT.x, index <= 1 ? 1.0f : 0.0f) << index;
    }
}

// The controls of post-processing without a device: the black-and-white view and its
// list, the auto-focus, and the saved section's bytes and round trip.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/SaveStream.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "platform/win/paths.h"
#include "player/Bronie.h"
#include "player/ItemMgr.h"
#include "player/Stick.h"
#include "render/PostProcess.h"
#include "render/WeaponAim.h"
#include "support/TempTree.h"

namespace {

// The tests own the ten engine slots from 200 to 209.
constexpr int kFirstSlot = 200;

// PostProcess is used here without creating any resources: a test sets m_bCreated by hand when it
// needs the focus to run. Ten engine records are filled in directly as objects for the colour
// list, and the save tests pass real bytes through a file in the temporary tree.
class PostProcessControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        PostProcess = EPostProcess();
        savedFarZ = Camera.GetFarZ();
        for (int i = 0; i < 10; ++i) {
            HOBJECT h = Engine.Slot(kFirstSlot + i);
            ZeroRecord(h);
            h->bUsed = 1;
            // The id has to tell the slots apart, because a saved list holds ids and loading has
            // to find the same records again. The first word differs from slot to slot and the
            // third is the slot's own number.
            h->PESEL[0] = 32000u + DWORD(i);
            h->PESEL[2] = DWORD(kFirstSlot + i);
        }
    }
    void TearDown() override {
        for (int i = 0; i < 10; ++i) ZeroRecord(Engine.Slot(kFirstSlot + i));
        PostProcess = EPostProcess();
        // Tests point Bronie at an item on their own stack, so the pointer has to be dropped here
        // along with the other globals they change.
        WeaponAim.m_bTargetMode = 0;
        Bronie.m_pActBron = nullptr;
        Bronie.m_dwWeaponState = 0;
        Engine.fFrameTime = 0.0f;
        Camera.SetFarZ(savedFarZ);
    }
    static HOBJECT Object(int i) { return Engine.Slot(kFirstSlot + i); }

    std::string Saved() {
        FILE* file = qvplat::FileOpen("pp.sav", "wb");
        PostProcess.Save(file);
        std::fclose(file);
        return tree.Read("pp.sav");
    }
    // Loads the bytes followed by a marker the next section would read.
    DWORD LoadThenReadNext(const std::string& bytes) {
        // The marker is 42 as a little-endian DWORD. Its length is given because the zero bytes
        // would otherwise end the string after one character.
        tree.Write("pp.sav", bytes + std::string("\x2A\0\0\0", 4));
        FILE* file = qvplat::FileOpen("pp.sav", "rb");
        g_bSaveReadError = false;
        PostProcess.Load(file);
        DWORD next = 0;
        // The read starts where Load stopped, so the result is 42 only if Load consumed exactly
        // its own section.
        ReadDword(file, &next);
        std::fclose(file);
        return next;
    }

    qvtest::TempTree tree;
    float savedFarZ = 0.0f;
};

TEST_F(PostProcessControlsTest, TheBlackAndWhiteListAndSwitches) {
    // Nine objects are offered to a list of eight, so objects 0 to 7 go in and object 8 is left
    // out.
    for (int i = 0; i < 9; ++i) PostProcess.AddBWObject(Object(i));
    EXPECT_EQ(PostProcess.m_nBWObjects, 8u) << "a ninth object is ignored";
    EXPECT_TRUE(PostProcess.IsBWObject(Object(7)));
    EXPECT_FALSE(PostProcess.IsBWObject(Object(8)));
    PostProcess.ClearBWObjects();
    PostProcess.AddBWObject(nullptr);
    // The record stays in its slot and only its used flag is cleared, so the handle is not null
    // and the refusal has to come from the flag.
    Object(9)->bUsed = 0;
    PostProcess.AddBWObject(Object(9));
    EXPECT_EQ(PostProcess.m_nBWObjects, 0u) << "null and unused records change nothing";
    EXPECT_FALSE(PostProcess.IsBWObject(Object(9)));

    WeaponAim.m_bTargetMode = 1;
    PostProcess.SetBW(true);
    EXPECT_EQ(WeaponAim.m_bTargetMode, 0) << "a scripted view ends the target mode first";
    EXPECT_TRUE(PostProcess.m_bBW && PostProcess.m_bBWScripted);
    // The argument tells who is asking: true for a script, false for the target mode. Only the
    // scripted clear ends a scripted view, and it resets both flags.
    PostProcess.ClearBW(false);
    EXPECT_TRUE(PostProcess.m_bBW) << "the target mode's clear leaves a scripted view on";
    PostProcess.ClearBW(true);
    EXPECT_FALSE(PostProcess.m_bBW || PostProcess.m_bBWScripted);

    WeaponAim.m_bTargetMode = 1;
    PostProcess.SetBW(false);
    EXPECT_EQ(WeaponAim.m_bTargetMode, 1) << "the target mode's own view leaves it on";
    PostProcess.ClearBW(false);
    EXPECT_FALSE(PostProcess.m_bBW);
}

TEST_F(PostProcessControlsTest, TheFocusFollowsTheRayAndJumpsForTheSights) {
    PostProcess.m_bCreated = 1;
    Camera.SetFarZ(300.0f);
    Engine.fFrameTime = 1.0f;
    // The distance starts at 2000 and moves by far plane times frame time, 300 * 1 here, giving
    // 2300. The second step would reach 2600 and is held at the target of 2500.
    PostProcess.UpdateAutoFocus();
    EXPECT_FLOAT_EQ(PostProcess.m_fFocalTarget, 2500.0f) << "a missed ray aims at 2500";
    EXPECT_FLOAT_EQ(PostProcess.m_fFocalDist, 2300.0f) << "far-plane units per second";
    EXPECT_FLOAT_EQ(PostProcess.m_fFocalRange, 5000.0f);
    PostProcess.UpdateAutoFocus();
    EXPECT_FLOAT_EQ(PostProcess.m_fFocalDist, 2500.0f) << "and never past the target";

    strItem weapon{};
    Bronie.m_pActBron = &weapon;
    Bronie.m_dwWeaponState = 1;
    PostProcess.UpdateAutoFocus();
    EXPECT_FLOAT_EQ(PostProcess.m_fFocalDist, 16.0f) << "the sights focus at once";
    EXPECT_FLOAT_EQ(PostProcess.m_fFocalRange, 128.0f);

    // The sights are down again, so a running update would start to move the distance away; it
    // stays at 16 because the call does nothing.
    PostProcess.m_bCreated = 0;
    Bronie.m_dwWeaponState = 0;
    PostProcess.UpdateAutoFocus();
    EXPECT_FLOAT_EQ(PostProcess.m_fFocalDist, 16.0f) << "nothing while post-processing is not made";
}

// In cover the focus rests on the body only while it reloads; aiming round the corner
// focuses along the ray (missed: it moves 300 a second towards 2500) as walking does,
// and the weapon's sight state counts only out of cover.
TEST_F(PostProcessControlsTest, InCoverTheFocusRestsOnTheBodyWhileItReloads) {
    PostProcess.m_bCreated = 1;
    Camera.SetFarZ(300.0f);
    Engine.fFrameTime = 1.0f;
    const D3DXVECTOR3 eye(0.0f, 0.0f, 0.0f);
    Camera.SetPosition(&eye);
    strItem weapon{};
    Bronie.m_pActBron = &weapon;
    // Out of cover this state would pull the focus to 16, so the distances below also show that
    // cover overrides it.
    Bronie.m_dwWeaponState = 1;
    Stick.m_bOn = 1;
    // The pivot is sqrt(30 * 30 + 40 * 40) = 50 units from the camera at the origin.
    Stick.m_vPivot = D3DXVECTOR3(30.0f, 40.0f, 0.0f);
    struct Case {
        DWORD state;
        // Each row starts from the distance the row above left: 50 at once on the body, then 50 +
        // 300 = 350 and 350 + 300 = 650 along the ray. Reordering them changes the expected
        // numbers.
        float focus, range;
    } cases[] = {{STICK_RELOAD, 50.0f, 128.0f}, {STICK_AIM_LEFT, 350.0f, 5000.0f}, {STICK_STANDING, 650.0f, 5000.0f}};
    for (const Case& c : cases) {
        Stick.m_dwState = c.state;
        PostProcess.UpdateAutoFocus();
        EXPECT_FLOAT_EQ(PostProcess.m_fFocalDist, c.focus) << "state " << c.state;
        EXPECT_FLOAT_EQ(PostProcess.m_fFocalRange, c.range) << "state " << c.state;
    }
    // TearDown does not touch Stick, so the test puts it back itself.
    Stick.m_bOn = 0;
    Stick.m_dwState = STICK_ENTERING;
    Stick.m_vPivot = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

TEST_F(PostProcessControlsTest, TheSavedSectionsBytes) {
    PostProcess.SetAOIntensity(1.5f);
    const std::string empty = Saved();
    // Five single bytes come first, then the object count at offset 5 and four floats from offset
    // 9, 9 + 16 = 25 in all. The fourth float therefore begins at 21.
    ASSERT_EQ(empty.size(), 25u) << "no objects: the section ends after the fourth float";
    float intensity = 0.0f;
    std::memcpy(&intensity, empty.data() + 21, 4);
    EXPECT_FLOAT_EQ(intensity, 1500.0f) << "stored times 1000";

    PostProcess.m_bScriptedMotionBlur = 1;
    PostProcess.SetBW(true);
    PostProcess.m_bMonochrome = 1;
    PostProcess.m_bMotionBlur = 0;
    PostProcess.m_fRedFlash = 0.25f;
    PostProcess.m_fBlurTime = 0.5f;
    PostProcess.SetAODepth(7.0f);
    PostProcess.AddBWObject(Object(3));
    PostProcess.AddBWObject(Object(5));
    const std::string saved = Saved();
    // Each listed object adds its 12-byte id after the floats, 24 bytes for two.
    ASSERT_EQ(saved.size(), 25u + 24u);
    const EPostProcess written = PostProcess;
    // The object is reset before loading, so the values checked below can only come from the
    // bytes.
    PostProcess = EPostProcess();
    EXPECT_EQ(LoadThenReadNext(saved), 42u);
    EXPECT_FALSE(g_bSaveReadError);
    EXPECT_EQ(PostProcess.m_bScriptedMotionBlur, written.m_bScriptedMotionBlur);
    EXPECT_EQ(PostProcess.m_bBWScripted, 1);
    EXPECT_EQ(PostProcess.m_bBW, 1);
    EXPECT_EQ(PostProcess.m_bMonochrome, 1);
    EXPECT_EQ(PostProcess.m_bMotionBlur, 0);
    EXPECT_FLOAT_EQ(PostProcess.m_fRedFlash, 0.25f);
    EXPECT_FLOAT_EQ(PostProcess.m_fBlurTime, 0.5f);
    EXPECT_FLOAT_EQ(PostProcess.m_fAODepth, 7.0f);
    EXPECT_FLOAT_EQ(PostProcess.GetAOIntensity(), 1.5f);
    ASSERT_EQ(PostProcess.m_nBWObjects, 2u);
    // The ids are turned back into the same engine records, in the order they were added.
    EXPECT_EQ(PostProcess.m_BWObjects[0], Object(3));
    EXPECT_EQ(PostProcess.m_BWObjects[1], Object(5));
}

// A hand-edited count of 9 keeps 8 objects and reads past the ninth, so the next
// section starts where it should.
TEST_F(PostProcessControlsTest, ACountAboveEightKeepsEightAndStaysInStep) {
    for (int i = 0; i < 8; ++i) PostProcess.AddBWObject(Object(i));
    std::string saved = Saved();
    const DWORD nine = 9;
    // The count lies right after the five single bytes, so only it is overwritten, and the eight
    // ids behind the floats stay valid.
    std::memcpy(saved.data() + 5, &nine, 4);
    const HOBJECT ninth = Object(8);
    // The ninth id is added so the file really holds what the count promises. If Load stopped
    // after eight, the next DWORD would be the first word of this id, 32008, and not 42.
    saved += std::string(reinterpret_cast<const char*>(ninth->PESEL), 12);
    PostProcess = EPostProcess();
    EXPECT_EQ(LoadThenReadNext(saved), 42u);
    EXPECT_FALSE(g_bSaveReadError);
    EXPECT_EQ(PostProcess.m_nBWObjects, 8u);
    EXPECT_EQ(PostProcess.m_BWObjects[7], Object(7));
    EXPECT_FALSE(PostProcess.IsBWObject(ninth));
}

} // namespace

// The camera carries the listener: a sound to the world's +x is heard on the right while
// the camera looks along +z and on the left once it has turned round, the listener
// following the camera four times a second.
#include <gtest/gtest.h>

#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "support/AudioFiles.h"
#include "support/CameraView.h"
#include "support/TempTree.h"

namespace {

class CameraListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.Write("tone.wav", qvtest::ToneWav(44100, 1, 16, 44100));
        saved = g_Settings;
        g_Settings.sound = true;
    }
    void TearDown() override {
        g_Settings = saved;
        Camera.fListenerTimer = 0.0f;
    }

    // The frame's listener update after `seconds`.
    static void Frame(float seconds) {
        Engine.fFrameTime = seconds;
        Camera.UpdateListener();
    }

    // Left and right levels of the steady tone.
    static qvtest::Levels Heard() {
        qvplat::test::RenderSound(2048); // gains ramp over the first mixes
        return qvtest::Measure(qvplat::test::RenderSound(4410));
    }

    qvtest::TempTree tree;
    qvtest::LoopbackSound device;
    GameSettings saved{};
};

TEST_F(CameraListenerTest, TheCameraMovesAndTurnsTheListener) {
    const D3DXVECTOR3 eye(0.0f, 0.0f, 0.0f);
    qvtest::LookFrom(eye, D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    Camera.fListenerTimer = 0.0f;
    Frame(0.02f);
    EXPECT_EQ(SoundMgr.m_vListenerPos, eye);
    const D3DXVECTOR3 east(300.0f, 0.0f, 0.0f);
    strSound* sound = SoundMgr.CreateSound3DAt("tone.wav", &east, 1000.0f, true, false);
    ASSERT_NE(sound, nullptr);
    const qvtest::Levels ahead = Heard();
    EXPECT_GT(ahead.right, 2.0 * ahead.left);

    // Turned round and moved: the listener follows only when its quarter second is up.
    const D3DXVECTOR3 moved(0.0f, 0.0f, 50.0f);
    qvtest::LookFrom(moved, D3DXVECTOR3(0.0f, 0.0f, -1.0f));
    Frame(0.1f);
    EXPECT_EQ(SoundMgr.m_vListenerPos, eye) << "within the quarter second";
    Frame(0.2f);
    EXPECT_EQ(SoundMgr.m_vListenerPos, moved);
    const qvtest::Levels turned = Heard();
    EXPECT_GT(turned.left, 2.0 * turned.right);
    SoundMgr.DeleteSound(sound);
}

} // namespace

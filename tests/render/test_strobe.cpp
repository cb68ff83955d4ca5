// The strobe lights' five slots: which slot a flash takes, how slots count down and
// where an expired one is put.
#include <gtest/gtest.h>

#include <algorithm>

#include "render/Renderer.h"

namespace {

class StrobeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::fill(std::begin(Renderer.m_fStroboTime), std::end(Renderer.m_fStroboTime), 0.0f);
        std::fill(std::begin(Renderer.m_vStroboPos), std::end(Renderer.m_vStroboPos), D3DXVECTOR3(0, 0, 0));
        Renderer.m_bStrobo = 0;
    }

    static void Flash(float x) {
        const D3DXVECTOR3 at(x, 10.0f, 0.0f);
        Renderer.AddStroboLight(&at);
    }

    static void Pass(float seconds) {
        Renderer.m_fFrameTime = seconds;
        Renderer.UpdateStroboLights();
    }
};

// Flashes 10 ms apart fill the free slots in order; the sixth, still within 0.08 s of
// the first, replaces the slot with the least time left, the first one.
TEST_F(StrobeTest, TheSixthFlashReplacesTheSlotWithLeastTime) {
    for (int i = 0; i < 5; ++i) {
        Flash(float(i));
        Pass(0.01f);
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(Renderer.m_vStroboPos[i].x, float(i));
        EXPECT_NEAR(Renderer.m_fStroboTime[i], 0.07f - 0.01f * float(4 - i), 1e-6f) << i;
    }
    Flash(5.0f);
    EXPECT_FLOAT_EQ(Renderer.m_vStroboPos[0].x, 5.0f);
    EXPECT_FLOAT_EQ(Renderer.m_fStroboTime[0], ERenderer::kStroboTime);
    EXPECT_FLOAT_EQ(Renderer.m_vStroboPos[1].x, 1.0f);
}

// An expired slot is put far below the world at 0 seconds; the strobe passes still run
// (a time of 0 counts), and a flash while every slot has expired takes slot 0.
TEST_F(StrobeTest, ExpiredSlotsSinkOutOfTheWorldAndTheNextFlashTakesSlotZero) {
    Flash(1.0f);
    Pass(0.05f);
    EXPECT_EQ(Renderer.m_bStrobo, 1);
    EXPECT_FLOAT_EQ(Renderer.m_vStroboPos[0].y, 10.0f) << "still flashing after 0.05 s";
    Pass(0.05f);
    EXPECT_FLOAT_EQ(Renderer.m_fStroboTime[0], 0.0f);
    EXPECT_FLOAT_EQ(Renderer.m_vStroboPos[0].y, -1.0e9f);
    EXPECT_EQ(Renderer.m_bStrobo, 1);

    for (float& time : Renderer.m_fStroboTime) time = 1.5f; // no slot below 1 second
    Flash(2.0f);
    EXPECT_FLOAT_EQ(Renderer.m_vStroboPos[0].x, 2.0f);
    EXPECT_FLOAT_EQ(Renderer.m_fStroboTime[0], ERenderer::kStroboTime);
}

} // namespace

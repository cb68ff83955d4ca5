// The sky projector's slots without a device: which slot a number reaches, when a slot's
// matrices are recomputed as the camera moves, and its light direction.
#include <gtest/gtest.h>

#include "app/Settings.h"
#include "engine/Camera.h"
#include "engine/Env.h"
#include "render/SkyProjector.h"

namespace {

class SkyProjectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedSettings = g_Settings;
        savedDirection = Environment.vSkyLightDirection[0];
        savedOn = Environment.bSkyLightUse[0];
        Environment.bSkyLightUse[0] = 1;
        const D3DXVECTOR3 down(0, -1, 0);
        Environment.SetSkyLightDirection(0, &down);
        MoveCamera(0);
        projector.Create();
    }

    void TearDown() override {
        g_Settings = savedSettings;
        Environment.vSkyLightDirection[0] = savedDirection;
        Environment.bSkyLightUse[0] = savedOn;
        MoveCamera(0);
    }

    static void MoveCamera(float x) {
        const D3DXVECTOR3 at(x, 0, 0);
        Camera.SetPosition(&at);
    }

    ESkyProjector projector;
    GameSettings savedSettings;
    D3DXVECTOR3 savedDirection;
    BYTE savedOn = 0;
};

TEST_F(SkyProjectorTest, SlotNumbersOutsideTheTableReachTheDetailedSlot) {
    projector.SetSlotParams(5, 256, 300, 400, 0.5f);
    const int reads[] = {-1, 3, 7};
    for (int slot : reads) {
        DWORD size = 0, extent = 0, depth = 0;
        float epsilon = 0.0f;
        projector.GetSlotParams(slot, &size, &extent, &depth, &epsilon);
        EXPECT_EQ(size, 256u) << slot;
        EXPECT_EQ(extent, 300u) << slot;
        EXPECT_EQ(depth, 400u) << slot;
        EXPECT_FLOAT_EQ(epsilon, 0.5f) << slot;
    }
    DWORD size = 0;
    projector.GetSlotParams(0, &size, nullptr, nullptr, nullptr);
    EXPECT_EQ(size, 2048u) << "slot 0 keeps its default";
}

// Slots 0-2 move in steps: the first recalculation after Create always recomputes; then
// an eye 1023 units away keeps the matrices, 1024 recomputes and asks for a redraw.
// Forced recalculation and the detailed slot recompute on any move.
TEST_F(SkyProjectorTest, SlotsFollowTheCameraInStepsOf1024Units) {
    projector.Recalculate(0);
    EXPECT_EQ(projector.m_vEye[0], D3DXVECTOR3(0, 1000, 0)) << "half the default depth above the camera";
    MoveCamera(1030);
    projector.Recalculate(3);
    const struct {
        float x;
        bool everyFrame;
        DWORD slot;
        bool recomputed;
    } moves[] = {{1023, false, 0, false}, {1024, false, 0, true}, {1024 + 5, true, 0, true}, {1024 + 10, false, 3, true}};
    for (const auto& m : moves) {
        g_Settings.RecalculateSkyLightEveryFrame = m.everyFrame;
        projector.m_bRendered[m.slot] = 1;
        MoveCamera(m.x);
        projector.Recalculate(m.slot);
        EXPECT_EQ(projector.m_bRendered[m.slot] == 0, m.recomputed) << m.x;
        EXPECT_EQ(projector.m_vEye[m.slot].x == m.x, m.recomputed) << m.x;
    }
}

// A zero direction is divided by 1: the light direction stays zero and no value is
// lost to a division by zero.
TEST_F(SkyProjectorTest, AZeroSunDirectionIsDividedByOne) {
    const D3DXVECTOR3 zero(0, 0, 0);
    Environment.SetSkyLightDirection(0, &zero);
    MoveCamera(12.7f);
    projector.Recalculate(0);
    EXPECT_EQ(projector.m_vLightDir[0], zero);
    EXPECT_EQ(projector.m_vEye[0], D3DXVECTOR3(12, 0, 0)) << "the eye snapped to whole units";
    EXPECT_EQ(projector.m_bRendered[0], 0);
}

} // namespace

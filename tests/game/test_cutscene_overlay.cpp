// The cut-scene overlay drawn on a real device: fades and flashes over the phase clock,
// the black screen and the full-screen picture, read back from the frame.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/CutScene.h"
#include "game/HudFixture.h"

namespace {

class CutSceneOverlayTest : public qvtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        tree->Write("scripts/cutscenes/overlay.txt",
                    "scene overlay\nfirst_phase plain\n"
                    "phase fade_in\ntime 10\nfade_in 1 2\n"
                    "phase fade_out\ntime 10\nfade_out 1 2\n"
                    "phase flash_in\ntime 10\nflash_in 1 2\n"
                    "phase black\ntime 10\nblack\n"
                    "phase picture\ntime 10\non_screen bialy.tga\n"
                    "phase plain\ntime 10\n");
        scenes.LoadScripts();
        scenes.OnEnterWorld();
        scenes.m_pScene = scenes.FindScene("overlay");
        ASSERT_NE(scenes.m_pScene, nullptr);
    }

    void TearDown() override {
        scenes.Stop();
        scenes.FreeScripts();
        HudTest::TearDown();
    }

    // The grey level in the middle of a frame drawn over a dark grey background.
    int CentreLevel() {
        const auto pixels = DrawFrame([this] { scenes.RenderOverlay(); }, kBackground);
        return int(Pixel(pixels, 320, 240) & 0xFF);
    }

    static constexpr std::uint32_t kBackground = 0xFF404040;
    CCutScene scenes;
};

// A fade in is opaque until its start and then clears; a fade out stays black once done;
// a flash is the same in white; the picture covers the screen until its phase ends.
TEST_F(CutSceneOverlayTest, FadesFlashesAndThePictureFollowThePhaseClock) {
    const struct {
        const char* phase;
        float clock;
        int level;
    } cases[] = {
        {"fade_in", 0.5f, 0x00},  {"fade_in", 2.0f, 0x20},  {"fade_in", 3.5f, 0x40},  {"fade_out", 0.5f, 0x40},
        {"fade_out", 2.0f, 0x20}, {"fade_out", 5.0f, 0x00}, {"flash_in", 0.5f, 0xFF}, {"flash_in", 2.0f, 0x5F},
        {"black", 1.0f, 0x00},    {"picture", 1.0f, 0xFF},  {"plain", 1.0f, 0x40},
    };
    for (const auto& c : cases) {
        scenes.EndPhase();
        scenes.StartPhase(c.phase);
        ASSERT_TRUE(scenes.IsRunning()) << c.phase;
        scenes.m_fPhaseTime = c.clock;
        EXPECT_LE(std::abs(CentreLevel() - c.level), 3) << c.phase << " at " << c.clock;
    }
}

} // namespace

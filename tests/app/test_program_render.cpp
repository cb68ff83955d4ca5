// The whole program's picture: the demo world's sky once the level runs, the
// post-processing chain, which runs only while the simple lighting path is off, and the
// lowest tier chosen on a software rasteriser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "support/ProgramFixture.h"

namespace {

using qvtest::BmpMean;
using qvtest::kVideoFile;
using qvtest::MeanColour;
using qvtest::Program;
using qvtest::ProgramTest;

class ProgramRenderTest : public ProgramTest {
protected:
    // Post-processing is the middle tier's (the lowest has none); the other options stay
    // the lowest tier's.
    std::map<std::string, std::string> PostProcessingRun(const std::string& input, bool simpleShading) {
        tree.Write("save/video.cfg", kVideoFile);
        tree.Write("qv.cfg", tree.Read("qv.cfg") + "raporttechs 1\nSimpleShading " +
                                 (simpleShading ? "1" : "0") + "\n");
        auto env = Environment(input);
        env["QV_VIDEO_MEMORY_MB"] = "200";
        return env;
    }

    // Trace lines of the chain after the level's frame 151.
    int ChainRuns() const {
        std::istringstream trace(tree.Read("!techs.txt"));
        int runs = 0;
        for (std::string line; std::getline(trace, line);) runs += line == "EPostProcess::Render";
        return runs;
    }
};

// After level frame 200 the sky box's texture fills the top of the F8 screenshot, where
// the yard is open: blue and cloud white, not the grey of the fog the frame is cleared to.
// The chain of post-processing runs in the same frames.
TEST_F(ProgramRenderTest, TheSkyFillsTheOpenViewAndThePostProcessingChainRuns) {
    auto env = PostProcessingRun("45 key F8 down\n47 key F8 up\n50 close\n", false);
    env["QV_FRAME_MS"] = "25"; // the level's start is over by frame 40
    Program qv(tree, env);
    ExpectCleanEnd(qv.Wait());
    const std::string log = Log();
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("Nie ma mesha nieba"), std::string::npos);
    ASSERT_TRUE(tree.Exists("qv_screen0000.bmp")) << log;
    const std::string shot = tree.Read("qv_screen0000.bmp");
    for (int x0 : {0, 300, 600}) {
        const MeanColour top = BmpMean(shot, x0, 0, x0 + 200, 24);
        EXPECT_GT(top.b, top.r + 25) << x0 << ": " << top.r << " " << top.g << " " << top.b;
        EXPECT_GT(top.b, 150) << x0;
    }
    EXPECT_GT(ChainRuns(), 0);
}

TEST_F(ProgramRenderTest, SimpleShadingLeavesThePostProcessingChainIdle) {
    UseSmallWindow();
    Program qv(tree, PostProcessingRun("70 close\n", true));
    ExpectCleanEnd(qv.Wait());
    EXPECT_NE(tree.Read("!techs.txt").find("Before RenderSimpleMeshes"), std::string::npos) << "frames were drawn";
    EXPECT_EQ(ChainRuns(), 0);
}

// Under Xvfb the GL renderer is llvmpipe: with no video memory stated, a first run finds
// none and writes the lowest tier's options.
TEST_F(ProgramRenderTest, AFirstRunOnASoftwareRasteriserChoosesTheLowestTier) {
    UseSmallWindow();
    auto env = Environment("15 close\n");
    env.erase("QV_VIDEO_MEMORY_MB");
    ::unsetenv("QV_VIDEO_MEMORY_MB");
    Program qv(tree, env);
    ExpectCleanEnd(qv.Wait());
    EXPECT_EQ(tree.Read("save/video.cfg"), kVideoFile);
}

} // namespace

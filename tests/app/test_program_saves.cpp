// Saved games in the whole program: the quick-save key, a checkpoint zone run from the
// console, the last-checkpoint key, the continue prompt dismissed by the fire button;
// and the title menu's start with its music.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/ProgramFixture.h"

namespace {

using qvtest::BmpMean;
using qvtest::MeanColour;
using qvtest::Program;

class ProgramSavesTest : public qvtest::ProgramTest {
protected:
    static std::uint32_t U32(const std::string& bytes, size_t at) {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    }

    static std::string Saved(const std::string& text) {
        std::string bytes(4, '\0');
        const std::uint32_t n = std::uint32_t(text.size());
        std::memcpy(bytes.data(), &n, 4);
        return bytes + text;
    }

    bool NoTempFiles() const {
        for (const auto& entry : std::filesystem::directory_iterator(tree.Path() / "save"))
            if (entry.path().extension() == ".tmp") return false;
        return true;
    }
};

} // namespace

// Presented frames: the level runs from about frame 10, its start camera moves until about 35. F5 saves, the console runs the
// checkpoint zone's action, F9 loads that checkpoint behind the prompt (screenshot 0),
// the fire button dismisses it (screenshot 1 shows the world again).
TEST_F(ProgramSavesTest, QuickSaveCheckpointAndLoadingBehindTheContinuePrompt) {
    UseSmallWindow();
    int frame = 51;
    std::string input = "45 key F5 down\n48 key F5 up\n" + ConsoleCommand(&frame, "action checkpoint1");
    input += "66 key F9 down\n69 key F9 up\n76 key F8 down\n78 key F8 up\n"
             "82 button 0 down\n85 button 0 up\n92 key F8 down\n94 key F8 up\n100 close\n";
    // Frames of 25 ms: the level start's half-second camera move, during which nothing
    // is saved, is over by frame 40.
    auto env = Environment(input);
    env["QV_FRAME_MS"] = "25";
    Program qv(tree, env);
    ExpectCleanEnd(qv.Wait());
    const std::string log = Log();
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    const std::string quick = tree.Read("save/_quick.sav");
    ASSERT_GT(quick.size(), 100u) << log;
    EXPECT_EQ(quick.substr(0, 4), std::string("\x33\0\0\0", 4));
    EXPECT_EQ(quick.substr(9, 17), Saved("worlds\\test.w"));
    EXPECT_EQ(quick.substr(26, 14), Saved("Quick save"));
    EXPECT_EQ(quick.substr(quick.size() - 100, 8), std::string(8, '\0')) << "the tail's mouse buttons";
    const std::string thumbnail = tree.Read("save/_quick.bmp");
    ASSERT_GE(thumbnail.size(), 54u);
    EXPECT_EQ(thumbnail.substr(0, 2), "BM");
    EXPECT_EQ(U32(thumbnail, 18), 640u);
    EXPECT_EQ(U32(thumbnail, 22), 480u);
    const MeanColour game = BmpMean(thumbnail, 0, 240, 640, 480);
    EXPECT_GT(game.r + game.g + game.b, 30.0) << "the game frame, not the black overlay";

    ASSERT_TRUE(tree.Exists("save/checkpoint0000.sav")) << log;
    EXPECT_TRUE(tree.Exists("save/checkpoint0000.bmp"));
    EXPECT_FALSE(tree.Exists("save/checkpoint0001.sav")) << "the zone runs once";
    EXPECT_TRUE(NoTempFiles());
    EXPECT_EQ(log.find("No checkpoints to load!"), std::string::npos);

    ASSERT_TRUE(tree.Exists("qv_screen0001.bmp")) << log;
    const MeanColour prompt = BmpMean(tree.Read("qv_screen0000.bmp"), 0, 400, 640, 480);
    const MeanColour world = BmpMean(tree.Read("qv_screen0001.bmp"), 0, 400, 640, 480);
    EXPECT_LT(prompt.r + prompt.g + prompt.b, 3.0) << "the prompt is black below its line";
    EXPECT_GT(world.r + world.g + world.b, 30.0) << "the fire button brought the game back";
}

// With StartMenu on no world loads: the title menu opens at level frame 201 with its
// music streamed from the Ogg file.
TEST_F(ProgramSavesTest, StartMenuOpensTheTitleMenuWithItsMusic) {
    tree.Write("qv.cfg", tree.Read("qv.cfg") + "StartMenu 1\nraporttechs 1\n");
    UseSmallWindow();
    // Nothing is drawn before the menu opens, so the presented frames count from there.
    Program qv(tree, Environment("10 close\n"));
    ExpectCleanEnd(qv.Wait());
    const std::string traces = tree.Read("!techs.txt");
    EXPECT_NE(traces.find("Starting music music\\MainTheme.ogg"), std::string::npos);
    EXPECT_NE(traces.find("Music working, exiting"), std::string::npos);
    EXPECT_EQ(Log().find("loading failed"), std::string::npos) << Log();
}

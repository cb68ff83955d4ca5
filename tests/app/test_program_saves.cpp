// Saved games in the whole program: the quick-save key, a checkpoint zone run from the
// console, the last-checkpoint key, the continue prompt dismissed by the fire button;
// a checkpoint of a running guard and a drawn pistol loaded back, and damaged or foreign
// checkpoints that leave the game as it was; and the title menu's start with its music.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <array>

#include "support/ProgramFixture.h"

namespace {

using qvtest::BmpMean;
using qvtest::MeanColour;
using qvtest::Program;
using namespace std::chrono_literals;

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

    // Where the first character record of a saved game with this body places it: the
    // record's position lies before its orientation and the body's file name.
    static bool SavedCharacterPosition(const std::string& save, const std::string& body, float* x, float* z) {
        const size_t name = save.find(Saved(body));
        if (name == std::string::npos || name < 116 + 12) return false;
        std::memcpy(x, save.data() + name - 116 - 12, 4);
        std::memcpy(z, save.data() + name - 116 - 4, 4);
        return true;
    }

    // The positions of the console's "<name> position: (x, y, z)" lines from `from` on.
    static std::vector<std::array<float, 2>> Positions(const std::string& log, const std::string& name, size_t from,
                                                       size_t to = std::string::npos) {
        std::vector<std::array<float, 2>> found;
        const std::string prefix = name + " position: (";
        for (size_t at = log.find(prefix, from); at < to && at != std::string::npos; at = log.find(prefix, at + 1)) {
            float x = 0, y = 0, z = 0;
            if (std::sscanf(log.c_str() + at + prefix.size(), "%f, %f, %f", &x, &y, &z) == 3) found.push_back({x, z});
        }
        return found;
    }

    // Bright pixels of the display's magazine and reserve numbers (lower right, 640x480).
    static long AmmoNumberPixels(const std::string& bmp) {
        return qvtest::BmpCount(bmp, 560, 418, 630, 450, [](int r, int g, int b) { return r + g + b > 600; });
    }

    // The saved game's bytes with the time of its header moved on by `minutes`.
    static std::string Later(std::string save, size_t headerBytes, int minutes) {
        std::uint16_t minute = 0;
        std::memcpy(&minute, save.data() + headerBytes - 16 + 10, 2);
        std::uint16_t hour = 0;
        std::memcpy(&hour, save.data() + headerBytes - 16 + 8, 2);
        const int total = hour * 60 + minute + minutes;
        hour = std::uint16_t(total / 60 % 24), minute = std::uint16_t(total % 60);
        std::memcpy(save.data() + headerBytes - 16 + 8, &hour, 2);
        std::memcpy(save.data() + headerBytes - 16 + 10, &minute, 2);
        return save;
    }

    bool WaitForFile(const std::string& file, const std::string& text, std::chrono::seconds limit = 300s) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (tree.Read(file).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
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

// Frames of 50 ms. Hero 1 starts beside the pistol, steps onto it (its pick-up draws it)
// and stands; guard1 is sent on his run, and a checkpoint is taken on his way, its
// thumbnail refused by a folder in its place. F9 loads it (a): behind the prompt, held
// for the 200 frames in which loaded characters stand, the game is the checkpoint's; the
// guard goes on from where he was, the pistol is in hand with its rounds. Then F9 finds
// newer checkpoints, written by the test meanwhile: (b) the checkpoint cut after its
// header, (c) one naming a world that is not there. Each is refused with its message and
// the game goes on as it was: the guard on his way, the pistol in hand; the files stay.
TEST_F(ProgramSavesTest, ACheckpointOfARunningGuardLoadsBackAndDamagedOnesChangeNothing) {
    StartHero1At("xpos -790\nypos 60\nzpos 75\n");
    tree.Write("qv.cfg", tree.Read("qv.cfg") + "raporttechs 1\nSimpleShading 1\n");
    UseSmallWindow();
    PrintGuardPositions();
    std::filesystem::create_directories(tree.Path() / "save" / "checkpoint0000.bmp.tmp");

    int frame = 62;
    std::string input = "28 key A down\n32 key A up\n" + ConsoleCommand(&frame, "action guardrun");
    input += Tap(80, "F8");
    frame = 84;
    input += ConsoleCommand(&frame, "action checkpoint1");
    input += Tap(100, "F9") + "310 button 0 down\n312 button 0 up\n" + Tap(318, "F8") + Tap(330, "F9") +
             Tap(340, "F8") + Tap(390, "F9") + Tap(400, "F8") + "410 close\n";
    auto env = Environment(input);
    env["QV_FRAME_MS"] = "50";
    Program qv(tree, env);
    // The newer checkpoints are written once the one before has been loaded or refused,
    // many frames before the next F9.
    const bool loaded = WaitForFile("!techs.txt", "*** load exiting");
    const std::string checkpoint = tree.Read("save/checkpoint0000.sav");
    const size_t worldEnd = 4 + 1 + 4 + 4 + std::strlen("worlds\\test.w");
    const size_t header = checkpoint.size() > worldEnd + 4 ? worldEnd + 4 + U32(checkpoint, worldEnd) + 16 : 0;
    const std::string cut = Later(checkpoint.substr(0, header), header, 1);
    tree.Write("save/checkpoint0001.sav", cut);
    const bool refused = WaitForLog("save file damaged: save\\checkpoint0001.sav");
    std::string elsewhere = Later(checkpoint, header, 2);
    elsewhere.replace(9, 4 + std::strlen("worlds\\test.w"), Saved("worlds\\gone.w"));
    tree.Write("save/checkpoint0002.sav", elsewhere);
    ExpectCleanEnd(qv.Wait());
    const std::string log = Log();
    ASSERT_TRUE(loaded) << log;
    ASSERT_TRUE(refused) << log;

    // The checkpoint: the game is saved though its thumbnail is not.
    EXPECT_NE(log.find("Can't write save thumbnail save\\checkpoint0000.bmp"), std::string::npos) << log;
    EXPECT_EQ(log.find("Can't write save output file"), std::string::npos) << log;
    ASSERT_GT(checkpoint.size(), header + 100) << log;
    EXPECT_EQ(checkpoint.substr(9, 17), Saved("worlds\\test.w"));

    // (a) The guard goes on from where the checkpoint left him, to the end of his run.
    float savedX = 0, savedZ = 0;
    ASSERT_TRUE(SavedCharacterPosition(checkpoint, "models\\guard\\guard.x", &savedX, &savedZ));
    const size_t secondLoad = log.find("save file damaged: save\\checkpoint0001.sav");
    const std::string techs = tree.Read("!techs.txt");
    const auto before = Positions(log, "guard1", 0);
    ASSERT_FALSE(before.empty()) << log;
    // The lines after the load: the prompt stops the characters' updates, so the first
    // line after the last one before the F9 is the loaded guard's.
    const size_t loadAt = log.find("guard1 start running to guard_run_target");
    ASSERT_NE(loadAt, std::string::npos) << log;
    const auto run = Positions(log, "guard1", loadAt, secondLoad);
    bool resumedWhereSaved = false;
    for (const auto& p : run)
        resumedWhereSaved |= std::hypot(p[0] - savedX, p[1] - savedZ) < 30.0f;
    EXPECT_TRUE(resumedWhereSaved) << "saved at (" << savedX << ", " << savedZ << ")\n" << log;
    EXPECT_NE(log.find("guard1 - PostacMgr.SetFaza(nuda", loadAt), std::string::npos) << "the run ends at its target\n"
                                                                                     << log;

    // The pistol in hand with its rounds: the display's numbers as before the checkpoint.
    ASSERT_TRUE(tree.Exists("qv_screen0003.bmp")) << log;
    const long saved = AmmoNumberPixels(tree.Read("qv_screen0000.bmp"));
    EXPECT_GT(saved, 20) << "the pistol's rounds shown before the checkpoint";
    for (const char* shot : {"qv_screen0001.bmp", "qv_screen0002.bmp", "qv_screen0003.bmp"})
        EXPECT_NEAR(AmmoNumberPixels(tree.Read(shot)), saved, saved / 10 + 2) << shot;

    // (b) and (c): refused with their message; the guard still on his way; files as written.
    EXPECT_NE(log.find("ERROR in SaveMgr.cpp: save file damaged: save\\checkpoint0002.sav"), std::string::npos) << log;
    const auto afterRefusals = Positions(log, "guard1", secondLoad);
    ASSERT_GT(afterRefusals.size(), 10u) << log;
    EXPECT_EQ(tree.Read("save/checkpoint0001.sav"), cut);
    EXPECT_EQ(tree.Read("save/checkpoint0002.sav"), elsewhere);
    EXPECT_EQ(tree.Read("save/checkpoint0000.sav"), checkpoint);
    EXPECT_EQ(techs.find("*** load czyszcze", techs.find("*** load exiting")), std::string::npos)
        << "no reset after the first load";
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

// The whole program: qv started in a copy of data/ under Xvfb, left to run frames, then
// ended as a user would (the window closed, SIGINT, SIGTERM).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/ProgramFixture.h"

namespace {

using namespace std::chrono_literals;
using qvtest::BmpMean;
using qvtest::MeanColour;
using qvtest::kVideoFile;
using qvtest::Program;
using qvtest::ProgramTest;

TEST_F(ProgramTest, ClosingTheWindowEndsTheFirstRunCleanly) {
    ASSERT_FALSE(tree.Exists("save/video.cfg"));
    UseSmallWindow();
    Program qv(tree, Environment("30 close\n"));
    ExpectCleanEnd(qv.Wait());
    EXPECT_NE(Log().find("Starting world worlds\\test.w"), std::string::npos) << "frames ran";
    EXPECT_EQ(tree.Read("save/video.cfg"), kVideoFile) << "the first run writes the lowest tier's defaults";
    EXPECT_NE(tree.Read("qv.cfg").find("ScreenWidth 640\nScreenHeight 480\n"), std::string::npos)
        << "Start keeps the configured size";
    EXPECT_TRUE(tree.Exists("save/keys.cfg"));
}

// Every texture the demo creates exists, is described and has its normal map; the
// white texture of the world is loaded.
TEST_F(ProgramTest, TheDemoTreeHasEveryTextureItCreates) {
    tree.Write("qv.cfg", tree.Read("qv.cfg") + "raporttextures 1\nRaportUndefinedTextures 1\n");
    UseSmallWindow();
    Program qv(tree, Environment("30 close\n"));
    ExpectCleanEnd(qv.Wait());
    const std::string log = Log();
    for (const char* fault : {" does not exist!", " Nie p", " - brak normala!", " - tekstury nie ma", " not loaded: "})
        EXPECT_EQ(log.find(fault), std::string::npos) << fault << "\n" << log;
    EXPECT_FALSE(tree.Exists("!error.txt")) << tree.Read("!error.txt");
    EXPECT_NE(tree.Read("!textures.txt").find("texture bialy.tga\n"), std::string::npos);
    EXPECT_NE(tree.Read("UndefinedTextures.txt").find(".\\textures\\demo\\yard_normal.tga\n"), std::string::npos);
}

class ProgramSignalTest : public ProgramTest, public testing::WithParamInterface<int> {};

// The signal comes while the input script still has lines to play (the hero walks on
// until far later frames), as a player's session would be ended.
TEST_P(ProgramSignalTest, ASignalIsANormalQuit) {
    UseSmallWindow();
    Program qv(tree, Environment("1 key W down\n100000 key W up\n100001 close\n"));
    ASSERT_TRUE(WaitForLog("Starting world"));
    qv.Signal(GetParam());
    ExpectCleanEnd(qv.Wait());
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignalTest, testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "SIGINT" : "SIGTERM"; });

TEST_F(ProgramTest, ClosingWhileTheDeviceIsLostStillEnds) {
    auto env = Environment("");
    env["QV_FAULTS"] = "DeviceLost@5+1000000000"; // lost at the fifth Present, for good
    UseSmallWindow();
    Program qv(tree, env);
    ASSERT_TRUE(WaitForLog("Focus lost\n"));
    qv.Signal(SIGTERM);
    ExpectCleanEnd(qv.Wait());
}

TEST_F(ProgramTest, ASecondInstanceEndsAtOnceAndLeavesTheLogsAlone) {
    UseSmallWindow();
    Program first(tree, Environment(""));
    ASSERT_TRUE(WaitForLog("Starting world"));
    tree.Write("!anims.txt", "kept"); // a log the start-up deletes
    Program second(tree, Environment(""));
    EXPECT_EQ(second.Wait(30s), 0);
    EXPECT_EQ(tree.Read("!anims.txt"), "kept");
    first.Signal(SIGTERM);
    ExpectCleanEnd(first.Wait());
    std::string log = Log();
    EXPECT_EQ(log.find("Welcome to Kestrion."), log.rfind("Welcome to Kestrion.")) << "one start only";
}

TEST_F(ProgramTest, EnterOnTheLauncherStartsTheGame) {
    tree.Write("save/video.cfg", kVideoFile); // the launcher comes first
    UseSmallWindow();
    Program qv(tree, Environment("0 key RETURN down\n0 key RETURN up\n20 close\n", false));
    ExpectCleanEnd(qv.Wait());
    EXPECT_NE(Log().find("Starting world worlds\\test.w"), std::string::npos);
}

// The demo level runs past its loading: level_start's actions at frame 199, the door
// that they open 1.5 s after the level starts, and the level script's block that
// answers it. At 25 ms a frame the door opens at presented frame 76 and the radio moves
// on at 77.
TEST_F(ProgramTest, TheDemoLevelStartsOpensTheDoorAndRunsItsScript) {
    tree.Write("qv.cfg", tree.Read("qv.cfg") + "RaportVariables 1\n");
    UseSmallWindow();
    auto env = Environment("95 close\n"); // about frame 280 of the level
    env["QV_FRAME_MS"] = "25";
    Program qv(tree, env);
    ExpectCleanEnd(qv.Wait());

    const std::string log = Log();
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    const size_t levelStart = log.find("level_start w srodku, uruchamiam akcje\n");
    const size_t doorSwitch = log.find("door_switch - wychodze z uruchomienia akcji OK.\n");
    const size_t door = log.find("door1 w srodku, uruchamiam akcje\n");
    ASSERT_NE(levelStart, std::string::npos) << log;
    ASSERT_NE(doorSwitch, std::string::npos) << log;
    ASSERT_NE(door, std::string::npos) << log;
    EXPECT_LT(levelStart, doorSwitch);
    EXPECT_LT(doorSwitch, door) << "the door opens after the switch's delay";
    EXPECT_NE(log.find("door1 - wychodze z uruchomienia akcji OK.\n"), std::string::npos);
    // The script starts the radio and moves it on a frame later; the level music, begun
    // at frame 151, still streams when the window closes.
    const size_t radioStart = log.find("radio1 w srodku, uruchamiam akcje\n");
    ASSERT_NE(radioStart, std::string::npos) << log;
    EXPECT_NE(log.find("radio1 w srodku, uruchamiam akcje\n", radioStart + 1), std::string::npos) << log;
    for (const char* refusal : {"Radio sound", "nie znalazl radia", "Failed to open", "Sound Initialize Failed"})
        EXPECT_EQ(log.find(refusal), std::string::npos) << refusal;
    // Entering the world clears Ziz_captured, the door's action sets door_open, the level
    // script's block answers it, and leaving the world clears Ziz_captured again.
    EXPECT_EQ(tree.Read("!variables.txt"), "zmienna Ziz_captured unset\n"
                                           "zmienna door_open set by door1\n"
                                           "zmienna guard_expected set\n"
                                           "zmienna Ziz_captured unset\n");
}

// The demo level's view after its start, from the hero's eye at the start point looking
// north: the brick wall in its red (right of the glass pane, below the neon sign) and the
// floor tiles in their grey, lit by the world's ambient light, on the F8 screenshot.
TEST_F(ProgramTest, TheScreenshotShowsTheDemoWallAndFloorInTheirColours) {
    // Frames of 25 ms: the level's start is over by frame 40.
    auto env = Environment("45 key F8 down\n47 key F8 up\n50 close\n");
    env["QV_FRAME_MS"] = "25";
    Program qv(tree, env);
    ExpectCleanEnd(qv.Wait());
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
    ASSERT_TRUE(tree.Exists("qv_screen0000.bmp")) << Log();
    const std::string shot = tree.Read("qv_screen0000.bmp");
    const MeanColour wall = BmpMean(shot, 460, 330, 520, 390), floor = BmpMean(shot, 480, 520, 560, 580);
    EXPECT_GT(wall.r, 1.4 * wall.g) << wall.r << " " << wall.g << " " << wall.b << ": brick red";
    EXPECT_GT(wall.r, 12) << wall.r;
    EXPECT_GT(floor.g, 8) << floor.g << ": tiles, not black";
    EXPECT_LE(std::abs(floor.r - floor.g), 4) << floor.r << " " << floor.g << ": grey";
}

// The demo crate that level_start kicks awake, placed 134 units above the floor in the
// hero's view, has fallen onto the floor by the F8 screenshot: its brown fills the patch
// of floor under it, which without the kick shows the grey tiles.
TEST_F(ProgramTest, TheKickedDemoCrateFallsOntoTheFloor) {
    std::string world = tree.Read("worlds/test.w");
    const std::string placed = "name crate_kicked\nxpos 300\nypos 200\nzpos -100\n";
    const size_t at = world.find(placed);
    ASSERT_NE(at, std::string::npos) << "the demo world's kicked crate moved";
    world.replace(at, placed.size(), "name crate_kicked\nxpos 60\nypos 150\nzpos -100\n");
    tree.Write("worlds/test.w", world);
    // Frames of 25 ms: the crate, kicked about frame 20, lies on the floor 1.3 s later.
    auto env = Environment("70 key F8 down\n72 key F8 up\n76 close\n");
    env["QV_FRAME_MS"] = "25";
    Program qv(tree, env);
    ExpectCleanEnd(qv.Wait());
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
    ASSERT_TRUE(tree.Exists("qv_screen0000.bmp")) << Log();
    const MeanColour floor = BmpMean(tree.Read("qv_screen0000.bmp"), 490, 450, 540, 495);
    EXPECT_GT(floor.r, 1.8 * floor.b) << floor.r << " " << floor.g << " " << floor.b << ": the crate's brown";
}

// The demo's skinned guard loads with its model folder, plays its default clip and
// gives back every counted allocation when the world ends.
TEST_F(ProgramTest, TheDemoGuardLoadsAndItsCountersBalance) {
    tree.Write("qv.cfg", tree.Read("qv.cfg") + "SystemDebug 1\n");
    UseSmallWindow();
    Program qv(tree, Environment("60 close\n")); // about frame 250 of the level
    EXPECT_EQ(qv.Wait(), 0);
    const std::string log = Log();
    for (const char* refusal : {"ERROR", "SkinMesh Nie Created!", "GenerateSkinnedMesh"})
        EXPECT_EQ(log.find(refusal), std::string::npos) << refusal << "\n" << log;
    // A release without its allocation names the counter it found none of.
    for (const char* counter : {"ESkinMesh", "D3DXFRAME_DERIVED", "D3DXMESHCONTAINER_DERIVED", "pNewName",
                                "pMeshContainer", "tBonesIndexes", "m_pNodes", "m_pMeshes", "pBoneMatrices",
                                "pTextureIDs", "strSkinMesh", "strAnimDesc", "strLinkField", "tNodeAnim"})
        EXPECT_EQ(log.find(std::string("Remove ") + counter), std::string::npos) << counter;
}

// With SimpleShading the demo world's meshes and its guard are drawn by the simple passes
// alone: the trace names no pass of the lighting path and no shadow map.
TEST_F(ProgramTest, SimpleShadingDrawsTheDemoWorldWithTheSimplePassesOnly) {
    tree.Write("qv.cfg", tree.Read("qv.cfg") + "SimpleShading 1\nraporttechs 1\n");
    UseSmallWindow();
    Program qv(tree, Environment("60 close\n"));
    ExpectCleanEnd(qv.Wait());
    std::map<std::string, int> passes;
    std::istringstream trace(tree.Read("!techs.txt"));
    for (std::string line; std::getline(trace, line);) ++passes[line];
    EXPECT_GT(passes["Before RenderSimpleMeshes"], 0);
    EXPECT_GT(passes["RenderSimpleSkinmeshes"], 0) << "the guard";
    EXPECT_GT(passes["After FX.UpdateSprites()"], 0) << "the effects' sprites, every frame";
    for (const char* lighting : {"RenderMeshesSkylight", "RenderSkinmeshesSkylight", "RenderMeshesShadowcaster",
                                 "RenderSkinmeshesShadowcaster", "RenderMeshesShadowcasterDisplace",
                                 "ERenderer::RenderSkyProjectorSceneShadow", "EDepthMgr::RenderMeshShadowCasters"})
        EXPECT_EQ(passes[lighting], 0) << lighting;
}

// A broken effect file is reported and skipped; the shipped effects load and the game
// starts and runs without the broken one.
TEST_F(ProgramTest, ABrokenEffectIsReportedAndTheGameRunsOn) {
    std::ifstream broken(std::string(QV_FIXTURES_DIR) + "/fx/broken.fxc", std::ios::binary);
    tree.Write("fx/broken.fxc", std::string(std::istreambuf_iterator<char>(broken), {}));
    UseSmallWindow();
    Program qv(tree, Environment("30 close\n"));
    ExpectCleanEnd(qv.Wait());
    const std::string log = Log();
    const std::string error = "effect broken (fx\\broken.fxc) create error D3DXERR_INVALIDDATA (2905)!\n";
    ASSERT_NE(log.find(error), std::string::npos) << log;
    EXPECT_EQ(log.find("create error", log.find(error) + error.size()), std::string::npos) << log;
    EXPECT_NE(log.find("Starting world worlds\\test.w"), std::string::npos) << "frames ran";
}

} // namespace

// The prepared meshes of the demo world go to !opt\ once, are read back afterwards, a
// broken one is rebuilt as it was, and without the folder every mesh still loads.
TEST_F(ProgramTest, PreparedMeshesAreCachedOnceAndRebuiltWhenBroken) {
    auto caches = [this] {
        std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> files;
        for (const auto& entry : std::filesystem::directory_iterator(tree.Path() / "!opt"))
            if (entry.path().filename() != ".gitignore" && !entry.is_directory()) // inertia files have a folder
                files[entry.path().filename().string()] = {tree.Read("!opt/" + entry.path().filename().string()),
                                                           entry.last_write_time()};
        return files;
    };
    UseSmallWindow();
    ASSERT_EQ(Program(tree, Environment("15 close\n")).Wait(), 0);
    const auto first = caches();
    EXPECT_EQ(first.count("models_demo_yard.xvx.x"), 1u);
    EXPECT_EQ(first.count("prefabs_special_marker.xvx.x"), 1u);
    EXPECT_EQ(first.count("models_sky_sky.xvx.x"), 1u);
    EXPECT_EQ(Log().find("Mesh Nie Created!"), std::string::npos) << Log();

    ASSERT_EQ(Program(tree, Environment("15 close\n")).Wait(), 0);
    EXPECT_EQ(caches(), first) << "the second run rewrites none";

    const std::string yard = first.at("models_demo_yard.xvx.x").first;
    tree.Write("!opt/models_demo_yard.xvx.x", yard.substr(0, yard.size() / 2));
    ASSERT_EQ(Program(tree, Environment("15 close\n")).Wait(), 0);
    EXPECT_NE(Log().find("Reading mesh failed: !opt\\models_demo_yard.xvx.x"), std::string::npos);
    EXPECT_EQ(tree.Read("!opt/models_demo_yard.xvx.x"), yard);

    std::filesystem::remove_all(tree.Path() / "!opt");
    ASSERT_EQ(Program(tree, Environment("15 close\n")).Wait(), 0);
    EXPECT_NE(Log().find("Failed to save !opt\\models_demo_yard.xvx.x"), std::string::npos);
    EXPECT_EQ(Log().find("Mesh Nie Created!"), std::string::npos);
}

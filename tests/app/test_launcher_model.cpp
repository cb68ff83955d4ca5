// The launcher's and the video options' rules without a window: the video file and its
// defaults by tier, the control rules and description, the mode table, and the rewrite
// of qv.cfg.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/Launcher.h"
#include "app/Settings.h"
#include "app/TextFixture.h"
#include "app/TextMgr.h"
#include "app/VideoOptions.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win/dialogs.h"
#include "support/TempTree.h"

namespace {

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Unsigned, because a plain char may be negative: 0xff would then shift to -1 and index before
    // the digits. As unsigned it gives 15 and 15, "ff".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class LauncherModelTest : public testing::Test {
protected:
    LauncherModelTest() {
        g_Settings = GameSettings{};
        g_LauncherModes = LauncherModeTable{};
        // Written before TextMgr.Init, which reads it.
        tree.Write("scripts/text_keys.txt", qvtest::ReadFixture("launcher/text_keys.txt"));
        TextMgr.Init();
    }
    ~LauncherModelTest() override {
        TextMgr.Free();
        g_Settings = GameSettings{};
        g_LauncherModes = LauncherModeTable{};
    }

    qvtest::TempTree tree;
};

// ---- save\video.cfg ----

struct TierCase {
    // Also forms the test's name, so each case needs a different tier.
    int tier;
    // Lower-case digits without separators, as Hex writes them.
    const char* bytes; // the 32 bytes in hex
};

class VideoDefaultsTest : public LauncherModelTest, public testing::WithParamInterface<TierCase> {};

TEST_P(VideoDefaultsTest, DefaultsOfTheTierAreWrittenInTheFileLayout) {
    // The directory is not there yet, so the write has to create it.
    ASSERT_FALSE(tree.Exists("save"));
    SetVideoConfigDefaults(GetParam().tier);
    ASSERT_TRUE(WriteVideoConfigFile(VIDEO_CONFIG_VERSION));
    std::string written = tree.Read("save/video.cfg");
    ASSERT_EQ(written.size(), size_t(VIDEO_CONFIG_BYTES));
    EXPECT_EQ(Hex(written), GetParam().bytes);
    // No temporary file may stay behind after a successful write.
    EXPECT_FALSE(tree.Exists("save/video.cfg.tmp"));
}

// Each literal is split into the version (4 bytes), twelve one-byte switches and four 4-byte
// qualities, low byte first. Tier 1's qualities therefore read 2, 1, 0, 1. A larger number is a
// lower quality: tier 0 has 0 throughout and tier 2 has 2.
INSTANTIATE_TEST_SUITE_P(Tiers, VideoDefaultsTest,
                         testing::Values(TierCase{0, "02000000"
                                                     "000101010001000001010100"
                                                     "00000000000000000000000000000000"},
                                         TierCase{1, "02000000"
                                                     "000101010001000101010100"
                                                     "02000000010000000000000001000000"},
                                         TierCase{2, "02000000"
                                                     "000100000000000100010000"
                                                     "02000000020000000200000002000000"}),
                         [](const auto& info) { return "Tier" + std::to_string(info.param.tier); });

TEST_F(LauncherModelTest, VideoFileRoundTripsAndClampsQualities) {
    SetVideoConfigDefaults(1);
    g_Settings.DrawDisplace = true;
    g_Settings.bVideoExtra = true;
    ASSERT_TRUE(WriteVideoConfigFile(VIDEO_CONFIG_VERSION));
    std::string bytes = tree.Read("save/video.cfg");
    // The qualities start at 4 + 12 = 16. Changing the low byte alone turns 02 00 00 00 into 7.
    bytes[16] = 7;                               // model texture quality 7
    // All four bytes are replaced, since -1 as a 32-bit integer is ff ff ff ff.
    bytes.replace(20, 4, "\xff\xff\xff\xff", 4); // shadow quality -1
    tree.Write("save/video.cfg", bytes);

    // Back to the defaults, so the values checked below are not simply those left from before the
    // write.
    g_Settings = GameSettings{};
    ASSERT_TRUE(ReadVideoConfigFile());
    EXPECT_TRUE(g_Settings.DrawDisplace);
    EXPECT_TRUE(g_Settings.bVideoExtra);
    EXPECT_TRUE(g_Settings.SingleSkyLight);
    // Qualities are held to 0 to 2 on reading: 7 becomes 2 and -1 becomes 0, while the water
    // quality of 1 is in range and stays.
    EXPECT_EQ(g_Settings.iModelTextureQuality, 2);
    EXPECT_EQ(g_Settings.iShadowMapQuality, 0);
    EXPECT_EQ(g_Settings.iWaterQuality, 1);
}

TEST_F(LauncherModelTest, OtherVersionsShortFilesAndNoFileAreNotRead) {
    EXPECT_FALSE(ReadVideoConfigFile());
    // Tier 2 writes DrawShadows as off while a fresh GameSettings has it on, so any value taken
    // from a refused file would show.
    SetVideoConfigDefaults(2);
    ASSERT_TRUE(WriteVideoConfigFile(3));
    g_Settings = GameSettings{};
    EXPECT_FALSE(ReadVideoConfigFile());
    EXPECT_TRUE(g_Settings.DrawShadows) << "a refused file changes nothing";

    ASSERT_TRUE(WriteVideoConfigFile(VIDEO_CONFIG_VERSION));
    // Two bytes short of 32, so the cut falls in the last quality. The switches before it are
    // complete, yet none of them may be applied.
    tree.Write("save/video.cfg", tree.Read("save/video.cfg").substr(0, 30));
    EXPECT_FALSE(ReadVideoConfigFile());
    EXPECT_TRUE(g_Settings.DrawShadows);
}

// ---- The video options' rules ----

TEST_F(LauncherModelTest, UncheckingShadowsClearsAndDisablesTheShadowOptions) {
    using namespace VideoOptionsIds;
    SetVideoConfigDefaults(0);
    // Switched on by hand so that its clearing can be seen further down.
    g_Settings.DrawAnimatedShadows = true;
    VideoOptionsDlg::ApplyRules();
    EXPECT_TRUE(VideoOptionsDlg::IsEnabled(kSoftShadows));

    // The result tells the caller whether other controls have to be refreshed; it is true for the
    // shadows box and false for the sky light box in the next test.
    EXPECT_TRUE(VideoOptionsDlg::StoreCheckBox(kShadows, false)) << "shadows bring the controls up to date";
    VideoOptionsDlg::ApplyRules();
    EXPECT_FALSE(g_Settings.bSoftShadows);
    EXPECT_FALSE(g_Settings.DrawAnimatedShadows);
    EXPECT_FALSE(g_Settings.bPointLightShadows);
    for (int id : {kSoftShadows, kAnimatedShadows, kPointLightShadows, kShadowQuality})
        EXPECT_FALSE(VideoOptionsDlg::IsEnabled(id)) << id;
    // Only the shadow options depend on the box; the texture list stays usable.
    EXPECT_TRUE(VideoOptionsDlg::IsEnabled(kWorldTextureQuality));

    EXPECT_TRUE(VideoOptionsDlg::StoreCheckBox(kShadows, true));
    VideoOptionsDlg::ApplyRules();
    EXPECT_TRUE(VideoOptionsDlg::IsEnabled(kSoftShadows));
    EXPECT_FALSE(g_Settings.bSoftShadows) << "cleared options stay cleared";
}

TEST_F(LauncherModelTest, CheckBoxesListsAndThePostProcessRule) {
    using namespace VideoOptionsIds;
    // Tier 1 has SingleSkyLight on, so the box for multiple sky lights starts unchecked, and
    // checking it turns the setting off.
    SetVideoConfigDefaults(1);
    EXPECT_FALSE(VideoOptionsDlg::IsChecked(kMultipleSkyLight)) << "1040 shows SingleSkyLight inverted";
    EXPECT_FALSE(VideoOptionsDlg::StoreCheckBox(kMultipleSkyLight, true));
    EXPECT_FALSE(g_Settings.SingleSkyLight);

    VideoOptionsDlg::StoreSelection(kWaterQuality, 2);
    // CB_ERR means that the list has no selection. The shadow quality keeps tier 1's value of 1
    // instead of taking -1.
    VideoOptionsDlg::StoreSelection(kShadowQuality, CB_ERR);
    // Beyond the last choice; the setting has to stay within 0 to 2.
    VideoOptionsDlg::StoreSelection(kModelTextureQuality, 3);
    EXPECT_EQ(g_Settings.iWaterQuality, 2);
    EXPECT_EQ(g_Settings.iShadowMapQuality, 1);
    EXPECT_EQ(g_Settings.iModelTextureQuality, 2);

    // Depth of field cannot stay on without post-processing: ApplyRules clears the setting and
    // disables its control.
    g_Settings.bDepthOfField = true;
    g_Settings.bPostProcess = false;
    g_Settings.bSlideOption = false;
    VideoOptionsDlg::ApplyRules();
    EXPECT_FALSE(g_Settings.bDepthOfField);
    EXPECT_FALSE(VideoOptionsDlg::IsEnabled(kDepthOfField));
    EXPECT_TRUE(g_Settings.bSlideOption);
}

struct DescriptionCase {
    int tier;
    bool shadows, animated, soft, postProcess, depthOfField;
    int worldTextures, shadowQuality;
    // Compared exactly, including the blanks left by empty parts.
    const char* text;
};

class DescriptionTest : public LauncherModelTest, public testing::WithParamInterface<DescriptionCase> {};

TEST_P(DescriptionTest, FivePartsByTierAndSwitches) {
    const DescriptionCase& c = GetParam();
    // The same amount in every case, so the texts differ only through the tier and the switches.
    g_Settings.iVideoMemoryMB = 256;
    g_Settings.iVideoMemoryTier = c.tier;
    g_Settings.DrawShadows = c.shadows;
    g_Settings.DrawAnimatedShadows = c.animated;
    g_Settings.bSoftShadows = c.soft;
    g_Settings.bPostProcess = c.postProcess;
    g_Settings.bDepthOfField = c.depthOfField;
    g_Settings.iWorldTextureQuality = c.worldTextures;
    // Held at 0 so that the texture word follows the world textures alone: at tier 1, 0 gives
    // "high" and 1 gives "low".
    g_Settings.iModelTextureQuality = 0;
    g_Settings.iShadowMapQuality = c.shadowQuality;
    char text[256];
    VideoOptionsDlg::Description(text, sizeof text);
    EXPECT_STREQ(text, c.text);
}

// The high and low words appear only at tier 1, and shadows switched off read as S1low even at
// quality 0. An empty part still leaves its blank: the second case ends in one, and the tier 2
// case has three before NoPP because both shadow parts are empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionTest,
    testing::Values(
        DescriptionCase{0, true, true, true, true, true, 0, 0, "Your card has 256 MB. T0 S0 SoftAnim DoF"},
        DescriptionCase{1, true, true, false, true, false, 0, 0, "Your card has 256 MB. T1high S1high Anim "},
        DescriptionCase{1, true, false, true, false, false, 1, 1,
                        "Your card has 256 MB. T1low S1low Soft NoPP"},
        DescriptionCase{1, false, false, false, true, true, 0, 0, "Your card has 256 MB. T1high S1low  DoF"},
        DescriptionCase{2, false, false, false, false, false, 0, 0, "Your card has 256 MB. T2   NoPP"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// A software renderer has no video memory of its own, and the description says so after
// the memory found.
TEST_F(LauncherModelTest, DescriptionTellsOfASoftwareRenderer) {
    g_Settings.iVideoMemoryMB = 0;
    g_Settings.iVideoMemoryTier = 2;
    SetVideoConfigDefaults(2);
    g_Settings.bPostProcess = false;
    g_bSoftwareRenderer = 1;
    char text[256];
    VideoOptionsDlg::Description(text, sizeof text);
    // The fixture does not reset this flag, so it is put back here, before the check, to keep it
    // out of later tests.
    g_bSoftwareRenderer = 0;
    EXPECT_STREQ(text, "Your card has 0 MB. Software. T2   NoPP");
}

TEST(SoftwareRasteriser, NamedByTheRendererString) {
    // The fourth string contains "LLVM" although it names a hardware driver, so that word alone
    // must not decide.
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
                 {"softpipe", true},
                 {"Software Rasterizer (swrast)", true},
                 {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
                 {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false}};
    for (const auto& c : cases) EXPECT_EQ(qvplat::NamesSoftwareRasteriser(c.renderer), c.software) << c.renderer;
}

TEST_F(LauncherModelTest, DescriptionIsCutToItsBuffer) {
    char text[12];
    // Filled with a visible character, so that a missing terminator would show up in the
    // comparison.
    std::memset(text, 'x', sizeof text);
    VideoOptionsDlg::Description(text, sizeof text);
    // Eleven characters and the terminator fill the 12 bytes, which cuts "has" after its first
    // letter.
    EXPECT_STREQ(text, "Your card h");
}

// ---- The mode table ----

TEST_F(LauncherModelTest, OnlyOfferedSizesAreListedInTheLauncherOrder) {
    // Deliberately out of order. 1024 x 600 is not among the launcher's sizes and drops out, while
    // 1680 x 1050 is listed twice, so five offered sizes again give five entries.
    std::vector<ScreenSize> offered = {{1920, 1080}, {800, 600}, {1680, 1050}, {1024, 600}, {640, 480}};
    Launcher::FillModeTable(offered);
    ASSERT_EQ(g_LauncherModes.iCount, 5);
    const char* expected[] = {"640x480", "800x600", "1680x1050", "1680x1050", "1920x1080"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(g_LauncherModes.szText[i], expected[i]) << i;
    EXPECT_EQ(g_LauncherModes.iWidth[4], 1920);
    EXPECT_EQ(g_LauncherModes.iHeight[4], 1080);

    EXPECT_EQ(Launcher::FindMode(800, 600), 1);
    EXPECT_EQ(Launcher::FindMode(1024, 768), 0) << "a size not listed selects the first entry";

    // The last index is 4, so 99 selects 1920 x 1080.
    Launcher::ChooseMode(99);
    EXPECT_EQ(g_Settings.screenwidth, 1920) << "the selection is clamped to the table";
    Launcher::ChooseMode(1);
    EXPECT_EQ(g_Settings.screenwidth, 800);
    EXPECT_EQ(g_Settings.screenheight, 600);
    // The scales are relative to a 1024 x 768 screen; 800 x 600 gives 0.78125 both ways.
    EXPECT_FLOAT_EQ(g_Settings.fScaleX, 800.0f / 1024.0f);
    EXPECT_FLOAT_EQ(g_Settings.fScaleY, 600.0f / 768.0f);
}

TEST_F(LauncherModelTest, NothingOfferedGivesAnEmptyTableAndTheFallbackSize) {
    // Offered by the display but not one of the launcher's sizes, so nothing is listed.
    Launcher::FillModeTable({{1152, 864}});
    EXPECT_EQ(g_LauncherModes.iCount, 0);
    // An empty table has no first entry to fall back on, so the result is -1 and not 0.
    EXPECT_EQ(Launcher::FindMode(640, 480), -1);
    Launcher::ChooseMode(CB_ERR);
    EXPECT_EQ(g_Settings.screenwidth, 1024);
    EXPECT_EQ(g_Settings.screenheight, 768);
}

TEST_F(LauncherModelTest, TheTableHoldsAtMost64Modes) {
    // The same size may be added repeatedly, so 70 calls are enough to pass the limit; the last
    // six must add nothing.
    for (int i = 0; i < 70; ++i) Launcher::AddDisplayMode(800, 600, {{800, 600}});
    EXPECT_EQ(g_LauncherModes.iCount, MAX_LAUNCHER_MODES);
}

// ---- qv.cfg ----

class ConfigRewriteTest : public LauncherModelTest, public testing::WithParamInterface<qvtest::LineEnds> {};

TEST_P(ConfigRewriteTest, SizeLinesReplacedTabsTurnedToBlanksEmptyLinesDropped) {
    qvtest::PutFixture(tree, "launcher/qv_tabs.cfg", "qv.cfg", GetParam());
    Launcher::FillModeTable({{800, 600}, {1024, 768}});
    Launcher::ChooseMode(1);
    ASSERT_TRUE(Launcher::WriteScreenModeToConfig());
    // The expected text is the same for both kinds of line ends, with the size lines at the top
    // and the other lines in order after them.
    EXPECT_EQ(tree.Read("qv.cfg"), "ScreenWidth 1024\n"
                                   "ScreenHeight 768\n"
                                   " BackupConsole 0\n"
                                   "Debug 1\n"
                                   "runworld worlds\\test.w\n"
                                   "say Translated by nobody\n");
    EXPECT_FALSE(tree.Exists("qv.bak"));
    EXPECT_FALSE(tree.Exists("qv.cfg.tmp"));
}

INSTANTIATE_TEST_SUITE_P(LineEnds, ConfigRewriteTest,
                         testing::Values(qvtest::LineEnds::LF, qvtest::LineEnds::CRLF),
                         testing::PrintToStringParamName());

TEST_F(LauncherModelTest, MissingSizeLinesAndAMissingFileStillKeepTheChosenSize) {
    tree.Write("qv.cfg", qvtest::ReadFixture("launcher/qv_nosize.cfg"));
    Launcher::FillModeTable({{640, 480}});
    Launcher::ChooseMode(0);
    ASSERT_TRUE(Launcher::WriteScreenModeToConfig());
    // Without old size lines to replace, the new ones are added at the end.
    EXPECT_EQ(tree.Read("qv.cfg"), "BackupConsole 0\nDebug 1\nScreenWidth 640\nScreenHeight 480\n");

    std::filesystem::remove(tree.Path() / "qv.cfg");
    // The chosen size is still in the settings, so the file is created anew with just these two
    // lines.
    ASSERT_TRUE(Launcher::WriteScreenModeToConfig());
    EXPECT_EQ(tree.Read("qv.cfg"), "ScreenWidth 640\nScreenHeight 480\n");
}

TEST_F(LauncherModelTest, AFailedWriteLeavesTheFileAsItWas) {
    tree.Write("qv.cfg", "ScreenWidth 800\nScreenHeight 600\n");
    // The new text goes to this temporary name first, so blocking the name makes the write fail
    // before qv.cfg is touched.
    std::filesystem::create_directories(tree.Path() / "qv.cfg.tmp"); // cannot be opened as a file
    Launcher::FillModeTable({{640, 480}});
    // A size other than the one in the file, so that any change to qv.cfg would be noticed.
    Launcher::ChooseMode(0);
    EXPECT_FALSE(Launcher::WriteScreenModeToConfig());
    EXPECT_EQ(tree.Read("qv.cfg"), "ScreenWidth 800\nScreenHeight 600\n");
    EXPECT_FALSE(tree.Exists("qv.bak"));
}

} // namespace

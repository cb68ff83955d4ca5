// The menu in the whole program, as the title menu and over a running game: real fonts
// and textures, the mouse and keys injected through the input script, the pictures read
// from F8 screenshots.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/ProgramFixture.h"

namespace {

using qvtest::Program;

constexpr std::uint32_t kDisabled = 0x808080, kNormal = 0x9D9A89, kCaption = 0xD9D5BF;
constexpr std::uint32_t kHeroText = 0x9ABED6; // the display's text colour for the hero who carries guns
constexpr std::uint32_t kKeyName = 0xB0B070;  // the key table's key names
constexpr std::uint32_t kHudTint = 0xC7D9E6;  // the demo's display textures, the pistol's icon among them
constexpr std::int32_t kSaveVersion = 51;

// Pixels of exactly this colour in a box of a 24-bit bottom-up BMP (y from the top).
int CountColour(const std::string& bmp, std::uint32_t rgb, int x0, int y0, int x1, int y1) {
    auto u32 = [&](size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | std::uint8_t(bmp[at + size_t(i)]);
        return value;
    };
    if (bmp.size() < 54 || bmp[28] != 24) return -1;
    const std::uint32_t offset = u32(10), width = u32(18), height = u32(22);
    const size_t stride = (width * 3 + 3) & ~3u;
    if (x1 > int(width) || y1 > int(height) || offset + stride * height > bmp.size()) return -1;
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const size_t at = offset + (height - 1 - size_t(y)) * stride + size_t(x) * 3;
            const std::uint32_t c = std::uint32_t(std::uint8_t(bmp[at + 2])) << 16 |
                                    std::uint32_t(std::uint8_t(bmp[at + 1])) << 8 | std::uint8_t(bmp[at]);
            count += c == rgb;
        }
    return count;
}

class MenuProgramTest : public qvtest::ProgramTest {
protected:
    MenuProgramTest() { UseSmallWindow(); }

    void StartWithTheTitleMenu() const { tree.Write("qv.cfg", tree.Read("qv.cfg") + "StartMenu 1\n"); }

    // A saved game as the save list reads it: its header, nothing after it.
    void WriteSaveHeader(const std::string& name, const std::string& description) const {
        std::string bytes;
        auto put = [&bytes](const void* data, size_t n) { bytes.append(static_cast<const char*>(data), n); };
        const std::int32_t difficulty = 1;
        const std::uint8_t hero = 1;
        put(&kSaveVersion, 4);
        put(&hero, 1);
        put(&difficulty, 4);
        for (const std::string& text : {std::string("worlds\\test.w"), description}) {
            const std::int32_t length = std::int32_t(text.size());
            put(&length, 4);
            put(text.data(), text.size());
        }
        const std::uint16_t time[8] = {2026, 1, 4, 1, 12, 0, 0, 0};
        put(time, sizeof time);
        tree.Write("save/" + name + ".sav", bytes);
    }

    // Mouse counts that move the menu cursor from the top left corner to pixel (x, y)
    // of the 640 x 480 window (sensitivity 0.4: 0.004 radians a count, pi across;
    // vertical counts weigh twice).
    static std::string MoveTo(int frame, int x, int y) {
        const int dx = int(std::lround(x * 3.14159265 / (640 * 0.004)));
        const int dy = int(std::lround(y * 3.14159265 / (480 * 0.008)));
        return std::to_string(frame) + " mouse -5000 -5000\n" + std::to_string(frame + 2) + " mouse " +
               std::to_string(dx) + " " + std::to_string(dy) + "\n";
    }
    static std::string Shot(int n) {
        char name[32];
        std::snprintf(name, sizeof name, "qv_screen%04d.bmp", n);
        return name;
    }
};

// Without saved games ">MMLoad" is drawn grey; Escape leads from the main screen to the
// quit question; a click on "No" fires only when the button is let go; Escape on the
// main screen of the title menu never closes it.
TEST_F(MenuProgramTest, TheTitleMenuGreysLoadAndAnswersEscapeAndClicksOnRelease) {
    StartWithTheTitleMenu();
    std::string input = Tap(150, "F8");                   // 0: main screen
    input += Tap(160, "ESCAPE");                          // quit question
    input += Tap(200, "F8");                              // 1
    input += MoveTo(210, 337, 212);                       // over "No" (centred at 540, 329)
    input += "220 button 0 down\n" + Tap(225, "F8");      // 2: pressed, not yet fired
    input += "235 button 0 up\n" + Tap(270, "F8");        // 3: back on the main screen
    input += "290 close\n";
    Program qv(tree, Environment(input));
    ExpectCleanEnd(qv.Wait());
    for (int n = 0; n < 4; ++n) ASSERT_TRUE(tree.Exists(Shot(n))) << n << "\n" << Log();
    const std::string main = tree.Read(Shot(0)), quit = tree.Read(Shot(1)), pressed = tree.Read(Shot(2)),
                      back = tree.Read(Shot(3));
    // ">MMLoad" at (150, 246) in reference units: grey; ">MMNewGame" above it: normal.
    const int loadTop = int(246 * 0.625) - 2, newTop = int(200 * 0.625) - 2;
    EXPECT_GT(CountColour(main, kDisabled, 90, loadTop, 300, loadTop + 22), 20);
    EXPECT_EQ(CountColour(main, kNormal, 90, loadTop, 300, loadTop + 22), 0);
    EXPECT_GT(CountColour(main, kNormal, 90, newTop, 300, newTop + 22), 20);
    // The quit question: its caption, and no main-screen buttons.
    EXPECT_GT(CountColour(quit, kCaption, 150, 155, 360, 180), 20);
    EXPECT_EQ(CountColour(quit, kNormal, 90, newTop, 300, newTop + 22), 0);
    EXPECT_GT(CountColour(pressed, kCaption, 150, 155, 360, 180), 20);
    EXPECT_GT(CountColour(back, kNormal, 90, newTop, 300, newTop + 22), 20);
}

// Over a running game, 40 ms a frame, with the hero who carries guns and the debug lines
// on: the hero starts south of the hint zone facing north and walks in; the hint frame
// opens with the hint (screenshot 1; none in 0). Escape opens the game menu, where
// ">MMLoad" is selectable with one saved game on disk (2), and Escape closes it again,
// back to the game with the hint still shown (3). Escape on the keys screen, which holds
// the keyboard (4), closes the menu too: the game runs on (5). In combat mode, given the
// demo's pistol, the display shows its icon in its slot and its magazine's rounds (6); a
// cut-scene that is not there leaves it in hand, and the next click fires a round (7).
TEST_F(MenuProgramTest, TheHintZoneShowsItsHintEscapeClosesTheGameMenuAndAGivenPistolFires) {
    StartHero1At("xpos -850\nypos 60\nzpos -290\n");
    tree.Write("qv.cfg", tree.Read("qv.cfg") + "DebugText 1\nFullStamina 1\n");
    WriteSaveHeader("one", "The only saved game");
    std::string input = Tap(205, "F8");                     // 0: the display is on, no hint
    input += "210 key W down\n225 key W up\n";              // 0.6 s north into the zone
    input += Tap(230, "F8");                                // 1: the hint frame
    input += Tap(235, "ESCAPE");                            // the game menu
    input += Tap(268, "F8");                                // 2: faded in
    input += "272 key ESCAPE down\n274 key ESCAPE up\n";  // closes the game menu when let go
    input += Tap(280, "F8");                                // 3: back in the game
    input += Tap(283, "ESCAPE");                            // the game menu again
    input += MoveTo(290, 150, 245);                         // over ">MOKeys" at (150, 384)
    input += "296 button 0 down\n298 button 0 up\n";        // the keys screen
    input += Tap(312, "F8");                                // 4: the key table
    input += "318 key ESCAPE down\n320 key ESCAPE up\n";  // closes the game menu when let go
    input += Tap(326, "F8");                                // 5: back in the game
    int frame = 329;
    input += ConsoleCommand(&frame, "CombatMode 1");
    input += ConsoleCommand(&frame, "Gimme pistol");
    input += Tap(frame + 3, "F8");                          // 6: the pistol in hand
    frame += 6;
    input += ConsoleCommand(&frame, "CutScene nosuch");
    input += std::to_string(frame + 2) + " button 0 down\n" + std::to_string(frame + 4) + " button 0 up\n";
    input += Tap(frame + 6, "F8");                          // 7: one round fewer
    input += std::to_string(frame + 10) + " close\n";
    auto env = Environment(input);
    env["QV_FRAME_MS"] = "40";
    Program qv(tree, env);
    ExpectCleanEnd(qv.Wait());
    for (int n = 0; n < 8; ++n) ASSERT_TRUE(tree.Exists(Shot(n))) << n << "\n" << Log();
    const std::string before = tree.Read(Shot(0)), hint = tree.Read(Shot(1)), menu = tree.Read(Shot(2)),
                      back = tree.Read(Shot(3)), keys = tree.Read(Shot(4)), again = tree.Read(Shot(5)),
                      armed = tree.Read(Shot(6)), fired = tree.Read(Shot(7));
    EXPECT_NE(Log().find("hint_zone w srodku"), std::string::npos) << Log();
    // The hint frame's lines: 570..672 in reference units, in the display's text colour.
    EXPECT_EQ(CountColour(before, kHeroText, 150, 356, 490, 420), 0);
    EXPECT_GT(CountColour(hint, kHeroText, 150, 356, 490, 420), 20) << Log();
    EXPECT_GT(CountColour(back, kHeroText, 150, 356, 490, 420), 20);
    // "Full stamina" at (136, 710), right of the minimap, in white.
    EXPECT_GT(CountColour(before, 0xFFFFFF, 130, 438, 180, 458), 10);
    // The magazine's rounds right-aligned at (926, 690) and slot 1's icon at (820, 545)-(1000, 590).
    EXPECT_EQ(CountColour(back, kHeroText, 540, 425, 582, 452), 0);
    EXPECT_GT(CountColour(armed, kHeroText, 540, 425, 582, 452), 20) << Log();
    EXPECT_EQ(CountColour(back, kHudTint, 512, 340, 626, 369), 0);
    EXPECT_GT(CountColour(armed, kHudTint, 512, 340, 626, 369), 50);
    // The game menu: ">MMLoad" selectable, and ">MQBack" below ">MMInfo".
    const int loadTop = int(246 * 0.625) - 2, backTop = int(476 * 0.625) - 2;
    EXPECT_GT(CountColour(menu, kNormal, 90, loadTop, 300, loadTop + 22), 20) << Log();
    EXPECT_EQ(CountColour(menu, kDisabled, 90, loadTop, 300, loadTop + 22), 0);
    EXPECT_GT(CountColour(menu, kNormal, 90, backTop, 300, backTop + 22), 20);
    EXPECT_EQ(CountColour(back, kNormal, 90, loadTop, 300, loadTop + 22), 0);
    // The key names of the table's first column (x 440) on the keys screen; none back in
    // the game, where the hint is shown again.
    EXPECT_GT(CountColour(keys, kKeyName, 275, 50, 400, 440), 50) << Log();
    EXPECT_EQ(CountColour(again, kKeyName, 275, 50, 400, 440), 0);
    EXPECT_GT(CountColour(again, kHeroText, 150, 356, 490, 420), 20);
    // The magazine's number changed with the shot.
    EXPECT_NE(CountColour(fired, kHeroText, 540, 425, 582, 452), CountColour(armed, kHeroText, 540, 425, 582, 452));
    EXPECT_GT(CountColour(fired, kHeroText, 540, 425, 582, 452), 20);
}

} // namespace

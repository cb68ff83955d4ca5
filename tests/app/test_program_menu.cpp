// The title menu in the whole program: real fonts and textures, the mouse and keys
// injected through the input script, the pictures read from F8 screenshots.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/ProgramFixture.h"

namespace {

using qvtest::Program;

constexpr std::uint32_t kDisabled = 0x808080, kNormal = 0x9D9A89, kCaption = 0xD9D5BF;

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
    MenuProgramTest() {
        UseSmallWindow();
        tree.Write("qv.cfg", tree.Read("qv.cfg") + "StartMenu 1\n");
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

} // namespace

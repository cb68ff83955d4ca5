// The hero's weapons in the whole program. Hero 1 starts between the demo world's two
// grenade pick-ups, beside the pistol, out of combat mode. He takes the grenades where he
// stands and the pistol by stepping west onto it (its pick-up action switches to combat
// mode, which draws it), shoots a hole in the wall ahead, looks down at the near crate
// and shoots it, then throws both grenades; a third G press finds none. Hero 0 at the
// same spot fires the taser at the wall.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/ProgramFixture.h"

namespace {

using namespace std::chrono_literals;

class WeaponsProgramTest : public qvtest::ProgramTest {
protected:
    // Hero 1 at (-790, 60, 75), facing north: within reach of both grenades, 60 east of
    // the pistol.
    void StartBesideThePickUps() {
        StartHero1At("xpos -790\nypos 60\nzpos 75\n");
        tree.Write("qv.cfg", tree.Read("qv.cfg") + "RaportVariables 1\nraporttechs 1\nSimpleShading 1\n");
        UseSmallWindow();
    }

    // Pixels of a box of a 24-bit BMP (y from the top) darker than 60 in every channel.
    static int DarkPixels(const std::string& bmp, int x0, int y0, int x1, int y1) {
        auto u32 = [&](size_t at) {
            std::uint32_t value = 0;
            for (int i = 3; i >= 0; --i) value = value << 8 | std::uint8_t(bmp[at + size_t(i)]);
            return value;
        };
        if (bmp.size() < 54 || bmp[28] != 24) return -1;
        const std::uint32_t offset = u32(10), height = u32(22);
        const size_t stride = (u32(18) * 3 + 3) & ~3u;
        if (offset + stride * height > bmp.size()) return -1;
        int dark = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const size_t at = offset + size_t(height - 1 - std::uint32_t(y)) * stride + size_t(x) * 3;
                dark += std::uint8_t(bmp[at]) < 60 && std::uint8_t(bmp[at + 1]) < 60 && std::uint8_t(bmp[at + 2]) < 60;
            }
        return dark;
    }

    // Game frames (one "ERenderer::Update" line each) from the first line holding `from`
    // to the first line after it holding `to`; -1 when either is missing.
    static int FramesBetween(const std::string& techs, const std::string& from, const std::string& to) {
        const size_t start = techs.find(from);
        const size_t end = start == std::string::npos ? start : techs.find(to, start);
        if (end == std::string::npos) return -1;
        int frames = 0;
        for (size_t at = techs.find("\nERenderer::Update\n", start); at < end;
             at = techs.find("\nERenderer::Update\n", at + 1))
            ++frames;
        return frames;
    }
};

// At 50 ms a frame: A steps onto the pistol (frames 28-32, drawn by 38); F8 at 37 and,
// after the shot at the wall (40), at 45; the view drops onto the crate (47) and the
// second click kills it (50); G is held and let go during the pin pull (58-62, 90-94),
// each grenade flying about 20 frames later; the third G (122) would throw by 145.
TEST_F(WeaponsProgramTest, ThePistolIsTakenShootsTheCrateAndTheWallAndTwoGrenadesAreThrown) {
    StartBesideThePickUps();
    auto env = Environment("28 key A down\n32 key A up\n" + Tap(37, "F8") +
                           "40 button 0 down\n42 button 0 up\n" + Tap(45, "F8") +
                           "47 mouse -37 59\n50 button 0 down\n52 button 0 up\n"
                           "58 key G down\n62 key G up\n90 key G down\n94 key G up\n"
                           "122 key G down\n126 key G up\n150 close\n");
    env["QV_FRAME_MS"] = "50";
    qvtest::Program qv(tree, env);
    ExpectCleanEnd(qv.Wait());

    const std::string variables = tree.Read("!variables.txt");
    for (const char* line : {"pistol_taken set by pistol_taken", "wcrate1_dead set", "wcrate2_dead set"})
        EXPECT_NE(variables.find(line), std::string::npos) << line << "\n" << variables;
    const std::string log = Log();
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    // The shot killed the near crate before the first grenade (a nameless object) died.
    const size_t shotCrate = log.find("HandleDeath wcrate1\n"), grenade = log.find("HandleDeath \n");
    ASSERT_NE(grenade, std::string::npos) << log;
    EXPECT_LT(shotCrate, grenade);
    EXPECT_GT(log.find("HandleDeath wcrate2\n", grenade), grenade) << log;

    const std::string techs = tree.Read("!techs.txt");
    EXPECT_NE(techs.find("\nAfter FX.UpdateSprites()\n"), std::string::npos) << "the sprite pass's trace";
    int throws = 0;
    for (size_t at = techs.find("CBronie::ThrowGrenade\n"); at != std::string::npos;
         at = techs.find("CBronie::ThrowGrenade\n", at + 1))
        ++throws;
    EXPECT_EQ(throws, 2) << "two grenades were picked up";
    EXPECT_NEAR(FramesBetween(techs, "CBronie::ThrowGrenade\n", "AddFX wola eksplozje: "), 50, 1)
        << "the fuse burns 2.5 s";

    // The hole lies a little right of and below the cross-hair: the muzzle is there.
    const int before = DarkPixels(tree.Read("qv_screen0000.bmp"), 290, 230, 360, 300);
    const int after = DarkPixels(tree.Read("qv_screen0001.bmp"), 290, 230, 360, 300);
    EXPECT_EQ(before, 0);
    EXPECT_GT(after, 10) << "a bullet hole on the wall";
}

// Pixels of a box of a screenshot that pass the test (r, g, b); -1 when it is not one.
template <typename Test>
int CountPixels(const std::string& bmp, int x0, int y0, int x1, int y1, Test test) {
    int n = 0;
    if (!qvtest::ForEachBmpPixel(bmp, x0, y0, x1, y1, [&](int r, int g, int b) { n += test(r, g, b); })) return -1;
    return n;
}

// Hero 0 at the weapon tests' spot, facing the wall 315 ahead: combat mode and the taser
// from the console, then one click. F8 at 31 (empty hands), at 95 (the taser in hand, the
// hero's laser dot on the wall: the hero updates from frame 80 or so at 50 ms) and at 100,
// two frames after the click, within the beam's 0.4 s.
TEST_F(WeaponsProgramTest, TheStealthHerosTaserShowsItsLaserDotAndItsBeamFromTheMuzzle) {
    std::string world = tree.Read("worlds/test.w");
    MoveDemoStart(&world, "xpos -790\nypos 60\nzpos 75\n");
    tree.Write("worlds/test.w", world);
    tree.Write("qv.cfg", tree.Read("qv.cfg") + "SimpleShading 1\n");
    UseSmallWindow();
    int frame = 20;
    std::string input = ConsoleCommand(&frame, "CombatMode 1") + Tap(31, "F8");
    frame = 34;
    input += ConsoleCommand(&frame, "Gimme taser");
    auto env = Environment(input + Tap(95, "F8") + "98 button 0 down\n100 button 0 up\n" + Tap(100, "F8") +
                           "108 close\n");
    env["QV_FRAME_MS"] = "50";
    qvtest::Program qv(tree, env);
    ExpectCleanEnd(qv.Wait());

    const std::string log = Log();
    for (const char* line : {"Blad odczytu socketa", "Failed to read laser socket", "held model FAILED", "ERROR"})
        EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
    const std::string emptyHands = tree.Read("qv_screen0000.bmp"), aiming = tree.Read("qv_screen0001.bmp"),
                      fired = tree.Read("qv_screen0002.bmp");
    // The laser dot: bright red on the bricks, a little right of and below the centre.
    auto red = [](int r, int, int b) { return r >= 220 && b < 180; };
    EXPECT_EQ(CountPixels(emptyHands, 300, 225, 360, 285, red), 0);
    EXPECT_GE(CountPixels(aiming, 300, 225, 360, 285, red), 3) << "the laser dot";
    // The beam: blue to white strands between the muzzle (lower right) and the dot.
    auto beam = [](int r, int, int b) { return b >= 180 || (b >= 150 && b > r + 30); };
    EXPECT_EQ(CountPixels(aiming, 340, 270, 440, 390, beam), 0);
    EXPECT_GE(CountPixels(fired, 340, 270, 440, 390, beam), 20) << "the two strands";
}

} // namespace

// Whole-program tests: qv started in a copy of data/ under Xvfb with the test switches,
// left to run frames, then ended as a user would. Each test file derives its own fixture
// from ProgramTest.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "support/Locations.h"
#include "support/TempTree.h"

namespace qvtest {

using namespace std::chrono_literals;

// The 32 bytes of a video file of the lowest tier.
inline const std::string kVideoFile("\2\0\0\0\0\1\0\0\0\0\0\1\0\1\0\0\2\0\0\0\2\0\0\0\2\0\0\0\2\0\0\0", 32);

class Program {
public:
    // Starts qv in the tree with the environment of the test plus `env`.
    Program(const qvtest::TempTree& tree, const std::map<std::string, std::string>& env) {
        pid_ = ::fork();
        if (pid_ != 0) return;
        ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives a test that is killed
        if (::chdir(tree.Path().c_str()) != 0) ::_exit(126);
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        ::execl(QV_BINARY, QV_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ~Program() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void Signal(int signal) const { ::kill(pid_, signal); }

    // The exit code, or -1 when the program did not end in time (or ended by a signal).
    int Wait(std::chrono::seconds limit = 300s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

class ProgramTest : public testing::Test {
protected:
    // Replaces the first `from` in the text; a text without it fails the test.
    static void ReplaceOnce(std::string* text, const std::string& from, const std::string& to) {
        const size_t at = text->find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text->replace(at, from.size(), to);
    }

    // Moves the demo world's start point: `placement` holds its lines after the name
    // (position, rotation).
    static void MoveDemoStart(std::string* world, const std::string& placement) {
        ReplaceOnce(world, "name game_start_point\nypos 60\nzpos -400\n", "name game_start_point\n" + placement);
    }

    // Moves the demo world's start point as MoveDemoStart does and starts with hero 1, who
    // carries guns.
    void StartHero1At(const std::string& placement) const {
        std::string world = tree.Read("worlds/test.w");
        MoveDemoStart(&world, placement);
        ReplaceOnce(&world, "player_data_main_hero 0\n", "player_data_main_hero 1\n");
        tree.Write("worlds/test.w", world);
    }

    // The demo guard's description in the copied tree prints where the guard stands
    // every update ("<name> position: (x, y, z)").
    void PrintGuardPositions() const {
        std::string guard = tree.Read("scripts/postacie.txt");
        guard.insert(guard.find('\n') + 1, "debug_position\n");
        tree.Write("scripts/postacie.txt", guard);
    }

    ProgramTest() {
        tree.CopyFrom(QV_DATA_DIR);
        tree.Write("input.txt", "");
    }

    std::map<std::string, std::string> Environment(const std::string& input, bool skipLauncher = true) const {
        std::map<std::string, std::string> env = {{"QV_FRAME_MS", "10"},
                                                  {"QV_VIDEO_MEMORY_MB", "64"},
                                                  {"QV_WINDOWED", "1"},
                                                  {"QV_INPUT", (tree.Path() / "input.txt").string()}};
        if (skipLauncher) env["QV_SKIP_LAUNCHER"] = "1";
        tree.Write("input.txt", input);
        return env;
    }

    std::string Log() const { return tree.Read("!console.txt"); }

    // Input lines of one key pressed at a frame and let go two frames later.
    static std::string Tap(int frame, const std::string& key) {
        return std::to_string(frame) + " key " + key + " down\n" + std::to_string(frame + 2) + " key " + key +
               " up\n";
    }

    // Input lines that open the console at *frame, type the command (letters, digits and
    // spaces) within one frame, run it and close the console; *frame moves past them.
    static std::string ConsoleCommand(int* frame, const std::string& command) {
        std::string lines = Tap(*frame, "GRAVE");
        const std::string typed = std::to_string(*frame + 4);
        for (char c : command) {
            const std::string key = c == ' ' ? "SPACE" : std::string(1, char(std::toupper(static_cast<unsigned char>(c))));
            lines += typed + " key " + key + " down\n" + typed + " key " + key + " up\n";
        }
        lines += std::to_string(*frame + 5) + " key RETURN down\n" + std::to_string(*frame + 5) + " key RETURN up\n";
        lines += Tap(*frame + 7, "GRAVE");
        *frame += 11;
        return lines;
    }

    // The smallest window the game offers instead of the demo's 800x600: the software
    // renderer spends most of a frame filling the window, and tests that read no pixels
    // need not pay for the larger one.
    void UseSmallWindow() const {
        std::string config = tree.Read("qv.cfg");
        const std::string demoSize = "ScreenWidth 800\nScreenHeight 600\n";
        const size_t at = config.find(demoSize);
        ASSERT_NE(at, std::string::npos) << config;
        tree.Write("qv.cfg", config.replace(at, demoSize.size(), "ScreenWidth 640\nScreenHeight 480\n"));
    }

    // Waits until the console log holds the text (the main loop runs frames once the
    // first world start has been printed).
    bool WaitForLog(const std::string& text, std::chrono::seconds limit = 120s) const {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Log().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    void ExpectCleanEnd(int exitCode) const {
        EXPECT_EQ(exitCode, 0);
        std::string log = Log();
        EXPECT_EQ(log.rfind("Welcome to Kestrion.\n", 0), 0u) << log;
        std::string farewell = "Quarvel engine out, good bye!\n";
        ASSERT_GE(log.size(), farewell.size()) << log;
        EXPECT_EQ(log.substr(log.size() - farewell.size()), farewell) << log;
    }

    qvtest::TempTree tree;
};


// Calls visit(r, g, b) for each pixel of a box of a 24-bit bottom-up BMP (x0 <= x < x1,
// y0 <= y < y1, y from the top); false when the file is not one or the box does not fit.
template <typename Visit>
inline bool ForEachBmpPixel(const std::string& bmp, int x0, int y0, int x1, int y1, Visit visit) {
    auto u32 = [&](size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | std::uint8_t(bmp[at + size_t(i)]);
        return value;
    };
    if (bmp.size() < 54 || bmp[28] != 24) return false;
    const std::uint32_t offset = u32(10), width = u32(18), height = u32(22);
    const size_t stride = (width * 3 + 3) & ~3u;
    if (x1 > int(width) || y1 > int(height) || offset + stride * height > bmp.size()) return false;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const size_t at = offset + size_t(height - 1 - std::uint32_t(y)) * stride + size_t(x) * 3;
            visit(std::uint8_t(bmp[at + 2]), std::uint8_t(bmp[at + 1]), std::uint8_t(bmp[at]));
        }
    return true;
}

// The mean colour of a box of a 24-bit bottom-up BMP; all channels -1 when the file is
// not one.
struct MeanColour {
    double r = -1, g = -1, b = -1;
};
inline MeanColour BmpMean(const std::string& bmp, int x0, int y0, int x1, int y1) {
    MeanColour mean{0, 0, 0};
    const bool read = ForEachBmpPixel(bmp, x0, y0, x1, y1, [&](int r, int g, int b) {
        mean.r += r;
        mean.g += g;
        mean.b += b;
    });
    if (!read) return {};
    const double count = double(x1 - x0) * double(y1 - y0);
    return {mean.r / count, mean.g / count, mean.b / count};
}

// How many pixels of a box of a 24-bit bottom-up BMP pass the test (r, g, b); -1 when
// the file is not one.
template <typename Test>
inline long BmpCount(const std::string& bmp, int x0, int y0, int x1, int y1, Test test) {
    long count = 0;
    const bool read = ForEachBmpPixel(bmp, x0, y0, x1, y1, [&](int r, int g, int b) { count += test(r, g, b); });
    return read ? count : -1;
}

} // namespace qvtest

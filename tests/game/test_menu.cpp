// The menu on a real device with the demo's textures, fonts and text keys, driven by
// the mouse state and key codes the input layer would fill: item ids and hit boxes,
// clicks on release, Escape, screen fades, the load list, key capture and sliders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/CommandMgr.h"
#include "app/Mouse.h"
#include "engine/Engine.h"
#include "game/HudFixture.h"
#include "game/Menu.h"
#include "game/SaveMgr.h"
#include "platform/d3dx9/TextureFiles.h"
#include "platform/win/messages.h"

namespace {

class MenuTest : public qvtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        tree->Write("save/.keep", "");
        savedBindings = std::vector<std::int32_t>(&CmdMgr.m_Bindings[0][0], &CmdMgr.m_Bindings[0][0] + 2 * NUM_COMMANDS);
        Engine.fFrameTime = 0.05f;
        Mouse.m_State = EMouseState{};
    }

    void TearDown() override {
        Menu.Off();
        Menu.m_iScreen = 0;
        Menu.m_bDeleteQuestion = 0;
        Menu.m_fSmokeTimer = 0.0f; // the next case's smoke counts from its opening
        Engine.bWorldLoaded = 0;
        FreeSaves();
        std::copy(savedBindings.begin(), savedBindings.end(), &CmdMgr.m_Bindings[0][0]);
        std::memset(CmdMgr.m_KeyTable, 0, sizeof CmdMgr.m_KeyTable);
        g_CallLog.clear();
        HudTest::TearDown();
    }

    // Saved games on disk, save00 the newest: their headers, as the save manager lists them.
    void ListSaves(int count) {
        for (int i = 0; i < count; ++i) {
            char name[32], description[32];
            std::snprintf(name, sizeof name, "save/save%02d.sav", i);
            std::snprintf(description, sizeof description, "Saved game %d", i);
            std::string bytes;
            auto put = [&bytes](const void* data, size_t n) { bytes.append(static_cast<const char*>(data), n); };
            const std::int32_t version = SAVE_VERSION, difficulty = 1;
            const BYTE hero = 0;
            put(&version, 4);
            put(&hero, 1);
            put(&difficulty, 4);
            for (const char* text : {"worlds\\test.w", static_cast<const char*>(description)}) {
                const std::int32_t length = std::int32_t(std::strlen(text));
                put(&length, 4);
                put(text, size_t(length));
            }
            const WORD time[8] = {2026, 1, 4, 1, 12, 0, WORD(59 - i), 0};
            put(time, sizeof time);
            tree->Write(name, bytes);
        }
    }
    // Removes the saved games ListSaves wrote, and the save manager's list of them.
    void FreeSaves() {
        SaveMgr.FreeFileList();
        for (int i = 0; i < 100; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "save%02d.sav", i);
            std::filesystem::remove(tree->Path() / "save" / name);
        }
    }

    // Opens the menu and runs frames until its screen is built and faded in.
    static void Open(bool title, int screen = 0) {
        Menu.On(title ? 1 : 0, screen);
        Frames(10);
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) Menu.Update();
    }
    static void GoTo(int screen) {
        Menu.RequestScreen(screen);
        Frames(10);
    }

    // The mouse's look accumulators for a cursor at pixel (x, y).
    static void MoveCursor(float x, float y) {
        Mouse.m_State.dYaw = double(x) / 640.0 * 3.14159265;
        Mouse.m_State.dPitch = double(y) / 480.0 * 3.14159265;
    }
    static void PointAt(int id) {
        const submenu* item = Menu.FindItem(id);
        ASSERT_NE(item, nullptr) << id;
        MoveCursor(item->x + 20.0f, item->y + 8.0f);
    }
    static void Button(bool down) {
        Mouse.m_State.rgbButtons[0] = down ? 0x80 : 0;
        CmdMgr.m_KeyTable[KEY_MOUSE_BUTTON0] = down ? 0x80 : 0;
        Menu.Update();
    }
    static void Click(int id) {
        PointAt(id);
        Button(true);
        Button(false);
    }
    static std::string TextOf(int id) {
        const submenu* item = Menu.FindItem(id);
        return item ? item->text : "";
    }

    std::vector<std::int32_t> savedBindings;
};

TEST_F(MenuTest, MainScreenIdsFollowTheWorldAndTheSaves) {
    const struct {
        bool world;
        int saves;
        int quitId;
        bool loadDisabled;
    } cases[] = {{false, 0, 7, true}, {false, 1, 7, false}, {true, 0, 8, true}};
    for (const auto& c : cases) {
        Engine.bWorldLoaded = c.world;
        ListSaves(c.saves);
        Open(true);
        EXPECT_EQ(Menu.m_iScreen, 0);
        EXPECT_EQ(TextOf(c.quitId), TextMgr.GetText(">MMQuit")) << c.world;
        EXPECT_EQ(Menu.FindItem(c.quitId + 1), nullptr);
        EXPECT_EQ(Menu.FindItem(2)->disabled, c.loadDisabled ? 1 : 0);
        EXPECT_FLOAT_EQ(Menu.FindItem(c.quitId)->y, (c.world ? 568.0f : 522.0f) * 0.625f);
        Click(2); // a disabled button is not hovered: nothing happens
        EXPECT_EQ(Menu.m_iRequestedScreen == 2, !c.loadDisabled);
        Menu.Off();
        FreeSaves();
    }
}

TEST_F(MenuTest, AClickFiresOnReleaseEvenWhenPressedElsewhere) {
    Open(true);
    PointAt(3);
    Button(true);
    Frames(3);
    EXPECT_EQ(Menu.m_iRequestedScreen, -1);
    EXPECT_EQ(Menu.m_pPressed, Menu.FindItem(3));
    PointAt(4); // released over another item: that one fires
    Button(false);
    EXPECT_EQ(Menu.m_iRequestedScreen, 5);
    // The large buttons fade out over 1/6 s, then the next screen's fade in from clear.
    Frames(3);
    EXPECT_EQ(Menu.m_iScreen, 0);
    Frames(1);
    EXPECT_EQ(Menu.m_iScreen, 5);
    EXPECT_FLOAT_EQ(Menu.FindItem(5)->alpha, 0.0f);
    Frames(4);
    EXPECT_FLOAT_EQ(Menu.FindItem(5)->alpha, 1.0f);
    // A click on empty space fires nothing.
    MoveCursor(630.0f, 470.0f);
    Button(true);
    Button(false);
    EXPECT_EQ(Menu.m_iRequestedScreen, -1);
}

TEST_F(MenuTest, EscapeLeadsBackInTheTitleMenuAndClosesTheGameMenuWhenLetGo) {
    Open(true);
    GoTo(4);
    Menu.OnKeyDown(VK_ESCAPE);
    Frames(10);
    EXPECT_EQ(Menu.m_iScreen, 0);
    Menu.OnKeyDown(VK_ESCAPE);
    Frames(10);
    EXPECT_EQ(Menu.m_iScreen, 100);
    EXPECT_TRUE(Menu.m_bOn);
    Click(2); // "no"
    Frames(10);
    EXPECT_EQ(Menu.m_iScreen, 0);
    Menu.Off();

    Open(false);
    Menu.OnKeyUp(VK_ESCAPE); // the release of the press that opened it
    EXPECT_TRUE(Menu.m_bOn);
    GoTo(4);
    Menu.OnKeyDown(VK_ESCAPE);
    EXPECT_TRUE(Menu.m_bOn) << "closes when let go, or the held key would open it again";
    Menu.OnKeyUp(VK_ESCAPE);
    EXPECT_FALSE(Menu.m_bOn);
    EXPECT_FALSE(Menu.m_bResourcesLoaded);
}

// The keys screen holds the keyboard to capture a key, so no key messages come: Escape
// is read from the key table there, with the same answers.
TEST_F(MenuTest, EscapeOnTheKeysScreenIsReadFromTheKeyTable) {
    auto escape = [](bool down) {
        CmdMgr.m_KeyTable[DIK_ESCAPE] = down ? 0x80 : 0;
        Frames(1);
    };
    Open(true);
    GoTo(6);
    CmdMgr.m_bAcquired = 1; // as the keyboard device holds it in the game
    escape(true);
    escape(false);
    Frames(10);
    EXPECT_EQ(Menu.m_iScreen, 0) << "the title menu goes back to its main screen";
    Menu.Off();

    Open(false);
    GoTo(6);
    CmdMgr.m_bAcquired = 1;
    escape(true);
    EXPECT_TRUE(Menu.m_bOn);
    escape(false);
    EXPECT_FALSE(Menu.m_bOn) << "the game menu closes when Escape is let go";
    CmdMgr.m_bAcquired = 0;
}

TEST_F(MenuTest, TheLoadListSelectsDrawnRowsStepsWithArrowsAndDeletes) {
    ListSaves(12);
    tree->Write("save/save00.bmp", "x");
    Open(true);
    GoTo(2);
    EXPECT_EQ(Menu.m_dwSaveCount, 12u);
    DrawFrame([] { Menu.Render(); });
    EXPECT_EQ(Menu.m_dwDrawnRows, 9u);
    const float sx = 0.625f, sy = 0.625f;
    // A row click selects it; the drawn rows only.
    MoveCursor(600.0f * sx, (140.0f + 3.5f * 32.0f) * sy);
    Button(true);
    Button(false);
    EXPECT_EQ(Menu.m_dwSelectedRow, 3u);
    EXPECT_STREQ(Menu.m_pSelected->szName, "save03");
    FreeSaves();
    ListSaves(2);
    GoTo(2);
    DrawFrame([] { Menu.Render(); });
    EXPECT_EQ(Menu.m_dwDrawnRows, 2u);
    MoveCursor(600.0f * sx, (140.0f + 4.5f * 32.0f) * sy);
    Button(true);
    Button(false);
    EXPECT_EQ(Menu.m_dwSelectedRow, 0u);

    // A held arrow steps at once, then every 0.3 s.
    FreeSaves();
    ListSaves(12);
    GoTo(2);
    MoveCursor(932.0f * sx, 440.0f * sy - 12.0f * sx);
    Mouse.m_State.rgbButtons[0] = 0x80;
    std::vector<DWORD> rows;
    for (int frame = 0; frame < 8; ++frame) {
        Menu.Update();
        DrawFrame([] { Menu.Render(); });
        rows.push_back(Menu.m_dwSelectedRow);
    }
    // Frame times of 0.05 s: the second step comes six frames after the first (seven when
    // the sum of the float steps falls just short of 0.3).
    EXPECT_EQ(rows[0], 1u);
    EXPECT_EQ(rows[5], 1u);
    EXPECT_EQ(rows[7], 2u);
    Button(false);

    // Delete asks, "yes" removes both files and returns to the main screen.
    GoTo(2);
    Click(2);
    EXPECT_EQ(Menu.m_bDeleteQuestion, 1);
    EXPECT_EQ(TextOf(4), std::string(TextMgr.GetText(">SG05")) + "?");
    Frames(1);
    Click(5);
    EXPECT_FALSE(tree->Exists("save/save00.sav"));
    EXPECT_FALSE(tree->Exists("save/save00.bmp"));
    Frames(10);
    EXPECT_EQ(Menu.m_iScreen, 0);
}

TEST_F(MenuTest, DeletingNeverLeavesTheSaveFolder) {
    ListSaves(1);
    tree->Write("qv.cfg.sav", "keep");
    Open(true);
    GoTo(2);
    std::strcpy(SaveMgr.m_pFileList->szPath, "save\\..\\qv.cfg.sav");
    Click(2);
    Frames(1);
    Click(5);
    EXPECT_TRUE(tree->Exists("qv.cfg.sav"));
    Frames(10);
    EXPECT_EQ(Menu.m_iScreen, 0);
}

// A file name longer than the list's names is listed cut; loading and deleting still
// act on that file, never on the file that carries the cut name.
TEST_F(MenuTest, ASaveWithALongFileNameIsLoadedAndDeletedItself) {
    ListSaves(1); // save00, the newest
    const std::string longName = "save00_and_a_name_longer_than_the_list_shows";
    const std::string cutName = longName.substr(0, 39);
    std::filesystem::rename(tree->Path() / "save/save00.sav", tree->Path() / "save" / (longName + ".sav"));
    tree->Write("save/" + longName + ".bmp", "x");
    tree->Write("save/" + cutName + ".sav", "another file");
    tree->Write("save/" + cutName + ".bmp", "another picture");
    Open(true);
    GoTo(2);
    ASSERT_NE(Menu.m_pSelected, nullptr);
    EXPECT_STREQ(Menu.m_pSelected->szName, cutName.c_str()) << "listed under its cut name";
    Click(2);
    Frames(1);
    Click(5);
    EXPECT_FALSE(tree->Exists("save/" + longName + ".sav"));
    EXPECT_FALSE(tree->Exists("save/" + longName + ".bmp"));
    EXPECT_TRUE(tree->Exists("save/" + cutName + ".sav")) << "the other file stays";
    EXPECT_TRUE(tree->Exists("save/" + cutName + ".bmp"));
    Frames(10);
    Menu.Off();

    ListSaves(1);
    std::filesystem::rename(tree->Path() / "save/save00.sav", tree->Path() / "save" / (longName + ".sav"));
    Open(false);
    GoTo(2);
    Click(1);
    EXPECT_TRUE(Menu.m_bOn) << "a damaged file is refused before the menu closes";
    EXPECT_NE(tree->Read("!error.txt").find("save file damaged: save\\" + longName + ".sav"), std::string::npos)
        << "the long-named file itself was checked (a bare header reads as damaged)";
    std::filesystem::remove(tree->Path() / "save" / (longName + ".sav"));
    std::filesystem::remove(tree->Path() / "save" / (cutName + ".sav"));
}

TEST_F(MenuTest, LoadChecksTheSaveFirstAndKeepsTheMenuOpenForADamagedOne) {
    ListSaves(3);
    Open(false);
    GoTo(2);
    Click(1);
    EXPECT_TRUE(Menu.m_bOn);
    EXPECT_NE(tree->Read("!error.txt").find("save file damaged: save\\save00.sav"), std::string::npos)
        << "the newest save was checked (a bare header reads as damaged)";
}

TEST_F(MenuTest, KeyCaptureBindsTheLowestKeyDownAndOkWritesTheFile) {
    Open(true);
    GoTo(6);
    const int code = 30; // A
    std::snprintf(CmdMgr.m_KeyNames[code], KEY_NAME_SIZE, "A");
    CmdMgr.m_Bindings[5][0] = code;  // bound to "left" before
    CmdMgr.m_Bindings[71][1] = code; // and to the objective key
    const float sx = 0.625f, sy = 0.625f;
    MoveCursor(460.0f * sx, (80.0f + 0.5f * 32.0f) * sy); // row 0 (command 3), first column
    Button(true);
    EXPECT_EQ(Menu.m_bWaitingForKey, 1);
    Button(false);
    CmdMgr.m_KeyTable[code] = 0x80;
    CmdMgr.m_KeyTable[code + 1] = 0x80;
    Menu.Update();
    CmdMgr.m_KeyTable[code] = CmdMgr.m_KeyTable[code + 1] = 0;
    EXPECT_EQ(Menu.m_bWaitingForKey, 0);
    EXPECT_EQ(CmdMgr.m_Bindings[3][0], code);
    EXPECT_EQ(CmdMgr.m_Bindings[5][0], 0);
    EXPECT_EQ(CmdMgr.m_Bindings[71][1], 0);

    // A click outside the table ends a pending capture.
    Menu.Update();
    MoveCursor(460.0f * sx, (80.0f + 1.5f * 32.0f) * sy);
    Button(true);
    Button(false);
    EXPECT_EQ(Menu.m_bWaitingForKey, 1);
    MoveCursor(20.0f, 20.0f);
    Button(true);
    EXPECT_EQ(Menu.m_bWaitingForKey, 0);
    Button(false);

    EXPECT_FALSE(tree->Exists("save/keys.cfg"));
    Click(0); // OK
    EXPECT_TRUE(tree->Exists("save/keys.cfg"));
}

TEST_F(MenuTest, CancelKeepsNewBindingsAndClosingWritesThem) {
    Open(false);
    GoTo(6);
    CmdMgr.m_Bindings[3][0] = 42;
    Click(1); // Cancel
    Frames(10);
    EXPECT_EQ(Menu.m_iScreen, 0);
    EXPECT_FALSE(tree->Exists("save/keys.cfg"));
    EXPECT_EQ(CmdMgr.m_Bindings[3][0], 42);
    Menu.Off();
    const std::string keys = tree->Read("save/keys.cfg");
    ASSERT_EQ(keys.size(), size_t(KEYS_FILE_BYTES));
    std::int32_t bound = 0;
    std::memcpy(&bound, keys.data() + 4 + 3 * 8, 4); // version, then two keys per command
    EXPECT_EQ(bound, 42);
}

TEST_F(MenuTest, SlidersFollowTheHeldButtonAndTheirFillIsCutNotSqueezed) {
    // A fill texture dark at its left edge and bright at its right.
    std::vector<std::uint32_t> ramp(64 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 64; ++x) ramp[size_t(y * 64 + x)] = 0xFF000000u | (std::uint32_t(x * 4) << 16);
    tree->Write("textures/menu/menu_slider.tga", qvtest::TgaFile(64, 4, ramp, false));
    Open(true);
    GoTo(4);
    const CMenu::Slider master = Menu.m_Sliders[0];
    MoveCursor(master.x + master.width * 0.5f, master.y + master.height * 0.5f);
    Button(true);
    EXPECT_NEAR(g_Settings.fSoundVolume, 0.5f, 0.01f);
    Button(false);
    Menu.m_fFadeIn = 0.0f;
    const std::vector<std::uint32_t> pixels = DrawFrame([] { Menu.Render(); });
    const int endX = int(master.x + master.width * g_Settings.fSoundVolume) - 2, y = int(master.y + master.height / 2);
    const int red = int((Pixel(pixels, endX, y) >> 16) & 0xFF);
    EXPECT_NEAR(red, 126, 12); // the middle of the texture, not its bright right edge
}

} // namespace

namespace {

// 640 x 480 is narrower than the 750-pixel picture: it is cut by 55 columns on each side.
// Smoke rises from below the screen, a sprite every 0.4 s.
TEST_F(MenuTest, AWidePictureIsCutSymmetricallyAndSmokeSpawnsEveryFourTenths) {
    Open(true);
    EXPECT_FLOAT_EQ(Menu.m_fPictureLeft, 0.0f);
    EXPECT_FLOAT_EQ(Menu.m_fPictureWidth, 750.0f);
    EXPECT_EQ(Menu.m_Picture.m_SourceRect.left, 55);
    EXPECT_EQ(Menu.m_Picture.m_SourceRect.right, 695);
    ASSERT_NE(Menu.m_Picture.m_pSurface, nullptr);
    int sprites = 0;
    for (const MenuSmokeParticle* p = Menu.m_pSmoke; p; p = p->next) {
        ++sprites;
        EXPECT_GT(p->position.y, 700.0f);
        EXPECT_LT(p->velocity.y, -30.0f);
    }
    EXPECT_EQ(sprites, 1); // ten frames of 0.05 s
    Frames(17);
    sprites = 0;
    for (const MenuSmokeParticle* p = Menu.m_pSmoke; p; p = p->next) ++sprites;
    EXPECT_EQ(sprites, 3);
}

} // namespace

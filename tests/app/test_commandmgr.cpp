/*
 * Exercises the key bindings, the file they are saved in and the keyboard poll, all on the global
 * managers in a temporary data tree. The managers, settings and camera outlive a single test, so
 * the fixture puts them back before and after it. The file tests write or patch save/keys.cfg,
 * load it, and compare bindings, options and the bytes left on disk. The command tests mostly set
 * entries of m_KeyTable by hand and ask IsCommandActive, while the poll test sends key events
 * through a window.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "app/CommandMgr.h"
#include "app/FocusMgr.h"
#include "app/Mouse.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "engine/Camera.h"
#include "app/TextFixture.h"
#include "support/InputEvents.h"
#include "support/TempTree.h"

namespace {

// Fresh managers, settings and camera in a fresh data tree.
class CommandMgrTest : public testing::Test {
protected:
    // The tree member already exists when this body runs, so the text file can be written into it;
    // it has to be there before TextMgr.Init reads it. The default configuration is set once more
    // after the texts are loaded.
    CommandMgrTest() {
        ResetGlobals();
        tree.Write("scripts/text_keys.txt", qvtest::ReadFixture("input/text_keys.txt"));
        TextMgr.Init();
        CmdMgr.SetDefaultConfig();
    }
    // Tears down in reverse: the keyboard device goes before the DirectInput object it came from,
    // and the globals are reset last.
    ~CommandMgrTest() override {
        CmdMgr.ReleaseKeyboard();
        ReleaseDirectInput();
        TextMgr.Free();
        ResetGlobals();
    }

    // The key table is cleared by hand, so that a key one test left down is not still down in the
    // next.
    static void ResetGlobals() {
        CmdMgr.SetDefaultConfig();
        std::memset(CmdMgr.m_KeyTable, 0, sizeof CmdMgr.m_KeyTable);
        CmdMgr.m_bFireLatch = 0;
        g_Settings = GameSettings{};
        Camera.SetGamma(1.0f);
        FocusMgr.m_bOnFocus = 0;
    }

    static std::string Fixture() { return qvtest::ReadFixture("input/keys_default.cfg"); }

    qvtest::TempTree tree;
};

TEST_F(CommandMgrTest, FreshStartWritesTheDefaultKeysFile) {
    ASSERT_FALSE(tree.Exists("save"));
    CmdMgr.LoadCfg();
    std::string written = tree.Read("save/keys.cfg");
    EXPECT_EQ(written.size(), size_t(KEYS_FILE_BYTES));
    EXPECT_TRUE(written == Fixture()) << "bytes differ from the hand-made default file";
    EXPECT_FALSE(tree.Exists("save/keys.cfg.tmp"));
}

TEST_F(CommandMgrTest, SavedBindingsAndOptionsComeBack) {
    // Key 258 and command 259 lie near the upper ends of their ranges; other tests show 260 turned
    // down for both.
    CmdMgr.m_Bindings[3][1] = DIK_NUMPAD8;
    CmdMgr.m_Bindings[259][0] = 258;
    g_Settings.bInvertMouse = true;
    g_Settings.fMouseSensitivity = 0.75f;
    g_Settings.bEnemyVoicesN = false;
    g_Settings.fMotionBlur = 0.25f;
    Camera.SetGamma(1.5f);
    ASSERT_TRUE(CmdMgr.SaveCfg());

    // Defaults are put back between saving and loading, so the changed values checked below can
    // only have come from the file.
    ResetGlobals();
    CmdMgr.LoadCfg();
    EXPECT_EQ(CmdMgr.m_Bindings[3][0], DIK_W);
    EXPECT_EQ(CmdMgr.m_Bindings[3][1], DIK_NUMPAD8);
    EXPECT_EQ(CmdMgr.m_Bindings[259][0], 258);
    EXPECT_TRUE(g_Settings.bInvertMouse);
    EXPECT_FLOAT_EQ(g_Settings.fMouseSensitivity, 0.75f);
    EXPECT_FALSE(g_Settings.bEnemyVoicesN);
    EXPECT_FLOAT_EQ(g_Settings.fMotionBlur, 0.25f);
    EXPECT_FLOAT_EQ(Camera.fGamma, 1.5f);
}

// A file ending right after the sound volume: gamma 1.0, the last flag reads as set,
// the last number keeps its value.
TEST_F(CommandMgrTest, ShortFileKeepsItsFallbacks) {
    // Command 259's pair of keys ends at byte 4 + 8 * 260 = 2084, so a cut at 2104 keeps all
    // bindings and 20 bytes of options.
    tree.Write("save/keys.cfg", Fixture().substr(0, 2104));
    // The three values differ from what the load should leave or set: gamma falls from 2.0 to 1.0,
    // the flag turns from false to true, and 0.5 must survive.
    Camera.SetGamma(2.0f);
    g_Settings.bEnemyVoicesN = false;
    g_Settings.fMotionBlur = 0.5f;
    CmdMgr.LoadCfg();
    EXPECT_FLOAT_EQ(Camera.fGamma, 1.0f);
    EXPECT_TRUE(g_Settings.bEnemyVoicesN);
    EXPECT_FLOAT_EQ(g_Settings.fMotionBlur, 0.5f);
    EXPECT_FLOAT_EQ(g_Settings.fSoundVolume, 0.8f);
    EXPECT_EQ(tree.Read("save/keys.cfg").size(), 2104u); // a usable file is not rewritten
}

TEST_F(CommandMgrTest, OtherVersionGetsDefaultsWrittenAtOnce) {
    std::string old = Fixture();
    old[0] = 47;
    // Command 5's first key is at offset 4 + 8 * 5 = 44. The length 4 is passed because the
    // literal holds zero bytes, which would otherwise end the string after one character.
    old.replace(4 + 8 * 5, 4, std::string("\x2D\0\0\0", 4)); // command 5 on X
    tree.Write("save/keys.cfg", old);
    // Neither this Z in memory nor the X in the old file may survive the load; the default A must
    // win.
    CmdMgr.m_Bindings[5][0] = DIK_Z;
    CmdMgr.LoadCfg();
    EXPECT_EQ(CmdMgr.m_Bindings[5][0], DIK_A);
    EXPECT_TRUE(tree.Read("save/keys.cfg") == Fixture());
}

TEST_F(CommandMgrTest, BindingsOutsideTheKeyTableBecomeNoKey) {
    std::string file = Fixture();
    // Overwrites one stored key in the file image: command 6, slot 1 lands at 4 + 48 + 4 = 56.
    auto put = [&](int command, int slot, std::int32_t value) {
        std::memcpy(&file[4 + 8 * command + 4 * slot], &value, 4);
    };
    // 260 is the first index past the table and 259 the last one accepted; -1 and 1 << 30 try a
    // negative and a huge index.
    put(3, 0, 260);
    put(4, 0, -1);
    put(5, 0, 1 << 30);
    put(6, 1, 259);
    tree.Write("save/keys.cfg", file);
    CmdMgr.LoadCfg();
    std::string console = tree.Read("!console.txt");
    EXPECT_EQ(CmdMgr.m_Bindings[3][0], 0);
    EXPECT_EQ(CmdMgr.m_Bindings[4][0], 0);
    EXPECT_EQ(CmdMgr.m_Bindings[5][0], 0);
    EXPECT_EQ(CmdMgr.m_Bindings[6][1], 259);
    EXPECT_NE(console.find("index 260 out of range"), std::string::npos) << console;
    CmdMgr.m_KeyTable[0] = 1; // even a stray write to index 0 activates nothing
    EXPECT_FALSE(CmdMgr.IsCommandActive(3));
}

TEST_F(CommandMgrTest, NamedKeysCarryTheirTextsAndOthersHaveNone) {
    struct Named {
        int key;
        const char* text;
    } named[] = {
        {DIK_A, "A"},
        {DIK_Q, "Q"},
        {DIK_Z, "Z"},
        {DIK_LMENU, "key Alt"},
        {DIK_DECIMAL, "key NumDel"},
        {DIK_PERIOD, "key Dot"},
        {DIK_NUMPAD0, "key Num0"},
        {DIK_NUMPADENTER, "key NumEnter"},
        {DIK_LBRACKET, "key SqBracketLeft"},
        {DIK_RCONTROL, "key RightControl"},
        {KEY_MOUSE_BUTTON0 + 2, "key MButton2"},
    };
    for (const Named& key : named) EXPECT_STREQ(CmdMgr.m_KeyNames[key.key], key.text) << key.key;
    // A key without a name has an empty string, not a null pointer, as EXPECT_STREQ tells the two
    // apart.
    for (int key : {DIK_1, DIK_ESCAPE, DIK_F1, DIK_TAB, DIK_HOME, DIK_GRAVE})
        EXPECT_STREQ(CmdMgr.m_KeyNames[key], "") << key;
}

TEST_F(CommandMgrTest, CommandsFollowEitherKeyAndStayInRange) {
    // Command 3 has W as its first key, so the up arrow alone activating it shows that the second
    // slot is read too.
    CmdMgr.m_KeyTable[DIK_UP] = 1;
    EXPECT_TRUE(CmdMgr.IsCommandActive(3));
    EXPECT_FALSE(CmdMgr.IsCommandActive(4));
    EXPECT_FALSE(CmdMgr.IsCommandActive(260));
    EXPECT_FALSE(CmdMgr.IsCommandActive(-1));
    // DIK_3 is code 4, two above DIK_1, so slot 2 matches while slot 1 asks for DIK_2, which is
    // up.
    CmdMgr.m_KeyTable[DIK_3] = 1; // weapon slot keys: command 15's key plus the slot
    EXPECT_TRUE(CmdMgr.IsCommandActive(15, 2));
    EXPECT_FALSE(CmdMgr.IsCommandActive(15, 1));
}

// Keys pressed through SDL reach commands at the next poll; the fire latch holds until
// the fire button is let go.
TEST_F(CommandMgrTest, PollReadsTheKeyboardAndReleasesTheFireLatchOnlyWhenFireIsUp) {
    qvtest::TestWindow window;
    InitDirectInput();
    ASSERT_NE(g_pDI, nullptr);
    CmdMgr.CreateKeyboard(window.Handle());
    ASSERT_TRUE(CmdMgr.m_bAcquired);

    // The press is sent while the focus manager is off. It is not lost: the poll after
    // FocusMgr.Init picks it up without a second event.
    qvtest::PushKey(window, SDL_SCANCODE_W, true);
    CmdMgr.PollKeyboard();
    EXPECT_FALSE(CmdMgr.IsCommandActive(3)) << "no polling before the focus manager is on";
    FocusMgr.Init();
    CmdMgr.PollKeyboard();
    EXPECT_TRUE(CmdMgr.IsCommandActive(3));

    CmdMgr.m_KeyTable[KEY_MOUSE_BUTTON0] = 1; // the click that dismissed a message
    CmdMgr.m_bFireLatch = 1;
    // With the button still down this poll must keep the latch; only the later poll, which finds
    // the button up, clears it, and then a new press fires.
    CmdMgr.PollKeyboard();
    EXPECT_FALSE(CmdMgr.IsCommandActive(CMD_FIRE));
    CmdMgr.m_KeyTable[KEY_MOUSE_BUTTON0] = 0;
    CmdMgr.PollKeyboard();
    EXPECT_FALSE(CmdMgr.m_bFireLatch);
    CmdMgr.m_KeyTable[KEY_MOUSE_BUTTON0] = 1;
    EXPECT_TRUE(CmdMgr.IsCommandActive(CMD_FIRE));

    qvtest::PushKey(window, SDL_SCANCODE_W, false);
    CmdMgr.PollKeyboard();
    EXPECT_FALSE(CmdMgr.IsCommandActive(3));
    EXPECT_TRUE(CmdMgr.IsCommandActive(CMD_FIRE)) << "the keyboard poll leaves the mouse entries alone";
}

// A file that cannot be written leaves the old one whole.
// Rebinding takes the first named key that is down away from every other command.
TEST_F(CommandMgrTest, APressedKeyIsBoundToOneCommandOnly) {
    const int w = CmdMgr.m_Bindings[3][0]; // forward's first key
    ASSERT_NE(w, 0);
    CmdMgr.m_KeyTable[DIK_F1] = 1; // no name: passed over
    CmdMgr.m_KeyTable[w] = 1;
    ASSERT_TRUE(CmdMgr.BindPressedKey(4, 1));
    EXPECT_EQ(CmdMgr.m_Bindings[4][1], w);
    EXPECT_EQ(CmdMgr.m_Bindings[3][0], 0) << "taken from forward";
    // Counts the key over both slots of every command, so a copy left behind anywhere would show.
    int holders = 0;
    for (const auto& bindings : CmdMgr.m_Bindings)
        for (std::int32_t key : bindings) holders += key == w;
    EXPECT_EQ(holders, 1);

    CmdMgr.m_KeyTable[w] = 0;
    EXPECT_FALSE(CmdMgr.BindPressedKey(5, 0)) << "only an unnamed key is down";
    CmdMgr.m_KeyTable[w] = 1;
    // The named key is down again here, so these two refusals come from the slot and the command
    // being out of range.
    EXPECT_FALSE(CmdMgr.BindPressedKey(5, 2));
    EXPECT_FALSE(CmdMgr.BindPressedKey(NUM_COMMANDS, 0));
}

TEST_F(CommandMgrTest, FailedWriteLeavesTheOldFile) {
    tree.Write("save/keys.cfg", Fixture());
    // A folder under the temporary file's name keeps that file from being opened, which makes the
    // save fail before the real file is touched.
    std::filesystem::create_directories(tree.Path() / "save/keys.cfg.tmp");
    CmdMgr.m_Bindings[5][0] = DIK_Z;
    EXPECT_FALSE(CmdMgr.SaveCfg());
    EXPECT_NE(tree.Read("!console.txt").find("can't write save\\keys.cfg"), std::string::npos);
    EXPECT_TRUE(tree.Read("save/keys.cfg") == Fixture());
}

} // namespace

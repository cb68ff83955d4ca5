/*
 * Checks the DirectInput layer by pushing SDL events at a test window and reading them back
 * through the keyboard's state array and the mouse's record buffer. Devices does the setup the
 * tests share: it creates the interface and both devices, sets formats and buffer size, and
 * acquires them. A TestWindow has to be made before it, because the mouse's cooperative level is
 * set on the main window. No test pumps messages between pushing and reading, so the device calls
 * themselves have to bring the events in. Focus events change whether the devices are acquired,
 * which the return codes then show.
 */
#include <gtest/gtest.h>

#include "platform/dinput/dinput.h"
#include "platform/dinput/keytable.h"
#include "support/InputEvents.h"

namespace {

using qvtest::TestWindow;

// The interface and one device of each kind, set up as the game sets them up.
class Devices {
public:
    // Checks with EXPECT because ASSERT returns from the function and cannot be used in a
    // constructor. The order matters: DirectInput wants the data format and buffer size set before
    // a device is acquired. mouseBuffer is counted in records, not bytes.
    explicit Devices(DWORD mouseBuffer = 1024) {
        EXPECT_EQ(
            DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8, (void**)&input, nullptr),
            DI_OK);
        EXPECT_EQ(input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
        EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
        EXPECT_EQ(input->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
        EXPECT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
        // Exclusive foreground access ties the mouse to the window's focus, so the main window
        // must exist by now.
        EXPECT_EQ(mouse->SetCooperativeLevel(qvplat::MainWindow(), DISCL_EXCLUSIVE | DISCL_FOREGROUND),
                  DI_OK);
        // Object 0 with DIPH_DEVICE addresses the device as a whole. Without a buffer size a
        // DirectInput device keeps no records, and GetDeviceData would have nothing to give.
        DIPROPDWORD size{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, mouseBuffer};
        EXPECT_EQ(mouse->SetProperty(DIPROP_BUFFERSIZE, &size.diph), DI_OK);
        EXPECT_EQ(keyboard->Acquire(), DI_OK);
        EXPECT_EQ(mouse->Acquire(), DI_OK);
    }
    // Runs at the end of each test that uses the class, so a reference leaked by the layer shows
    // up as a live object there. The devices go before the interface that made them.
    ~Devices() {
        mouse->Release();
        keyboard->Release();
        input->Release();
        EXPECT_EQ(qvplat::test::LiveInputObjects(), 0);
    }
    // A copy would release the same three references a second time.
    Devices(const Devices&) = delete;
    Devices& operator=(const Devices&) = delete;

    // Drains up to 64 records. count goes in as the capacity and comes back as the number written.
    // DI_BUFFEROVERFLOW is a success code, so its records are kept, while for an expected failure
    // the result is empty whatever count holds.
    std::vector<DIDEVICEOBJECTDATA> ReadMouse(HRESULT expected = DI_OK) {
        DIDEVICEOBJECTDATA records[64];
        DWORD count = 64;
        EXPECT_EQ(mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), expected);
        return std::vector<DIDEVICEOBJECTDATA>(records, records + (expected >= 0 ? count : 0));
    }

    // One owned reference each, given back in the destructor. They stay null if creation fails.
    IDirectInput8* input = nullptr;
    IDirectInputDevice8* keyboard = nullptr;
    IDirectInputDevice8* mouse = nullptr;
};

// Ties together a name for DikFromName, the DirectInput code it must give, and the SDL scancode
// that stands for the same physical key. The code is also the index of the key's byte in the
// 256-byte state array.
struct KeyCase {
    const char* name;
    int dik;
    SDL_Scancode scancode;
};

// Every key that has a default binding or a key-name text, with its public code.
const KeyCase kBoundAndNamedKeys[] = {
    {"A", 0x1E, SDL_SCANCODE_A},
    {"B", 0x30, SDL_SCANCODE_B},
    {"C", 0x2E, SDL_SCANCODE_C},
    {"D", 0x20, SDL_SCANCODE_D},
    {"E", 0x12, SDL_SCANCODE_E},
    {"F", 0x21, SDL_SCANCODE_F},
    {"G", 0x22, SDL_SCANCODE_G},
    {"H", 0x23, SDL_SCANCODE_H},
    {"I", 0x17, SDL_SCANCODE_I},
    {"J", 0x24, SDL_SCANCODE_J},
    {"K", 0x25, SDL_SCANCODE_K},
    {"L", 0x26, SDL_SCANCODE_L},
    {"M", 0x32, SDL_SCANCODE_M},
    {"N", 0x31, SDL_SCANCODE_N},
    {"O", 0x18, SDL_SCANCODE_O},
    {"P", 0x19, SDL_SCANCODE_P},
    {"Q", 0x10, SDL_SCANCODE_Q},
    {"R", 0x13, SDL_SCANCODE_R},
    {"S", 0x1F, SDL_SCANCODE_S},
    {"T", 0x14, SDL_SCANCODE_T},
    {"U", 0x16, SDL_SCANCODE_U},
    {"V", 0x2F, SDL_SCANCODE_V},
    {"W", 0x11, SDL_SCANCODE_W},
    {"X", 0x2D, SDL_SCANCODE_X},
    {"Y", 0x15, SDL_SCANCODE_Y},
    {"Z", 0x2C, SDL_SCANCODE_Z},
    {"1", 0x02, SDL_SCANCODE_1},
    {"9", 0x0A, SDL_SCANCODE_9},
    {"0", 0x0B, SDL_SCANCODE_0},
    {"ESCAPE", 0x01, SDL_SCANCODE_ESCAPE},
    {"MINUS", 0x0C, SDL_SCANCODE_MINUS},
    {"EQUALS", 0x0D, SDL_SCANCODE_EQUALS},
    {"BACK", 0x0E, SDL_SCANCODE_BACKSPACE},
    {"LBRACKET", 0x1A, SDL_SCANCODE_LEFTBRACKET},
    {"RBRACKET", 0x1B, SDL_SCANCODE_RIGHTBRACKET},
    {"RETURN", 0x1C, SDL_SCANCODE_RETURN},
    {"LCONTROL", 0x1D, SDL_SCANCODE_LCTRL},
    {"SEMICOLON", 0x27, SDL_SCANCODE_SEMICOLON},
    {"APOSTROPHE", 0x28, SDL_SCANCODE_APOSTROPHE},
    {"GRAVE", 0x29, SDL_SCANCODE_GRAVE},
    {"LSHIFT", 0x2A, SDL_SCANCODE_LSHIFT},
    {"BACKSLASH", 0x2B, SDL_SCANCODE_BACKSLASH},
    {"COMMA", 0x33, SDL_SCANCODE_COMMA},
    {"PERIOD", 0x34, SDL_SCANCODE_PERIOD},
    {"SLASH", 0x35, SDL_SCANCODE_SLASH},
    {"RSHIFT", 0x36, SDL_SCANCODE_RSHIFT},
    {"LMENU", 0x38, SDL_SCANCODE_LALT},
    {"SPACE", 0x39, SDL_SCANCODE_SPACE},
    {"F1", 0x3B, SDL_SCANCODE_F1},
    {"F2", 0x3C, SDL_SCANCODE_F2},
    {"F3", 0x3D, SDL_SCANCODE_F3},
    {"F5", 0x3F, SDL_SCANCODE_F5},
    {"F8", 0x42, SDL_SCANCODE_F8},
    {"F9", 0x43, SDL_SCANCODE_F9},
    {"F10", 0x44, SDL_SCANCODE_F10},
    {"F11", 0x57, SDL_SCANCODE_F11},
    {"F12", 0x58, SDL_SCANCODE_F12},
    {"NUMPAD7", 0x47, SDL_SCANCODE_KP_7},
    {"NUMPAD8", 0x48, SDL_SCANCODE_KP_8},
    {"NUMPAD9", 0x49, SDL_SCANCODE_KP_9},
    {"SUBTRACT", 0x4A, SDL_SCANCODE_KP_MINUS},
    {"NUMPAD4", 0x4B, SDL_SCANCODE_KP_4},
    {"NUMPAD5", 0x4C, SDL_SCANCODE_KP_5},
    {"NUMPAD6", 0x4D, SDL_SCANCODE_KP_6},
    {"ADD", 0x4E, SDL_SCANCODE_KP_PLUS},
    {"NUMPAD1", 0x4F, SDL_SCANCODE_KP_1},
    {"NUMPAD2", 0x50, SDL_SCANCODE_KP_2},
    {"NUMPAD3", 0x51, SDL_SCANCODE_KP_3},
    {"NUMPAD0", 0x52, SDL_SCANCODE_KP_0},
    {"DECIMAL", 0x53, SDL_SCANCODE_KP_PERIOD},
    {"NUMPADENTER", 0x9C, SDL_SCANCODE_KP_ENTER},
    {"RCONTROL", 0x9D, SDL_SCANCODE_RCTRL},
    {"RMENU", 0xB8, SDL_SCANCODE_RALT},
    {"HOME", 0xC7, SDL_SCANCODE_HOME},
    {"UP", 0xC8, SDL_SCANCODE_UP},
    {"PRIOR", 0xC9, SDL_SCANCODE_PAGEUP},
    {"LEFT", 0xCB, SDL_SCANCODE_LEFT},
    {"RIGHT", 0xCD, SDL_SCANCODE_RIGHT},
    {"END", 0xCF, SDL_SCANCODE_END},
    {"DOWN", 0xD0, SDL_SCANCODE_DOWN},
    {"NEXT", 0xD1, SDL_SCANCODE_PAGEDOWN},
    {"INSERT", 0xD2, SDL_SCANCODE_INSERT},
    {"DELETE", 0xD3, SDL_SCANCODE_DELETE},
};

// Checks each table row in three ways: name to code, code to scancode, and a real key event to the
// state array.
TEST(DirectInputKeyboard, EveryBoundOrNamedKeyReportsItsScanCode) {
    TestWindow window;
    Devices devices;
    for (const KeyCase& key : kBoundAndNamedKeys) {
        EXPECT_EQ(qvplat::DikFromName(key.name), key.dik) << key.name;
        EXPECT_EQ(qvplat::ScancodeFromDik(key.dik), key.scancode) << key.name;

        qvtest::PushKey(window, key.scancode, true);
        BYTE state[256];
        ASSERT_EQ(devices.keyboard->GetDeviceState(sizeof state, state), DI_OK);
        // Looks at the whole array, not just the one byte, so a key that also sets a second code
        // is caught. A held key reads 0x80 and the others 0.
        for (int code = 0; code < 256; ++code)
            ASSERT_EQ(state[code], code == key.dik ? 0x80 : 0) << key.name << " at " << code;
        // The key has to come up again before the next row, whose sweep expects no other key down.
        qvtest::PushKey(window, key.scancode, false);
        ASSERT_EQ(devices.keyboard->GetDeviceState(sizeof state, state), DI_OK);
        EXPECT_EQ(state[key.dik], 0) << key.name;
    }
}

TEST(DirectInputMouse, RecordsMotionWheelAndButtonsInDirectInputTerms) {
    TestWindow window;
    Devices devices;
    // One motion event gives a record for each axis that moved, x before y. This one gives two,
    // while the next, with x at 0, gives only a y record.
    qvtest::PushMotion(window, 5, -3);
    qvtest::PushMotion(window, 0, 2);
    // A full wheel notch is 120 units. The half notch below gives 60, and its last argument turns
    // the sign, so -60 is expected.
    qvtest::PushWheel(window, 1.0f);
    qvtest::PushWheel(window, 0.5f, true);
    qvtest::PushButton(window, SDL_BUTTON_LEFT, true);
    qvtest::PushButton(window, SDL_BUTTON_RIGHT, true);
    qvtest::PushButton(window, SDL_BUTTON_MIDDLE, true);
    qvtest::PushButton(window, SDL_BUTTON_X1, true);
    qvtest::PushButton(window, SDL_BUTTON_LEFT, false);

    struct Expected {
        DWORD offset;
        LONG value;
    };
    // Nine events make ten records: three from the two motions, two from the wheel and five from
    // the buttons. A press is 0x80 and a release 0, as in the state arrays.
    const Expected expected[] = {
        {DIMOFS_X, 5},          {DIMOFS_Y, -3},         {DIMOFS_Y, 2},          {DIMOFS_Z, 120},
        {DIMOFS_Z, -60},        {DIMOFS_BUTTON0, 0x80}, {DIMOFS_BUTTON1, 0x80}, {DIMOFS_BUTTON2, 0x80},
        {DIMOFS_BUTTON3, 0x80}, {DIMOFS_BUTTON0, 0},
    };
    std::vector<DIDEVICEOBJECTDATA> records = devices.ReadMouse();
    // Has to stop the test on a mismatch, since the loop indexes expected by the record number.
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].dwOfs, expected[i].offset) << i;
        // dwData is unsigned, so the cast is needed to get negative motion such as -3 back.
        EXPECT_EQ(LONG(records[i].dwData), expected[i].value) << i;
        if (i) {
            EXPECT_GT(records[i].dwSequence, records[i - 1].dwSequence);
        }
    }
    // Reading with flags 0 removes the records, so a second read finds nothing.
    EXPECT_TRUE(devices.ReadMouse().empty());

    DWORD count = 1;
    DIDEVICEOBJECTDATA record;
    EXPECT_EQ(devices.mouse->GetDeviceData(20, &record, &count, 0), DIERR_INVALIDPARAM); // sizeof, never 20
}

TEST(DirectInputMouse, AFullBufferReportsOverflowOnce) {
    TestWindow window;
    Devices devices(4);
    // Six motions meet room for four records. The oldest are kept, so the last record holds 4, and
    // motions 5 and 6 are lost.
    for (int i = 1; i <= 6; ++i) qvtest::PushMotion(window, i, 0);
    std::vector<DIDEVICEOBJECTDATA> records = devices.ReadMouse(DI_BUFFEROVERFLOW);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(LONG(records[3].dwData), 4);
    // The read above both emptied the buffer and cleared the overflow, so a new motion is stored
    // and reported with plain DI_OK.
    qvtest::PushMotion(window, 9, 0);
    EXPECT_EQ(devices.ReadMouse(DI_OK).size(), 1u);
}

// Losing focus takes the devices away (the next read says so, once); regaining it
// gives them back without the game asking.
TEST(DirectInputDevices, FocusLossLosesInputOnceAndFocusRegainsIt) {
    TestWindow window;
    Devices devices;
    qvtest::PushKey(window, SDL_SCANCODE_W, true);
    qvtest::PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
    BYTE state[256];
    EXPECT_EQ(devices.keyboard->GetDeviceState(sizeof state, state), DIERR_INPUTLOST);
    EXPECT_EQ(devices.keyboard->GetDeviceState(sizeof state, state), DIERR_NOTACQUIRED);
    // The loss is reported once per device: the keyboard's two reads above did not use up the
    // mouse's own DIERR_INPUTLOST.
    devices.ReadMouse(DIERR_INPUTLOST);
    devices.ReadMouse(DIERR_NOTACQUIRED);
    // Acquiring is refused while the window is out of focus, so a game that retries in a loop
    // keeps failing until focus returns.
    EXPECT_EQ(devices.mouse->Acquire(), DIERR_NOTACQUIRED);
    EXPECT_FALSE(qvplat::WindowHasFocus());

    qvtest::PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    // No Acquire call comes between the focus event and this read.
    ASSERT_EQ(devices.keyboard->GetDeviceState(sizeof state, state), DI_OK);
    EXPECT_EQ(state[DIK_W], 0); // keys held while away are not stuck down
    qvtest::PushMotion(window, 1, 0);
    EXPECT_EQ(devices.ReadMouse().size(), 1u);
    // DI_NOEFFECT means the device was already acquired, which confirms that the focus event did
    // it.
    EXPECT_EQ(devices.mouse->Acquire(), DI_NOEFFECT);
    EXPECT_EQ(devices.mouse->Unacquire(), DI_OK);
    // After the game's own Unacquire the read says not acquired at once. DIERR_INPUTLOST is kept
    // for a loss the game did not ask for.
    devices.ReadMouse(DIERR_NOTACQUIRED);
}

} // namespace

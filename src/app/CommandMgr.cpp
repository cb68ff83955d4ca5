/*
 * Turns key and mouse button states into numbered commands and keeps the bindings and player
 * options on disk. LoadCfg fills the bindings and settings from the keys file, or falls back to
 * the defaults and writes them out. After CreateKeyboard, PollKeyboard copies the device state
 * into the key table, which IsCommandActive and BindPressedKey then read. The loading and saving
 * halves share one fixed field order, so ReadBindings and ReadOptions must change together with
 * WriteAll.
 */
#include "app/CommandMgr.h"

#include <cstdio>

#include "app/Console.h"
#include "app/FocusMgr.h"
#include "app/Helpers.h"
#include "app/Mouse.h"
#include "app/SaveStream.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "engine/Camera.h"
#include "platform/win/paths.h"

CCommandMgr CmdMgr;

namespace {

#define KEYS_TEMP_FILE "save\\keys.cfg.tmp"

// Pairs an index into the key tables with the text key whose translation becomes the displayed
// name.
struct KeyName {
    int key;
    const char* textKey;
};

// Keys with a display name besides the letters; only named keys can be bound by the menu.
const KeyName kKeyNames[] = {
    {DIK_LSHIFT, ">CMDLeftShift"},
    {DIK_RSHIFT, ">CMDRightShift"},
    {DIK_LMENU, ">CMDAlt"},
    {DIK_SPACE, ">CMDSpace"},
    {DIK_RETURN, ">CMDEnter"},
    {DIK_NUMPAD0, ">CMDNum0"},
    {DIK_NUMPAD1, ">CMDNum1"},
    {DIK_NUMPAD2, ">CMDNum2"},
    {DIK_NUMPAD3, ">CMDNum3"},
    {DIK_NUMPAD4, ">CMDNum4"},
    {DIK_NUMPAD5, ">CMDNum5"},
    {DIK_NUMPAD6, ">CMDNum6"},
    {DIK_NUMPAD7, ">CMDNum7"},
    {DIK_NUMPAD8, ">CMDNum8"},
    {DIK_NUMPAD9, ">CMDNum9"},
    {DIK_UP, ">CMDUpArrow"},
    {DIK_DOWN, ">CMDDownArrow"},
    {DIK_LEFT, ">CMDLeftArrow"},
    {DIK_RIGHT, ">CMDRightArrow"},
    {DIK_DELETE, ">CMDDelete"},
    {DIK_INSERT, ">CMDInsert"},
    {DIK_DECIMAL, ">CMDNumDel"},
    {DIK_NUMPADENTER, ">CMDNumEnter"},
    {DIK_ADD, ">CMDNumPlus"},
    {DIK_SUBTRACT, ">CMDNumMinus"},
    {DIK_BACK, ">CMDBackSpace"},
    {DIK_COMMA, ">CMDComma"},
    {DIK_PERIOD, ">CMDDot"},
    {DIK_SLASH, ">CMDSlash"},
    {DIK_SEMICOLON, ">CMDSemicolon"},
    {DIK_APOSTROPHE, ">CMDApostrophe"},
    {DIK_LBRACKET, ">CMDSqBracketLeft"},
    {DIK_RBRACKET, ">CMDSqBracketRight"},
    {DIK_BACKSLASH, ">CMDBackSlash"},
    {DIK_MINUS, ">CMDMinus"},
    {DIK_EQUALS, ">CMDEquals"},
    {DIK_LCONTROL, ">CMDLeftControl"},
    {DIK_RCONTROL, ">CMDRightControl"},
    {KEY_MOUSE_BUTTON0, ">CMDMButton0"},
    {KEY_MOUSE_BUTTON0 + 1, ">CMDMButton1"},
    {KEY_MOUSE_BUTTON0 + 2, ">CMDMButton2"},
};

// The letters A..Z in alphabetical order, as DIK codes.
const int kLetterKeys[26] = {DIK_A, DIK_B, DIK_C, DIK_D, DIK_E, DIK_F, DIK_G, DIK_H, DIK_I,
                             DIK_J, DIK_K, DIK_L, DIK_M, DIK_N, DIK_O, DIK_P, DIK_Q, DIK_R,
                             DIK_S, DIK_T, DIK_U, DIK_V, DIK_W, DIK_X, DIK_Y, DIK_Z};

// A key of 0 in either slot means that slot is unbound.
struct DefaultBinding {
    int command;
    int first;
    int second;
};

// A default may use a key that has no display name, such as DIK_GRAVE for command 10;
// BindPressedKey would not pick that key.
const DefaultBinding kDefaultBindings[] = {
    {1, DIK_LSHIFT, 0},
    {3, DIK_W, DIK_UP},
    {4, DIK_S, DIK_DOWN},
    {5, DIK_A, 0},
    {6, DIK_D, 0},
    {8, DIK_SPACE, 0},
    {9, DIK_L, 0},
    {10, DIK_GRAVE, 0},
    {11, DIK_ESCAPE, 0},
    {12, DIK_F10, 0},
    {13, DIK_F8, 0},
    {14, KEY_MOUSE_BUTTON0 + 1, 0},
    {15, DIK_1, 0},
    {16, DIK_G, 0},
    {17, DIK_Q, 0},
    {18, DIK_E, 0},
    {CMD_FIRE, KEY_MOUSE_BUTTON0, 0},
    {23, DIK_RBRACKET, 0},
    {24, DIK_LBRACKET, 0},
    {25, DIK_R, 0},
    {34, DIK_LCONTROL, DIK_RCONTROL},
    {35, DIK_C, 0},
    {36, DIK_F, 0},
    {37, DIK_F1, 0},
    {64, DIK_HOME, 0},
    {65, DIK_END, 0},
    {66, DIK_F5, 0},
    {67, DIK_F9, 0},
    {68, DIK_F2, 0},
    {69, DIK_F3, 0},
    {70, DIK_H, 0},
    {71, DIK_O, 0},
};

// The keys file's fallbacks for a short file: past its end a flag reads as set and a
// number keeps the value it had.
void ReadFlag(FILE* file, bool* field) {
    bool value = false;
    *field = ReadBool(file, &value) ? value : true;
}

void ReadNumber(FILE* file, float* field) {
    float value = 0.0f;
    if (ReadFloat(file, &value)) *field = value;
}

} // namespace

void CCommandMgr::SetKeyNames() {
    // Keys in neither table below keep an empty name, which is what makes BindPressedKey pass over
    // them.
    for (char* name : m_KeyNames) name[0] = '\0';
    char textKey[16];
    for (int letter = 0; letter < 26; ++letter) {
        // Letter 0 gives ">CMDA", whose text goes to index DIK_A. The lookup table is needed
        // because DIK codes follow the keyboard's rows, not the alphabet.
        std::snprintf(textKey, sizeof textKey, ">CMD%c", 'A' + letter);
        CopyStr(m_KeyNames[kLetterKeys[letter]], KEY_NAME_SIZE, TextMgr.GetText(textKey));
    }
    for (const KeyName& name : kKeyNames)
        CopyStr(m_KeyNames[name.key], KEY_NAME_SIZE, TextMgr.GetText(name.textKey));
}

void CCommandMgr::SetDefaultBindings() {
    // Commands missing from the default table must end up unbound, so old bindings are wiped
    // first.
    for (auto& binding : m_Bindings) binding[0] = binding[1] = 0;
    for (const DefaultBinding& binding : kDefaultBindings) {
        m_Bindings[binding.command][0] = binding.first;
        m_Bindings[binding.command][1] = binding.second;
    }
}

void CCommandMgr::SetDefaultConfig() {
    SetKeyNames();
    SetDefaultBindings();
}

// A binding indexes the key table: a value from the file outside it means no key.
void CCommandMgr::ReadBindings(FILE* file) {
    for (int command = 0; command < NUM_COMMANDS; ++command) {
        for (std::int32_t& key : m_Bindings[command]) {
            std::int32_t value = 0;
            // Past the end of a short file the binding keeps the value it had.
            if (!ReadInt(file, &value)) continue;
            // For example 258, the last mouse button, passes, while 260 is reported and stored as
            // 0. The message starts with "ERROR in ", so the console puts it in the error log as
            // well.
            if (value < 0 || value >= NUM_KEYS) {
                char message[96];
                std::snprintf(message, sizeof message, "ERROR in %s: index %i out of range", KEYS_FILE,
                              value);
                Console.Print(message);
                value = 0;
            }
            key = value;
        }
    }
}

// The fields carry no tags in the file: position alone identifies them, so this order must equal
// the one in WriteAll.
void CCommandMgr::ReadOptions(FILE* file) {
    ReadFlag(file, &g_Settings.bInvertMouse);
    ReadNumber(file, &g_Settings.fMouseSensitivity);
    ReadNumber(file, &g_Settings.fKeysValue);
    ReadFlag(file, &g_Settings.bMusic);
    ReadFlag(file, &g_Settings.sound);
    ReadFlag(file, &g_Settings.bSubtitles);
    ReadNumber(file, &g_Settings.fMusicVolume);
    ReadNumber(file, &g_Settings.fSoundVolume);
    // Gamma belongs to the camera, not to the settings, and starts from 1 here: a short file
    // resets it to 1 instead of keeping the current value.
    float gamma = 1.0f;
    ReadNumber(file, &gamma);
    Camera.SetGamma(gamma);
    ReadFlag(file, &g_Settings.bEnemyVoicesN);
    ReadNumber(file, &g_Settings.fMotionBlur);
}

void CCommandMgr::LoadCfg() {
    FILE* file = qvplat::FileOpen(KEYS_FILE, "rb");
    std::int32_t version = 0;
    // The tests run left to right, so a missing file is never read, and a file too short to hold a
    // version counts as unusable.
    bool usable = file && ReadInt(file, &version) && version == KEYS_FILE_VERSION;
    if (usable) {
        ReadBindings(file);
        ReadOptions(file);
    }
    if (file) std::fclose(file);
    g_bSaveReadError = false; // a short keys file is handled above, not an error for saved games
    if (!usable) {
        SetDefaultConfig();
        // Writing the defaults at once replaces the missing or outdated file, so the next start
        // can read it.
        SaveCfg();
    }
}

// Writes 4 bytes of version, 260 * 2 * 4 = 2080 of bindings, six floats (24) and five flags (5):
// 2113 in all, which is KEYS_FILE_BYTES. With ok as the last operand, an earlier failure is
// remembered but does not skip the later fields.
bool CCommandMgr::WriteAll(FILE* file) const {
    bool ok = WriteInt(file, m_iVersion);
    for (const auto& binding : m_Bindings)
        ok = WriteInt(file, binding[0]) && WriteInt(file, binding[1]) && ok;
    float gamma = 1.0f;
    Camera.GetGamma(&gamma);
    ok = WriteBool(file, g_Settings.bInvertMouse) && ok;
    ok = WriteFloat(file, g_Settings.fMouseSensitivity) && ok;
    ok = WriteFloat(file, g_Settings.fKeysValue) && ok;
    ok = WriteBool(file, g_Settings.bMusic) && ok;
    ok = WriteBool(file, g_Settings.sound) && ok;
    ok = WriteBool(file, g_Settings.bSubtitles) && ok;
    ok = WriteFloat(file, g_Settings.fMusicVolume) && ok;
    ok = WriteFloat(file, g_Settings.fSoundVolume) && ok;
    ok = WriteFloat(file, gamma) && ok;
    ok = WriteBool(file, g_Settings.bEnemyVoicesN) && ok;
    ok = WriteFloat(file, g_Settings.fMotionBlur) && ok;
    return ok;
}

// The new contents go to a temporary file that replaces the real one only when complete, so a
// failed write leaves the previous keys file as it was.
bool CCommandMgr::SaveCfg() {
    if (!qvplat::DirectoryExists("save")) CreateDirectoryA("save", nullptr);
    FILE* file = qvplat::FileOpen(KEYS_TEMP_FILE, "wb");
    bool ok = file && WriteAll(file) && std::ferror(file) == 0;
    // Buffered data may reach the disk only on closing, so a failed close counts as a failed
    // write. The file must also be closed before it is moved.
    if (file && std::fclose(file) != 0) ok = false;
    if (ok && MoveFileExA(KEYS_TEMP_FILE, KEYS_FILE, MOVEFILE_REPLACE_EXISTING)) return true;
    // When the temporary file was never opened there is nothing of ours to delete.
    if (file) DeleteFileA(KEYS_TEMP_FILE);
    Console.Print("ERROR: can't write " KEYS_FILE);
    return false;
}

// Can be called with no device or after a partly failed CreateKeyboard; clearing the pointer makes
// a second call harmless.
void CCommandMgr::ReleaseKeyboard() {
    m_bAcquired = 0;
    if (!m_pKeyboard) return;
    m_pKeyboard->Unacquire();
    m_pKeyboard->Release();
    m_pKeyboard = nullptr;
}

void CCommandMgr::CreateKeyboard(HWND window) {
    if (!g_pDI) return;
    // Drops the device of an earlier call, whose pointer CreateDevice would otherwise overwrite
    // and leak.
    ReleaseKeyboard();
    const char* failure = nullptr;
    if (FAILED(g_pDI->CreateDevice(GUID_SysKeyboard, &m_pKeyboard, nullptr)))
        failure = "CreateDevice(keyboard) failed!";
    else if (FAILED(m_pKeyboard->SetDataFormat(&c_dfDIKeyboard)))
        failure = "keyboard SetDataFormat failed";
    else if (FAILED(m_pKeyboard->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND)))
        failure = "keyboard SetCooperativeLevel failed";
    // The device may exist even though a later setup step failed, so it is released here too.
    if (failure) {
        Console.Print(failure);
        ReleaseKeyboard();
        return;
    }
    m_pKeyboard->Acquire();
    m_bAcquired = 1;
}

void CCommandMgr::PollKeyboard() {
    if (!FocusMgr.m_bOnFocus) return;
    // Escape is cleared ahead of the early return below, so without an acquired keyboard it reads
    // as up while other keys keep their last state.
    m_KeyTable[DIK_ESCAPE] = 0;
    if (!m_pKeyboard || !m_bAcquired) return;
    BYTE state[256];
    // A failed read, for instance after the device was lost to another window, leaves the other
    // keys as they were.
    if (FAILED(m_pKeyboard->GetDeviceState(sizeof state, state))) return;
    // DirectInput sets the high bit of a key that is down. Only indexes 0 to 255 are written; the
    // mouse button entries above them are left alone.
    for (int key = 0; key < 256; ++key) m_KeyTable[key] = (state[key] & 0x80) ? 1 : 0;
    // The click that set the latch must be let go before fire counts again.
    if (!KeyDown(m_Bindings[CMD_FIRE][0]) && !KeyDown(m_Bindings[CMD_FIRE][1])) m_bFireLatch = 0;
}

// The scan goes upward, so the lowest index wins when several named keys are held: with A (30) and
// W (17) down, W is bound.
bool CCommandMgr::BindPressedKey(int command, int slot) {
    if (command < 0 || command >= NUM_COMMANDS || slot < 0 || slot > 1) return false;
    int key = 0;
    while (key < NUM_KEYS && !(m_KeyTable[key] && m_KeyNames[key][0])) ++key;
    if (key == NUM_KEYS) return false;
    // This also empties the command's own other slot if it held the key, so binding the same key
    // again moves it rather than doubling it.
    for (auto& bindings : m_Bindings)
        for (std::int32_t& bound : bindings)
            if (bound == key) bound = 0;
    m_Bindings[command][slot] = key;
    return true;
}

bool CCommandMgr::IsCommandActive(int command, int offset) const {
    if (command < 0 || command >= NUM_COMMANDS) return false;
    if (command == CMD_FIRE && m_bFireLatch) return false;
    // An unbound slot is tested before the offset is added; otherwise key 0 with offset 5 would
    // report the state of key 5. KeyDown then rejects a sum outside the table.
    auto boundDown = [&](std::int32_t key) { return key != 0 && KeyDown(key + offset); };
    return boundDown(m_Bindings[command][0]) || boundDown(m_Bindings[command][1]);
}

// A button outside 0 to 3 reads as released, because the state array has four entries.
BYTE CCommandMgr::GetMouseButton(int button) const {
    return button >= 0 && button < 4 ? Mouse.m_State.rgbButtons[button] : 0;
}

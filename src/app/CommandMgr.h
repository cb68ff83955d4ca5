// Commands: game code asks whether a numbered command is active, never for a key.
// The manager owns the DirectInput keyboard, the state of every key and of the mouse
// buttons, the display names of the keys, the two keys bound to each command, and the
// file "save\keys.cfg" with the bindings and the player's audio, mouse and gamma options.
#pragma once

#include <cstdio>

#include "platform/dinput/dinput.h"

#define KEYS_FILE "save\\keys.cfg"
constexpr std::int32_t KEYS_FILE_VERSION = 48;
constexpr long KEYS_FILE_BYTES = 2113;

constexpr int NUM_COMMANDS = 260;
// Key indexes: 0..255 DirectInput key codes, 256..258 mouse buttons 0..2. Index 0 is
// "no key" and is never down.
constexpr int NUM_KEYS = 260;
constexpr int KEY_MOUSE_BUTTON0 = 256;
constexpr int KEY_NAME_SIZE = 64;

constexpr int CMD_FIRE = 19;

class CCommandMgr {
public:
    CCommandMgr() = default;
    virtual ~CCommandMgr() = default;
    CCommandMgr(const CCommandMgr&) = delete;
    CCommandMgr& operator=(const CCommandMgr&) = delete;

    // Key names from their text keys; all bindings cleared, then the defaults.
    void SetDefaultConfig();
    // Reads save\keys.cfg; a missing file or another version gets the defaults, written at once.
    void LoadCfg();
    // Writes save\keys.cfg (through "save\keys.cfg.tmp"); false when it could not be written.
    bool SaveCfg();

    void CreateKeyboard(HWND window);
    void ReleaseKeyboard();
    // Reads the keyboard into the key table (on the input timer).
    void PollKeyboard();

    // Either key bound to the command, moved by offset, is down. Command 19 (fire)
    // reads as inactive while the fire latch is set.
    bool IsCommandActive(int command, int offset = 0) const;
    // The menu's rebinding: the first key (0..259) that is down and has a name leaves
    // every binding and goes into slot 0 or 1 of the command, so one key is bound to at
    // most one command. False when no named key is down or the command or slot is out
    // of range.
    bool BindPressedKey(int command, int slot);
    // State byte of mouse button 0..3 in the mouse's current state.
    BYTE GetMouseButton(int button) const;
    void OnKeyDown(WPARAM) {}
    void OnKeyUp(WPARAM) {}

    LPDIRECTINPUTDEVICE8 m_pKeyboard = nullptr;
    std::int32_t m_iVersion = KEYS_FILE_VERSION;
    BYTE m_KeyTable[NUM_KEYS] = {};
    char m_KeyNames[NUM_KEYS][KEY_NAME_SIZE] = {};
    std::int32_t m_Bindings[NUM_COMMANDS][2] = {};
    // Set when a click dismissed a message, so that the same click does not fire.
    BYTE m_bFireLatch = 0;
    BYTE m_bAcquired = 0;

private:
    bool KeyDown(int key) const { return key >= 0 && key < NUM_KEYS && m_KeyTable[key]; }
    void SetKeyNames();
    void SetDefaultBindings();
    void ReadBindings(FILE* file);
    void ReadOptions(FILE* file);
    bool WriteAll(FILE* file) const;
};

extern CCommandMgr CmdMgr;

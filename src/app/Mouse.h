// The mouse: buffered DirectInput data turned into look angles, a wheel value and
// button states (also written into the command manager's key table), polled on the
// window's 2 ms input timer, which this object owns. Also the DirectInput interface.
#pragma once

#include <cstddef>

#include "platform/dinput/dinput.h"

// The DirectInput interface; null when it could not be made.
extern LPDIRECTINPUT8 g_pDI;

// Creates g_pDI; a failure is logged to "!error.txt" and leaves it null.
void InitDirectInput();
void ReleaseDirectInput();

// Pitch limit: 88 degrees.
constexpr double MOUSE_PITCH_LIMIT = 1.5358898639678955;
constexpr float MOUSE_MIN_SENSITIVITY = 0.01f;
constexpr DWORD MOUSE_BUFFER_RECORDS = 1024;
constexpr UINT MOUSE_TIMER_MS = 2;

// 88 bytes, stored byte for byte in saved games and kept whole by the menu, the
// mini-games, the save screen, Stick mode and the bezier viewer.
struct EMouseState {
    BYTE rgbButtons[4];
    BYTE pad[4];
    double dYaw;        // accumulated horizontal look angle, radians
    double dPitch;      // accumulated vertical look angle, radians
    double dWheel;      // accumulated wheel value
    double dAccumX;     // accumulated horizontal movement, unattenuated
    double dAccumY;     // accumulated vertical movement, unattenuated
    double dAccumWheel; // accumulated wheel movement, unattenuated
    double dDeltaX;     // horizontal delta of the last poll
    double dDeltaY;     // vertical delta of the last poll
    double dDeltaWheel; // wheel delta of the last poll, in counts
    double dFactor;     // 0.005; read by the game, not by the mouse

    // Buttons, angles and deltas to 0, the factor to 0.005; the accumulated movement stays.
    void Init();
};
static_assert(sizeof(EMouseState) == 88);
static_assert(offsetof(EMouseState, dYaw) == 8 && offsetof(EMouseState, dAccumX) == 32 &&
              offsetof(EMouseState, dDeltaX) == 56 && offsetof(EMouseState, dFactor) == 80);

// What the look rules need of the game, read once per poll.
struct EMouseGameState {
    bool bMenuActive;            // the menu is open
    int iLevelFrame;             // frames since the world started
    int iFramesSinceCinematic;   // frames since the last letterbox or scripted view
    float fZoom;                 // current weapon zoom amount
    bool bWeaponHasScope;        // the weapon in hand has a scope
    bool bStickOn;               // Stick mode
    bool bStickAltShot;          // the Stick body's alternative-shot flag
    bool bScopeOverlay;          // either sniper-scope overlay of the panel is shown
    bool bLetterbox;             // the panel's letterbox
    float fFade;                 // the panel's fade amount
    bool bCameraLookingAtObject; // the camera's look-at-object mode
};

class EMouse {
public:
    EMouse() { Zero(); }
    virtual ~EMouse() = default;
    EMouse(const EMouse&) = delete;
    EMouse& operator=(const EMouse&) = delete;

    // Device and input timer for the window. The timer is set even without a mouse:
    // it is the input tick that polls the keyboard too.
    void Init(HWND window);
    void Release();
    void Update();
    void SaveState() { m_SavedState = m_State; }
    void RestoreState() { m_State = m_SavedState; }

    // The game's state the look rules depend on (see EMouseGameState).
    static EMouseGameState ReadGameState();

    LPDIRECTINPUTDEVICE8 m_pDevice;
    BYTE m_bInitialised;
    HWND m_hWnd;
    EMouseState m_State;
    EMouseState m_SavedState;

private:
    void Zero();
    void ClearLookAndButtons();
    void ApplyRecord(const DIDEVICEOBJECTDATA& record, const EMouseGameState& game, double divisor);
    void ApplyButton(int button, DWORD data);
    void SettleVertical(const EMouseGameState& game);
};

extern EMouse Mouse;


/*
 * Drains the buffered mouse records on each poll and turns them into deltas, accumulated look
 * angles and button bytes. InitDirectInput has to run before Init for a device to be made; Init
 * then also starts the timer. Update samples the game's state once, feeds the records through
 * ApplyRecord and adds the summed deltas to yaw, pitch and wheel. Zoom and scope slow the deltas
 * but not the dAccum totals, which are summed separately.
 */
#include "app/Mouse.h"

#include <algorithm>

#include "app/CommandMgr.h"
#include "app/FocusMgr.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "game/MainGame.h"
#include "game/Menu.h"
#include "game/Panel.h"
#include "player/Bronie.h"
#include "player/ItemMgr.h"
#include "player/Stick.h"
#include "platform/win/messages.h"

LPDIRECTINPUT8 g_pDI = nullptr;
EMouse Mouse;

void InitDirectInput() {
    if (FAILED(
            DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8, (void**)&g_pDI, nullptr))) {
        LogToFile("Could not create Direct Input main object!");
        g_pDI = nullptr;
    }
}

void ReleaseDirectInput() {
    if (g_pDI) g_pDI->Release();
    g_pDI = nullptr;
}

void EMouseState::Init() {
    for (BYTE& button : rgbButtons) button = 0;
    dYaw = dPitch = dWheel = 0.0;
    dDeltaX = dDeltaY = dDeltaWheel = 0.0;
    dFactor = 0.005;
}

EMouseGameState EMouse::ReadGameState() {
    EMouseGameState game{};
    const dsc* weapon = Bronie.m_pActBron ? Bronie.m_pActBron->pDsc : nullptr;
    game.fZoom = Bronie.m_fZoomBlend;
    game.bWeaponHasScope = weapon && (weapon->Snajper_Celownik || weapon->Super_Snajper_Celownik);
    game.bMenuActive = Menu.m_bOn != 0;
    // The counter is unsigned: uncapped, a value above INT32_MAX would turn negative here and pass
    // for an early frame.
    game.iLevelFrame = static_cast<int>(std::min<DWORD>(MainGame.dwLevelFrameCounter, INT32_MAX));
    game.iFramesSinceCinematic = static_cast<int>(std::min<DWORD>(MainGame.dwMouseSettleCounter, INT32_MAX));
    game.bLetterbox = Panel.bPanoramicScreen != 0;
    game.bScopeOverlay = Panel.bSniperScope || Panel.bSuperSniperScope;
    game.fFade = Panel.m_fBlackFade;
    game.bCameraLookingAtObject = Camera.bLookAt != 0;
    game.bStickOn = Stick.m_bOn != 0;
    game.bStickAltShot = Stick.m_bScoped != 0;
    return game;
}

// Overwrites the device pointer without releasing it, so it suits only a new object.
// EMouseState::Init keeps the dAccum totals, so the value-initialisation is what clears them.
void EMouse::Zero() {
    m_pDevice = nullptr;
    m_bInitialised = 0;
    m_hWnd = nullptr;
    m_State = EMouseState{};
    m_SavedState = EMouseState{};
    m_State.Init();
    m_SavedState.Init();
}

void EMouse::ClearLookAndButtons() {
    m_State.dYaw = m_State.dPitch = m_State.dWheel = 0.0;
    for (BYTE& button : m_State.rgbButtons) button = 0;
    m_State.dDeltaX = m_State.dDeltaY = m_State.dDeltaWheel = 0.0;
}

void EMouse::Init(HWND window) {
    m_hWnd = window;
    Release(); // also clears the angles, so the look starts from yaw 0
    if (!window) return;
    if (g_pDI) {
        LPDIRECTINPUTDEVICE8 device = nullptr;
        // DirectInput's default buffer size is 0, which would leave GetDeviceData nothing to
        // return, and the size must be set before the device is acquired.
        DIPROPDWORD size{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, MOUSE_BUFFER_RECORDS};
        // The chain stops at the first failure, possibly with a device already created; the else
        // branch releases that one.
        bool ok = SUCCEEDED(g_pDI->CreateDevice(GUID_SysMouse, &device, nullptr)) &&
                  SUCCEEDED(device->SetDataFormat(&c_dfDIMouse)) &&
                  SUCCEEDED(device->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND)) &&
                  SUCCEEDED(device->SetProperty(DIPROP_BUFFERSIZE, &size.diph));
        if (ok) {
            // Not yet having focus is no failure: the next poll acquires again.
            device->Acquire();
            m_pDevice = device;
        } else if (device) {
            device->Release();
        }
    }
    SetTimer(window, 0, MOUSE_TIMER_MS, nullptr);
    m_bInitialised = 1;
}

void EMouse::Release() {
    if (m_hWnd) KillTimer(m_hWnd, 0);
    if (m_pDevice) {
        m_pDevice->Unacquire();
        m_pDevice->Release();
        m_pDevice = nullptr;
    }
    m_bInitialised = 0;
    ClearLookAndButtons();
}

void EMouse::ApplyButton(int button, DWORD data) {
    BYTE down = (data & 0x80) ? 1 : 0;
    m_State.rgbButtons[button] = down;
    // Buttons 0 to 2 are mirrored in the key table; the fourth is kept in m_State alone.
    if (button < 3) CmdMgr.m_KeyTable[KEY_MOUSE_BUTTON0 + button] = down;
}

// A letterbox or scripted view ended less than five frames ago: the view settles.
void EMouse::SettleVertical(const EMouseGameState& game) {
    // Runs after each vertical record and again at the end of Update, so the pitch is held at 0
    // even in a poll without vertical movement.
    if (game.bMenuActive || game.iFramesSinceCinematic >= 5) return;
    m_State.dDeltaY = 0.0;
    m_State.dPitch = 0.0;
    m_State.dAccumY = 0.0;
}

void EMouse::ApplyRecord(const DIDEVICEOBJECTDATA& record, const EMouseGameState& game, double divisor) {
    double sensitivity = g_Settings.fMouseSensitivity;
    // dwData is unsigned but carries a signed count: through LONG, 0xFFFFFFFF becomes -1.
    double value = double(LONG(record.dwData));
    switch (record.dwOfs) {
    case DIMOFS_X:
        m_State.dDeltaX += value / divisor;
        m_State.dAccumX += value * sensitivity * 0.01;
        break;
    case DIMOFS_Y: {
        // Vertical movement counts double except in play at Difficulty 0. With Difficulty 1 and
        // divisor 1, 10 counts add 20 to dDeltaY, or -20 when inverted; dAccumY takes neither the
        // factor nor the inversion.
        double factor = (!game.bMenuActive && g_Settings.Difficulty == 0) ? 1.0 : 2.0;
        if (g_Settings.bInvertMouse && !game.bMenuActive)
            m_State.dDeltaY -= factor * value / divisor;
        else
            m_State.dDeltaY += factor * value / divisor;
        m_State.dAccumY += value * sensitivity * 0.01;
        SettleVertical(game);
        break;
    }
    case DIMOFS_Z:
        m_State.dDeltaWheel += value;
        m_State.dAccumWheel += value * sensitivity * 0.01;
        break;
    case DIMOFS_BUTTON0:
    case DIMOFS_BUTTON1:
    case DIMOFS_BUTTON2:
    case DIMOFS_BUTTON3:
        ApplyButton(int(record.dwOfs - DIMOFS_BUTTON0), record.dwData);
        break;
    default:
        break;
    }
}

void EMouse::Update() {
    if (!m_bInitialised || !FocusMgr.m_bOnFocus) return;
    if (g_Settings.fMouseSensitivity < MOUSE_MIN_SENSITIVITY)
        g_Settings.fMouseSensitivity = MOUSE_MIN_SENSITIVITY;
    // Cleared before anything can fail, so a poll without data reports no movement instead of
    // repeating the last one.
    m_State.dDeltaX = m_State.dDeltaY = m_State.dDeltaWheel = 0.0;
    if (!m_pDevice) return;

    static DIDEVICEOBJECTDATA records[MOUSE_BUFFER_RECORDS];
    DWORD count = MOUSE_BUFFER_RECORDS;
    // Flags of 0 remove the records from the buffer as they are read, so each is applied once;
    // count goes in as the capacity and comes back as the number read.
    if (m_pDevice->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0) != DI_OK) {
        m_pDevice->Acquire(); // once: the next poll tries again
        return;
    }

    EMouseGameState game = ReadGameState();
    // The records are already drained, so input from a world's first 150 frames is dropped, not
    // applied later.
    if (!game.bMenuActive && game.iLevelFrame < 150) {
        for (BYTE& button : m_State.rgbButtons) button = 0;
        for (int i = 0; i < 3; ++i) CmdMgr.m_KeyTable[KEY_MOUSE_BUTTON0 + i] = 0;
        return;
    }

    // Example: fZoom 1 gives 2, a scoped weapon doubles it to 4, and the overlay adds 2, so the
    // divisor is 1 + 4 + 2 = 7.
    double zoom = game.bMenuActive ? 0.0 : 2.0 * game.fZoom;
    if (game.bStickOn && game.bStickAltShot) zoom = 2.0;
    if (game.bWeaponHasScope) zoom *= 2.0;
    double scope = game.bScopeOverlay ? 2.0 : 0.0;
    double divisor = 1.0 + zoom + scope;
    for (DWORD i = 0; i < count; ++i) ApplyRecord(records[i], game, divisor);

    // Zeroing the deltas before they are added below freezes the angles; buttons and dAccum totals
    // from this poll stand.
    if (!game.bMenuActive && !game.bCameraLookingAtObject &&
        (game.iLevelFrame < 200 || game.bLetterbox || game.fFade > 0.3f))
        m_State.dDeltaX = m_State.dDeltaY = m_State.dDeltaWheel = 0.0;

    double sensitivity = g_Settings.fMouseSensitivity;
    // At sensitivity 0.4, a delta of 10 turns the view by 10 * 0.4 * 0.01 = 0.04 radians.
    m_State.dYaw += m_State.dDeltaX * sensitivity * 0.01;
    m_State.dPitch += m_State.dDeltaY * sensitivity * 0.01;
    m_State.dWheel += m_State.dDeltaWheel * sensitivity * 0.01;
    if (!game.bMenuActive && !game.bStickOn)
        m_State.dPitch = std::clamp(m_State.dPitch, -MOUSE_PITCH_LIMIT, MOUSE_PITCH_LIMIT);
    SettleVertical(game);
}

// The full-screen menu: the title menu when no world runs and the pause menu over a
// running game. While it is on it takes the whole frame. A screen is a list of items
// (captions and buttons) built from text keys, plus its own drawing; the mouse drives
// it (cursor from the look accumulators, clicks that fire on release, sliders).
#pragma once

#include <cstdio>

#include "app/Rotation.h"
#include "app/Surface.h"
#include "engine/CallLog.h"
#include "platform/win/wintypes.h"
#include "render/Rect.h"

struct SaveFileEntry;

constexpr int kMenuItemText = 131;
constexpr int kMenuSliders = 16;
constexpr int kLoadRows = 9;
constexpr int kKeyRows = 19;

// One item of a screen; the newest is the list's head.
struct submenu {
    int id;
    int kind;      // 0 caption, 1 button
    int fadeGroup; // -1 static; 0 or more a large button that fades with screen changes
    BYTE disabled;
    char text[kMenuItemText];
    float x;
    float alpha;
    D3DCOLOR color; // only its alpha byte is used
    float y;
    float baseX;
    float width;
    float scale;
    submenu* previous;
    submenu* next;
};

struct MenuSmokeParticle {
    D3DXVECTOR3 position, velocity; // reference units
    float growth, size;
    ERotation orientation;
    float spin;
    float maxLife, life;
    ERect quad;
    MenuSmokeParticle* previous;
    MenuSmokeParticle* next;
};

class CMenu {
public:
    enum Screen { MAIN = 0, NEW_GAME = 1, LOAD = 2, AUDIO = 4, GAME_OPTIONS = 5, KEYS = 6, INFO = 7, QUIT = 100 };
    struct Slider {
        float x, y, width, height;
        float* value;
    };

    CMenu() = default;
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    void OnEnterWorld() { NoteCall("CMenu::OnEnterWorld"); }
    void OnExitWorld() { NoteCall("CMenu::OnExitWorld"); }
    // Opens the menu on the screen; title mode when no game runs (Escape never closes it).
    void On(int titleMode, int screen = 0);
    void Off();
    void Update();
    void Render();
    void OnKeyDown(WPARAM key);
    void OnKeyUp(WPARAM key);

    int AddItem(int kind, const char* text, float x, float y, float scale, bool centred, int fadeGroup,
                bool disabled, bool rightAligned, bool indent);
    void SetItemText(int id, const char* text, bool recentre, bool disabled);
    void ClearItems();
    submenu* FindItem(int id) const;
    void RequestScreen(int screen);

    void LoadResources();
    void UnloadResources();

    BYTE m_bOn = 0;
    BYTE m_bTitleMode = 0;
    BYTE m_bEscapeDown = 0; // Escape went down over the game menu; its release closes it
    BYTE m_bEscapeHeld = 0; // Escape down in the key table while a screen holds the keyboard
    BYTE m_bResourcesLoaded = 0;
    int m_iScreen = 0;
    int m_iRequestedScreen = -1;
    BYTE m_bScreenChange = 0;
    submenu* m_pItems = nullptr;
    int m_iNextId = 0;
    submenu* m_pHovered = nullptr;
    submenu* m_pPressed = nullptr;
    float m_fCursorX = 0.0f, m_fCursorY = 0.0f;
    BYTE m_bButtonDown = 0, m_bButtonDownLast = 0;
    BYTE m_bWaitForRelease = 0;
    float m_fFrameTime = 0.0f;
    float m_fSavedGameSpeed = 1.0f;
    float m_fFadeIn = 0.0f;
    Slider m_Sliders[kMenuSliders] = {};
    int m_iSliderCount = 0;
    // Background.
    ESurface m_Picture;
    float m_fPictureLeft = 0.0f, m_fPictureWidth = 0.0f, m_fPictureHeight = 0.0f;
    float m_fPulse = 0.0f, m_fPulseTarget = 0.0f, m_fPulseSpeed = 0.0f;
    MenuSmokeParticle* m_pSmoke = nullptr;
    float m_fSmokeTimer = 0.0f;
    // Colours.
    D3DCOLOR m_dwCaptionColor = 0xFFD9D5BF, m_dwDisabledColor = 0xFF808080, m_dwHoverColor = 0xFFD9D5BF,
             m_dwPressedColor = 0xFFD9D5BF, m_dwNormalColor = 0xFF9D9A89;
    // Load screen.
    DWORD m_dwSaveCount = 0;
    DWORD m_dwFirstVisible = 0;
    DWORD m_dwSelectedRow = 0;
    DWORD m_dwDrawnRows = 0;
    SaveFileEntry* m_pSelected = nullptr;
    ESurface m_Thumbnail;
    float m_fArrowTimer = 0.0f;
    BYTE m_bDeleteQuestion = 0;
    // Keys screen.
    BYTE m_bWaitingForKey = 0, m_bKeyButtonHeld = 0;
    int m_iKeyRow = 0, m_iKeyColumn = 0;
    // Info screen.
    float m_fCreditsScroll = 0.0f;

private:
    void UpdateMouse();
    void UpdateSliders();
    void FadeOutItems();
    void FadeInItems();
    void BuildScreen();
    void BuildMainScreen();
    void BuildNewGameScreen();
    void BuildQuitScreen();
    void BuildLoadScreen();
    void BuildAudioScreen();
    void BuildGameOptionsScreen();
    void BuildKeysScreen();
    void BuildInfoScreen();
    void AddSlider(float x, float y, float width, float height, float* value);
    void ExecuteItem();
    void OnMainItem(int id);
    void StartNewGame(int id);
    void OnQuitItem(int id);
    void LoadScreenAction(int id);
    void OnAudioItem(int id);
    void OnGameOptionsItem(int id);
    void OnKeysItem(int id);
    void OnInfoItem(int id);
    void ShowSelectedSave();
    void SelectSaveAtCursor();
    void UpdateKeyCapture();
    void ReadEscapeKey();
    void RenderBackground();
    void NewBackgroundPulse();
    void RenderItems();
    void RenderItem(const submenu& item);
    void RenderSliders();
    void RenderFadeIn();
    void RenderSaveList();
    void RenderSaveInfo();
    void RenderCheckBoxes(const bool* const* switches, int count, const float* rows);
    void RenderKeysPage();
    void RenderCredits();
    void DrawShadowed(const char* text, float x, float y, D3DCOLOR color, bool centred, bool rightAligned,
                      float offset);
    void UpdateSmokeParticles();
    void SpawnSmokeParticle();
    void MoveSmokeParticle(MenuSmokeParticle& particle, float dt);
    void RemoveSmokeParticle(MenuSmokeParticle* particle);
    void FreeSmokeParticles();
    void RenderSmokeParticles();

    ERect m_PulseQuad, m_FadeQuad, m_Cursor, m_Square, m_SquareCheck, m_SliderBar, m_SliderFill, m_LoadThumb,
        m_ArrowUp, m_ArrowUpPressed, m_ArrowDown, m_ArrowDownPressed, m_White;
};

extern CMenu Menu;

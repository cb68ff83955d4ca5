/*
 * Runs the menu over the title or a paused game: its screens, mouse, buttons, sliders, background
 * and smoke. On saves the mouse, camera and game speed and requests a first screen; Off puts them
 * back. A requested screen is not shown at once: UpdateMouse first fades the old buttons out, then
 * BuildScreen fills the item list anew. Update reads the mouse, and letting the button go passes
 * the id of the item under the cursor to the current screen's handler. Ids are simply the order in
 * which a screen adds its items, so builder and handler must be changed together.
 */
#include "game/Menu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/FontMgr.h"
#include "app/Helpers.h"
#include "app/Mouse.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "audio/SoundMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "game/HudDraw.h"
#include "game/Objective.h"
#include "game/SaveMgr.h"
#include "player/Bronie.h"
#include "player/Player.h"
#include "platform/win/messages.h"
#include "platform/win/random.h"

CMenu Menu;

namespace {

// The mouse's yaw and pitch run from 0 to pi, which UpdateMouse maps onto the screen's width and
// height.
constexpr float kPi = 3.14159265f;
constexpr float kFadeSpeed = 6.0f;      // large buttons fade in 1/6 s
constexpr float kSmokeInterval = 0.4f;  // a new smoke sprite every 0.4 s
constexpr D3DCOLOR kWhite = 0xFFFFFFFF;

D3DCOLOR ItemAlpha(D3DCOLOR rgb, const submenu& item) {
    // Takes the colour from the palette and the opacity from the item, so one fade value serves
    // the normal, hover, pressed and disabled colours.
    return (rgb & 0x00FFFFFF) | (item.color & 0xFF000000);
}

// rand() * n / 65536 with a random sign (odd +, even -).
float SignedSmokeRandom(float n) {
    const float value = float(qvplat::Rand()) * n / 65536.0f;
    return (qvplat::Rand() & 1) ? value : -value;
}

} // namespace

CMenu::~CMenu() {
    ClearItems();
}

// --- Items ---

int CMenu::AddItem(int kind, const char* text, float x, float y, float scale, bool centred, int fadeGroup,
                   bool disabled, bool rightAligned, bool indent) {
    auto* item = new submenu{};
    Debug.AddAllocation("submenu");
    // New items go to the head, so walking the list visits the newest first.
    item->next = m_pItems;
    if (m_pItems) m_pItems->previous = item;
    m_pItems = item;
    item->scale = scale;
    // baseX keeps the x that was asked for, since x itself moves with the alignment below.
    // SetItemText needs it to centre a changed text again.
    item->x = item->baseX = x;
    item->y = y;
    if (indent)
        std::snprintf(item->text, sizeof item->text, "        %s", text ? text : "");
    else
        CopyStr(item->text, sizeof item->text, text);
    // Ids count from 0 after ClearItems. An item inserted in the middle of a screen shifts the ids
    // after it, and the screen's handler has to follow.
    item->id = m_iNextId++;
    item->width = float(FontMgr.GetTextWidth(item->text)) + 48.0f * LayoutSx();
    item->kind = kind;
    item->disabled = disabled ? 1 : 0;
    item->fadeGroup = fadeGroup;
    item->alpha = 1.0f;
    item->color = 0xFF000000;
    // Buttons that fade begin transparent on a new screen, and FadeInItems raises them. Items with
    // a negative group are opaque from the start.
    if (fadeGroup >= 0 && m_bScreenChange) {
        item->alpha = 0.0f;
        item->color = 0;
    }
    // Centred on 400 with a width of 120, an item starts at 340; right-aligned, it would start at
    // 280.
    if (centred)
        item->x = x - item->width * 0.5f;
    else if (rightAligned)
        item->x = x - item->width;
    return item->id;
}

submenu* CMenu::FindItem(int id) const {
    for (submenu* item = m_pItems; item; item = item->next)
        if (item->id == id) return item;
    return nullptr;
}

void CMenu::SetItemText(int id, const char* text, bool recentre, bool disabled) {
    submenu* item = FindItem(id);
    // An unknown id or a null text changes nothing, not even the disabled state.
    if (!item || !text) return;
    CopyStr(item->text, sizeof item->text, text);
    // Unlike in AddItem, the width is scaled and gets no 48-unit margin.
    item->width = float(FontMgr.GetTextWidth(item->text)) * item->scale;
    if (recentre) item->x = item->baseX - item->width * 0.5f;
    item->disabled = disabled ? 1 : 0;
}

void CMenu::ClearItems() {
    while (m_pItems) {
        submenu* next = m_pItems->next;
        delete m_pItems;
        Debug.RemoveAllocation("submenu");
        m_pItems = next;
    }
    m_iNextId = 0;
    // Both point into the list just deleted. A hovered item left over would also let ExecuteItem
    // use an old id on the new screen.
    m_pHovered = m_pPressed = nullptr;
    m_iSliderCount = 0;
}

// The slider keeps the caller's pointer and UpdateSliders writes through it, so the value must
// outlive the screen. Sliders beyond kMenuSliders are ignored.
void CMenu::AddSlider(float x, float y, float width, float height, float* value) {
    if (m_iSliderCount >= kMenuSliders) return;
    m_Sliders[m_iSliderCount++] = {x, y, width, height, value};
}

void CMenu::RequestScreen(int screen) {
    // Only notes the wish. The current screen stays until its buttons have faded, and a later
    // request in that time replaces this one.
    m_iRequestedScreen = screen;
    m_bScreenChange = 1;
}

// --- Screen changes ---

void CMenu::FadeOutItems() {
    bool visible = false;
    for (submenu* item = m_pItems; item; item = item->next) {
        if (item->fadeGroup < 0) continue;
        // At 60 frames a second the step is 6 / 60 = 0.1, so a full fade takes about ten frames.
        item->alpha = std::max(0.0f, item->alpha - kFadeSpeed * m_fFrameTime);
        // Only the alpha byte is filled: 0.5 gives 127, or 0x7F000000. ItemAlpha adds the colour.
        item->color = D3DCOLOR(item->alpha * 255.0f) << 24;
        if (item->alpha > 0.0f) visible = true;
    }
    // A list with no fading items, such as the quit screen's or the empty one after On, moves to
    // the next screen in this same call.
    if (!visible) BuildScreen();
}

void CMenu::FadeInItems() {
    for (submenu* item = m_pItems; item; item = item->next) {
        if (item->fadeGroup < 0) continue;
        item->alpha = std::min(1.0f, item->alpha + kFadeSpeed * m_fFrameTime);
        item->color = D3DCOLOR(item->alpha * 255.0f) << 24;
    }
}

void CMenu::BuildScreen() {
    m_iScreen = m_iRequestedScreen;
    // -1 means that no request is waiting, which lets the mouse and the fade-in work again.
    m_iRequestedScreen = -1;
    if (m_bScreenChange) ClearItems();
    // Done before the builder runs, so a screen that wants to hold the keyboard must take it in
    // its own builder.
    Engine.UnacquireInput();
    switch (m_iScreen) {
    case MAIN: BuildMainScreen(); break;
    case NEW_GAME: BuildNewGameScreen(); break;
    case LOAD: BuildLoadScreen(); break;
    case AUDIO: BuildAudioScreen(); break;
    case GAME_OPTIONS: BuildGameOptionsScreen(); break;
    case KEYS: BuildKeysScreen(); break;
    case INFO: BuildInfoScreen(); break;
    case QUIT: BuildQuitScreen(); break;
    default: break;
    }
}

void CMenu::BuildMainScreen() {
    const float sx = LayoutSx(), sy = LayoutSy(), step = 46.0f * sy, x = 150.0f * sx;
    AddItem(0, TextMgr.GetText(">MTMain"), 200.0f * sx, 140.0f * sy, 1.0f, false, -1, false, false, false);
    // The list is read only to learn whether there is a save; the answer is kept before the list
    // is freed.
    SaveMgr.RefreshFileList();
    const bool noSaves = SaveMgr.m_pFileList == nullptr;
    SaveMgr.FreeFileList();
    static const char* const kButtons[] = {">MMNewGame", ">MMLoad", ">MOAudio", ">MOGOptions", ">MOKeys", ">MMInfo"};
    float y = 200.0f * sy;
    for (const char* key : kButtons) {
        // Compares pointers, not text: only the entry kButtons[1], the load button, is disabled
        // when there are no saves.
        AddItem(1, TextMgr.GetText(key), x, y, 2.0f, false, 0, key == kButtons[1] && noSaves, false, false);
        y += step;
    }
    // This button takes id 7 and pushes quit to id 8; without a world quit is 7. OnMainItem tests
    // the same flag to tell them apart.
    if (Engine.bWorldLoaded) {
        AddItem(1, TextMgr.GetText(">MQBack"), x, y, 2.0f, false, 0, false, false, false);
        y += step;
    }
    // The extra step leaves one empty row above quit: 568 with a world loaded, 522 without.
    AddItem(1, TextMgr.GetText(">MMQuit"), x, y + step, 2.0f, false, 0, false, false, false);
}

void CMenu::BuildNewGameScreen() {
    const float sx = LayoutSx(), sy = LayoutSy(), x = 150.0f * sx;
    AddItem(0, TextMgr.GetText(">MS1"), 200.0f * sx, 140.0f * sy, 1.0f, false, -1, false, false, false);
    // Ids 1 to 3 are the difficulties and 4 leads back; StartNewGame relies on this order.
    AddItem(1, TextMgr.GetText(">MS2"), x, 246.0f * sy, 2.0f, false, 0, false, false, false);
    AddItem(1, TextMgr.GetText(">MS3"), x, 292.0f * sy, 2.0f, false, 0, false, false, false);
    AddItem(1, TextMgr.GetText(">MS4"), x, 338.0f * sy, 2.0f, false, 0, false, false, false);
    AddItem(1, TextMgr.GetText(">MMBackM"), x, 522.0f * sy, 2.0f, false, 0, false, false, false);
}

void CMenu::BuildQuitScreen() {
    const float sx = LayoutSx(), sy = LayoutSy();
    // No item here fades, so the question and both answers appear and vanish at once.
    AddItem(0, TextMgr.GetText(">MMQuitSure"), 400.0f * sx, 260.0f * sy, 1.0f, true, -1, false, false, false);
    AddItem(1, TextMgr.GetText(">MMQuitYes"), 260.0f * sx, 329.0f * sy, 1.0f, true, -1, false, false, false);
    AddItem(1, TextMgr.GetText(">MMQuitNo"), 540.0f * sx, 329.0f * sy, 1.0f, true, -1, false, false, false);
}

// --- Mouse and frame ---

void CMenu::UpdateMouse() {
    EMouseState& mouse = Mouse.m_State;
    mouse.dYaw = std::clamp(mouse.dYaw, 0.0, double(kPi));
    mouse.dPitch = std::clamp(mouse.dPitch, 0.0, double(kPi));
    const float w = float(g_Settings.screenwidth), h = float(g_Settings.screenheight);
    const float sx = LayoutSx(), sy = LayoutSy();
    // A yaw of pi / 2 on a 1024-wide screen gives 512. The limit keeps a strip of the cursor
    // visible at the right edge, as the next line does at the bottom.
    m_fCursorX = std::min(w * float(mouse.dYaw / kPi), w - 8.0f * sx);
    m_fCursorY = std::min(h * float(mouse.dPitch / kPi), h - 8.0f * sy);
    if (m_Cursor.IsCreated()) m_Cursor.SetPos(m_fCursorX, m_fCursorY, m_fCursorX + 32.0f * sx, m_fCursorY + 32.0f * sy);
    // During a change the cursor still moves, but nothing new can be hovered or pressed and the
    // button states stay as they were.
    if (m_iRequestedScreen >= 0) {
        FadeOutItems();
        return;
    }
    m_bButtonDownLast = m_bButtonDown;
    if (!CmdMgr.GetMouseButton(0)) {
        // A button already held when the flag was set does not count as a press until it has been
        // let go once.
        m_bWaitForRelease = 0;
        m_bButtonDown = 0;
    } else {
        m_bButtonDown = m_bWaitForRelease ? 0 : 1;
    }
    m_pHovered = nullptr;
    // The loop does not stop at a match, so where areas overlap the item added first wins, being
    // last in the list.
    for (submenu* item = m_pItems; item; item = item->next) {
        if (item->kind == 0 || item->disabled) continue;
        float left = item->x, right = item->x + item->width, top = item->y, bottom = item->y + 24.0f * sy;
        // Fading buttons get a fixed area whatever their text: one at 150, 200 reacts from 134 to
        // 350 across and from 192 to 224 down, in layout units.
        if (item->fadeGroup >= 0) {
            left = item->x - 16.0f * sx;
            right = left + 216.0f * sx;
            top = item->y - 8.0f * sy;
        }
        if (m_fCursorX > left && m_fCursorX < right && m_fCursorY > top && m_fCursorY < bottom) m_pHovered = item;
    }
    m_pPressed = m_bButtonDown ? m_pHovered : nullptr;
    if (m_bButtonDown) UpdateSliders();
}

void CMenu::UpdateSliders() {
    for (int i = 0; i < m_iSliderCount; ++i) {
        Slider& s = m_Sliders[i];
        // The value follows the cursor only inside the bar: for a bar at 100 that is 200 wide, a
        // cursor at 150 sets 0.25. Outside, the last value stays. The width test guards the
        // division.
        if (m_fCursorX >= s.x && m_fCursorX <= s.x + s.width && m_fCursorY >= s.y && m_fCursorY <= s.y + s.height &&
            s.value && s.width > 0.0f)
            *s.value = std::clamp((m_fCursorX - s.x) / s.width, 0.0f, 1.0f);
    }
}

void CMenu::Update() {
    if (!m_bOn) return;
    Console.Trace("CMenu::Update");
    // Kept for the whole frame, because the fades and the pulse in Render use it as well.
    m_fFrameTime = Engine.fFrameTime;
    // The menu runs at normal speed even if the game was slowed; Off restores the speed On saved.
    g_Settings.GlobalTimeSpeed = 1.0f;
    UpdateSmokeParticles();
    if (m_iRequestedScreen < 0) FadeInItems();
    Console.Trace("CMenu::Update 1");
    if (m_bOn) UpdateMouse();
    Console.Trace("CMenu::Update 2");
    // Items act when the button is let go, a save is chosen when it goes down. A handler may call
    // Off, which is why m_bOn is tested again in the steps below.
    if (m_bButtonDownLast && !m_bButtonDown) ExecuteItem();
    else if (m_bButtonDown && !m_bButtonDownLast && m_iScreen == LOAD) SelectSaveAtCursor();
    if (m_bOn && m_iScreen == KEYS && m_iRequestedScreen < 0) UpdateKeyCapture();
    if (m_bOn) ReadEscapeKey();
    Console.Trace("CMenu::Update 3");
    if (m_bOn) {
        // Applied in each frame, so a changed volume or music switch is heard while the menu is
        // still open.
        SoundMgr.SetMusicVolume(g_Settings.fMusicVolume);
        SoundMgr.SetMasterVolume(g_Settings.fSoundVolume);
        if (!g_Settings.bMusic)
            SoundMgr.MusicStop();
        else
            SoundMgr.MusicResume();
    }
    Console.Trace("CMenu::Update exit");
}

void CMenu::ExecuteItem() {
    if (!m_pHovered) return;
    // The id is copied out first, because a handler that calls Off deletes the item.
    const int id = m_pHovered->id;
    switch (m_iScreen) {
    case MAIN: OnMainItem(id); break;
    case NEW_GAME: StartNewGame(id); break;
    case LOAD: LoadScreenAction(id); break;
    case AUDIO: OnAudioItem(id); break;
    case GAME_OPTIONS: OnGameOptionsItem(id); break;
    case KEYS: OnKeysItem(id); break;
    case INFO: OnInfoItem(id); break;
    case QUIT: OnQuitItem(id); break;
    default: break;
    }
}

void CMenu::OnMainItem(int id) {
    // Indexed by item id. Entry 0 stands for the caption, which cannot be hovered.
    static const int kScreens[] = {-1, NEW_GAME, LOAD, AUDIO, GAME_OPTIONS, KEYS, INFO};
    if (id >= 1 && id <= 6)
        RequestScreen(kScreens[id]);
    else if (id == 7 && Engine.bWorldLoaded)
        Off();
    else if (id == 7 || id == 8)
        RequestScreen(QUIT);
}

void CMenu::StartNewGame(int id) {
    if (id >= 1 && id <= 3) {
        // Item 1 gives difficulty 0, item 3 gives 2.
        g_Settings.Difficulty = id - 1;
        g_PlayerState.m_fHealth = g_PlayerState.m_fMaxHealth;
        g_PlayerState.m_bDead = 0;
        // The menu closes before the world starts, so input, camera and game speed are back in
        // their game state by then.
        Off();
        UnloadResources();
        Bronie.Reset();
        Objective.Clear();
        Engine.StartWorld("worlds\\intro.w");
    } else if (id == 4) {
        RequestScreen(MAIN);
    }
}

void CMenu::OnQuitItem(int id) {
    if (id == 1) {
        // Off runs first because it also writes the configuration.
        Off();
        Engine.Quit();
    } else if (id == 2) {
        RequestScreen(MAIN);
    }
}

void CMenu::OnKeyDown(WPARAM key) {
    if (key == VK_ESCAPE) {
        // Opened from the title, Escape never closes the menu: it goes from the main screen to the
        // quit question and from any other screen back to main.
        if (m_bTitleMode)
            RequestScreen(m_iScreen == MAIN ? QUIT : MAIN);
        else
            m_bEscapeDown = 1;
    } else if (key == VK_F8) {
        Engine.SaveScreenshot();
    }
}

// While a screen holds the keyboard (the keys screen, to capture a key) no key messages
// come: Escape is read from the key table then and answered as its messages would be.
void CMenu::ReadEscapeKey() {
    // Without the keyboard held the table is not consulted, and the remembered state is dropped so
    // that no old press is later taken for a release.
    if (!CmdMgr.m_bAcquired) {
        m_bEscapeHeld = 0;
        return;
    }
    const BYTE down = CmdMgr.m_KeyTable[DIK_ESCAPE] ? 1 : 0;
    if (down && !m_bEscapeHeld)
        OnKeyDown(VK_ESCAPE);
    else if (!down && m_bEscapeHeld)
        OnKeyUp(VK_ESCAPE);
    m_bEscapeHeld = down;
}

// The game menu closes when Escape is let go: closed at the press, the key still held
// would open it again at the hero's next update. The release of the press that opened
// the menu does not count.
void CMenu::OnKeyUp(WPARAM key) {
    if (key != VK_ESCAPE || !m_bEscapeDown) return;
    m_bEscapeDown = 0;
    Off();
}

// --- Opening and closing ---

void CMenu::On(int titleMode, int screen) {
    NoteCall("CMenu::On", titleMode == 1 ? "title" : "game");
    // A second On would save the menu's own mouse, camera and speed over the game's. The m_bOn
    // test in Off keeps the saves and restores paired too.
    if (m_bOn || Engine.bScriptedCamera) return;
    Console.Trace("CMenu::On()");
    m_bEscapeDown = 0;
    SaveMgr.MouseStateCopy = Mouse.m_State;
    m_fSavedGameSpeed = g_Settings.GlobalTimeSpeed;
    if (!titleMode) SoundMgr.MusicStop();
    if (!m_bResourcesLoaded) LoadResources();
    m_fPulse = 0.0f;
    NewBackgroundPulse();
    Engine.UnacquireInput();
    Mouse.SaveState();
    Camera.PushMatrices();
    m_bOn = 1;
    // Cleared only for a menu opened on its main screen; Off sets it again whichever screen was
    // open.
    if (screen == MAIN) g_Settings.bGameInProgress = false;
    // The screen is not built here: the first Update finds an empty list with nothing to fade and
    // builds it at once.
    m_iRequestedScreen = screen;
    m_bScreenChange = 1;
    // RenderFadeIn counts this down by the frame time, so the opening fade lasts one second.
    m_fFadeIn = 1.0f;
    m_bTitleMode = titleMode ? 1 : 0;
    Console.Trace("exiting CMenu::On()");
}

void CMenu::Off() {
    if (!m_bOn) return;
    Console.Trace("CMenu::Off()");
    UnloadResources();
    SoundMgr.SetMusicVolume(g_Settings.fMusicVolume);
    SoundMgr.SetMasterVolume(g_Settings.fSoundVolume);
    SaveMgr.ReleaseScreenshot();
    CmdMgr.SaveCfg();
    Mouse.RestoreState();
    Engine.AcquireInput();
    g_Settings.bGameInProgress = true;
    m_bOn = 0;
    Camera.PopMatrices();
    ClearItems();
    // Resumed only over a loaded world.
    if (Engine.bWorldLoaded) SoundMgr.MusicResume();
    g_Settings.GlobalTimeSpeed = m_fSavedGameSpeed;
    Console.Trace("exiting CMenu::Off()");
}

// --- Resources ---

void CMenu::LoadResources() {
    Console.Trace("CMenu::LoadResources()");
    const float w = float(g_Settings.screenwidth), h = float(g_Settings.screenheight);
    const float sx = LayoutSx(), sy = LayoutSy();
    m_fPictureHeight = h;
    // A 768-high screen gives a width of 1200, and on 1024 columns a left edge of -88.
    m_fPictureWidth = h * 1600.0f / 1024.0f;
    m_fPictureLeft = (w - m_fPictureWidth) * 0.5f;
    m_Picture.LoadFromFileSized("misc\\menu\\menu.bmp", int(m_fPictureWidth), int(m_fPictureHeight));
    // Placed with the uncut left edge, so the mask lies exactly over the picture. It has to be
    // created before the crop below sets that edge to 0.
    m_PulseQuad.Create("menu_mask_additive.tga", m_fPictureLeft, 0.0f, m_fPictureLeft + m_fPictureWidth, h, kWhite);
    m_FadeQuad.Create("czarne.tga", 0.0f, 0.0f, w, h, kWhite);
    m_Cursor.Create("hud_kursor.tga", 0.0f, 0.0f, 32.0f * sx, 32.0f * sy, kWhite);
    // The sizes given to the squares and slider parts here are provisional; their place and size
    // are set each time they are drawn.
    m_Square.Create("hud_menu_square.tga", 0.0f, 0.0f, 64.0f, 64.0f, m_dwCaptionColor);
    m_SquareCheck.Create("hud_menu_square_check.tga", 0.0f, 0.0f, 64.0f, 64.0f, m_dwCaptionColor);
    m_SliderBar.Create("menu_slider_bar.tga", 0.0f, 0.0f, 64.0f, 64.0f, kWhite);
    m_SliderFill.Create("menu_slider.tga", 0.0f, 0.0f, 64.0f, 64.0f, kWhite);
    m_LoadThumb.Create("menu_load_slider.tga", 0.0f, 0.0f, 64.0f, 64.0f, kWhite);
    m_ArrowUp.Create("menu_arrow_up_normal.tga", 0.0f, 0.0f, 32.0f * sx, 32.0f * sx, kWhite);
    m_ArrowUpPressed.Create("menu_arrow_up_pressed.tga", 0.0f, 0.0f, 32.0f * sx, 32.0f * sx, kWhite);
    m_ArrowDown.Create("menu_arrow_down_normal.tga", 0.0f, 0.0f, 32.0f * sx, 32.0f * sx, kWhite);
    m_ArrowDownPressed.Create("menu_arrow_down_pressed.tga", 0.0f, 0.0f, 32.0f * sx, 32.0f * sx, kWhite);
    m_White.Create("bialy.tga", 0.0f, 0.0f, 64.0f, 64.0f, kWhite);
    if (m_fPictureLeft < 0.0f) {
        // With a left edge of -88 this takes columns 88 to 1112 of the 1200, so both sides lose
        // the same amount.
        m_Picture.SetSourceRect(int(-m_fPictureLeft), 0, int(m_fPictureWidth + m_fPictureLeft), int(m_fPictureHeight));
        m_fPictureLeft = 0.0f;
    }
    m_bResourcesLoaded = 1;
}

void CMenu::UnloadResources() {
    Console.Trace("CMenu::UnloadResources()");
    // Smoke goes with the other resources, since each particle owns a quad of its own.
    FreeSmokeParticles();
    m_Picture.Release();
    m_Thumbnail.Release();
    for (ERect* quad : {&m_PulseQuad, &m_FadeQuad, &m_Cursor, &m_Square, &m_SquareCheck, &m_SliderBar, &m_SliderFill,
                        &m_LoadThumb, &m_ArrowUp, &m_ArrowUpPressed, &m_ArrowDown, &m_ArrowDownPressed, &m_White})
        quad->Release();
    m_bResourcesLoaded = 0;
}

// --- Background and smoke ---

void CMenu::NewBackgroundPulse() {
    m_fPulseTarget = RandomFloat(0.5f) + 0.2f;
    m_fPulseSpeed = RandomFloat(1.0f) + 1.0f;
}

void CMenu::RenderBackground() {
    if (m_Picture.m_pSurface) m_Picture.DrawAt(int(m_fPictureLeft), 0);
    // The brightness moves towards its target and a new target is drawn on reaching it. From 0.2
    // at speed 1.5 towards 0.6, steps of 0.1 s give 0.35, 0.5 and 0.65, and there the next target
    // is chosen.
    if (m_fPulse < m_fPulseTarget) {
        m_fPulse += m_fPulseSpeed * m_fFrameTime;
        if (m_fPulse >= m_fPulseTarget) NewBackgroundPulse();
    } else {
        m_fPulse -= m_fPulseSpeed * m_fFrameTime;
        if (m_fPulse <= m_fPulseTarget) NewBackgroundPulse();
    }
    if (m_PulseQuad.IsCreated()) {
        // The multiplication copies one byte into all four channels: 0.5 gives 0x7F7F7F7F.
        m_PulseQuad.SetColor(D3DCOLOR(std::clamp(m_fPulse, 0.0f, 1.0f) * 255.0f) * 0x01010101u);
        ERect::SetBlendAdditive(true);
        m_PulseQuad.Render(true);
        // Additive blending is switched off again before the smoke and the texts are drawn.
        ERect::SetBlendAdditive(false);
    }
    RenderSmokeParticles();
}

void CMenu::UpdateSmokeParticles() {
    m_fSmokeTimer += m_fFrameTime;
    if (m_fSmokeTimer > kSmokeInterval) {
        SpawnSmokeParticle();
        // Starts again from zero and not from the remainder, so a long frame still yields a single
        // sprite.
        m_fSmokeTimer = 0.0f;
    }
    for (MenuSmokeParticle* p = m_pSmoke; p;) {
        // Read before the particle moves on, because it may be deleted two lines below.
        MenuSmokeParticle* next = p->next;
        MoveSmokeParticle(*p, m_fFrameTime);
        if (p->life <= 0.0f) RemoveSmokeParticle(p);
        p = next;
    }
}

void CMenu::SpawnSmokeParticle() {
    auto* p = new MenuSmokeParticle{};
    p->quad.Create("spr_dymek_postacie.tga", 0.0f, 0.0f, 64.0f, 64.0f, kWhite);
    // Positions are in the 1024x768 layout: the centre of the spawn area, 900, lies below the
    // visible rows, and the negative vertical speed carries the smoke up into view.
    p->position = D3DXVECTOR3(720.0f + SignedSmokeRandom(128.0f), 900.0f + SignedSmokeRandom(196.0f), 0.0f);
    const float vx = SignedSmokeRandom(8.0f);
    p->velocity = D3DXVECTOR3(vx, SignedSmokeRandom(32.0f) - 64.0f, 0.0f);
    p->maxLife = p->life = RandomFloat(8.0f) + 9.0f;
    p->size = RandomFloat(128.0f) + 96.0f;
    p->growth = RandomFloat(8.0f) + 8.0f;
    p->spin = RandomFloat(0.35f);
    if (qvplat::Rand() & 1) p->spin = -p->spin;
    p->orientation.SetYawPitchRoll(0.0f, 0.0f, 0.0f);
    p->next = m_pSmoke;
    if (m_pSmoke) m_pSmoke->previous = p;
    m_pSmoke = p;
}

void CMenu::MoveSmokeParticle(MenuSmokeParticle& p, float dt) {
    p.position += p.velocity * dt;
    p.size += p.growth * dt;
    const D3DXVECTOR3 axis(0.0f, 0.0f, 1.0f);
    p.orientation.RotateAxisAngle(&axis, p.spin * dt);
    p.life -= dt;
    // A particle whose life has run out is not drawn again; UpdateSmokeParticles removes it right
    // after this call.
    if (p.life <= 0.0f || !p.quad.IsCreated()) return;
    // Fades from about 175 at birth to 48 at the end, in colour and alpha alike; at half life it
    // is 111.
    const DWORD grey = DWORD(p.life / p.maxLife * 127.0f + 48.0f);
    p.quad.SetColor(grey * 0x01010101u);
    const float sx = LayoutSx(), sy = LayoutSy();
    // The rotated right and up vectors times the size reach from the centre to the edges, so size
    // is half the side: 100 gives a quad 200 units wide.
    const float ax = p.orientation.vRight.x * p.size, ay = p.orientation.vRight.y * p.size;
    const float bx = p.orientation.vUp.x * p.size, by = p.orientation.vUp.y * p.size;
    const float cx = p.position.x, cy = p.position.y;
    p.quad.SetCorners((cx - ax - bx) * sx, (cy - ay - by) * sy, (cx + ax - bx) * sx, (cy + ay - by) * sy,
                      (cx + ax + bx) * sx, (cy + ay + by) * sy, (cx - ax + bx) * sx, (cy - ay + by) * sy, 0.0f, 1.0f,
                      0.0f, 1.0f, 0.0f);
}

void CMenu::RemoveSmokeParticle(MenuSmokeParticle* p) {
    if (p->previous) p->previous->next = p->next;
    if (p->next) p->next->previous = p->previous;
    // Removing the first particle moves the head on, which is also what brings FreeSmokeParticles
    // to its end.
    if (m_pSmoke == p) m_pSmoke = p->next;
    p->quad.Release();
    delete p;
}

void CMenu::FreeSmokeParticles() {
    while (m_pSmoke) RemoveSmokeParticle(m_pSmoke);
}

void CMenu::RenderSmokeParticles() {
    for (MenuSmokeParticle* p = m_pSmoke; p; p = p->next)
        if (p->quad.IsCreated() && p->life > 0.0f) p->quad.Render(true);
}

// --- Drawing ---

void CMenu::DrawShadowed(const char* text, float x, float y, D3DCOLOR color, bool centred, bool rightAligned,
                         float offset) {
    // The shadow is black but keeps the text's alpha, so both fade together.
    FontMgr.DrawText(text, x + offset, y + offset, color & 0xFF000000, centred, rightAligned);
    FontMgr.DrawText(text, x, y, color, centred, rightAligned);
}

void CMenu::Render() {
    if (!m_bOn) return;
    Console.Trace("CMenu::Render");
    const float sx = LayoutSx(), w = float(g_Settings.screenwidth), h = float(g_Settings.screenheight);
    FontMgr.SelectFont(1);
    // Paired with RestoreRenderStates at the end; a return added in between would leave the menu's
    // states set.
    m_White.SaveRenderStates(false);
    // Black behind everything, for the strips a picture narrower than the screen leaves open.
    DrawQuadAt(m_White, 0.0f, 0.0f, w, h, 0xFF000000);
    RenderBackground();
    if (m_iScreen == KEYS) RenderKeysPage();
    if (m_iScreen != KEYS && m_iScreen != INFO)
        DrawShadowed(TextMgr.GetText(">GameName"), 512.0f * sx, 64.0f * LayoutSy(), m_dwCaptionColor, true, false,
                     2.0f * sx);
    RenderItems();
    // Drawn after the items so that it lies over them; only the opening fade covers it.
    if (m_Cursor.IsCreated()) m_Cursor.Render(true);
    FontMgr.SelectFont(0);
    RenderFadeIn();
    m_White.RestoreRenderStates();
    Console.Trace("exiting CMenu::Render");
}

void CMenu::RenderFadeIn() {
    m_fFadeIn -= m_fFrameTime;
    if (m_fFadeIn < 0.0f) return;
    DrawQuadAt(m_FadeQuad, 0.0f, 0.0f, float(g_Settings.screenwidth), float(g_Settings.screenheight),
             (D3DCOLOR(std::min(m_fFadeIn, 1.0f) * 255.0f) << 24) | 0xFFFFFF);
}

void CMenu::RenderItem(const submenu& item) {
    const float sx = LayoutSx(), sy = LayoutSy();
    // Disabled items get no shadow and no hover or pressed look.
    if (item.disabled) {
        FontMgr.DrawText(item.text, item.x, item.y, ItemAlpha(m_dwDisabledColor, item), false, false);
        return;
    }
    FontMgr.DrawText(item.text, item.x + 2.5f * sx, item.y + 2.5f * sx, item.color & 0xFF000000, false, false);
    if (item.kind == 0) {
        FontMgr.DrawText(item.text, item.x, item.y, ItemAlpha(m_dwCaptionColor, item), false, false);
        return;
    }
    // A pressed item is drawn shifted right and down, towards its shadow, which stays in place, so
    // the text looks pushed in.
    if (&item == m_pPressed)
        FontMgr.DrawText(item.text, item.x + 1.875f * sx, item.y + 3.75f * sy, ItemAlpha(m_dwPressedColor, item), false,
                         false);
    else
        FontMgr.DrawText(item.text, item.x, item.y, ItemAlpha(&item == m_pHovered ? m_dwHoverColor : m_dwNormalColor, item),
                         false, false);
}

void CMenu::RenderItems() {
    if (!m_pItems) return;
    if (m_iScreen == LOAD) {
        RenderSaveList();
        RenderSaveInfo();
    }
    if (m_iScreen == GAME_OPTIONS) {
        const bool* switches[] = {&g_Settings.bInvertMouse};
        // Rows are heights in layout units and pair with the switches by position, so both arrays
        // need the same length as the count passed.
        const float rows[] = {200.0f};
        RenderCheckBoxes(switches, 1, rows);
    } else if (m_iScreen == AUDIO) {
        const bool* switches[] = {&g_Settings.sound, &g_Settings.bMusic, &g_Settings.bSubtitles};
        const float rows[] = {200.0f, 333.0f, 466.0f};
        RenderCheckBoxes(switches, 3, rows);
    }
    for (const submenu* item = m_pItems; item; item = item->next)
        if (m_iRequestedScreen < 0 || item->fadeGroup >= 0) RenderItem(*item);
    if (m_iScreen == INFO) RenderCredits();
    if (!g_Settings.bPS30Present) {
        FontMgr.DrawTextScaled(TextMgr.GetText(">WARN0"), 512.0f, 700.0f, 0xFFFF0000, true, false);
        FontMgr.DrawTextScaled(TextMgr.GetText(">WARN1"), 512.0f, 730.0f, 0xFFFF0000, true, false);
    }
    RenderSliders();
}

void CMenu::RenderSliders() {
    const float sx = LayoutSx(), sy = LayoutSy();
    for (int i = 0; i < m_iSliderCount; ++i) {
        const Slider& s = m_Sliders[i];
        DrawQuadAt(m_SliderBar, s.x - 4.0f * sx, s.y - 4.0f * sy, s.x + s.width + 4.0f * sx, s.y + s.height + 4.0f * sy,
                 kWhite);
        if (!m_SliderFill.IsCreated()) continue;
        // A slider without a value is drawn empty.
        const float v = std::clamp(s.value ? *s.value : 0.0f, 0.0f, 1.0f);
        const float right = s.x + s.width * v;
        m_SliderFill.SetColor(kWhite);
        // The texture is cut at the same fraction as the bar, so it is uncovered and not squeezed:
        // at 0.25 a bar of 200 shows the left quarter of the picture over 50 units.
        m_SliderFill.SetCorners(s.x, s.y, right, s.y, right, s.y + s.height, s.x, s.y + s.height, 0.0f, v, 0.0f, 1.0f,
                                0.0f);
        m_SliderFill.Render(true);
    }
}

void CMenu::RenderCheckBoxes(const bool* const* switches, int count, const float* rows) {
    const float sx = LayoutSx(), sy = LayoutSy();
    for (int i = 0; i < count; ++i) {
        // The setting is read through its pointer at each draw, so the tick follows a change
        // without any rebuilding.
        ERect& box = *switches[i] ? m_SquareCheck : m_Square;
        const float x = 150.0f * sx, y = rows[i] * sy;
        // The same box in black, two units lower and to the right, serves as the shadow and must
        // be drawn first.
        DrawQuadAt(box, x + 2.0f * sx, y + 2.0f * sx, x + 2.0f * sx + 26.0f * sx, y + 2.0f * sx + 26.0f * sy, 0xFF000000);
        DrawQuadAt(box, x, y, x + 26.0f * sx, y + 26.0f * sy, m_dwCaptionColor);
    }
}

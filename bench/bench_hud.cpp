// The on-screen display with every element on and the menu's load screen, each beside
// the same number of screen quads and text lines drawn through the 2D path alone (the
// cost of the layout and state logic on top of the drawing).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_data.h"
#include "app/D3DMain.h"
#include "app/FontMgr.h"
#include "app/SaveStream.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "bench_gfx_device.h"
#include "characters/PostacMgr.h"
#include "engine/Engine.h"
#include "game/MainGame.h"
#include "game/Menu.h"
#include "game/Objective.h"
#include "game/Panel.h"
#include "game/SaveMgr.h"
#include "platform/win/paths.h"
#include "player/Bronie.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "render/Rect.h"

namespace {

// Quads and text lines the display draws with every element on, counted from its draw
// log (scope, crosshair, hit, five blood layers, map frame and overlay with eight shots,
// bars, icons, fades and frames; prompts, numbers, countdown, subtitles and titles).
constexpr int kPanelQuads = 45;
constexpr int kPanelLines = 14;
// The load screen: picture, pulse, panels, thumb, arrows, cursor, fade; rows and items.
constexpr int kMenuQuads = 9;
constexpr int kMenuLines = 26;

// The game's device on a scratch copy of the demo's scripts, textures and pictures (the
// menu writes save\keys.cfg when it closes), with the fonts and text keys loaded.
class HudData {
public:
    HudData() {
        const std::filesystem::path data = QV_BENCH_DATA_DIR;
        root_ = std::filesystem::temp_directory_path() / ("qvbench-hud-" + std::to_string(::getpid()));
        for (const char* folder : {"scripts", "textures", "misc"}) {
            std::filesystem::create_directories(root_ / folder);
            std::filesystem::copy(data / folder, root_ / folder,
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
        }
        std::filesystem::create_directories(root_ / "save");
        qvplat::SetDataRoot(root_.string());
        if (!g_pD3DInterface) g_pD3DInterface = qvbench::BenchDevice();
        if (!g_pD3DInterface) return;
        g_Settings.screenwidth = 640;
        g_Settings.screenheight = 480;
        g_Settings.fScaleX = g_Settings.fScaleY = 0.625f;
        TextMgr.Init();
        FontMgr.Init();
        FontMgr.CreateFonts();
        ready_ = true;
    }
    ~HudData() { std::filesystem::remove_all(root_); }
    bool Ready() const { return ready_; }

private:
    std::filesystem::path root_;
    bool ready_ = false;
};

// False without a display.
bool HudReady() {
    static HudData data;
    return data.Ready();
}

// The demo's pistol in hand, from the demo's item descriptions, with a reserve above 99
// and two grenades.
void HeroHoldsThePistol() {
    ItemMgr.ReadItems();
    strItem* pistol = ItemMgr.AddWorldItem(ItemMgr.FindDsc("pistol"), nullptr, nullptr);
    if (!pistol) return;
    Bronie.m_pActiveSlots[pistol->dwWeaponSlot] = pistol;
    Bronie.m_pActBron = pistol;
    Bronie.m_pActiveAmmo[pistol->dwUniqueId] = 120;
    Bronie.m_dwGrenades = 2;
}

void EveryPanelElementOn() {
    MainGame.dwLevelFrameCounter = 300;
    g_PlayerState.m_bCombatMode = 1;
    g_PlayerState.m_fAimEnergy = 0.5f;
    HeroHoldsThePistol();
    Bronie.m_dwWeaponState = WEAPON_GRENADE_HOLD;
    Panel.bSniperScope = 1;
    static EObjectRecord pickup{}, usable{};
    Player.m_fStamina = 0.5f;
    Panel.hPickupObject = &pickup;
    Player.m_hActionObject = &usable;
    Panel.dwUseIconState = 1;
    Panel.bGrenadeWarning = 1;
    Player.m_bCountdown = 1;
    Player.m_fCountdown = 75.0f;
    Panel.SetSubtitles("A subtitle line of the demo", "and its second line", nullptr);
    Objective.SetObjective("OBJ01");
    Objective.SetText("IH20");
}

void BM_PanelRenderEveryElement(benchmark::State& state) {
    if (!HudReady()) {
        state.SkipWithError("no display");
        return;
    }
    Panel.OnEnterWorld();
    Objective.OnEnterWorld();
    EveryPanelElementOn();
    const D3DXVECTOR3 shot(300.0f, 0.0f, 300.0f);
    int frame = 0;
    for (auto _ : state) {
        Panel.ShowHitFrom(&shot);
        for (int i = 0; i < 8; ++i) Panel.AddShotMarker(&shot);
        Engine.fFrameTime = 0.016f;
        Panel.Update();
        Panel.Render();
        if (++frame % 50 == 0) g_pD3DInterface->Present(nullptr, nullptr, nullptr, nullptr);
    }
    Objective.OnExitWorld();
    Panel.OnExitWorld();
    Bronie.m_pActBron = nullptr;
    Bronie.ClearWeaponSlots();
    Bronie.m_dwWeaponState = WEAPON_READY;
    Bronie.m_dwGrenades = 0;
    ItemMgr.RemoveAllItems();
    ItemMgr.FreeDescriptions();
    Player.m_bCountdown = 0;
    Player.m_fStamina = 1.0f;
    Player.m_fCountdown = 0.0f;
    Player.m_hActionObject = nullptr;
    Panel.hPickupObject = nullptr;
    g_PlayerState = PlayerState{};
}
BENCHMARK(BM_PanelRenderEveryElement);

// The same number of quads and text lines through ERect and the font alone.
void DrawQuadsAndLines(int quads, int lines) {
    static ERect quad, block;
    if (!quad.IsCreated()) quad.Create("minimap_point.tga", 0.0f, 0.0f, 64.0f, 64.0f, 0xFFFFFFFF);
    block.SaveRenderStates(false);
    for (int i = 0; i < quads; ++i) {
        quad.SetPos(float(i % 10) * 60.0f, float(i / 10) * 60.0f, float(i % 10) * 60.0f + 64.0f,
                    float(i / 10) * 60.0f + 64.0f);
        quad.SetColor(0x80FFFFFF);
        quad.Render(true);
    }
    FontMgr.SelectFont(2);
    for (int i = 0; i < lines; ++i)
        FontMgr.DrawText("A subtitle line of the demo", 20.0f, 20.0f + float(i) * 16.0f, 0xFFFFFFFF, false, false);
    FontMgr.SelectFont(0);
    block.RestoreRenderStates();
}

void BM_PanelQuadsAndGlyphsAlone(benchmark::State& state) {
    if (!HudReady()) {
        state.SkipWithError("no display");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        DrawQuadsAndLines(kPanelQuads, kPanelLines);
        if (++frame % 50 == 0) g_pD3DInterface->Present(nullptr, nullptr, nullptr, nullptr);
    }
}
BENCHMARK(BM_PanelQuadsAndGlyphsAlone);

// Twelve saved games as the load screen lists them: a header each, in the scratch save folder.
void WriteListedSaves() {
    const SYSTEMTIME savedAt{2026, 1, 4, 1, 12, 0, 0, 0};
    for (int i = 0; i < 12; ++i) {
        char path[32], description[32];
        std::snprintf(path, sizeof path, "save\\save%02d.sav", i);
        std::snprintf(description, sizeof description, "Saved game %d", i);
        FILE* file = qvplat::FileOpen(path, "wb");
        if (!file) continue;
        WriteInt(file, SAVE_VERSION);
        WriteBool(file, true);
        WriteInt(file, 1);
        WriteString(file, "worlds\\test.w");
        WriteString(file, description);
        WriteBytes(file, &savedAt, sizeof savedAt);
        std::fclose(file);
    }
}

void BM_MenuRenderLoadScreen(benchmark::State& state) {
    if (!HudReady()) {
        state.SkipWithError("no display");
        return;
    }
    WriteListedSaves();
    Engine.fFrameTime = 0.016f;
    Menu.On(1, CMenu::LOAD);
    for (int i = 0; i < 20; ++i) Menu.Update();
    int frame = 0;
    for (auto _ : state) {
        Menu.Render();
        if (++frame % 50 == 0) g_pD3DInterface->Present(nullptr, nullptr, nullptr, nullptr);
    }
    Menu.Off();
}
BENCHMARK(BM_MenuRenderLoadScreen);

void BM_MenuQuadsAndGlyphsAlone(benchmark::State& state) {
    if (!HudReady()) {
        state.SkipWithError("no display");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        DrawQuadsAndLines(kMenuQuads, kMenuLines);
        if (++frame % 50 == 0) g_pD3DInterface->Present(nullptr, nullptr, nullptr, nullptr);
    }
}
BENCHMARK(BM_MenuQuadsAndGlyphsAlone);

} // namespace

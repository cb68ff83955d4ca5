// A whole saved game (header, every section, tail) loaded through the save manager into
// the demo world, with its characters, items, weapons and puzzles, then a few frames of
// the game with the characters awake, so that what a loaded record holds is also used.
// After an input that left the demo world or started it afresh, the demo world is
// entered again.
#include <cstring>
#include <filesystem>

#include "FuzzSupport.h"
#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/FocusMgr.h"
#include "app/Helpers.h"
#include "app/SaveStream.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/GameAI.h"
#include "game/MainGame.h"
#include "game/Menu.h"
#include "game/SaveMgr.h"
#include "platform/win/paths.h"

namespace {

const char* const kDemoWorld = "worlds\\test.w";
// Past the frames in which the characters stand frozen after a load.
constexpr DWORD kAwakeLevelFrame = 201;
constexpr int kFramesAfterLoad = 6;

void Frames(int count) {
    for (int i = 0; i < count; ++i) {
        Engine.fFrameTime = 0.05f;
        EngineObject.Update();
        MainGame.Update();
    }
}

// The demo world entered as a new game enters it, run once until its start has passed
// and the characters stand on their paths (the path file is made on the way).
void EnterDemoWorld() {
    Menu.m_bOn = 0;
    Engine.ProcessStartWorld(kDemoWorld);
    Console.EndLoadingBlock();
    Frames(int(kAwakeLevelFrame) + 10);
}

// The demo world entered again after an input: its paths read at once and its start
// staging passed over, since the next input's load replaces what it would make.
void ReenterDemoWorld() {
    Menu.m_bOn = 0;
    if (StrCmpI(Engine.szCurrentWorld, kDemoWorld) != 0) Engine.ProcessStartWorld(kDemoWorld);
    Console.EndLoadingBlock();
    MainGame.CzytajSciezkiPostaci();
    MainGame.dwLevelFrameCounter = kAwakeLevelFrame;
    Frames(2);
}

bool PrepareDemoWorld() {
    std::filesystem::copy(QV_FUZZ_DATA_DIR, qvfuzz::ScratchRoot(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    FocusMgr.m_bOnFocus = 1;
    g_Settings.bMusic = false;
    g_Settings.StartMenu = true; // the world is entered below, not by the controller
    TextMgr.Init();
    MainGame.Init();
    EnterDemoWorld();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool prepared = PrepareDemoWorld();
    (void)prepared;
    qvfuzz::WriteInput("save\\fuzz.sav", data, size);
    SaveMgr.Load("fuzz");
    if (SaveMgr.bContinuePrompt) {
        SaveMgr.bContinuePrompt = 0;
        MainGame.dwLevelFrameCounter = kAwakeLevelFrame;
        Frames(kFramesAfterLoad);
    }
    g_bSaveReadError = false;
    g_Settings.GlobalTimeSpeed = 1.0f;
    // A file found damaged while it was applied started its world afresh, or the menu.
    if (Menu.m_bOn || StrCmpI(Engine.szCurrentWorld, kDemoWorld) != 0 ||
        MainGame.dwLevelFrameCounter < kAwakeLevelFrame)
        ReenterDemoWorld();
    for (BYTE& key : CmdMgr.m_KeyTable) key = 0;
    qvfuzz::ClearLogs();
    return 0;
}

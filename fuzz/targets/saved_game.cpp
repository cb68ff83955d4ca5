// A whole saved game (header, every section, tail) loaded through the save manager into
// a small world, which is entered afresh after an input that changed its objects or
// started another world.
#include <cstring>

#include "FuzzSupport.h"
#include "app/Console.h"
#include "app/FocusMgr.h"
#include "app/Helpers.h"
#include "app/SaveStream.h"
#include "app/Settings.h"
#include "engine/Engine.h"
#include "engine/GameAI.h"
#include "game/MainGame.h"
#include "game/SaveMgr.h"
#include "support/ProbeMesh.h"

namespace {

const char* const kFuzzWorld = "worlds\\saved.w";
const char kFuzzWorldText[] = "mesh meshes\\box.x\nname kept\nxpos 100\n"
                              "mesh meshes\\box.x\nname moved\nzpos 200\naction_general_opt 1 0\n"
                              "action_default_set moved_on\n";

DWORD g_dwFuzzWorldObjects = 0;

void EnterFuzzWorld() {
    Engine.ProcessStartWorld(kFuzzWorld);
    Console.EndLoadingBlock();
    g_dwFuzzWorldObjects = Engine.TotalObjects;
}

bool PrepareWorld() {
    qvfuzz::WriteInput("meshes\\box.x", reinterpret_cast<const std::uint8_t*>(qvtest::kProbeMeshX),
                       std::strlen(qvtest::kProbeMeshX));
    qvfuzz::WriteInput(kFuzzWorld, reinterpret_cast<const std::uint8_t*>(kFuzzWorldText),
                       sizeof kFuzzWorldText - 1);
    FocusMgr.m_bOnFocus = 1;
    g_Settings.bMusic = false;
    std::strcpy(g_Settings.szStartWorld, kFuzzWorld);
    MainGame.Init();
    EnterFuzzWorld();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool prepared = PrepareWorld();
    (void)prepared;
    qvfuzz::WriteInput("save\\fuzz.sav", data, size);
    SaveMgr.Load("fuzz");
    g_bSaveReadError = false;
    g_Settings = GameSettings{};
    g_Settings.bMusic = false;
    SaveMgr.bContinuePrompt = 0;
    GameAI.ClearZmienne();
    if (StrCmpI(Engine.szCurrentWorld, kFuzzWorld) != 0 || Engine.TotalObjects != g_dwFuzzWorldObjects)
        EnterFuzzWorld();
    qvfuzz::ClearLogs();
    return 0;
}

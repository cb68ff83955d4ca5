// A world whose objects carry mini-games: each puzzle is created from its owner's action
// block (type, parameter, digit string), started, run for a few frames with keys held,
// and the world left again.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FuzzSupport.h"
#include "app/CommandMgr.h"
#include "app/Console.h"
#include "engine/BezierMgr.h"
#include "engine/Engine.h"
#include "engine/Env.h"
#include "engine/VisBlockers.h"
#include "engine/WorldMgr.h"
#include "minigames/MiniGameMgr.h"

// Takes the input as a world file through loading, puzzle creation, play and teardown. Objects
// with an action block are offered to MiniGame, whose used slots then choose which owners are
// played. The managers are globals that outlive the call, so the world is taken down before the
// next input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        std::ifstream in(std::filesystem::path(QV_FUZZ_DATA_DIR) / "models" / "demo" / "door.x", std::ios::binary);
        const std::string mesh((std::istreambuf_iterator<char>(in)), {});
        qvfuzz::WriteInput("meshes\\box.x", reinterpret_cast<const std::uint8_t*>(mesh.data()), mesh.size());
        CmdMgr.SetDefaultConfig();
        return true;
    }();
    (void)ready;
    const std::string name = qvfuzz::WriteInput("worlds\\fuzz.w", data, size);
    WorldMgr.LoadWorld(name.c_str());
    MiniGame.OnEnterWorld();
    for (int i = 0; i < MAX_OBJECTS; ++i) {
        HOBJECT h = Engine.Slot(i);
        if (h->bUsed && h->pActionParams) MiniGame.Create(h);
    }
    Engine.fFrameTime = 0.05f;
    for (const strMiniGameSlot& slot : MiniGame.m_Slots) {
        if (!slot.bUsed) continue;
        MiniGame.Activate(slot.hOwner);
        for (int frame = 0; frame < 8; ++frame) {
            // Even frames release both keys and odd frames press them, so eight frames give four
            // presses.
            CmdMgr.m_KeyTable[DIK_W] = CmdMgr.m_KeyTable[DIK_SPACE] = frame % 2 ? 0x80 : 0;
            // Level time advances 0.4 against a frame time of 0.05, so each slot's eight frames
            // cover 3.2 of level time.
            Engine.fLevelTime += 0.4f;
            MiniGame.Update();
        }
        MiniGame.ExitActive();
    }
    // The last frame, number 7, leaves both keys down, and the table persists between inputs.
    CmdMgr.m_KeyTable[DIK_W] = CmdMgr.m_KeyTable[DIK_SPACE] = 0;
    MiniGame.OnExitWorld();
    Environment.DeleteSkyMesh();
    VisBlockers.Clear();
    BezierMgr.Clear();
    Engine.Release();
    Console.DeleteVariables();
    qvfuzz::ClearLogs();
    return 0;
}

// A world's respawner cache (<world>.gen) read against two respawner records.
#include <cstring>

#include "FuzzSupport.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"

// Puts two named light objects into the engine without loading a world, reads the input as the
// cache beside them, then releases the engine.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qvfuzz::WriteInput("worlds\\fuzz.w.gen", data, size);
    // Has to match the path written above without its .gen ending.
    std::strcpy(Engine.szCurrentWorld, "worlds\\fuzz.w");
    for (const char* name : {"guard1", "guard2"}) {
        EObjectDesc desc;
        desc.dwType = OT_LIGHT;
        EEngine::SetObjectName(Engine.AddObject(&desc), name);
    }
    EngineObject.LoadRespawnerData();
    Engine.Release();
    qvfuzz::ClearLogs();
    return 0;
}

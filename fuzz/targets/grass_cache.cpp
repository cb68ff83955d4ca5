// A world's grass cache (<world>.grs) read at world entry, its cells given grass slots.
#include <cstring>

#include "FuzzSupport.h"
#include "engine/Engine.h"
#include "render/PlantMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qvfuzz::WriteInput("worlds\\fuzz.w.grs", data, size);
    std::strcpy(Engine.szCurrentWorld, "worlds\\fuzz.w");
    PlantMgr.OnEnterWorld();
    PlantMgr.OnExitWorld();
    qvfuzz::ClearLogs();
    return 0;
}

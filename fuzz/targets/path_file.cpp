// A world's path graphs (<world>.pth) read, linked against the world's objects and
// written back.
#include <cstring>

#include "FuzzSupport.h"
#include "characters/PathMgr.h"
#include "engine/Engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qvfuzz::WriteInput("worlds\\fuzz.w.pth", data, size);
    std::strcpy(Engine.szCurrentWorld, "worlds\\fuzz.w");
    Engine.bWorldLoaded = 1;
    PathMgr.LoadPaths();
    PathMgr.SavePaths();
    PathMgr.Clear();
    qvfuzz::ClearLogs();
    return 0;
}

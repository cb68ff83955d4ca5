// A world file loaded into the engine with the files its objects commonly name, then
// the world left again.
#include "FuzzSupport.h"
#include "app/Console.h"
#include "engine/BezierMgr.h"
#include "engine/Engine.h"
#include "engine/Env.h"
#include "engine/VisBlockers.h"
#include "engine/WorldMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool meshes = [] {
        static const std::uint8_t stub[] = {'x'};
        for (const char* file : {"meshes\\box.x", "models\\hero\\hero.x", "models\\sky\\sky.x", "bialy.tga"})
            qvfuzz::WriteInput(file, stub, sizeof stub);
        return true;
    }();
    (void)meshes;
    const std::string name = qvfuzz::WriteInput("worlds\\fuzz.w", data, size);
    WorldMgr.LoadWorld(name.c_str());
    Environment.DeleteSkyMesh();
    VisBlockers.Clear();
    BezierMgr.Clear();
    Engine.Release();
    Console.DeleteVariables();
    qvfuzz::ClearLogs();
    return 0;
}

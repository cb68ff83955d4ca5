// The engine's sections of a saved game (objects, ambient sound, camera, script
// variables, environment) read into an empty engine, then everything released.
#include <cstdio>

#include "FuzzSupport.h"
#include "app/Console.h"
#include "app/SaveStream.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/Env.h"
#include "engine/GameAI.h"
#include "platform/win/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = qvfuzz::WriteInput("save\\fuzz.sav", data, size);
    if (FILE* file = qvplat::FileOpen(name.c_str(), "rb")) {
        g_bSaveReadError = false;
        Engine.Load(file);
        EngineObject.Load(file);
        Camera.Load(file);
        GameAI.Load(file);
        Environment.Load(file);
        std::fclose(file);
    }
    EngineObject.StopAmbientSound();
    Camera.StopShakes();
    GameAI.ClearZmienne();
    Environment = Env{};
    Engine.Release();
    Console.DeleteVariables();
    qvfuzz::ClearLogs();
    return 0;
}

// A qv.cfg run through the console's configuration interpreter, then the settings and
// the console variables set back.
#include "FuzzSupport.h"
#include "app/Console.h"
#include "app/Settings.h"
#include "engine/Engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = qvfuzz::WriteInput("qv.cfg", data, size);
    Console.ExecFile(name.c_str());
    g_Settings = GameSettings{};
    Engine.Release();
    Console.DeleteVariables();
    qvfuzz::ClearLogs();
    return 0;
}

// save\keys.cfg read into the key bindings and options (defaults written back when it
// is not usable).
#include "FuzzSupport.h"
#include "app/CommandMgr.h"
#include "app/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qvfuzz::WriteInput("save\\keys.cfg", data, size);
    CmdMgr.LoadCfg();
    g_Settings = GameSettings{};
    qvfuzz::ClearLogs();
    return 0;
}

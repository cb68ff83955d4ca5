// The post-process section of a saved game read into the global post-process object,
// which is then reset.
#include <cstdio>

#include "FuzzSupport.h"
#include "app/SaveStream.h"
#include "platform/win/paths.h"
#include "render/PostProcess.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = qvfuzz::WriteInput("save\\fuzz.sav", data, size);
    if (FILE* file = qvplat::FileOpen(name.c_str(), "rb")) {
        g_bSaveReadError = false;
        PostProcess.Load(file);
        std::fclose(file);
    }
    PostProcess = EPostProcess();
    qvfuzz::ClearLogs();
    return 0;
}

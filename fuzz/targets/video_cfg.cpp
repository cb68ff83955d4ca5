// save\video.cfg read into the video settings.
#include "FuzzSupport.h"
#include "app/Settings.h"
#include "app/VideoOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qvfuzz::WriteInput("save\\video.cfg", data, size);
    ReadVideoConfigFile();
    // The settings are global: putting the defaults back keeps one input's values from reaching
    // the next.
    g_Settings = GameSettings{};
    qvfuzz::ClearLogs();
    return 0;
}

// A lens-flare script: its eleven entries of five lines through the shared line reader.
#include <cstdio>

#include "FuzzSupport.h"
#include "platform/win/paths.h"
#include "render/LensFlare.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string name = qvfuzz::WriteInput("scripts\\lensflare\\fuzz.txt", data, size);
    if (FILE* file = qvplat::FileOpen(name.c_str(), "rt")) {
        strLensFlareEntry entries[LENS_FLARE_ENTRIES];
        ReadLensFlareScript(file, entries);
        std::fclose(file);
    }
    qvfuzz::ClearLogs();
    return 0;
}

// An effect file read through the resolver with its include line, as the effect runtime
// reads it before compiling (the GL compile is the driver's and is not fuzzed).
#include "FuzzSupport.h"
#include "platform/d3dx9/effect_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The same bytes serve as the file and as the one file it may include.
    std::string name = qvfuzz::WriteInput("fx\\input.fxc", data, size);
    qvfuzz::WriteInput("fx\\common.fxh", data, size);
    qvfx::EffectSource source;
    std::string error;
    qvfx::LoadEffectSource(name.c_str(), source, error);
    return 0;
}

// The skinned meshes' texture substitutes file, then a few lookups.
#include <memory>

#include "FuzzSupport.h"
#include "render/Renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qvfuzz::WriteInput("scripts\\texture_substitutes.txt", data, size);
    auto renderer = std::make_unique<ERenderer>();
    renderer->LoadTextureSubstitutes();
    // The substitutes of a found set are looked up as names themselves, so strings read from the
    // input serve as keys too, not just the three fixed ones.
    for (const char* name : {"coat.tga", "hat.dds", "abcd"})
        if (strtexturesubstitutes* set = renderer->FindTextureSubstitute(name))
            for (DWORD i = 0; i < set->count; ++i) renderer->FindTextureSubstitute(set->substitutes[i]);
    qvfuzz::ClearLogs();
    return 0;
}

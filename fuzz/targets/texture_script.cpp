// A texture script read over a small registered tree, then the definitions it filled
// looked up and reported.
#include <memory>

#include "FuzzSupport.h"
#include "app/Settings.h"
#include "engine/Engine.h"
#include "render/Renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The static initializer runs once per process, so the small files are written for the first
    // input only and later inputs find them in place.
    static const bool tree = [] {
        for (const char* file : {"textures\\wall.tga", "textures\\wall.dds", "textures\\water.tga",
                                 "textures\\a\\frame1.tga", "textures\\wall_normal.tga"})
            qvfuzz::WriteInput(file, reinterpret_cast<const std::uint8_t*>("x"), 1);
        return true;
    }();
    (void)tree;
    qvfuzz::WriteInput("scripts\\textures.txt", data, size);
    auto renderer = std::make_unique<ERenderer>();
    renderer->Init();
    // Frame names that came from the script are looked up in turn, so keys other than the three
    // fixed ones are tried.
    for (const char* name : {"wall.tga", "water.tga", "frame1.dds"})
        if (strtexturepaths* d = renderer->FindTextureDefinition(name))
            for (int i = 0; i < d->frameCount; ++i) renderer->FindTextureDefinition(d->frameNames[i]);
    g_Settings.RaportUndefinedTextures = g_Settings.RaportDoubleTextures = true;
    renderer->Update();
    // Engine is global and outlives this input, so its quit flag is cleared before the next one
    // runs.
    Engine.bQuit = 0;
    qvfuzz::ClearLogs();
    return 0;
}

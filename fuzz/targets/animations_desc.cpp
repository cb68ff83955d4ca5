// A model's "animations\animations_desc.txt" read into a model base, each line's values
// applied to an animation of its name, then everything freed.
#include <cstdio>

#include "FuzzSupport.h"
#include "app/FileCache.h"
#include "mesh/SkinMeshBase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = qvfuzz::WriteInput("models\\fuzz\\animations\\animations_desc.txt", data, size);
    {
        ESkinMeshBase base;
        std::snprintf(base.szDirectory, sizeof base.szDirectory, "models\\fuzz");
        base.bCreated = 1; // as after loading, so that the destructor frees the lines
        base.m_iReferenceCount = 1;
        base.LoadAnimationsDesc();
        for (int i = 0; i < base.iNumAnimDescs; ++i) {
            strSkinMeshAnimation animation;
            ResetAnimationRecord(&animation);
            std::snprintf(animation.szName, sizeof animation.szName, "%s", base.AnimDescs[i]->szName);
            base.ApplyAnimationDesc(&animation);
        }
    }
    FileCache.ReleaseFile(name.c_str());
    qvfuzz::ClearLogs();
    return 0;
}

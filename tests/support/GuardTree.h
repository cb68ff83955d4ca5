// The demo guard's model folder and the common animations in a scratch tree, with the
// texture registry and the skinned-mesh manager started over them: the set-up of the
// tests that load the guard.
#pragma once

#include <filesystem>

#include "mesh/SkinMeshMgr.h"
#include "render/Renderer.h"
#include "support/Locations.h"
#include "support/TempTree.h"

namespace qvtest {

inline void StartGuardTree(const TempTree& tree) {
    const std::filesystem::path data(QV_DATA_DIR);
    std::filesystem::create_directories(tree.Path() / "models");
    tree.CopyFrom(data / "models" / "guard", "models/guard");
    tree.CopyFrom(data / "models" / "common", "models/common");
    Renderer.Init();
    SkinMeshMgr.Init();
}

inline void StopGuardTree() {
    SkinMeshMgr.Release();
    Renderer.FreeTextureDefinitions();
}

} // namespace qvtest

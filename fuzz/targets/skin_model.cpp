// A skinned model (.x frame hierarchy) loaded as the game loads it: the model base
// through the skinned-mesh manager (palette conversion, bone tables), an instance with
// its node table, palettes and texture ids, one pose update, then everything released.
#include <cstdio>

#include "FuzzSupport.h"
#include "mesh/SkinMesh.h"
#include "mesh/SkinMeshMgr.h"

namespace {

void IgnoreMeshMessage(const char*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qvplat::SetMeshMessageHook(IgnoreMeshMessage);
    const std::string name = qvfuzz::WriteInput("models\\fuzz\\fuzz.x", data, size);
    {
        EObjectRecord record{};
        record.dwType = OT_SKINMESH;
        record.bUsed = 1;
        ESkinMesh skin;
        record.Object = &skin;
        skin.m_hObject = &record;
        skin.Create(name.c_str());
        if (skin.m_bCreated) {
            skin.Update();
            skin.UpdateCollisions();
            D3DXVECTOR3 position;
            skin.GetNodePosition("Bip01", &position);
        }
        skin.Destroy();
    }
    SkinMeshMgr.Release();
    qvfuzz::ClearLogs();
    return 0;
}

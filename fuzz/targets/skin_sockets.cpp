// A model's "sockets.txt" read into socket templates, copied into an instance (which
// has no nodes, so no socket resolves), asked for each socket, then everything freed.
#include <cstdio>

#include "FuzzSupport.h"
#include "app/FileCache.h"
#include "mesh/SkinMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = qvfuzz::WriteInput("models\\fuzz\\sockets.txt", data, size);
    {
        ESkinMeshBase base;
        std::snprintf(base.szDirectory, sizeof base.szDirectory, "models\\fuzz");
        base.bCreated = 1; // as after loading, so that the destructor frees the templates
        base.m_iReferenceCount = 1;
        base.LoadSockets();
        ESkinMesh skin;
        skin.m_pSkinMeshBase = &base;
        skin.CopySocketsFromBase();
        for (const strSkinMeshSocket* socket = skin.m_pSockets; socket; socket = socket->pNext) {
            D3DXVECTOR3 position;
            ERotation orientation;
            skin.GetSocketTransform(socket->szName, &position, &orientation);
        }
        skin.DeleteAllSockets();
        skin.m_pSkinMeshBase = nullptr;
    }
    FileCache.ReleaseFile(name.c_str());
    qvfuzz::ClearLogs();
    return 0;
}

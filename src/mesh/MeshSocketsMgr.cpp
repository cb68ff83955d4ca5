#include "mesh/MeshSocketsMgr.h"

#include "app/Helpers.h"
#include "mesh/Mesh.h"

EMeshSocketsMgr MeshSocketsMgr;

void EMeshSocketsMgr::AddSocket(const char* meshFileName, const char* socketName,
                                const D3DXVECTOR3& position) {
    m_Sockets.push_back({meshFileName, socketName, position});
}

bool EMeshSocketsMgr::GetSocketWorldPosition(HOBJECT h, const char* socketName, D3DXVECTOR3* out) {
    if (!h || !socketName || !out || h->dwType != OT_MESH || !h->Object) return false;
    const EMesh* mesh = static_cast<const EMesh*>(h->Object);
    for (const Socket& socket : m_Sockets) {
        if (StrCmpI(socket.meshFileName.c_str(), h->szFileName) != 0 ||
            StrCmpI(socket.name.c_str(), socketName) != 0)
            continue;
        const D3DXVECTOR3 scaled(socket.position.x * mesh->vScale.x, socket.position.y * mesh->vScale.y,
                                 socket.position.z * mesh->vScale.z);
        D3DXVECTOR3 turned;
        D3DXVec3TransformNormal(&turned, &scaled, &h->Rotation.mRotation);
        *out = turned + h->vPos;
        return true;
    }
    return false;
}

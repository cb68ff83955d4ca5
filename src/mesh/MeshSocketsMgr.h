// Stand-in for the mesh sockets: named points of static meshes, given in mesh
// coordinates and found by the mesh object's file name. The socket files are not read
// yet; tests add sockets.
#pragma once

#include <string>
#include <vector>

#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

class EMeshSocketsMgr {
public:
    // Number of socket files read.
    DWORD Init() { return 0; }
    void AddSocket(const char* meshFileName, const char* socketName, const D3DXVECTOR3& position);
    void Clear() { m_Sockets.clear(); }
    // The socket's point scaled, turned and moved with the static mesh object; false for
    // other objects, a missing output or no such socket.
    bool GetSocketWorldPosition(HOBJECT h, const char* socketName, D3DXVECTOR3* out);

private:
    struct Socket {
        std::string meshFileName;
        std::string name;
        D3DXVECTOR3 position;
    };
    std::vector<Socket> m_Sockets;
};

extern EMeshSocketsMgr MeshSocketsMgr;

// Mesh sockets: named points of static meshes in mesh coordinates (after prefab
// re-centring), read once from every file of "scripts\mesh_sockets\" and found by the
// mesh object's file name and the socket name, both without regard to case.
#pragma once

#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

struct strMeshSocket {
    char szName[48];
    D3DXVECTOR3 vPosition;
};

struct strMeshSocketFile {
    char szMeshFileName[256];
    DWORD dwNumSockets;
    strMeshSocket Sockets[60];
};

class EMeshSocketsMgr {
public:
    static constexpr DWORD MAX_FILES_WITH_SOCKETS = 200;
    static constexpr DWORD MAX_SOCKETS_IN_ONE_FILE = 60;
    // Characters of a socket name that are kept.
    static constexpr size_t SOCKET_NAME_CHARS = 44;
    // Longest line of a socket file.
    static constexpr int SOCKET_LINE_CHARS = 5000;

    // Reads every file of the folder; returns the number read.
    DWORD Init();
    bool ReadFile(const char* path);
    bool GetSocketWorldPosition(HOBJECT h, const char* socketName, D3DXVECTOR3* out);
    bool GetSocketVector(HOBJECT h, const char* socketName, D3DXVECTOR3* out);
    bool SetRagDollSocketVector(HOBJECT h, const char* socketName, const D3DXVECTOR3* position);

    DWORD dwNumFiles = 0;
    strMeshSocketFile Files[MAX_FILES_WITH_SOCKETS] = {};

private:
    strMeshSocket* FindSocket(HOBJECT h, const char* socketName);
    static bool IsKeyword(const char* line, const char* keyword);
    static void GetWord(const char* line, int n, char* out, size_t size);
};

extern EMeshSocketsMgr MeshSocketsMgr;

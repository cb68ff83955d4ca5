// Rain: 640 particles falling in a box round the camera, in worlds that have an object
// named "Rain". 521 are drawn as thin drop streaks and 119 as wide rain sheets that fade
// in with distance; both are camera-facing quads added to the picture. A particle is
// placed again near the top of the box when it falls below the ground found for it by
// one downward cast, or when the camera has left it behind.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"
#include "render/TextureRecord.h"

struct strRainDrop {
    D3DXVECTOR3 position; // the bottom of the particle's quad
    BYTE bSheet;          // drawn as a sheet
};

class COpady {
public:
    static constexpr int kDrops = 640;
    static constexpr DWORD kMaxSheets = 119;
    static constexpr DWORD kVertexFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1; // 0x142

    // Position, colour, texture coordinates: 24 bytes.
    struct Vertex {
        float x, y, z;
        D3DCOLOR color;
        float u, v;
    };

    COpady() = default;
    virtual ~COpady() = default;
    COpady(const COpady&) = delete;
    COpady& operator=(const COpady&) = delete;

    // Sets the rain up for the world when it has an object named "Rain".
    void Start();
    // Moves the particles (not while the game is paused) and refills both buffers.
    void Update();
    void Render();
    void OnExitWorld();

    int m_iNumDrops = 0;
    DWORD m_dwNumSheetDrops = 0;
    DWORD m_dwNumStreaks = 0;
    DWORD m_dwNumSheets = 0;
    Vertex m_StreakVertices[kDrops * 6] = {};
    Vertex m_SheetVertices[(kMaxSheets + 1) * 6] = {};
    strRainDrop m_Drops[kDrops] = {};
    IDirect3DVertexBuffer9* m_pVB = nullptr;
    IDirect3DVertexBuffer9* m_pSheetVB = nullptr;
    TextureId m_DropTexture = 0;
    TextureId m_SheetTexture = 0;
    BYTE m_bEnabled = 0;
    float m_fFrameTime = 0.0f;
    float m_fGroundY[kDrops] = {};
    D3DXVECTOR3 m_vRange{4000.0f, 900.0f, 4000.0f};
    D3DXVECTOR3 m_vFall{0.0f, -932.0f, 0.0f};
    D3DXVECTOR3 m_vCameraPos{0, 0, 0};

private:
    bool CreateBuffers();
    void ReleaseBuffers();
    void RespawnDrop(int index, bool initial);
    void MoveDrops();
    void FillStreaks();
    void FillSheets();
    static void CopyToBuffer(IDirect3DVertexBuffer9* buffer, const Vertex* vertices, DWORD count);
};

extern COpady Opady;

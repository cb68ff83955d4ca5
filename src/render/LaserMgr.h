// Laser beams: glowing lines in the world with specks of lit dust along them. Users
// give each beam's ends and colour and move them every frame; the manager draws every
// beam as two crossed quads and spreads one speck of dust over each 6 units of a beam.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"
#include "render/TextureRecord.h"

// One beam slot.
struct strLaser {
    BYTE bUsed;
    DWORD dwIndex;  // equal to its position
    DWORD dwColor;  // RGB; the alpha byte is replaced when drawing
    BYTE bFlag;     // kept for the user
    D3DXVECTOR3 vStart;
    D3DXVECTOR3 vEnd;
    D3DXVECTOR3 vSide; // unit horizontal vector across the beam; zero for a vertical beam
};

class CLaserMgr {
public:
    static constexpr DWORD MAX_LASERS = 256;
    static constexpr DWORD NO_LASER = MAX_LASERS; // the handle of no beam
    static constexpr DWORD MAX_DUST = 4096;       // MAX_DUST - 1 used at most
    static constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    struct Vertex {
        D3DXVECTOR3 p;
        D3DCOLOR color;
        float u, v;
    };
    static_assert(sizeof(Vertex) == 24);
    static constexpr UINT BEAM_VERTICES = 12;
    static constexpr UINT BEAM_BUFFER_BYTES = MAX_LASERS * BEAM_VERTICES * sizeof(Vertex);
    static constexpr UINT DUST_BUFFER_BYTES = MAX_DUST * 6 * sizeof(Vertex);

    CLaserMgr();

    // World entry: every slot free, the two textures and the two buffers.
    void Init();
    // Every slot free; handles users still hold point to free slots.
    void Clear();
    // World exit: Clear, then the buffers.
    void Release();
    // The first free slot, or NO_LASER when all are taken.
    DWORD AddLaser(const D3DXVECTOR3* start, const D3DXVECTOR3* end, DWORD color, BYTE flag);
    void RemoveLaser(DWORD index);
    void MoveLaser(DWORD index, const D3DXVECTOR3* start, const D3DXVECTOR3* end);
    // True when the dust is full (nothing added).
    bool AddDust(const D3DXVECTOR3* position, DWORD color);
    // Once a frame: the beams' quads, this frame's dust and its quads.
    void Update();
    void Render();

    // Dust colour of a beam colour: each channel x 2.5, at most 255; alpha 0.
    static DWORD DustColor(DWORD beamColor);

    const strLaser& Laser(DWORD index) const { return m_Lasers[index]; }
    DWORD BeamCount() const { return m_dwBeamCount; }
    DWORD DustCount() const { return m_dwDustCount; }
    const D3DXVECTOR3& Dust(DWORD index) const { return m_vDust[index]; }

private:
    static D3DXVECTOR3 SideVector(const D3DXVECTOR3& start, const D3DXVECTOR3& end);
    void FillBeamVB();
    void SpawnDust();
    void FillDustVB();
    void ReleaseBuffers();

    DWORD m_dwFVF = FVF;
    IDirect3DVertexBuffer9* m_pBeamVB = nullptr;
    TextureId m_BeamTexture = 0;
    DWORD m_dwBeamCount = 0;
    strLaser m_Lasers[MAX_LASERS] = {};
    D3DXVECTOR3 m_vDust[MAX_DUST];
    DWORD m_dwDustColor[MAX_DUST] = {};
    DWORD m_dwDustCount = 0;
    TextureId m_DustTexture = 0;
    IDirect3DVertexBuffer9* m_pDustVB = nullptr;
};

extern CLaserMgr LaserMgr;

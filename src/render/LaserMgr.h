// Stand-in for the laser beams: beams are numbered and kept with their ends.
#pragma once

#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

class CLaserMgr {
public:
    // The beam's index, or 256 when all 256 are taken.
    DWORD AddLaser(const D3DXVECTOR3* start, const D3DXVECTOR3* end, DWORD color, DWORD flags);
    void RemoveLaser(DWORD index);

    BYTE m_bUsed[256] = {};
    D3DXVECTOR3 m_vStart[256];
    D3DXVECTOR3 m_vEnd[256];
};

extern CLaserMgr LaserMgr;

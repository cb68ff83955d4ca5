#include "render/LaserMgr.h"

CLaserMgr LaserMgr;

DWORD CLaserMgr::AddLaser(const D3DXVECTOR3* start, const D3DXVECTOR3* end, DWORD, DWORD) {
    for (DWORD i = 0; i < 256; ++i) {
        if (m_bUsed[i]) continue;
        m_bUsed[i] = 1;
        m_vStart[i] = *start;
        m_vEnd[i] = *end;
        return i;
    }
    return 256;
}

void CLaserMgr::RemoveLaser(DWORD index) {
    if (index < 256) m_bUsed[index] = 0;
}

/*
 * Clears records, hands out placement stamps and gives a creation descriptor its defaults.
 */
#include "engine/ObjectRecord.h"

#include <cstring>

#include "engine/ZeroFill.h"

void ZeroRecord(EObjectRecord* record) {
    ZeroFill(record);
}

std::uint64_t NewPlacementStamp() {
    static std::uint64_t last = 0;
    // Counting up before returning keeps 0 out of use, so a zeroed record cannot match a stamp
    // handed out here.
    return ++last;
}

void EObjectDesc::Reset() {
    dwType = OT_MESH;
    dwFlags = OBJECT_FLAGS_DEFAULT;
    dwFlag2 = 0;
    dwFlag3 = 0;
    std::memset(szFileName, 0, sizeof(szFileName));
    vPos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    vScale = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    Rotation = ERotation(0.0f, 0.0f, 0.0f);
    fRange = 320.0f;
    fPower = 2.0f;
    fReserved[0] = 0.0f;
    fReserved[1] = -1.0f;
    fReserved[2] = 0.0f;
    fCone = D3DX_PI / 2.0f;
    fDisappearRange = 0.0f;
}

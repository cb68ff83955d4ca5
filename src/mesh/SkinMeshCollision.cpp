#include "mesh/SkinMeshCollision.h"

#include <algorithm>
#include <cfloat>

#include "mesh/SkinMesh.h"

bool ESkinMeshCollision::LoadFile(const char*, strHitZoneTemplate*) {
    return false;
}

bool ESkinMeshCollision::LoadOldFormat(const char*, strHitZoneTemplate*) {
    return false;
}

void ESkinMeshCollision::ReleaseTemplate(strHitZoneTemplate* hitZones) {
    if (hitZones) hitZones->iNumElements = 0;
}

void ESkinMeshCollision::BindToNodes(HOBJECT owner, ESkinMeshCollision* state, const strHitZoneTemplate* hitZones) {
    if (!owner || owner->dwType != OT_SKINMESH || !owner->Object || !state || !hitZones) return;
    const auto* skin = static_cast<const ESkinMesh*>(owner->Object);
    state->hObject = owner;
    state->pTemplate = hitZones;
    state->pNodes = skin->m_pNodes;
    state->iNumNodes = skin->m_iNumNodes;
}

void ESkinMeshCollision::ReleaseInstance(ESkinMeshCollision* state) {
    if (state) *state = ESkinMeshCollision{};
}

void ESkinMeshCollision::Update(ESkinMeshCollision* state, D3DXVECTOR3* outMin, D3DXVECTOR3* outMax) {
    if (!state || !outMin || !outMax) return;
    const auto* skin = state->hObject ? static_cast<const ESkinMesh*>(state->hObject->Object) : nullptr;
    if (!skin || !state->pNodes || state->iNumNodes == 0) {
        if (skin) *outMin = *outMax = skin->m_vPosition;
        return;
    }
    D3DXVECTOR3 low(FLT_MAX, FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (DWORD i = 0; i < state->iNumNodes; ++i) {
        const D3DXMATRIX& m = state->pNodes[i].mCombined;
        const D3DXVECTOR3 p(m._41, m._42, m._43);
        low = D3DXVECTOR3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = D3DXVECTOR3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    *outMin = low;
    *outMax = high;
}

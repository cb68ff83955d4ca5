// The texture projector: the render object of an OT_PROJECTOR record. It holds the
// projected texture and the projector's view and orthographic projection, a box of
// the record's width x height from 1 to its range in front of it; its position,
// orientation, range, cone and size stay in the record.
#pragma once

#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"

struct strtexture;

class EProjector {
public:
    static constexpr DWORD DEFAULT_SHADOW_MAP_SIZE = 256;

    // Texture and the first projection, from the record's cone and range; never fails.
    void Create(const char* textureFile);
    // Direction, view, projection and cone cosine from the record.
    void Recalculate();
    // A null or empty name changes nothing; a texture that cannot be made leaves none.
    void SetTexture(const char* textureFile);

    strtexture* pTexture = nullptr;
    DWORD dwShadowMapSize = DEFAULT_SHADOW_MAP_SIZE; // asked by the world; the flat maps have their own size
    char szTexture[256] = {};
    HOBJECT m_hObject = nullptr;
    D3DXMATRIX mProjection;
    D3DXMATRIX mView;
    BYTE bCreated = 0;
    float fConeDegrees = 0.0f; // as the world file gave it
    D3DXVECTOR3 vDirection = D3DXVECTOR3(0.0f, 0.0f, 1.0f); // unit vector of projection
    float fConeCos = 0.0f;                                   // cosine of half the cone
    D3DXVECTOR3 vRotationAngles = D3DXVECTOR3(0.0f, 0.0f, 0.0f); // as the world file gave them, degrees
};

// The projector an object carries, or null when the object is no projector.
inline EProjector* ProjectorOf(HOBJECT h) {
    return h && h->dwType == OT_PROJECTOR ? static_cast<EProjector*>(h->Object) : nullptr;
}

// Flat shadow-map tolerance per unit of depth bias: a projector's surface distance, or
// the bias factor of a sky projector's slot.
inline constexpr float kProjectorShadowEpsilonScale = 0.0037f;

// The camera. For now the overall gamma, which the keys file stores, the view and
// projection matrices that screen projection reads, and the far plane and clear colour
// that the world file sets.
#pragma once

#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

class ECamera {
public:
    virtual ~ECamera() = default;

    // Clamped to 0.5 .. 3.0 into the overall and the three channel values.
    void SetGamma(float gamma);
    void GetGamma(float* out) const;
    void SetBackgroundColor(DWORD color) { dwBackgroundColor = color; }
    void SetFarZ(float farZ) { fFarZ = farZ; }
    void ReapplyFarZ() {}

    D3DXMATRIX matProj; // projection matrix
    D3DXMATRIX matView; // view matrix

    float fGamma = 1.0f;
    float fGammaR = 1.0f;
    float fGammaG = 1.0f;
    float fGammaB = 1.0f;
    float fFarZ = 10000.0f;
    DWORD dwBackgroundColor = 0; // clear colour
};

extern ECamera Camera;

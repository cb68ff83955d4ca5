// The camera. For now only the overall gamma, which the keys file stores.
#pragma once

class ECamera {
public:
    virtual ~ECamera() = default;

    // Clamped to 0.5 .. 3.0 into the overall and the three channel values.
    void SetGamma(float gamma);
    void GetGamma(float* out) const;

    float fGamma = 1.0f;
    float fGammaR = 1.0f;
    float fGammaG = 1.0f;
    float fGammaB = 1.0f;
};

extern ECamera Camera;

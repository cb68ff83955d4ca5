#include "engine/Camera.h"

#include <algorithm>

ECamera Camera;

void ECamera::SetGamma(float gamma) {
    fGamma = fGammaR = fGammaG = fGammaB = std::clamp(gamma, 0.5f, 3.0f);
}

void ECamera::GetGamma(float* out) const {
    if (out) *out = fGamma;
}

void ECamera::SetGammaR(float) {}
void ECamera::SetGammaG(float) {}
void ECamera::SetGammaB(float) {}
void ECamera::SetFarZ(float) {}
void ECamera::SetupCamera() {}

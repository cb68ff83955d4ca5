// Degree and radian factors for the angles that world files and saved games hold in
// degrees.
#pragma once

#include "platform/d3dx9/d3dx9math.h"

constexpr float DEGREES_TO_RADIANS = D3DX_PI / 180.0f;
constexpr float RADIANS_TO_DEGREES = 180.0f / D3DX_PI;

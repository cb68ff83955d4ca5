// Element-wise comparisons of vectors and matrices with a tolerance.
#pragma once

#include <gtest/gtest.h>

#include "platform/d3dx9/d3dx9math.h"

namespace qvtest {

constexpr float kPi = 3.14159265f;
constexpr float kEps = 1e-5f;

inline void ExpectVec(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float eps = kEps) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

inline void ExpectMatrix(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float eps = kEps) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(actual.m[i][j], expected.m[i][j], eps) << "element " << i << j;
}

// Points within tolerance of each other (distance), with both in the failure message.
inline ::testing::AssertionResult Near(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected,
                                       float tolerance = 0.05f) {
    const D3DXVECTOR3 d = actual - expected;
    if (D3DXVec3Length(&d) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not (" << expected.x << ", "
           << expected.y << ", " << expected.z << ")";
}

} // namespace qvtest

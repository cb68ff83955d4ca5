// The matrix layout shared by the Direct3D and D3DX types: 16 floats, row by row, row
// vectors (a point is transformed as v * M), _41.._43 the translation.
#pragma once

struct D3DMATRIX {
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
};

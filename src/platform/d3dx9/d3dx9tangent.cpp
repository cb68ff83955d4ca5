// Tangent frames: per vertex the angle-weighted sum of the faces' texture-space
// derivatives, orthogonal to the vertex normal, unit length.
#include <cmath>
#include <cstring>

#include "platform/d3dx9/d3dx9mesh.h"

namespace {

// Reads and writes single elements in a locked vertex buffer. It copies bytes with memcpy, so an
// element needs no particular alignment.
struct TangentVertexView {
    std::uint8_t* base;
    DWORD stride;
    D3DXVECTOR3 Vec3(DWORD v, int offset) const {
        D3DXVECTOR3 out(0.0f, 0.0f, 0.0f);
        // A negative offset means the mesh lacks the element, and the result is then the zero
        // vector.
        if (offset >= 0) std::memcpy(&out, base + v * stride + DWORD(offset), sizeof out);
        return out;
    }
    void SetVec3(DWORD v, int offset, const D3DXVECTOR3& value) const {
        std::memcpy(base + v * stride + DWORD(offset), &value, sizeof value);
    }
    void Uv(DWORD v, int offset, float& u, float& w) const {
        float uv[2] = {};
        std::memcpy(uv, base + v * stride + DWORD(offset), sizeof uv);
        u = uv[0];
        w = uv[1];
    }
};

// Angle in radians at one corner of a triangle, between the edges to the other two corners.
float TangentCornerAngle(const D3DXVECTOR3& at, const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 e1 = a - at, e2 = b - at;
    D3DXVec3Normalize(&e1, &e1);
    D3DXVec3Normalize(&e2, &e2);
    // Rounding can push the dot product of two unit vectors just past 1, where acos would give
    // NaN.
    const float cosine = std::fmax(-1.0f, std::fmin(1.0f, D3DXVec3Dot(&e1, &e2)));
    return std::acos(cosine);
}

// Removes the part along the normal and rescales: (1, 1, 0) with normal (0, 1, 0) becomes (1, 0,
// 0). The normal must have unit length for this to work; a zero normal removes nothing, so the
// vector is only rescaled.
D3DXVECTOR3 TangentOrthonormal(D3DXVECTOR3 t, const D3DXVECTOR3& normal) {
    t -= normal * D3DXVec3Dot(&normal, &t);
    D3DXVec3Normalize(&t, &t);
    return t;
}

} // namespace

HRESULT D3DXComputeTangentFrameEx(ID3DXMesh* mesh, DWORD texIn, DWORD texInIndex, DWORD uPartialOut,
                                  DWORD uPartialOutIndex, DWORD vPartialOut, DWORD vPartialOutIndex, DWORD,
                                  DWORD, DWORD, const DWORD*, float, float, float, ID3DXMesh** meshOut,
                                  ID3DXBuffer** vertexMapping) {
    // Results are written into the mesh itself, so a request for a new mesh or a vertex mapping is
    // refused.
    if (!mesh || meshOut || vertexMapping || texIn != D3DDECLUSAGE_TEXCOORD) return D3DERR_INVALIDCALL;
    const int uvAt = mesh->FindElement(BYTE(texIn), BYTE(texInIndex));
    const int normalAt = mesh->FindElement(D3DDECLUSAGE_NORMAL, 0);
    const int positionAt = mesh->FindElement(D3DDECLUSAGE_POSITION, 0);
    // Here -1 stands for an output that was not asked for as well as for one the mesh lacks; the
    // next check refuses only the second case. A missing normal is accepted.
    const int uOut = uPartialOut == D3DX_DEFAULT ? -1 : mesh->FindElement(BYTE(uPartialOut), BYTE(uPartialOutIndex));
    const int vOut = vPartialOut == D3DX_DEFAULT ? -1 : mesh->FindElement(BYTE(vPartialOut), BYTE(vPartialOutIndex));
    if (uvAt < 0 || positionAt < 0 || (uPartialOut != D3DX_DEFAULT && uOut < 0) ||
        (vPartialOut != D3DX_DEFAULT && vOut < 0))
        return D3DERR_INVALIDCALL;
    TangentVertexView view{};
    WORD* indices = nullptr;
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&view.base));
    mesh->LockIndexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&indices));
    view.stride = mesh->GetNumBytesPerVertex();
    const DWORD count = mesh->GetNumVertices();
    // Sums are kept apart from the mesh because a vertex gathers shares from several faces. No
    // vertex is written until all faces have passed the index check.
    std::vector<D3DXVECTOR3> du(count, D3DXVECTOR3(0, 0, 0)), dv(count, D3DXVECTOR3(0, 0, 0));
    for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) {
        const DWORD i[3] = {indices[f * 3], indices[f * 3 + 1], indices[f * 3 + 2]};
        if (i[0] >= count || i[1] >= count || i[2] >= count) return D3DERR_INVALIDCALL;
        D3DXVECTOR3 p[3];
        float u[3], v[3];
        for (int c = 0; c < 3; ++c) {
            p[c] = view.Vec3(i[c], positionAt);
            view.Uv(i[c], uvAt, u[c], v[c]);
        }
        const D3DXVECTOR3 e1 = p[1] - p[0], e2 = p[2] - p[0];
        const float du1 = u[1] - u[0], dv1 = v[1] - v[0], du2 = u[2] - u[0], dv2 = v[2] - v[0];
        // Solves e1 = du1 * dPdu + dv1 * dPdv and the same for e2. With texture corners (0,0),
        // (2,0), (0,1) the determinant is 2, so dPdu is e1 / 2 and dPdv is e2.
        const float det = du1 * dv2 - du2 * dv1;
        // A face whose texture corners lie on a line has no unique solution and adds nothing.
        if (std::fabs(det) < 1e-20f) continue;
        const D3DXVECTOR3 dPdu = (e1 * dv2 - e2 * dv1) / det;
        const D3DXVECTOR3 dPdv = (e2 * du1 - e1 * du2) / det;
        for (int c = 0; c < 3; ++c) {
            // Weighting by angle keeps a flat surface's share the same however it is cut into
            // triangles.
            const float angle = TangentCornerAngle(p[c], p[(c + 1) % 3], p[(c + 2) % 3]);
            du[i[c]] += dPdu * angle;
            dv[i[c]] += dPdv * angle;
        }
    }
    for (DWORD v = 0; v < count; ++v) {
        const D3DXVECTOR3 normal = view.Vec3(v, normalAt);
        if (uOut >= 0) view.SetVec3(v, uOut, TangentOrthonormal(du[v], normal));
        if (vOut >= 0) view.SetVec3(v, vOut, TangentOrthonormal(dv[v], normal));
    }
    return D3D_OK;
}

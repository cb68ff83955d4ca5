// Collision and segment-query tests: the engine fixture with generated meshes loaded
// through the real mesh loader, and helpers that place objects and cast segments.
#pragma once

#include <string>
#include <vector>

#include "engine/EngineFixture.h"
#include "mesh/Mesh.h"
#include "physics/CollisionMgr.h"
#include "physics/IntersectSegment.h"

namespace qvtest {

// One subset of a generated mesh: its face count and texture file.
struct GridSubset {
    int faces;
    const char* texture;
};

// A .x mesh of separate upward-facing right triangles in the y = 0 plane, `size` on a
// side, laid out in rows of `perRow` with a gap of `size` between them; the subsets
// follow each other.
inline std::string GridMeshX(const std::vector<GridSubset>& subsets, float size = 10.0f, int perRow = 20) {
    int total = 0;
    for (const GridSubset& s : subsets) total += s.faces;
    std::string vertices, faces, uvs, materials, attributes;
    char line[160];
    for (int f = 0; f < total; ++f) {
        const float x = float(f % perRow) * size * 2.0f, z = float(f / perRow) * size * 2.0f;
        std::snprintf(line, sizeof line, "%g;0;%g;, %g;0;%g;, %g;0;%g;%s", double(x), double(z), double(x),
                      double(z + size), double(x + size), double(z), f + 1 < total ? ",\n" : ";\n");
        vertices += line;
        std::snprintf(line, sizeof line, "3;%d,%d,%d;%s", f * 3, f * 3 + 1, f * 3 + 2, f + 1 < total ? ",\n" : ";\n");
        faces += line;
        uvs += std::string("0;0;, 0;1;, 1;0;") + (f + 1 < total ? ",\n" : ";\n");
    }
    for (size_t s = 0; s < subsets.size(); ++s) {
        for (int f = 0; f < subsets[s].faces; ++f) attributes += std::to_string(s) + ",";
        materials += std::string(" Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"") +
                     subsets[s].texture + "\"; } }\n";
    }
    attributes.back() = ';';
    return "xof 0303txt 0032\nMesh Grid {\n" + std::to_string(total * 3) + ";\n" + vertices + std::to_string(total) +
           ";\n" + faces + "MeshTextureCoords { " + std::to_string(total * 3) + ";\n" + uvs + "}\n" +
           "MeshMaterialList { " + std::to_string(subsets.size()) + "; " + std::to_string(total) + "; " + attributes +
           ";\n" + materials + "}\n}\n";
}

class PhysicsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        tree.Write("czerwony.tga", "texture");
        Renderer.Init();
    }

    // A mesh object of the file at the position, with the flag words given.
    static HOBJECT Mesh(const char* file, const D3DXVECTOR3& at, DWORD flags = OBJECT_FLAGS_DEFAULT, DWORD flag2 = 0,
                        const D3DXVECTOR3& scale = D3DXVECTOR3(1.0f, 1.0f, 1.0f)) {
        EObjectDesc desc;
        desc.dwType = OT_MESH;
        desc.dwFlags = flags;
        desc.dwFlag2 = flag2;
        desc.vPos = at;
        desc.vScale = scale;
        std::snprintf(desc.szFileName, sizeof desc.szFileName, "%s", file);
        return Engine.AddObject(&desc);
    }

    // A skinned model whose zone box is the cube of half-size 64 about the position.
    static HOBJECT Character(const D3DXVECTOR3& at, DWORD flags = OBJECT_FLAGS_DEFAULT, DWORD flag2 = 0) {
        EObjectDesc desc;
        desc.dwType = OT_SKINMESH;
        desc.dwFlags = flags;
        desc.dwFlag2 = flag2;
        desc.vPos = at;
        std::snprintf(desc.szFileName, sizeof desc.szFileName, "%s", kSkinFile);
        HOBJECT h = Engine.AddObject(&desc);
        Moved(h);
        return h;
    }

    // What a skinned model's pose update reports.
    static void Moved(HOBJECT h) {
        CollisionMgr.UpdateObject(h);
        IntersectSegment.UpdateEngineObject(h);
    }

    static void MoveTo(HOBJECT h, const D3DXVECTOR3& at) {
        EEngine::SetObjectPosition(h, &at, false);
        if (h->dwType == OT_SKINMESH) Moved(h);
    }

    static bool Cast(const D3DXVECTOR3& from, const D3DXVECTOR3& to, SegmentHit* hit, HitFilter filter = HitFilterNone,
                     HOBJECT ignore = nullptr) {
        SegmentQuery query;
        query.pStart = &from;
        query.pEnd = &to;
        query.pFilter = filter;
        query.hIgnore = ignore;
        return IntersectSegment.Intersect(&query, hit);
    }

    static const EMesh* MeshOf(HOBJECT h) { return static_cast<const EMesh*>(h->Object); }
};

} // namespace qvtest

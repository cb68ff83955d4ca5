// Writes the static meshes of the data tree as DirectX text .x files: one Frame holding
// one Mesh with positions, faces, face normals, texture coordinates and one textured
// material. Units: 64 = 1 m, y up, left-handed; the front of a triangle A, B, C is the
// side (B - A) x (C - A) points to. Deterministic: the same bytes every run.
//
//   gen_meshes <data folder>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9math.h"

namespace {

struct Vertex {
    D3DXVECTOR3 position;
    float u, v;
};

struct Face {
    int a, b, c;
    int normal;
    int material;
};

struct Box {
    D3DXVECTOR3 min, max;
};

class MeshBuilder {
public:
    MeshBuilder(std::string name, std::string texture) : name_(std::move(name)), textures_{std::move(texture)} {}

    // Faces added from now on form a subset of their own with this texture.
    void StartSubset(std::string texture) {
        textures_.push_back(std::move(texture));
        material_ = int(textures_.size() - 1);
    }

    // A quad of corners c[0..3] in a loop, facing `front`; its texture repeats tu times
    // from c[0] to c[3] and tv times from c[0] to c[1].
    void AddQuad(const D3DXVECTOR3 (&c)[4], const D3DXVECTOR3& front, float tu, float tv) {
        const float uv[4][2] = {{0.0f, 0.0f}, {0.0f, tv}, {tu, tv}, {tu, 0.0f}};
        int order[4] = {0, 1, 2, 3};
        D3DXVECTOR3 ab = c[1] - c[0], ac = c[2] - c[0], cross;
        D3DXVec3Cross(&cross, &ab, &ac);
        if (D3DXVec3Dot(&cross, &front) < 0.0f) order[1] = 3, order[3] = 1;
        const int first = int(vertices_.size());
        for (int i : order) vertices_.push_back({c[i], uv[i][0], uv[i][1]});
        const int normal = NormalIndex(front);
        faces_.push_back({first, first + 1, first + 2, normal, material_});
        faces_.push_back({first, first + 2, first + 3, normal, material_});
    }

    // A flat triangle facing away from the origin (the shapes that use it are centred).
    void AddOutwardTriangle(D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3 c, const float (&uv)[3][2]) {
        D3DXVECTOR3 ab = b - a, ac = c - a, normal;
        D3DXVec3Cross(&normal, &ab, &ac);
        const D3DXVECTOR3 centroid = (a + b + c) / 3.0f;
        int order[3] = {0, 1, 2};
        if (D3DXVec3Dot(&normal, &centroid) < 0.0f) normal = -normal, order[1] = 2, order[2] = 1;
        D3DXVec3Normalize(&normal, &normal);
        for (float* n : {&normal.x, &normal.y, &normal.z}) *n = std::round(*n * 10000.0f) / 10000.0f + 0.0f;
        const D3DXVECTOR3 p[3] = {a, b, c};
        const int first = int(vertices_.size());
        for (int i : order) vertices_.push_back({p[i], uv[i][0], uv[i][1]});
        faces_.push_back({first, first + 1, first + 2, NormalIndex(normal), material_});
    }

    // The six sides of a box, facing out (or in, for a room or a sky), the texture
    // repeating once per `tile` units.
    void AddBox(const Box& box, float tile, bool inward = false) {
        for (int axis = 0; axis < 3; ++axis) {
            for (float side : {-1.0f, 1.0f}) {
                D3DXVECTOR3 front(0.0f, 0.0f, 0.0f);
                front[axis] = inward ? -side : side;
                AddBoxSide(box, axis, side, front, tile);
            }
        }
    }

    // A plate whose every side shows its whole picture upright to a viewer outside it:
    // the four upright sides with y up, the top with +x up (as a camera looking down with
    // a quarter turn sees it), the bottom its mirror from below.
    void AddPlate(const Box& b) {
        using V = D3DXVECTOR3;
        const V& lo = b.min;
        const V& hi = b.max;
        // Each side from its lower left corner: upper left, upper right, lower right.
        const struct {
            V front;
            V corners[4];
        } sides[] = {
            {{0, 0, -1}, {{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}}},
            {{0, 0, 1}, {{hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}}},
            {{-1, 0, 0}, {{lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, {lo.x, lo.y, lo.z}}},
            {{1, 0, 0}, {{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}}},
            {{0, 1, 0}, {{lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}}},
            {{0, -1, 0}, {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}}},
        };
        for (const auto& side : sides) AddQuad(side.corners, side.front, 1.0f, 1.0f);
    }

    std::string Text() const {
        std::ostringstream out;
        out << "xof 0303txt 0032\n"
            << "Frame Root {\n"
            << " FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,0.0,1.0;; "
               "}\n"
            << " Mesh " << name_ << " {\n";
        WriteList(out, "  ", vertices_.size(), [&](size_t i) { return Vector(vertices_[i].position); });
        WriteList(out, "  ", faces_.size(),
                  [&](size_t i) { return Triangle(faces_[i].a, faces_[i].b, faces_[i].c); });
        out << "  MeshNormals {\n";
        WriteList(out, "   ", normals_.size(), [&](size_t i) { return Vector(normals_[i]); });
        WriteList(out, "   ", faces_.size(), [&](size_t i) {
            int n = faces_[i].normal;
            return Triangle(n, n, n);
        });
        out << "  }\n  MeshTextureCoords {\n";
        WriteList(out, "   ", vertices_.size(),
                  [&](size_t i) { return Number(vertices_[i].u) + ";" + Number(vertices_[i].v) + ";"; });
        out << "  }\n  MeshMaterialList {\n   " << textures_.size() << ";\n";
        WriteList(out, "   ", faces_.size(), [&](size_t i) { return std::to_string(faces_[i].material); });
        for (const std::string& texture : textures_)
            out << "   Material {\n"
                << "    1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;;\n"
                << "    TextureFilename { \"" << texture << "\"; }\n"
                << "   }\n";
        out << "  }\n }\n}\n";
        return out.str();
    }

private:
    void AddBoxSide(const Box& box, int axis, float side, const D3DXVECTOR3& front, float tile) {
        const int j = (axis + 1) % 3, k = (axis + 2) % 3;
        const float level = side < 0.0f ? box.min[axis] : box.max[axis];
        const float js[4] = {box.min[j], box.min[j], box.max[j], box.max[j]};
        const float ks[4] = {box.min[k], box.max[k], box.max[k], box.min[k]};
        D3DXVECTOR3 corners[4];
        for (int i = 0; i < 4; ++i) {
            corners[i][axis] = level;
            corners[i][j] = js[i];
            corners[i][k] = ks[i];
        }
        AddQuad(corners, front, (box.max[j] - box.min[j]) / tile, (box.max[k] - box.min[k]) / tile);
    }

    int NormalIndex(const D3DXVECTOR3& normal) {
        for (size_t i = 0; i < normals_.size(); ++i)
            if (normals_[i] == normal) return int(i);
        normals_.push_back(normal);
        return int(normals_.size() - 1);
    }

    // A count line, then the items separated by commas, the last closed by ";".
    template <typename ItemText>
    static void WriteList(std::ostringstream& out, const char* indent, size_t count, ItemText item) {
        out << indent << count << ";\n";
        for (size_t i = 0; i < count; ++i) out << indent << item(i) << (i + 1 < count ? ",\n" : ";\n");
    }

    static std::string Number(float value) {
        char text[32];
        std::snprintf(text, sizeof(text), "%.4f", double(value));
        std::string s = text;
        while (s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
        return s == "-0.0" ? "0.0" : s;
    }
    static std::string Vector(const D3DXVECTOR3& v) {
        return Number(v.x) + ";" + Number(v.y) + ";" + Number(v.z) + ";";
    }
    static std::string Triangle(int a, int b, int c) {
        return "3;" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ";";
    }

    std::string name_;
    std::vector<std::string> textures_;
    int material_ = 0;
    std::vector<Vertex> vertices_;
    std::vector<D3DXVECTOR3> normals_;
    std::vector<Face> faces_;
};

// A box centred on the origin in x and z, standing on y = bottom.
Box Centred(float width, float height, float depth, float bottom) {
    return {{-width / 2, bottom, -depth / 2}, {width / 2, bottom + height, depth / 2}};
}

// The demo yard: a 2048 x 2048 floor with low walls around it.
MeshBuilder Yard() {
    const float half = 1024.0f, wall = 16.0f, height = 48.0f;
    MeshBuilder mesh("Yard", "yard.tga");
    const D3DXVECTOR3 floor[4] = {{-half, 0, -half}, {-half, 0, half}, {half, 0, half}, {half, 0, -half}};
    mesh.AddQuad(floor, {0, 1, 0}, 16.0f, 16.0f);
    mesh.AddBox({{-half, 0, -half}, {half, height, -half + wall}}, 64.0f);
    mesh.AddBox({{-half, 0, half - wall}, {half, height, half}}, 64.0f);
    mesh.AddBox({{-half, 0, -half + wall}, {-half + wall, height, half - wall}}, 64.0f);
    mesh.AddBox({{half - wall, 0, -half + wall}, {half, height, half - wall}}, 64.0f);
    return mesh;
}

// A door leaf 128 wide, 192 high, 8 thick; its hinge edge is the y axis, so the door
// turns about its own origin.
MeshBuilder Door() {
    MeshBuilder mesh("Door", "door.tga");
    mesh.AddBox({{0, 0, -4}, {128, 192, 4}}, 128.0f);
    return mesh;
}

// The lift's platform: its top is the floor level at the start of its path.
MeshBuilder Lift() {
    MeshBuilder mesh("Lift", "lift.tga");
    mesh.AddBox(Centred(192, 16, 192, -16), 192.0f);
    return mesh;
}

MeshBuilder Crate() {
    MeshBuilder mesh("Crate", "crate.tga");
    mesh.AddBox(Centred(32, 32, 32, -16), 32.0f);
    return mesh;
}

MeshBuilder Marker() {
    MeshBuilder mesh("Marker", "marker.tga");
    mesh.AddBox(Centred(4, 4, 4, -2), 4.0f);
    return mesh;
}

// One upright quad, 64 x 64, facing -z; worlds scale it to the size they need.
MeshBuilder VisibilityBlocker() {
    MeshBuilder mesh("VisibilityBlocker", "marker.tga");
    const D3DXVECTOR3 quad[4] = {{-32, -32, 0}, {-32, 32, 0}, {32, 32, 0}, {32, -32, 0}};
    mesh.AddQuad(quad, {0, 0, -1}, 1.0f, 1.0f);
    return mesh;
}

// A box of 8000 seen from inside, well within the demo world's far plane.
MeshBuilder Sky() {
    MeshBuilder mesh("Sky", "sky.tga");
    mesh.AddBox(Centred(8000, 8000, 8000, -4000), 8000.0f, true);
    return mesh;
}

// A glass pane 128 wide and high, 2 thick, standing on y = 0.
MeshBuilder Pane() {
    MeshBuilder mesh("Pane", "glass.tga");
    mesh.AddBox({{-64, 0, -1}, {64, 128, 1}}, 128.0f);
    return mesh;
}

// A ladder 48 wide and 256 high: two rails and five rungs, standing on y = 0.
MeshBuilder Ladder() {
    MeshBuilder mesh("Ladder", "lift.tga");
    mesh.AddBox({{-24, 0, -2}, {-20, 256, 2}}, 64.0f);
    mesh.AddBox({{20, 0, -2}, {24, 256, 2}}, 64.0f);
    for (int rung = 0; rung < 5; ++rung) {
        const float y = 32.0f + 48.0f * float(rung);
        mesh.AddBox({{-20, y, -2}, {20, y + 4, 2}}, 64.0f);
    }
    return mesh;
}

// The hero's tall ladder, 48 wide and 420 high, centred on its origin: two rails, a rung
// every 30 units and a board behind the rungs (on +z, the side away from the climber),
// which the view ray meets.
MeshBuilder LadderTall() {
    MeshBuilder mesh("LadderTall", "lift.tga");
    mesh.AddBox({{-24, -210, -2}, {-20, 210, 2}}, 64.0f);
    mesh.AddBox({{20, -210, -2}, {24, 210, 2}}, 64.0f);
    for (int rung = 0; rung < 13; ++rung) {
        const float y = -195.0f + 30.0f * float(rung);
        mesh.AddBox({{-20, y, -2}, {20, y + 4, 2}}, 64.0f);
    }
    mesh.AddBox({{-20, -210, 2}, {20, 210, 4}}, 64.0f);
    return mesh;
}

// A metal landing 128 wide and 80 deep, 8 thick, its top on the origin.
MeshBuilder Landing() {
    MeshBuilder mesh("Landing", "lift.tga");
    mesh.AddBox({{-64, -8, -40}, {64, 0, 40}}, 64.0f);
    return mesh;
}

// A notice board: a post of one texture and a board of another, standing on y = 0.
MeshBuilder NoticeBoard() {
    MeshBuilder mesh("NoticeBoard", "crate.tga");
    mesh.AddBox({{-4, 0, -4}, {4, 96, 4}}, 32.0f);
    mesh.StartSubset("door.tga");
    mesh.AddBox({{-48, 96, -2}, {48, 144, 2}}, 96.0f);
    return mesh;
}

MeshBuilder CentredBox(const char* name, const char* texture, float width, float height, float depth) {
    MeshBuilder mesh(name, texture);
    mesh.AddBox(Centred(width, height, depth, -height / 2), std::max({width, height, depth}));
    return mesh;
}

// The unit shapes of the rigid bodies: extent exactly 1 on every axis, centred.
MeshBuilder UnitCylinder() {
    MeshBuilder mesh("RigidBodyCylinder", "crate.tga");
    constexpr int kSides = 12;
    const float uv[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    for (int i = 0; i < kSides; ++i) {
        const float a0 = 2.0f * D3DX_PI * float(i) / kSides, a1 = 2.0f * D3DX_PI * float(i + 1) / kSides;
        const D3DXVECTOR3 b0(0.5f * std::cos(a0), -0.5f, 0.5f * std::sin(a0)), b1(0.5f * std::cos(a1), -0.5f,
                                                                                  0.5f * std::sin(a1));
        const D3DXVECTOR3 t0(b0.x, 0.5f, b0.z), t1(b1.x, 0.5f, b1.z);
        mesh.AddOutwardTriangle(b0, b1, t1, uv);
        mesh.AddOutwardTriangle(b0, t1, t0, uv);
        mesh.AddOutwardTriangle(D3DXVECTOR3(0, 0.5f, 0), t0, t1, uv);
        mesh.AddOutwardTriangle(D3DXVECTOR3(0, -0.5f, 0), b0, b1, uv);
    }
    return mesh;
}

MeshBuilder UnitSphere() {
    MeshBuilder mesh("RigidBodySphere", "crate.tga");
    constexpr int kRings = 8, kSegments = 12;
    const float uv[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    auto point = [](int ring, int segment) {
        const float polar = D3DX_PI * float(ring) / kRings, azimuth = 2.0f * D3DX_PI * float(segment) / kSegments;
        return D3DXVECTOR3(0.5f * std::sin(polar) * std::cos(azimuth), 0.5f * std::cos(polar),
                           0.5f * std::sin(polar) * std::sin(azimuth));
    };
    for (int r = 0; r < kRings; ++r)
        for (int s = 0; s < kSegments; ++s) {
            if (r > 0) mesh.AddOutwardTriangle(point(r, s), point(r, s + 1), point(r + 1, s + 1), uv);
            if (r + 1 < kRings) mesh.AddOutwardTriangle(point(r, s), point(r + 1, s + 1), point(r + 1, s), uv);
        }
    return mesh;
}

// A hanging lamp: a shade 24 wide and 16 high under its cord, centred on its box so
// that re-centring keeps it; the cord ends at y 12 (its socket "top").
MeshBuilder Lamp() {
    MeshBuilder mesh("Lamp", "crate.tga");
    mesh.AddBox({{-12, -12, -12}, {12, 4, 12}}, 24.0f);
    mesh.AddBox({{-1, 4, -1}, {1, 12, 1}}, 4.0f);
    return mesh;
}

// A brick wall 256 wide, 160 high and 16 thick, standing on its origin.
MeshBuilder Wall() {
    MeshBuilder mesh("Wall", "wall.tga");
    mesh.AddBox(Centred(256, 160, 16, 0), 64.0f);
    return mesh;
}

// An upright quad facing -z, centred on its origin, its texture repeating tu times
// across and tv times up.
MeshBuilder Panel(const char* name, const char* texture, float width, float height, float tu, float tv) {
    MeshBuilder mesh(name, texture);
    const float w = width / 2, h = height / 2;
    const D3DXVECTOR3 quad[4] = {{-w, -h, 0}, {-w, h, 0}, {w, h, 0}, {w, -h, 0}};
    mesh.AddQuad(quad, {0, 0, -1}, tu, tv);
    return mesh;
}

// A decal lying on the floor, facing up, centred on its origin: width along x, depth
// along z (square when no depth is given); the texture repeats along the longer side.
MeshBuilder FloorDecal(const char* name, const char* texture, float width, float depth = 0.0f) {
    MeshBuilder mesh(name, texture);
    if (depth <= 0.0f) depth = width;
    const float w = width / 2, d = depth / 2, tile = std::min(width, depth);
    const D3DXVECTOR3 quad[4] = {{-w, 0, -d}, {-w, 0, d}, {w, 0, d}, {w, 0, -d}};
    mesh.AddQuad(quad, {0, 1, 0}, width / tile, depth / tile);
    return mesh;
}

// The hero's obstacle course stands in cells 96 wide (x) and 120 deep (z), centred on
// their origin, on y = 0.

// A block of the given height filling the cell: a step, a low slab to walk over.
MeshBuilder CourseBlock(const char* name, const char* texture, float height) {
    MeshBuilder mesh(name, texture);
    mesh.AddBox({{-48, 0, -60}, {48, height, 60}}, 64.0f);
    return mesh;
}

// A ramp filling the cell, rising towards -z at the angle (degrees): a slope, the high
// back face, two side triangles and the bottom.
MeshBuilder Ramp(const char* name, float degrees) {
    MeshBuilder mesh(name, "yard.tga");
    const float h = 120.0f * std::tan(degrees * D3DX_PI / 180.0f);
    const D3DXVECTOR3 slope[4] = {{-48, 0, 60}, {48, 0, 60}, {48, h, -60}, {-48, h, -60}};
    mesh.AddQuad(slope, {0, 120.0f / std::hypot(120.0f, h), h / std::hypot(120.0f, h)}, 1.0f, 1.0f);
    const D3DXVECTOR3 back[4] = {{-48, 0, -60}, {-48, h, -60}, {48, h, -60}, {48, 0, -60}};
    mesh.AddQuad(back, {0, 0, -1}, 1.0f, 1.0f);
    const D3DXVECTOR3 bottom[4] = {{-48, 0, -60}, {48, 0, -60}, {48, 0, 60}, {-48, 0, 60}};
    mesh.AddQuad(bottom, {0, -1, 0}, 1.0f, 1.0f);
    const float uv[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    for (float x : {-48.0f, 48.0f}) {
        // AddOutwardTriangle faces away from the origin, which lies inside the ramp's x range.
        mesh.AddOutwardTriangle({x, 0, 60}, {x, 0, -60}, {x, h, -60}, uv);
    }
    return mesh;
}

// A slab 16 thick whose underside is 64 above the floor: the standing hero (118) does not
// fit under it, the crouching one (48) does.
MeshBuilder LowCeiling() {
    MeshBuilder mesh("LowCeiling", "lift.tga");
    mesh.AddBox({{-48, 64, -60}, {48, 80, 60}}, 64.0f);
    return mesh;
}

// A wall 2 thick across x, 96 high.
MeshBuilder ThinWall() {
    MeshBuilder mesh("ThinWall", "wall.tga");
    mesh.AddBox({{-1, 0, -60}, {1, 96, 60}}, 64.0f);
    return mesh;
}

// A wall 8 thick, 96 long along z and 128 high, its stone texture once across each face.
MeshBuilder ReliefWall() {
    MeshBuilder mesh("ReliefWall", "relief.tga");
    mesh.AddBox({{-4, 0, -48}, {4, 128, 48}}, 128.0f);
    return mesh;
}

// Two walls 8 thick and 160 high meeting at the cell's -x, -z corner.
MeshBuilder Corner() {
    MeshBuilder mesh("Corner", "wall.tga");
    mesh.AddBox({{-48, 0, -60}, {48, 160, -52}}, 64.0f);
    mesh.AddBox({{-48, 0, -52}, {-40, 160, 60}}, 64.0f);
    return mesh;
}

// The mini-games' parts (prefabs, re-centred on load) and their owners: small boxes in
// the textures of the demo set, sized to the spacing each puzzle places them at.
std::vector<std::pair<std::string, MeshBuilder>> PuzzleMeshes() {
    std::vector<std::pair<std::string, MeshBuilder>> out;
    auto frameName = [](const std::string& file) {
        std::string name = "Puzzle_" + std::filesystem::path(file).stem().string();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    };
    auto box = [&out, frameName](const std::string& file, const char* texture, float w, float h, float d) {
        out.emplace_back(file, CentredBox(frameName(file).c_str(), texture, w, h, d));
    };
    // A digit plate of gen_textures' font, plate_<style>_<glyph>.tga, read upright from
    // whichever side the puzzle's camera looks at.
    auto digit = [&out, frameName](const std::string& file, const char* style, const std::string& glyph, float w,
                                   float h, float d) {
        MeshBuilder mesh(frameName(file), "plate_" + std::string(style) + "_" + glyph + ".tga");
        mesh.AddPlate(Centred(w, h, d, -h / 2));
        out.emplace_back(file, std::move(mesh));
    };
    auto owner = [&out, frameName](const std::string& file, const char* texture, const Box& shape) {
        MeshBuilder mesh(frameName(file), texture);
        mesh.AddBox(shape, 32.0f);
        out.emplace_back(file, std::move(mesh));
    };
    const std::string p = "prefabs/";
    for (int n = 1; n <= 9; ++n)
        digit(p + "puzzle_box/box" + std::to_string(n) + ".x", "plain", std::to_string(n), 14, 14, 3);
    box(p + "stocznia/drake/klodka_kolko.x", "lift.tga", 10, 4, 10);
    box(p + "stocznia/drake/klodka_obramowka.x", "marker.tga", 12, 1, 12);
    box(p + "drapacz/minigame/kajdanki_kolo.x", "lift.tga", 3, 3, 1);
    box(p + "drapacz/minigame/kajdanki_obramowka.x", "marker.tga", 4, 4, 0.5f);
    for (int set = 1; set <= 3; ++set)
        for (int ring = 1; ring <= 3; ++ring) {
            const float size = 44.0f - 12.0f * float(ring);
            box(p + "temple/mini01/tem_mini0" + std::to_string(set) + "_wew0" + std::to_string(ring) + ".x",
                set == 2 ? "relief.tga" : "wall.tga", size, 3, size);
        }
    for (int s = 1; s <= 6; ++s) {
        box(p + "cables/cable" + std::to_string(s) + ".x", "marker.tga", 4.5f, 4.5f, 1);
        box(p + "cables/cable" + std::to_string(s) + "a.x", "crate.tga", 4.5f, 4.5f, 1);
    }
    for (const char* diode : {"ukladanka_dioda_on", "ukladanka_dioda_off", "ukladanka_dioda_green_on", "ukladanka_dioda_green_off"})
        box(p + "cables/" + diode + ".x", std::string(diode).find("_on") != std::string::npos ? "marker.tga" : "wall.tga", 1.5f, 1.5f, 1.5f);
    box(p + "cables/cables_obr_unklik.x", "sign.tga", 4.8f, 4.8f, 0.3f);
    box(p + "cables/cables_obr_klik.x", "magma.tga", 4.8f, 4.8f, 0.3f);
    const std::string c4 = p + "mansion/c4_game/";
    box(c4 + "wys__.x", "wall.tga", 2.5f, 2.5f, 0.3f);
    for (int d = 1; d <= 9; ++d) {
        const std::string n = std::to_string(d);
        digit(c4 + "wys_" + n + ".x", "plain", n, 2.5f, 2.5f, 0.3f);
        digit(c4 + "wys_" + n + "_gdzies.x", "lit", n, 2.5f, 2.5f, 0.3f);
        digit(c4 + "wys_" + n + "_ok.x", "ok", n, 2.5f, 2.5f, 0.3f);
    }
    for (const std::string key : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "m"}) {
        digit(c4 + "przy_0" + key + ".x", "plain", key, 2.5f, 2.5f, 1);
        digit(c4 + "przy_0" + key + "_zaz.x", "lit", key, 2.5f, 2.5f, 1);
        digit(c4 + "przy_0" + key + "_ok.x", "ok", key, 2.5f, 2.5f, 1);
    }
    const std::string brake = p + "metro/train/mini_game_hamulec/";
    for (int d = 0; d <= 9; ++d) {
        digit(brake + "r_" + std::to_string(d) + ".x", "red", std::to_string(d), 1.5f, 0.3f, 2);
        digit(brake + "z_" + std::to_string(d) + ".x", "ok", std::to_string(d), 1.5f, 0.3f, 2);
    }
    for (const char* button : {"start", "left", "right", "enter"}) {
        box(brake + button + ".x", "crate.tga", 2, 1, 2);
        box(brake + button + "2.x", "sign.tga", 2, 1, 2);
    }
    box(brake + "kijek_01_nocenter.x", "lift.tga", 1, 1, 6);
    box(brake + "kijek_02_nocenter.x", "lift.tga", 1, 1, 6);
    box(brake + "ramka.x", "sign.tga", 2, 0.3f, 3);
    box(brake + "kijek_gora.x", "lift.tga", 1, 8, 1);
    box(brake + "kijek_boczny_nocenter.x", "marker.tga", 3, 1, 1);
    const std::string lap = p + "mini_lap/";
    for (int e = 1; e <= 4; ++e) box(lap + "en0" + std::to_string(e) + ".x", "magma.tga", 1.5f, 1.5f, 0.1f);
    box(lap + "heros.x", "marker.tga", 2, 1, 0.1f);
    box(lap + "oslona.x", "glass.tga", 3, 3, 0.1f);
    box(lap + "strzal01.x", "sign.tga", 0.3f, 1, 0.1f);
    box(lap + "strzal02.x", "marker.tga", 0.5f, 2, 0.1f);
    box(lap + "game_over.x", "sign.tga", 8, 2, 0.1f);
    for (int d = 0; d <= 9; ++d) digit(lap + "l" + std::to_string(d) + ".x", "plain", std::to_string(d), 0.4f, 0.6f, 0.1f);
    for (int f = 1; f <= 6; ++f) box(lap + "wyb0" + std::to_string(f) + ".x", "magma.tga", 0.5f + 0.3f * float(f), 0.5f + 0.3f * float(f), 0.1f);
    box(lap + "power_up.x", "marker.tga", 1, 1, 0.1f);
    box(lap + "power_up2.x", "glass.tga", 1, 1, 0.1f);
    box(p + "mexico/strzelnica/licznik_cyfry_nocenter.x", "sign.tga", 3, 3, 3);
    // Owners: each faces the side its close view comes from.
    const std::string m = "models/demo/puzzles/";
    owner(m + "puzzle_box.x", "wall.tga", {{-28, -28, -6}, {28, 28, -1}});
    owner(m + "padlock.x", "metal_env.tga", {{-8, -10, 0}, {8, 10, 6}});
    owner(m + "handcuffs.x", "metal_env.tga", {{-3, -3, 0}, {3, 3, 2}});
    owner(m + "temple.x", "relief.tga", {{-26, 0, -26}, {26, 6, 26}});
    owner(m + "cables.x", "wall.tga", {{-14, -14, -6}, {14, 14, -4}});
    owner(m + "keypad.x", "crate.tga", {{-7, -6, 0}, {7, 8, 3}});
    owner(m + "brake_lever.x", "lift.tga", {{-4, -2, -10}, {4, 0, 10}});
    owner(m + "laptop.x", "crate.tga", {{-14, -7, -3}, {14, 11, -1}});
    owner(m + "brake_panel.x", "lift.tga", {{-9, -1, -10}, {9, 0, 6}});
    owner(m + "range_counter.x", "wall.tga", {{-10, -4, -4}, {10, 4, -2}});
    return out;
}

bool Write(const std::filesystem::path& file, const MeshBuilder& mesh) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << mesh.Text();
    return bool(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_meshes <data folder>\n");
        return 2;
    }
    const std::filesystem::path data = argv[1];
    const std::pair<const char*, MeshBuilder> meshes[] = {
        {"models/demo/yard.x", Yard()},
        {"models/demo/door.x", Door()},
        {"models/demo/lift.x", Lift()},
        {"models/demo/wall.x", Wall()},
        {"models/demo/fence.x", Panel("Fence", "fence.tga", 192, 96, 3, 1.5f)},
        {"models/demo/sign.x", Panel("Sign", "sign.tga", 96, 48, 1, 1)},
        {"models/demo/stain.x", FloorDecal("Stain", "stain.tga", 96)},
        {"models/demo/pool.x", FloorDecal("Pool", "water.tga", 192)},
        {"models/demo/magma_strip.x", FloorDecal("MagmaStrip", "magma.tga", 240, 60)},
        {"models/demo/metal_plate.x", FloorDecal("MetalPlate", "metal_env.tga", 192, 96)},
        {"models/demo/pane.x", Pane()},
        {"models/demo/ladder.x", Ladder()},
        {"models/demo/ladder_tall.x", LadderTall()},
        {"models/demo/landing.x", Landing()},
        {"models/demo/notice_board.x", NoticeBoard()},
        {"models/demo/step10.x", CourseBlock("Step10", "crate.tga", 10)},
        {"models/demo/step18.x", CourseBlock("Step18", "crate.tga", 18)},
        {"models/demo/step24.x", CourseBlock("Step24", "crate.tga", 24)},
        {"models/demo/ramp30.x", Ramp("Ramp30", 30)},
        {"models/demo/ramp50.x", Ramp("Ramp50", 50)},
        {"models/demo/low_ceiling.x", LowCeiling()},
        {"models/demo/thin_wall.x", ThinWall()},
        {"models/demo/corner.x", Corner()},
        {"models/demo/relief_wall.x", ReliefWall()},
        {"models/demo/spikes.x", CourseBlock("Spikes", "stain.tga", 4)},
        {"models/demo/lava.x", CourseBlock("Lava", "sign.tga", 2)},
        {"models/sky/sky.x", Sky()},
        {"prefabs/props/crate.x", Crate()},
        {"prefabs/special/marker.x", Marker()},
        {"prefabs/special/visibility_blocker.x", VisibilityBlocker()},
        {"prefabs/props/lamp.x", Lamp()},
        {"prefabs/props/mine.x", CentredBox("Mine", "crate.tga", 12, 8, 12)},
        {"prefabs/special/hero.x", CentredBox("Hero", "marker.tga", 32, 118, 32)},
        {"prefabs/special/hero_kuca.x", CentredBox("HeroCrouching", "marker.tga", 32, 48, 32)},
        {"prefabs/special/postac.x", CentredBox("PathProbe", "marker.tga", 40, 100, 40)},
        {"prefabs/special/generator_sciezek.x", CentredBox("PathGenerator", "marker.tga", 16, 16, 16)},
        {"prefabs/special/kamera.x", CentredBox("Camera", "marker.tga", 8, 8, 8)},
        {"prefabs/special/hero_stick.x", CentredBox("HeroStick", "marker.tga", 128, 96, 8)},
        {"prefabs/special/rigidbody_box.x", CentredBox("RigidBodyBox", "crate.tga", 1, 1, 1)},
        {"prefabs/special/rigidbody_cylinder.x", UnitCylinder()},
        {"prefabs/special/rigidbody_sphere.x", UnitSphere()},
        // Item models: lying in the world, held by characters, and the shell casing.
        {"prefabs/pickup/pistol_drop.x", CentredBox("PistolDrop", "metal_env.tga", 16, 4, 8)},
        {"prefabs/pickup/pistol_tpp.x", CentredBox("PistolTpp", "metal_env.tga", 3, 6, 14)},
        {"prefabs/pickup/rlauncher_drop.x", CentredBox("RocketLauncherDrop", "metal_env.tga", 6, 6, 40)},
        {"prefabs/pickup/rlauncher_tpp.x", CentredBox("RocketLauncherTpp", "metal_env.tga", 5, 5, 36)},
        {"prefabs/pickup/m67_low.x", CentredBox("M67Low", "lift.tga", 4, 6, 4)},
        {"prefabs/special/luska_desert.x", CentredBox("PistolShell", "lift.tga", 0.6f, 0.6f, 1.6f)},
        {"prefabs/postacie/czapka.x", CentredBox("GuardCap", "marker.tga", 12, 5, 12)},
        // The statue targets that ride on the arena's second boss, stage by stage.
        {"prefabs/postacie/dodatki/monster_statue_target1.x", CentredBox("StatueTarget1", "marker.tga", 16, 16, 8)},
        {"prefabs/postacie/dodatki/monster_statue_target2.x", CentredBox("StatueTarget2", "marker.tga", 14, 14, 8)},
        {"prefabs/postacie/dodatki/monster_statue_target3.x", CentredBox("StatueTarget3", "marker.tga", 10, 10, 6)},
        {"prefabs/postacie/dodatki/monster_statue_target4.x", CentredBox("StatueTarget4", "marker.tga", 10, 10, 6)},
    };
    for (const auto& [file, mesh] : meshes) {
        if (!Write(data / file, mesh)) {
            std::fprintf(stderr, "gen_meshes: cannot write %s\n", (data / file).string().c_str());
            return 1;
        }
    }
    for (const auto& [file, mesh] : PuzzleMeshes()) {
        if (!Write(data / file, mesh)) {
            std::fprintf(stderr, "gen_meshes: cannot write %s\n", (data / file).string().c_str());
            return 1;
        }
    }
    return 0;
}

// D3DXLoadMeshFromX: the data objects of a .x file built into one static mesh.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/xfile.h"
#include "platform/win/paths.h"

namespace {

using qvplat::xfile::Document;
using qvplat::xfile::Object;

constexpr DWORD kLoadMaxVertices = 0xFFFF;

// A failed build: the reason for the console line.
struct LoadFault {
    // Points at a string literal. Both catch sites compare this text with strcmp to choose the
    // returned code, so changing the wording of the vertex-limit message changes the result.
    const char* why;
};

// Reads the values of one data object in order; running out is a malformed file.
class LoadCursor {
public:
    explicit LoadCursor(const Object& object) : values_(object.numbers) {}
    double Number() {
        if (at_ >= values_.size()) throw LoadFault{"data shorter than its counts"};
        return values_[at_++];
    }
    float Float() { return float(Number()); }
    // A count of items of `width` values each, checked against the values left. Items
    // held outside this object's values (width 0, such as materials) are bounded too, so
    // a count in a few bytes cannot ask for billions of them.
    DWORD Count(std::size_t width) {
        constexpr double kMaxOutsideItems = 65536.0;
        const double n = Number();
        // Written as !(n >= 0.0) so that NaN fails too. With 10 values left and width 3, a count
        // of 3 passes and 4 is refused, since it needs 12. The product is taken in double, where
        // it cannot wrap.
        if (!(n >= 0.0) || n != std::floor(n) || n * double(width) > double(values_.size() - at_) ||
            (width == 0 && n > kMaxOutsideItems))
            throw LoadFault{"count larger than the data"};
        return DWORD(n);
    }
    // A 32-bit word of vertex data: a whole number from 0 to 4294967295.
    std::uint32_t Word() {
        const double n = Number();
        // The test comes before the cast, because converting a double outside the target's range
        // is undefined.
        if (!(n >= 0.0) || n > 4294967295.0 || n != std::floor(n)) throw LoadFault{"vertex data word out of range"};
        return std::uint32_t(n);
    }
    DWORD Index(DWORD limit) {
        const double n = Number();
        if (!(n >= 0.0) || n >= double(limit) || n != std::floor(n)) throw LoadFault{"index out of range"};
        return DWORD(n);
    }
    std::size_t Left() const { return values_.size() - at_; }

private:
    const std::vector<double>& values_;
    std::size_t at_ = 0;
};

// Polygons with their corners in one array (files hold many small faces).
struct LoadPolygons {
    // A triangle followed by a quad gives 7 corners and start {0, 3, 7}; Count(1) is 7 - 3 = 4 and
    // At(1, 2) reads corners[5].
    std::vector<DWORD> corners;
    std::vector<DWORD> start{0}; // one more entry than polygons
    std::size_t size() const { return start.size() - 1; }
    bool empty() const { return size() == 0; }
    DWORD Count(std::size_t f) const { return start[f + 1] - start[f]; }
    DWORD At(std::size_t f, std::size_t c) const { return corners[start[f] + c]; }
};

// A zero vector means that the file gave no such direction; TransformDirection leaves it alone and
// the mesh stores it as zeros.
struct LoadVertex {
    D3DXVECTOR3 position{0, 0, 0}, normal{0, 0, 0}, tangent{0, 0, 0}, binormal{0, 0, 0};
    float u = 0.0f, v = 0.0f;
};

struct LoadMaterial {
    D3DMATERIAL9 material{};
    std::string texture;
};

// Everything MeshBuilder gathers, with the Mesh objects joined. vertices and sourceVertex run in
// parallel, and each entry of attributes belongs to three entries of indices and is itself an
// index into materials.
struct LoadResult {
    std::vector<LoadVertex> vertices;
    std::vector<WORD> indices;
    std::vector<DWORD> attributes;
    std::vector<LoadMaterial> materials;
    std::vector<DWORD> sourceVertex; // per vertex, its index among its Mesh object's vertices
    bool hasTangents = false;
};

// Walks the frames and appends each Mesh it meets to the result through AddMesh and Append. A
// malformed object ends the walk with a LoadFault and can leave the result half filled, so the
// callers give it up then.
class MeshBuilder {
public:
    MeshBuilder(const Document& document, LoadResult& result) : document_(document), result_(result) {}

    void Build() {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        for (const Object& object : document_.objects) Visit(object, identity);
    }

    // One Mesh object in its own space.
    void BuildMesh(const Object& mesh) {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        AddMesh(Resolve(mesh), identity);
    }

private:
    const Object& Resolve(const Object& object) {
        if (object.reference.empty()) return object;
        const Object* target = document_.FindNamed(object.reference);
        if (!target) throw LoadFault{"reference to an unknown object"};
        return *target;
    }

    void Visit(const Object& object, const D3DXMATRIX& parent) {
        if (object.type == "Mesh") AddMesh(object, parent);
        else if (object.type == "Frame") VisitFrame(object, parent);
    }

    // The children are gone through twice, so the frame's matrix applies to meshes listed before
    // it as well. Without a matrix, the frame uses its parent's.
    void VisitFrame(const Object& frame, const D3DXMATRIX& parent) {
        D3DXMATRIX world = parent;
        for (const Object& child : frame.children) {
            if (child.type != "FrameTransformMatrix") continue;
            LoadCursor cursor(child);
            D3DXMATRIX local;
            // Sixteen values row by row, so value 12 lands in m[3][0], the x translation for row
            // vectors.
            for (int i = 0; i < 16; ++i) local.m[i / 4][i % 4] = cursor.Float();
            // Row vectors meet the left matrix first: a point goes through this frame, then
            // through its parents. Swapping the factors would apply them in the wrong order. The
            // first matrix found is the one used.
            D3DXMatrixMultiply(&world, &local, &parent);
            break;
        }
        for (const Object& child : frame.children) {
            if (!child.reference.empty()) {
                const Object& target = Resolve(child);
                // A reference to anything but a Mesh is passed over. Frames are thus entered only
                // where they stand in the file, and a reference cannot make the walk go round in
                // circles.
                if (target.type == "Mesh") AddMesh(target, world);
            } else {
                Visit(child, world);
            }
        }
    }

    void AddMesh(const Object& mesh, const D3DXMATRIX& world) {
        LoadCursor cursor(mesh);
        const DWORD vertexCount = cursor.Count(3);
        std::vector<LoadVertex> vertices(vertexCount);
        // The braces matter: their elements are evaluated left to right, so x, y and z are read in
        // file order. Constructor arguments in parentheses carry no such guarantee.
        for (LoadVertex& v : vertices) v.position = {cursor.Float(), cursor.Float(), cursor.Float()};
        LoadPolygons faces;
        ReadPolygons(cursor, vertexCount, faces);

        std::vector<DWORD> faceMaterial(faces.size(), 0);
        std::vector<LoadMaterial> materials;
        // Only noted in the loop and read after it, so the last MeshNormals counts. For the
        // vertices that faces use, Append then writes these normals over those from DeclData,
        // whatever the order of the children.
        const Object* normals = nullptr;
        for (const Object& child : mesh.children) {
            if (child.type == "MeshNormals") normals = &child;
            else if (child.type == "MeshTextureCoords") ReadTextureCoords(child, vertices);
            else if (child.type == "MeshMaterialList") ReadMaterialList(child, faceMaterial, materials);
            else if (child.type == "DeclData") ReadDeclData(child, vertices);
        }
        // Without a material list, faceMaterial holds zeros, so entry 0 has to exist.
        if (materials.empty()) materials.push_back(DefaultMaterial());
        LoadPolygons cornerNormals;
        std::vector<D3DXVECTOR3> normalValues;
        if (normals) ReadNormals(*normals, faces, normalValues, cornerNormals);
        Append(vertices, faces, faceMaterial, materials, normalValues, cornerNormals, world);
    }

    static void ReadPolygons(LoadCursor& cursor, DWORD vertexCount, LoadPolygons& out) {
        const DWORD count = cursor.Count(1);
        out.start.reserve(std::size_t(count) + 1);
        out.corners.reserve(std::size_t(count) * 3);
        for (DWORD f = 0; f < count; ++f) {
            const DWORD corners = cursor.Count(1);
            if (corners < 3) throw LoadFault{"face with fewer than three corners"};
            for (DWORD c = 0; c < corners; ++c) out.corners.push_back(cursor.Index(vertexCount));
            out.start.push_back(DWORD(out.corners.size()));
        }
    }

    static void ReadTextureCoords(const Object& object, std::vector<LoadVertex>& vertices) {
        LoadCursor cursor(object);
        const DWORD count = cursor.Count(2);
        for (DWORD i = 0; i < count; ++i) {
            const float u = cursor.Float(), v = cursor.Float();
            // Surplus coordinates are read and dropped; vertices beyond the end of the list keep
            // what they had.
            if (i < vertices.size()) vertices[i].u = u, vertices[i].v = v;
        }
    }

    static void ReadNormals(const Object& object, const LoadPolygons& faces, std::vector<D3DXVECTOR3>& values,
                            LoadPolygons& corners) {
        LoadCursor cursor(object);
        values.resize(cursor.Count(3));
        for (D3DXVECTOR3& n : values) n = {cursor.Float(), cursor.Float(), cursor.Float()};
        ReadPolygons(cursor, DWORD(values.size()), corners);
        // Append looks up the normal of a corner with the same face and corner numbers, so both
        // sets must have the same shape or it would read the wrong entries.
        if (corners.size() != faces.size()) throw LoadFault{"normal faces do not match the faces"};
        for (std::size_t f = 0; f < faces.size(); ++f)
            if (corners.Count(f) != faces.Count(f)) throw LoadFault{"normal face corners do not match"};
    }

    // Fills in one material number for each face. With ids {0, 2} and five faces, face 0 gets 0
    // and faces 1 to 4 get 2. With no ids, each face gets 0.
    void ReadMaterialList(const Object& object, std::vector<DWORD>& faceMaterial, std::vector<LoadMaterial>& out) {
        LoadCursor cursor(object);
        const DWORD declared = cursor.Count(0);
        const DWORD indexCount = cursor.Count(1);
        std::vector<DWORD> ids(indexCount);
        // With no declared materials, id 0 is still accepted; AddMesh supplies a default material
        // for it when the list brings none.
        for (DWORD& id : ids) id = cursor.Index(std::max<DWORD>(declared, 1));
        for (const Object& child : object.children) {
            const Object& material = Resolve(child);
            if (material.type == "Material") out.push_back(ReadMaterial(material));
        }
        while (out.size() < declared) out.push_back(DefaultMaterial());
        // Fewer ids than faces: the last one holds for the rest.
        for (std::size_t f = 0; f < faceMaterial.size(); ++f)
            faceMaterial[f] = ids.empty() ? 0 : ids[std::min(f, ids.size() - 1)];
    }

    // Takes eleven values: diffuse RGBA, power, then RGB for specular and for emissive, whose
    // alpha is set to 1. If several texture names are present, the last one stays.
    static LoadMaterial ReadMaterial(const Object& object) {
        LoadCursor cursor(object);
        LoadMaterial out;
        D3DMATERIAL9& m = out.material;
        m.Diffuse = {cursor.Float(), cursor.Float(), cursor.Float(), cursor.Float()};
        m.Power = cursor.Float();
        m.Specular = {cursor.Float(), cursor.Float(), cursor.Float(), 1.0f};
        m.Emissive = {cursor.Float(), cursor.Float(), cursor.Float(), 1.0f};
        for (const Object& child : object.children)
            if (child.type == "TextureFilename" && !child.strings.empty()) out.texture = child.strings.front();
        return out;
    }

    static LoadMaterial DefaultMaterial() {
        LoadMaterial out;
        out.material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        return out;
    }

    // DeclData: elements (type, method, usage, index), then the vertex data as DWORDs.
    void ReadDeclData(const Object& object, std::vector<LoadVertex>& vertices) {
        LoadCursor cursor(object);
        struct Element {
            DWORD type, usage, index, offset;
        };
        std::vector<Element> elements(cursor.Count(4));
        DWORD stride = 0;
        static const DWORD kDwords[] = {1, 2, 3, 4, 1, 1, 2, 4, 1, 2, 4, 1, 1, 2, 4, 1, 2};
        for (Element& e : elements) {
            e.type = cursor.Index(17);
            // The method isn't used, but it must be read to bring the cursor to the usage that
            // follows.
            cursor.Number();
            e.usage = cursor.Index(14);
            e.index = cursor.Index(256);
            // Offsets count DWORDs, and elements are packed without gaps. A FLOAT3 then a FLOAT2
            // get offsets 0 and 3 and a stride of 5, so the FLOAT2 of vertex 2 starts at 2 * 5 + 3
            // = 13.
            e.offset = stride;
            stride += kDwords[e.type];
        }
        const DWORD dwords = cursor.Count(1);
        // Multiplied in 64 bits so that a large stride cannot wrap past the test. The loops below
        // rely on it to keep v * stride + e.offset inside data.
        if (std::uint64_t(stride) * vertices.size() > dwords) throw LoadFault{"vertex data shorter than its layout"};
        std::vector<std::uint32_t> data(dwords);
        for (std::uint32_t& d : data) d = cursor.Word();
        // The file holds each float as the integer with the same bits, so the words are copied,
        // not converted: 1065353216 is 1.0f.
        auto vec3 = [&](std::size_t at) {
            float f[3];
            std::memcpy(f, &data[at], sizeof f);
            return D3DXVECTOR3(f[0], f[1], f[2]);
        };
        for (const Element& e : elements) {
            const bool float3 = e.type == D3DDECLTYPE_FLOAT3, float2 = e.type == D3DDECLTYPE_FLOAT2;
            for (std::size_t v = 0; v < vertices.size(); ++v) {
                const std::size_t at = v * stride + e.offset;
                if (float3 && e.usage == D3DDECLUSAGE_TANGENT && e.index == 0) vertices[v].tangent = vec3(at);
                else if (float3 && e.usage == D3DDECLUSAGE_BINORMAL && e.index == 0) vertices[v].binormal = vec3(at);
                else if (float3 && e.usage == D3DDECLUSAGE_NORMAL && e.index == 0) vertices[v].normal = vec3(at);
                else if (float2 && e.usage == D3DDECLUSAGE_TEXCOORD && e.index == 0) {
                    std::memcpy(&vertices[v].u, &data[at], 4);
                    std::memcpy(&vertices[v].v, &data[at + 1], 4);
                }
            }
            if (float3 && (e.usage == D3DDECLUSAGE_TANGENT || e.usage == D3DDECLUSAGE_BINORMAL))
                result_.hasTangents = true;
        }
    }

    // Triangles in fan order; a vertex that meets two different normals is split, the
    // copy appended after the file's vertices.
    void Append(std::vector<LoadVertex>& vertices, const LoadPolygons& faces,
                const std::vector<DWORD>& faceMaterial, const std::vector<LoadMaterial>& materials,
                const std::vector<D3DXVECTOR3>& normalValues, const LoadPolygons& cornerNormals,
                const D3DXMATRIX& world) {
        const DWORD first = DWORD(result_.vertices.size());
        const DWORD materialBase = DWORD(result_.materials.size());
        // The index of the first normal each vertex met, 0xFFFFFFFF while it has met none. Copies
        // need no entry, since faces name only the file's own vertices.
        std::vector<DWORD> normalOf(vertices.size(), 0xFFFFFFFF);
        std::vector<DWORD> source(vertices.size());
        for (std::size_t v = 0; v < source.size(); ++v) source[v] = DWORD(v);
        // Maps a vertex and a normal index to the copy made for that pair, so later corners share
        // it. Vertex 5 with normal 7 has the key 0x500000007.
        std::unordered_map<std::uint64_t, DWORD> split;
        // Returns the vertex to use for one corner. Say vertex 2 of 4 meets normal 0, then normal
        // 1 twice, with different values: the first corner gives it normal 0 and returns 2, the
        // second makes copy 4 with normal 1, and the third finds that copy and returns 4 again.
        // Without corner normals, vertices keep the normals they have.
        auto corner = [&](std::size_t f, std::size_t c) -> DWORD {
            const DWORD v = faces.At(f, c);
            if (cornerNormals.empty()) return v;
            const DWORD n = cornerNormals.At(f, c);
            if (normalOf[v] == 0xFFFFFFFF || normalOf[v] == n) {
                normalOf[v] = n;
                vertices[v].normal = normalValues[n];
                return v;
            }
            // Two indices may hold the same value, and then no copy is needed. Only the vertex's
            // first normal is compared by value; copies are told apart by index.
            if (normalValues[normalOf[v]] == normalValues[n]) return v;
            auto [it, added] = split.emplace((std::uint64_t(v) << 32) | n, DWORD(vertices.size()));
            if (added) {
                LoadVertex copy = vertices[v];
                copy.normal = normalValues[n];
                vertices.push_back(copy);
                source.push_back(v);
            }
            return it->second;
        };
        std::vector<WORD> indices;
        std::vector<DWORD> attributes;
        // A polygon of k corners makes k - 2 triangles: a triangle and a quad have 7 corners, and
        // 7 - 2 * 2 = 3.
        const std::size_t triangles = faces.corners.size() - 2 * faces.size();
        indices.reserve(triangles * 3);
        attributes.reserve(triangles);
        for (std::size_t f = 0; f < faces.size(); ++f) {
            if (faceMaterial[f] >= materials.size()) throw LoadFault{"material index out of range"};
            for (std::size_t c = 1; c + 1 < faces.Count(f); ++c) {
                for (const std::size_t k : {std::size_t(0), c, c + 1}) {
                    const DWORD index = corner(f, k) + first;
                    // Tested before the cast to WORD, which would fold a larger number back to a
                    // low, wrong vertex.
                    if (index >= kLoadMaxVertices + 1) throw LoadFault{"more than 65535 vertices"};
                    indices.push_back(WORD(index));
                }
                attributes.push_back(faceMaterial[f] + materialBase);
            }
        }
        if (first + vertices.size() > kLoadMaxVertices + 1) throw LoadFault{"more than 65535 vertices"};
        D3DXMATRIX inverse, normalMatrix;
        // Normals need the inverse transpose to stay perpendicular under uneven scaling. Doubling
        // x turns the surface direction (1, -1, 0) into (2, -1, 0) and the normal (1, 1, 0) into
        // (0.5, 1, 0), still at right angles; the plain matrix would give (2, 1, 0). A matrix
        // without an inverse leaves the normals unturned.
        if (D3DXMatrixInverse(&inverse, nullptr, &world)) D3DXMatrixTranspose(&normalMatrix, &inverse);
        else D3DXMatrixIdentity(&normalMatrix);
        for (LoadVertex& v : vertices) {
            D3DXVec3TransformCoord(&v.position, &v.position, &world);
            TransformDirection(v.normal, normalMatrix);
            TransformDirection(v.tangent, world);
            TransformDirection(v.binormal, world);
        }
        MoveOrAppend(result_.vertices, vertices);
        MoveOrAppend(result_.indices, indices);
        MoveOrAppend(result_.attributes, attributes);
        MoveOrAppend(result_.sourceVertex, source);
        result_.materials.insert(result_.materials.end(), materials.begin(), materials.end());
    }

    // The first mesh's arrays become the result's; later meshes are appended (most files
    // hold one mesh, and copying large arrays costs more than building them).
    template <typename T> static void MoveOrAppend(std::vector<T>& to, std::vector<T>& from) {
        if (to.empty()) to = std::move(from);
        else to.insert(to.end(), from.begin(), from.end());
    }

    static void TransformDirection(D3DXVECTOR3& v, const D3DXMATRIX& m) {
        if (v == D3DXVECTOR3(0, 0, 0)) return;
        D3DXVec3TransformNormal(&v, &v, &m);
        D3DXVec3Normalize(&v, &v);
    }

    const Document& document_;
    LoadResult& result_;
};

void (*g_MeshMessageHook)(const char*) = nullptr;

HRESULT MakeLoadedMesh(const LoadResult& loaded, DWORD options, IDirect3DDevice9* device, ID3DXMesh** mesh) {
    std::vector<D3DVERTEXELEMENT9> decl = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    };
    // These offsets, and the 0, 12 and 24 above, are repeated in the copy loop below, and both
    // must change together. The vertex is 32 bytes long, or 56 with tangents.
    if (loaded.hasTangents) {
        decl.push_back({0, 32, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0});
        decl.push_back({0, 44, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BINORMAL, 0});
    }
    decl.push_back(D3DDECL_END());
    const DWORD faces = DWORD(loaded.attributes.size()), count = DWORD(loaded.vertices.size());
    // The 32-bit flag is taken out because the indices are written as WORD below.
    HRESULT hr = ID3DXMesh::Create(faces, count, options & ~DWORD(D3DXMESH_32BIT), decl.data(), device, mesh);
    if (FAILED(hr)) return hr;
    std::uint8_t* vertices = nullptr;
    WORD* indices = nullptr;
    DWORD* attributes = nullptr;
    (*mesh)->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices));
    const DWORD stride = (*mesh)->GetNumBytesPerVertex();
    for (DWORD i = 0; i < count; ++i) {
        const LoadVertex& v = loaded.vertices[i];
        std::uint8_t* out = vertices + i * stride;
        std::memcpy(out, &v.position, 12);
        std::memcpy(out + 12, &v.normal, 12);
        std::memcpy(out + 24, &v.u, 4);
        std::memcpy(out + 28, &v.v, 4);
        if (loaded.hasTangents) {
            std::memcpy(out + 32, &v.tangent, 12);
            std::memcpy(out + 44, &v.binormal, 12);
        }
    }
    (*mesh)->LockIndexBuffer(0, reinterpret_cast<void**>(&indices));
    std::copy(loaded.indices.begin(), loaded.indices.end(), indices);
    (*mesh)->LockAttributeBuffer(0, &attributes);
    std::copy(loaded.attributes.begin(), loaded.attributes.end(), attributes);
    // Ranges as the faces stand: the file's order is kept.
    std::vector<D3DXATTRIBUTERANGE> runs;
    // Each run of neighbouring faces with one attribute becomes a range, so an id can occur twice:
    // attributes {0, 0, 1, 0} give ranges starting at faces 0, 2 and 3, with 2, 1 and 1 faces.
    for (DWORD f = 0; f < faces; ++f) {
        if (runs.empty() || runs.back().AttribId != attributes[f]) runs.push_back({attributes[f], f, 0, 0, 0});
        ++runs.back().FaceCount;
    }
    for (D3DXATTRIBUTERANGE& r : runs) {
        // Every run has at least one face, so both end up as real indices. Indices 4, 5 and 9 give
        // VertexStart 4 and VertexCount 6, which counts the unused vertices in between.
        DWORD lo = 0xFFFF, hi = 0;
        for (DWORD i = r.FaceStart * 3; i < (r.FaceStart + r.FaceCount) * 3; ++i)
            lo = std::min<DWORD>(lo, indices[i]), hi = std::max<DWORD>(hi, indices[i]);
        r.VertexStart = lo;
        r.VertexCount = hi - lo + 1;
    }
    (*mesh)->SetAttributeTable(runs.data(), DWORD(runs.size()));
    return D3D_OK;
}

HRESULT MakeLoadedMeshAndMaterials(const LoadResult& loaded, DWORD options, IDirect3DDevice9* device,
                                   ID3DXBuffer** materials, DWORD* numMaterials, ID3DXMesh** mesh) {
    HRESULT hr = MakeLoadedMesh(loaded, options, device, mesh);
    if (FAILED(hr)) return hr;
    if (numMaterials) *numMaterials = DWORD(loaded.materials.size());
    if (materials) {
        std::vector<D3DMATERIAL9> values;
        std::vector<std::string> textures;
        for (const LoadMaterial& m : loaded.materials) values.push_back(m.material), textures.push_back(m.texture);
        *materials = qvplat::MakeMaterialBuffer(values, textures);
    }
    return D3D_OK;
}

} // namespace

namespace qvplat {

void SetMeshMessageHook(void (*hook)(const char* line)) {
    g_MeshMessageHook = hook;
}

void MeshMessage(const char* format, ...) {
    // Longer lines are cut to 511 characters. The buffer lives on the stack, so a hook must copy
    // the text if it wants to keep it.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (g_MeshMessageHook) g_MeshMessageHook(line);
    else std::fprintf(stderr, "%s\n", line);
}

// Packs everything into one block, the entries first and the names after them, with
// pTextureFilename pointing into the same block. The names thus live as long as the buffer, and a
// byte copy of it would still point into the old one.
ID3DXBuffer* MakeMaterialBuffer(const std::vector<D3DMATERIAL9>& materials, const std::vector<std::string>& textures) {
    std::size_t size = materials.size() * sizeof(D3DXMATERIAL);
    for (const std::string& name : textures) size += name.size() + 1;
    ID3DXBuffer* buffer = new ID3DXBuffer(std::max<std::size_t>(size, 1));
    auto* entries = static_cast<D3DXMATERIAL*>(buffer->GetBufferPointer());
    char* names = reinterpret_cast<char*>(entries + materials.size());
    for (std::size_t i = 0; i < materials.size(); ++i) {
        entries[i].MatD3D = materials[i];
        entries[i].pTextureFilename = nullptr;
        if (i < textures.size() && !textures[i].empty()) {
            std::memcpy(names, textures[i].c_str(), textures[i].size() + 1);
            entries[i].pTextureFilename = names;
            names += textures[i].size() + 1;
        }
    }
    return buffer;
}

} // namespace qvplat

HRESULT D3DXLoadMeshFromXInMemory(const void* data, DWORD size, const char* name, DWORD options,
                                  IDirect3DDevice9* device, ID3DXBuffer** materials, DWORD* numMaterials,
                                  ID3DXMesh** mesh) {
    if (!mesh || (!data && size)) return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    if (materials) *materials = nullptr;
    if (numMaterials) *numMaterials = 0;
    const char* label = name ? name : "(memory)";
    qvplat::xfile::Document document;
    std::string error;
    if (!qvplat::xfile::Parse(static_cast<const std::uint8_t*>(data), size, document, error)) {
        qvplat::MeshMessage("%s: %s", label, error.c_str());
        return D3DXERR_INVALIDDATA;
    }
    LoadResult loaded;
    try {
        MeshBuilder(document, loaded).Build();
    } catch (const LoadFault& fault) {
        qvplat::MeshMessage("%s: %s", label, fault.why);
        // Too many vertices is reported as D3DERR_INVALIDCALL, other faults as bad data. The text
        // must equal the one thrown in Append.
        return std::strcmp(fault.why, "more than 65535 vertices") == 0 ? D3DERR_INVALIDCALL : D3DXERR_INVALIDDATA;
    }
    if (loaded.attributes.empty()) {
        qvplat::MeshMessage("%s: no faces", label);
        return D3DXERR_INVALIDDATA;
    }
    return MakeLoadedMeshAndMaterials(loaded, options, device, materials, numMaterials, mesh);
}

// Builds one Mesh without the matrices of the frames around it. sourceVertex leads from each built
// vertex to its number in the Mesh: with 4 vertices and a copy of vertex 2 it is {0, 1, 2, 3, 2}.
HRESULT qvplat::LoadXMeshObject(const xfile::Document& document, const xfile::Object& meshObject, const char* name,
                                DWORD options, IDirect3DDevice9* device, ID3DXBuffer** materials,
                                DWORD* numMaterials, ID3DXMesh** mesh, std::vector<DWORD>& sourceVertex) {
    if (!mesh) return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    if (materials) *materials = nullptr;
    if (numMaterials) *numMaterials = 0;
    LoadResult loaded;
    try {
        MeshBuilder(document, loaded).BuildMesh(meshObject);
    } catch (const LoadFault& fault) {
        MeshMessage("%s: %s", name ? name : "(memory)", fault.why);
        return std::strcmp(fault.why, "more than 65535 vertices") == 0 ? D3DERR_INVALIDCALL : D3DXERR_INVALIDDATA;
    }
    if (loaded.attributes.empty()) {
        MeshMessage("%s: no faces", name ? name : "(memory)");
        return D3DXERR_INVALIDDATA;
    }
    sourceVertex = loaded.sourceVertex;
    return MakeLoadedMeshAndMaterials(loaded, options, device, materials, numMaterials, mesh);
}

HRESULT D3DXLoadMeshFromX(const char* fileName, DWORD options, IDirect3DDevice9* device, ID3DXBuffer** adjacency,
                          ID3DXBuffer** materials, ID3DXBuffer** effectInstances, DWORD* numMaterials,
                          ID3DXMesh** mesh) {
    if (effectInstances) *effectInstances = nullptr;
    if (adjacency) *adjacency = nullptr;
    if (!fileName || !mesh) return D3DERR_INVALIDCALL;
    std::vector<std::uint8_t> bytes;
    if (!qvplat::ReadWholeFile(fileName, bytes)) return D3DERR_NOTFOUND;
    // The size goes on as a DWORD, and casting a larger one would drop its high bits.
    if (bytes.size() > 0xFFFFFFFFu) return D3DXERR_INVALIDDATA;
    HRESULT hr = D3DXLoadMeshFromXInMemory(bytes.data(), DWORD(bytes.size()), fileName, options, device, materials,
                                           numMaterials, mesh);
    if (SUCCEEDED(hr) && adjacency) {
        // One DWORD for each of a face's three edges. With 0.0f as epsilon, only vertices at the
        // same position count as joined.
        D3DXCreateBuffer((*mesh)->GetNumFaces() * 3 * sizeof(DWORD), adjacency);
        (*mesh)->GenerateAdjacency(0.0f, static_cast<DWORD*>((*adjacency)->GetBufferPointer()));
    }
    return hr;
}

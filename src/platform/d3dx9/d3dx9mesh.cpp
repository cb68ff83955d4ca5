// ID3DXMesh: the CPU mesh, its locks, attribute table, clone,
// adjacency, optimisation and drawing.
#include "platform/d3dx9/d3dx9mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

// Keeps a triangle mesh in CPU arrays (vertex bytes, 16-bit indices, one attribute id per face)
// and copies it into device buffers when it is drawn. Create checks the declaration and sizes the
// arrays, and callers then fill them through the locks. OptimizeInplace sorts faces by attribute
// and rebuilds the range table, which DrawSubset walks to issue its draw calls. A stale flag, set
// by writing locks and by optimisation, tells UploadForDraw to copy again. Adjacency and welding
// share one hash helper that finds equal byte keys.
UINT qvplat::MeshDeclTypeSize(BYTE type) {
    switch (type) {
    case D3DDECLTYPE_FLOAT1:
        return 4;
    case D3DDECLTYPE_FLOAT2:
        return 8;
    case D3DDECLTYPE_FLOAT3:
        return 12;
    case D3DDECLTYPE_FLOAT4:
        return 16;
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_UBYTE4N:
        return 4;
    // Zero doubles as a refusal: MeshDeclElements rejects a declaration holding such a type, so a
    // mesh's stored layout has a known size for each element.
    default:
        return 0;
    }
}

namespace {

using qvplat::MeshDeclTypeSize;

// The elements before the end marker; false for an unknown type or a second stream.
bool MeshDeclElements(const D3DVERTEXELEMENT9* decl, std::vector<D3DVERTEXELEMENT9>& out, DWORD& stride) {
    out.clear();
    stride = 0;
    // A null declaration skips the loop and fails. The marker must stand within the first 65
    // entries, so at most 64 elements are accepted and GetDeclaration has room to put the marker
    // back.
    for (int i = 0; decl && i < MAX_FVF_DECL_SIZE; ++i) {
        if (decl[i].Stream == 0xFF) return !out.empty();
        const UINT size = MeshDeclTypeSize(decl[i].Type);
        if (size == 0 || decl[i].Stream != 0) return false;
        out.push_back(decl[i]);
        // The stride is the furthest end of an element, not the sum of sizes, so gaps and any
        // order of offsets work: a FLOAT3 at 0 and a FLOAT2 at 24 give 32.
        stride = std::max<DWORD>(stride, decl[i].Offset + size);
    }
    return false;
}

// One range per run of equal attribute ids, as faces stand.
std::vector<D3DXATTRIBUTERANGE> MeshRunsTable(const std::vector<DWORD>& attributes, const std::vector<WORD>& indices) {
    // An id gets several ranges when its faces are not adjacent: attributes 0, 1, 0 give three
    // ranges, two of them for id 0.
    std::vector<D3DXATTRIBUTERANGE> table;
    for (DWORD face = 0; face < attributes.size(); ++face) {
        if (table.empty() || table.back().AttribId != attributes[face] ||
            table.back().FaceStart + table.back().FaceCount != face)
            table.push_back({attributes[face], face, 0, 0xFFFFFFFF, 0});
        D3DXATTRIBUTERANGE& range = table.back();
        ++range.FaceCount;
        for (int c = 0; c < 3; ++c) {
            const DWORD v = indices[face * 3 + c];
            // Widens the vertex span to include v. A new range starts at 0xFFFFFFFF with count 0,
            // so its first vertex always becomes the start. Indices 4, 7, 5 give start 4 with
            // counts 1, 4, 4; a later 2 moves the start to 2 and the count to 6.
            const DWORD end = range.VertexCount ? range.VertexStart + range.VertexCount : 0;
            const DWORD lo = std::min(range.VertexStart, v);
            range.VertexCount = std::max(end, v + 1) - lo;
            range.VertexStart = lo;
        }
    }
    return table;
}

// For each of `count` keys of `size` bytes (the i-th at data + i * stride), the index of
// the first key with the same bytes: an open-addressing table of indices.
std::vector<DWORD> FirstOfEqualKeys(const std::uint8_t* data, DWORD count, DWORD stride, DWORD size) {
    std::vector<DWORD> first(count);
    // At least twice as many slots as keys leaves empty ones, which ends every probe below. The
    // power of two lets a mask replace the modulo: 20 keys get 64 slots.
    std::size_t slots = 16;
    while (slots < std::size_t(count) * 2) slots *= 2;
    std::vector<DWORD> table(slots, 0); // index + 1; 0 is empty
    const std::hash<std::string_view> hash;
    for (DWORD v = 0; v < count; ++v) {
        const std::uint8_t* key = data + std::size_t(v) * stride;
        std::size_t slot = hash(std::string_view(reinterpret_cast<const char*>(key), size)) & (slots - 1);
        // Equal hashes are not enough, so the bytes are compared before a slot counts as a match.
        // Floats therefore match by bit pattern, not by value.
        while (table[slot] && std::memcmp(data + std::size_t(table[slot] - 1) * stride, key, size) != 0)
            slot = (slot + 1) & (slots - 1);
        if (!table[slot]) table[slot] = v + 1;
        // Keys are visited in ascending order, so the stored index is the lowest of its group and
        // first[v] is never greater than v.
        first[v] = table[slot] - 1;
    }
    return first;
}

// Directed edges grouped by their start, each group sorted by end and then by edge id
// (face * 3 + corner), so the first edge from a to b is found by a binary search.
class MeshEdgeIndex {
public:
    // Counting sort by start place: count the edges into the slot after their start, turn counts
    // into offsets, then scatter. Afterwards the edges leaving v lie in entries_ from start_[v] up
    // to start_[v + 1]. The indices must already be in range, since place is read without a check.
    MeshEdgeIndex(const std::vector<DWORD>& place, const std::vector<WORD>& indices) : start_(place.size() + 1, 0) {
        const DWORD edges = DWORD(indices.size());
        for (DWORD i = 0; i < edges; ++i) ++start_[From(place, indices, i) + 1];
        for (std::size_t v = 1; v < start_.size(); ++v) start_[v] += start_[v - 1];
        // A moving copy of the offsets, so that start_ itself still marks the group bounds once
        // the entries are placed.
        std::vector<DWORD> fill(start_.begin(), start_.end() - 1);
        entries_.resize(edges);
        for (DWORD i = 0; i < edges; ++i)
            entries_[fill[From(place, indices, i)]++] = (std::uint64_t(To(place, indices, i)) << 32) | i;
        // The end place sits in the high 32 bits and the edge id in the low 32, so a plain integer
        // sort orders by end and then by id.
        for (std::size_t v = 0; v + 1 < start_.size(); ++v)
            std::sort(entries_.begin() + start_[v], entries_.begin() + start_[v + 1]);
    }

    static DWORD From(const std::vector<DWORD>& place, const std::vector<WORD>& indices, DWORD edge) {
        return place[indices[edge]];
    }
    static DWORD To(const std::vector<DWORD>& place, const std::vector<WORD>& indices, DWORD edge) {
        // The next corner of the same face, wrapping round: edge 4 ends at corner 5, and edge 5
        // ends at corner 3.
        return place[indices[edge - edge % 3 + (edge % 3 + 1) % 3]];
    }

    // The lowest id of an edge from a to b, or 0xFFFFFFFF.
    DWORD Find(DWORD a, DWORD b) const {
        const auto begin = entries_.begin() + start_[a], end = entries_.begin() + start_[a + 1];
        // The search key has id 0 in its low half, so it lands on the lowest id among the edges
        // that end at b.
        const auto it = std::lower_bound(begin, end, std::uint64_t(b) << 32);
        return it != end && DWORD(*it >> 32) == b ? DWORD(*it) : 0xFFFFFFFF;
    }

private:
    // Offsets into entries_, one more than there are places, so the last group has an end too.
    std::vector<DWORD> start_;
    std::vector<std::uint64_t> entries_;
};

} // namespace

// The device pointer is stored without a reference of its own, and the destructor releases only
// the buffers and the declaration.
ID3DXMesh::ID3DXMesh(DWORD options, std::vector<D3DVERTEXELEMENT9> decl, DWORD stride, IDirect3DDevice9* device)
    : IUnknown(qvplat::D3DKind::Mesh), options_(options), decl_(std::move(decl)), stride_(stride), device_(device) {}

ID3DXMesh::~ID3DXMesh() {
    ReleaseDeviceCopies();
}

HRESULT ID3DXMesh::Create(DWORD numFaces, DWORD numVertices, DWORD options, const D3DVERTEXELEMENT9* decl,
                          IDirect3DDevice9* device, ID3DXMesh** mesh) {
    if (!mesh) return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    std::vector<D3DVERTEXELEMENT9> elements;
    DWORD stride = 0;
    // Indices are 16-bit, so the 32-bit option is refused and the vertex count is capped at
    // 65,535.
    if (!MeshDeclElements(decl, elements, stride) || (options & D3DXMESH_32BIT) || numVertices > 0xFFFF)
        return D3DERR_INVALIDCALL;
    ID3DXMesh* made = new ID3DXMesh(options, std::move(elements), stride, device);
    // Everything starts at zero: until the caller writes the arrays, every face uses vertex 0
    // three times and has attribute 0.
    made->vertices_.assign(std::size_t(numVertices) * stride, 0);
    made->indices_.assign(std::size_t(numFaces) * 3, 0);
    made->attributes_.assign(numFaces, 0);
    *mesh = made;
    return D3D_OK;
}

HRESULT ID3DXMesh::GetDeclaration(D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE]) const {
    if (!decl) return D3DERR_INVALIDCALL;
    std::copy(decl_.begin(), decl_.end(), decl);
    decl[decl_.size()] = D3DDECL_END();
    return D3D_OK;
}

// The caller gets a reference and must release it. On failure *device is left untouched, so
// callers should set it to null first.
HRESULT ID3DXMesh::GetDevice(IDirect3DDevice9** device) {
    if (!device || !device_) return D3DERR_INVALIDCALL;
    *device = device_;
    device_->AddRef();
    return D3D_OK;
}

HRESULT ID3DXMesh::LockVertexBuffer(DWORD flags, void** data) {
    if (!data) return D3DERR_INVALIDCALL;
    // The mark is set when locking, as unlocking does nothing. Writes must be finished before the
    // next DrawSubset, which clears it. The pointer is good until OptimizeInplace replaces the
    // arrays.
    if (!(flags & D3DLOCK_READONLY)) glStale_ = true;
    *data = vertices_.data();
    return D3D_OK;
}

HRESULT ID3DXMesh::LockIndexBuffer(DWORD flags, void** data) {
    if (!data) return D3DERR_INVALIDCALL;
    if (!(flags & D3DLOCK_READONLY)) glStale_ = true;
    *data = indices_.data();
    return D3D_OK;
}

// Attribute ids are never uploaded, so the device copy stays valid. While table_ is not empty,
// DrawSubset follows it and not ids changed here.
HRESULT ID3DXMesh::LockAttributeBuffer(DWORD, DWORD** data) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = attributes_.data();
    return D3D_OK;
}

HRESULT ID3DXMesh::GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) const {
    if (!size) return D3DERR_INVALIDCALL;
    // Copies no more than the caller's *size, then reports the full number: with room for 2 and a
    // table of 5, two are copied and *size becomes 5.
    if (table) std::copy_n(table_.begin(), std::min<std::size_t>(*size, table_.size()), table);
    *size = DWORD(table_.size());
    return D3D_OK;
}

// A size of 0 empties the table, and DrawSubset then works out the ranges from the attributes on
// each call.
HRESULT ID3DXMesh::SetAttributeTable(const D3DXATTRIBUTERANGE* table, DWORD size) {
    if (!table && size) return D3DERR_INVALIDCALL;
    table_.assign(table, table + size);
    return D3D_OK;
}

int ID3DXMesh::FindElement(BYTE usage, BYTE usageIndex) const {
    for (const D3DVERTEXELEMENT9& e : decl_)
        if (e.Usage == usage && e.UsageIndex == usageIndex) return e.Offset;
    return -1;
}

HRESULT ID3DXMesh::CloneMesh(DWORD options, const D3DVERTEXELEMENT9* decl, IDirect3DDevice9* device,
                             ID3DXMesh** clone) {
    HRESULT hr = Create(GetNumFaces(), GetNumVertices(), options, decl, device, clone);
    if (FAILED(hr)) return hr;
    ID3DXMesh* out = *clone;
    const DWORD count = GetNumVertices();
    for (const D3DVERTEXELEMENT9& to : out->decl_) {
        for (const D3DVERTEXELEMENT9& from : decl_) {
            if (from.Usage != to.Usage || from.UsageIndex != to.UsageIndex) continue;
            // The smaller size bounds the copy: FLOAT3 to FLOAT2 drops z, while FLOAT2 to FLOAT3
            // leaves the third component at the zero Create put there.
            const UINT bytes = std::min(MeshDeclTypeSize(from.Type), MeshDeclTypeSize(to.Type));
            for (DWORD v = 0; v < count; ++v)
                std::memcpy(&out->vertices_[v * out->stride_ + to.Offset], &vertices_[v * stride_ + from.Offset],
                            bytes);
            break;
        }
    }
    // Vertex count and order are unchanged, so indices, attributes and ranges carry over as they
    // are.
    out->indices_ = indices_;
    out->attributes_ = attributes_;
    out->table_ = table_;
    return D3D_OK;
}

// Two faces are neighbours when one has an edge from a to b and the other from b to a. Edges are
// compared by place, not by index, so faces still meet along a seam where vertices are split. The
// output needs three entries per face.
HRESULT ID3DXMesh::GenerateAdjacency(float epsilon, DWORD* adjacency) {
    if (!adjacency) return D3DERR_INVALIDCALL;
    const int position = FindElement(D3DDECLUSAGE_POSITION, 0);
    // Vertices at one place share a key; positions closer than epsilon are snapped together.
    const DWORD count = GetNumVertices();
    std::vector<float> snapped(std::size_t(count) * 3, 0.0f);
    for (DWORD v = 0; position >= 0 && v < count; ++v) {
        float* p = &snapped[std::size_t(v) * 3];
        std::memcpy(p, &vertices_[v * stride_ + DWORD(position)], 3 * sizeof(float));
        // With an epsilon, each coordinate becomes its grid cell number: at 0.5, 1.2 and 1.4 both
        // give 2, and 1.6 gives 3. Signed zeros must be unified because the keys are compared as
        // bytes.
        for (int c = 0; c < 3; ++c) p[c] = (epsilon > 0.0f ? std::floor(p[c] / epsilon) : p[c]) + 0.0f; // -0 is +0
    }
    const std::vector<DWORD> place = FirstOfEqualKeys(reinterpret_cast<const std::uint8_t*>(snapped.data()), count,
                                                      3 * sizeof(float), 3 * sizeof(float));
    // Must come before the edge index is built, which uses these values as subscripts.
    for (const WORD index : indices_)
        if (index >= count) return D3DERR_INVALIDCALL;
    const MeshEdgeIndex edges(place, indices_);
    for (DWORD edge = 0; edge < indices_.size(); ++edge) {
        const DWORD from = MeshEdgeIndex::From(place, indices_, edge), to = MeshEdgeIndex::To(place, indices_, edge);
        const DWORD across = edges.Find(to, from);
        // An edge id divided by 3 is its face, so edge 7 belongs to face 2. A match inside the
        // same face, as a collapsed edge can give, counts as no neighbour. Where several faces
        // qualify, the lowest edge id wins.
        adjacency[edge] = across != 0xFFFFFFFF && across / 3 != edge / 3 ? across / 3 : 0xFFFFFFFF;
    }
    return D3D_OK;
}

HRESULT ID3DXMesh::OptimizeInplace(DWORD, const DWORD*, DWORD* adjacencyOut, DWORD* faceRemap,
                                   ID3DXBuffer** vertexRemap) {
    const DWORD faces = GetNumFaces();
    std::vector<DWORD> order(faces);
    for (DWORD f = 0; f < faces; ++f) order[f] = f;
    // Sorts face numbers, not faces, so order also serves as the face remap. Attributes 1, 0, 1, 0
    // give order 1, 3, 0, 2.
    std::stable_sort(order.begin(), order.end(), [&](DWORD a, DWORD b) { return attributes_[a] < attributes_[b]; });
    // Vertices in first-use order; unused ones are dropped.
    const DWORD count = GetNumVertices();
    // 0xFFFFFFFF marks an old vertex not yet used by a face. The two arrays are inverses: newIndex
    // goes from old to new, oldOfNew from new to old.
    std::vector<DWORD> newIndex(count, 0xFFFFFFFF), oldOfNew;
    std::vector<WORD> indices(indices_.size());
    std::vector<DWORD> attributes(faces);
    for (DWORD f = 0; f < faces; ++f) {
        attributes[f] = attributes_[order[f]];
        for (int c = 0; c < 3; ++c) {
            const WORD old = indices_[order[f] * 3 + c];
            // The results are built in local arrays, so this return leaves the mesh as it was.
            if (old >= count) return D3DERR_INVALIDCALL;
            if (newIndex[old] == 0xFFFFFFFF) {
                newIndex[old] = DWORD(oldOfNew.size());
                oldOfNew.push_back(old);
            }
            indices[f * 3 + c] = WORD(newIndex[old]);
        }
    }
    std::vector<std::uint8_t> vertices(oldOfNew.size() * stride_);
    for (DWORD v = 0; v < oldOfNew.size(); ++v)
        std::memcpy(&vertices[v * stride_], &vertices_[oldOfNew[v] * stride_], stride_);
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    attributes_ = std::move(attributes);
    // One range per attribute id, ascending (the faces are sorted, so runs are ids).
    table_ = MeshRunsTable(attributes_, indices_);
    glStale_ = true;
    if (faceRemap) std::copy(order.begin(), order.end(), faceRemap);
    if (vertexRemap) {
        D3DXCreateBuffer(DWORD(oldOfNew.size() * sizeof(DWORD)), vertexRemap);
        std::memcpy((*vertexRemap)->GetBufferPointer(), oldOfNew.data(), oldOfNew.size() * sizeof(DWORD));
    }
    // Runs after the arrays are replaced, so the result is in the new face order; epsilon 0 joins
    // only exactly equal positions.
    if (adjacencyOut) GenerateAdjacency(0.0f, adjacencyOut);
    return D3D_OK;
}

void ID3DXMesh::ReleaseDeviceCopies() {
    if (glVertices_) glVertices_->Release();
    if (glIndices_) glIndices_->Release();
    if (glDecl_) glDecl_->Release();
    // Cleared pointers make a second call harmless and let UploadForDraw create the objects again.
    glVertices_ = nullptr;
    glIndices_ = nullptr;
    glDecl_ = nullptr;
}

bool ID3DXMesh::UploadForDraw() {
    if (!glStale_ && glVertices_) return true;
    if (vertices_.empty() || indices_.empty()) return false;
    // The layout never changes after construction, so one declaration serves every later upload.
    if (!glDecl_) {
        std::vector<D3DVERTEXELEMENT9> decl = decl_;
        decl.push_back(D3DDECL_END());
        if (FAILED(device_->CreateVertexDeclaration(decl.data(), &glDecl_))) return false;
    }
    const UINT vertexBytes = UINT(vertices_.size()), indexBytes = UINT(indices_.size() * sizeof(WORD));
    // An existing buffer is kept at its first size. That is enough because the arrays do not grow
    // once drawn: OptimizeInplace can only drop vertices and keeps the number of indices.
    if (!glVertices_ && FAILED(device_->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                                                            &glVertices_, nullptr)))
        return false;
    if (!glIndices_ && FAILED(device_->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                                          D3DPOOL_MANAGED, &glIndices_, nullptr)))
        return false;
    void* data = nullptr;
    if (FAILED(glVertices_->Lock(0, 0, &data, 0))) return false;
    std::memcpy(data, vertices_.data(), vertexBytes);
    glVertices_->Unlock();
    if (FAILED(glIndices_->Lock(0, 0, &data, 0))) return false;
    std::memcpy(data, indices_.data(), indexBytes);
    glIndices_->Unlock();
    // Cleared only after both copies succeed, so a failed upload is tried again at the next draw.
    glStale_ = false;
    return true;
}

HRESULT ID3DXMesh::DrawSubset(DWORD attribId) {
    if (!device_) return D3DERR_INVALIDCALL;
    const std::vector<D3DXATTRIBUTERANGE> runs = table_.empty() ? MeshRunsTable(attributes_, indices_) : table_;
    bool any = false;
    // Checked before uploading, so an id without faces succeeds without touching the device, even
    // on an empty mesh.
    for (const D3DXATTRIBUTERANGE& range : runs) any = any || (range.AttribId == attribId && range.FaceCount);
    if (!any) return D3D_OK;
    if (!UploadForDraw()) return D3DERR_INVALIDCALL;
    device_->SetVertexDeclaration(glDecl_);
    device_->SetStreamSource(0, glVertices_, 0, stride_);
    device_->SetIndices(glIndices_);
    // One id can own several ranges when the faces are unsorted, and each takes its own draw call.
    // A range starting at face 4 begins at index 12.
    for (const D3DXATTRIBUTERANGE& range : runs) {
        if (range.AttribId != attribId || range.FaceCount == 0) continue;
        HRESULT hr = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, range.VertexStart, range.VertexCount,
                                                   range.FaceStart * 3, range.FaceCount);
        if (FAILED(hr)) return hr;
    }
    return D3D_OK;
}

HRESULT D3DXCleanMesh(DWORD, ID3DXMesh* in, const DWORD*, ID3DXMesh** out, DWORD* adjacencyOut, ID3DXBuffer** errors) {
    if (errors) *errors = nullptr;
    if (!in || !out) return D3DERR_INVALIDCALL;
    D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE];
    in->GetDeclaration(decl);
    // Stays null when the mesh has no device, since GetDevice then fails without writing; the copy
    // is made without one as well.
    IDirect3DDevice9* device = nullptr;
    in->GetDevice(&device);
    HRESULT hr = in->CloneMesh(in->GetOptions(), decl, device, out);
    if (device) device->Release();
    if (SUCCEEDED(hr) && adjacencyOut) (*out)->GenerateAdjacency(0.0f, adjacencyOut);
    return hr;
}

HRESULT D3DXWeldVertices(ID3DXMesh* mesh, DWORD, const D3DXWELDEPSILONS*, const DWORD*, DWORD* adjacencyOut,
                         DWORD* faceRemap, ID3DXBuffer** vertexRemap) {
    if (!mesh) return D3DERR_INVALIDCALL;
    std::uint8_t* vertices = nullptr;
    WORD* indices = nullptr;
    // Locking without the read-only flag marks the device copy stale, which the index rewrite
    // below needs.
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices));
    mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices));
    const DWORD stride = mesh->GetNumBytesPerVertex(), count = mesh->GetNumVertices();
    // The key is the whole vertex, so two vertices merge only if every element matches bit for
    // bit.
    const std::vector<DWORD> target = FirstOfEqualKeys(vertices, count, stride, stride);
    // If vertices 3 and 9 are identical, index 9 becomes 3. Vertex 9 keeps its slot until
    // OptimizeInplace drops it as unused.
    for (DWORD i = 0; i < mesh->GetNumFaces() * 3; ++i)
        if (indices[i] < count) indices[i] = WORD(target[indices[i]]);
    // Welding neither removes nor reorders faces, so the face remap is the identity.
    if (faceRemap)
        for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) faceRemap[f] = f;
    if (vertexRemap) {
        D3DXCreateBuffer(count * sizeof(DWORD), vertexRemap);
        std::memcpy((*vertexRemap)->GetBufferPointer(), target.data(), count * sizeof(DWORD));
    }
    if (adjacencyOut) mesh->GenerateAdjacency(0.0f, adjacencyOut);
    return D3D_OK;
}

HRESULT D3DXValidMesh(ID3DXMesh* mesh, const DWORD*, ID3DXBuffer** errors) {
    if (errors) *errors = nullptr;
    if (!mesh) return D3DERR_INVALIDCALL;
    WORD* indices = nullptr;
    // A read-only lock, so validating does not force another upload.
    mesh->LockIndexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&indices));
    const DWORD count = mesh->GetNumVertices();
    for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) {
        const WORD a = indices[f * 3], b = indices[f * 3 + 1], c = indices[f * 3 + 2];
        // Corners are compared by index, not by position: a face with two separate vertices at one
        // place passes, but fails once welding has merged them.
        if (a >= count || b >= count || c >= count || a == b || b == c || a == c) return D3DXERR_INVALIDMESH;
    }
    return D3D_OK;
}

/*
 * Converts per-bone vertex weights into a mesh that a palette-indexed vertex shader can draw. The
 * skin object stores, for each bone, a name, an offset matrix and parallel lists of vertices and
 * weights. The conversion turns these lists round into influences per vertex, keeps the strongest
 * four, and splits the faces into groups whose bones fit the palette. It then duplicates vertices
 * per group, since a palette slot has meaning only inside its own group. The bones' influences and
 * the minimum weight must be set before converting, because the result is a separate mesh that
 * later changes do not reach.
 */
#include "platform/d3dx9/d3dx9skin.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <set>

namespace {

// Four, because the blended layout has one FLOAT4 of weights and one UBYTE4 of slots per vertex.
constexpr int kSkinMaxInfluences = 4;

struct SkinInfluence {
    DWORD bone;
    float weight;
};

// The strongest influences of one vertex (at most four), weights summing to 1.
using VertexInfluences = std::vector<SkinInfluence>;

void NormaliseInfluences(VertexInfluences& influences) {
    std::stable_sort(influences.begin(), influences.end(),
                     [](const SkinInfluence& a, const SkinInfluence& b) { return a.weight > b.weight; });
    if (influences.size() > kSkinMaxInfluences) influences.resize(kSkinMaxInfluences);
    float sum = 0.0f;
    for (const SkinInfluence& i : influences) sum += i.weight;
    // An empty list has a sum of zero and must not be divided.
    if (sum > 0.0f)
        for (SkinInfluence& i : influences) i.weight /= sum;
}

// One attribute group being built: its material, its bones in palette order, its faces.
struct SkinGroup {
    DWORD attribId;
    std::vector<DWORD> bones;
    std::vector<DWORD> faces;
};

// The set removes bones shared between corners, so a face needs between 0 and 12 bones.
void AddFaceBones(const std::vector<VertexInfluences>& influences, const WORD* corners, std::set<DWORD>& bones) {
    for (int c = 0; c < 3; ++c)
        for (const SkinInfluence& i : influences[corners[c]]) bones.insert(i.bone);
}

// Faces of each material in order, a new group whenever the next face would need more
// bones than the palette holds.
std::vector<SkinGroup> GroupFaces(const std::vector<VertexInfluences>& influences, const WORD* indices,
                                  const DWORD* attributes, DWORD numFaces, DWORD paletteSize) {
    // The map visits materials in rising attribute order, while faces of one material keep their
    // order in the mesh.
    std::map<DWORD, std::vector<DWORD>> facesOfMaterial;
    for (DWORD f = 0; f < numFaces; ++f) facesOfMaterial[attributes[f]].push_back(f);
    std::vector<SkinGroup> groups;
    for (const auto& [attrib, faces] : facesOfMaterial) {
        SkinGroup current{attrib, {}, {}};
        for (DWORD f : faces) {
            std::set<DWORD> needed;
            AddFaceBones(influences, indices + f * 3, needed);
            // The merge is tried on a copy, so the current group keeps its old palette if the face
            // turns out not to fit. New bones go to the end, which leaves the slots already given
            // unchanged.
            std::vector<DWORD> merged = current.bones;
            for (DWORD bone : needed)
                if (std::find(merged.begin(), merged.end(), bone) == merged.end()) merged.push_back(bone);
            // With a palette of 4, a group holding bones 0, 1, 2 and a face needing 2, 3, 4 would
            // reach 5 bones, so the group is closed and the face starts a new one with 2, 3, 4. A
            // group without faces is not closed: a face that is too large by itself still gets a
            // group, and the caller detects it by its bone count.
            if (merged.size() > paletteSize && !current.faces.empty()) {
                groups.push_back(std::move(current));
                // The old group was moved from, so it must be given a fresh value before it is
                // used again.
                current = SkinGroup{attrib, {}, {}};
                merged.assign(needed.begin(), needed.end());
            }
            current.bones = std::move(merged);
            current.faces.push_back(f);
        }
        if (!current.faces.empty()) groups.push_back(std::move(current));
    }
    return groups;
}

// The input layout with blend weights (FLOAT4) and palette indices (UBYTE4) after the position.
std::vector<D3DVERTEXELEMENT9> BlendedDeclaration(const D3DVERTEXELEMENT9* input, DWORD& blendOffset) {
    std::vector<D3DVERTEXELEMENT9> out;
    WORD offset = 0;
    blendOffset = 0;
    for (const D3DVERTEXELEMENT9* e = input; e->Stream != 0xFF; ++e) {
        // Old blend elements are dropped, because the layout gets its own pair and two elements
        // with the same usage would clash.
        if (e->Usage == D3DDECLUSAGE_BLENDWEIGHT || e->Usage == D3DDECLUSAGE_BLENDINDICES) continue;
        D3DVERTEXELEMENT9 copy = *e;
        // Offsets are recomputed so that the elements lie packed one after another. A FLOAT3
        // position ends at 12, which puts the weights at 12, the slots at 28 and the next element
        // at 32.
        copy.Offset = offset;
        out.push_back(copy);
        offset = WORD(offset + qvplat::MeshDeclTypeSize(e->Type));
        if (e->Usage == D3DDECLUSAGE_POSITION && e->UsageIndex == 0) {
            blendOffset = offset;
            out.push_back({0, offset, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDWEIGHT, 0});
            out.push_back({0, WORD(offset + 16), D3DDECLTYPE_UBYTE4, D3DDECLMETHOD_DEFAULT,
                           D3DDECLUSAGE_BLENDINDICES, 0});
            offset = WORD(offset + 20);
        }
    }
    out.push_back(D3DDECL_END());
    return out;
}

// Copies a source vertex into the blended layout element by element.
void CopyVertexElements(const std::vector<D3DVERTEXELEMENT9>& from, const std::uint8_t* source,
                        const std::vector<D3DVERTEXELEMENT9>& to, std::uint8_t* target) {
    // Elements are matched by usage and usage index, since their offsets differ between the two
    // layouts. A target element without a match is left untouched. Blend data in the source can
    // match as well, so the caller must write the new weights and slots after this copy.
    for (const D3DVERTEXELEMENT9& t : to) {
        if (t.Stream == 0xFF) break;
        for (const D3DVERTEXELEMENT9& f : from) {
            if (f.Stream == 0xFF) break;
            if (f.Usage != t.Usage || f.UsageIndex != t.UsageIndex) continue;
            std::memcpy(target + t.Offset, source + f.Offset, qvplat::MeshDeclTypeSize(f.Type));
            break;
        }
    }
}

} // namespace

// Bones start with identity offsets and no influences. The bone count is fixed here, as no method
// resizes the list.
ID3DXSkinInfo::ID3DXSkinInfo(DWORD numVertices, DWORD numBones)
    : IUnknown(qvplat::D3DKind::SkinInfo), numVertices_(numVertices), bones_(numBones) {
    for (Bone& bone : bones_) D3DXMatrixIdentity(&bone.offset);
}

// An unnamed bone gives null, whereas a bone given an empty name gives an empty string; the named
// flag tells them apart. The pointer refers to the stored string and does not outlast a new name
// for that bone.
LPCSTR ID3DXSkinInfo::GetBoneName(DWORD bone) const {
    return bone < bones_.size() && bones_[bone].named ? bones_[bone].name.c_str() : nullptr;
}

HRESULT ID3DXSkinInfo::SetBoneName(DWORD bone, LPCSTR name) {
    if (bone >= bones_.size() || !name) return D3DERR_INVALIDCALL;
    bones_[bone].name = name;
    bones_[bone].named = true;
    return D3D_OK;
}

// Returns the stored matrix itself, so writing through the pointer changes the bone. It stays
// valid as long as the skin object, because the bone list does not grow.
D3DXMATRIX* ID3DXSkinInfo::GetBoneOffsetMatrix(DWORD bone) {
    return bone < bones_.size() ? &bones_[bone].offset : nullptr;
}

HRESULT ID3DXSkinInfo::SetBoneOffsetMatrix(DWORD bone, const D3DXMATRIX* offset) {
    if (bone >= bones_.size() || !offset) return D3DERR_INVALIDCALL;
    bones_[bone].offset = *offset;
    return D3D_OK;
}

// Replaces the bone's earlier influences instead of adding to them; a count of zero clears them.
HRESULT ID3DXSkinInfo::SetBoneInfluence(DWORD bone, DWORD numInfluences, const DWORD* vertices,
                                        const float* weights) {
    if (bone >= bones_.size() || (numInfluences && (!vertices || !weights))) return D3DERR_INVALIDCALL;
    // All indices are checked before anything is stored, so a refused call leaves the old
    // influences intact. The other methods index per-vertex arrays with these values without
    // checking again.
    for (DWORD i = 0; i < numInfluences; ++i)
        if (vertices[i] >= numVertices_) return D3DERR_INVALIDCALL;
    bones_[bone].vertices.assign(vertices, vertices + numInfluences);
    bones_[bone].weights.assign(weights, weights + numInfluences);
    return D3D_OK;
}

DWORD ID3DXSkinInfo::GetNumBoneInfluences(DWORD bone) const {
    return bone < bones_.size() ? DWORD(bones_[bone].vertices.size()) : 0;
}

// Both arrays must have room for GetNumBoneInfluences entries, as no size is passed in.
HRESULT ID3DXSkinInfo::GetBoneInfluence(DWORD bone, DWORD* vertices, float* weights) const {
    if (bone >= bones_.size() || !vertices || !weights) return D3DERR_INVALIDCALL;
    std::copy(bones_[bone].vertices.begin(), bones_[bone].vertices.end(), vertices);
    std::copy(bones_[bone].weights.begin(), bones_[bone].weights.end(), weights);
    return D3D_OK;
}

// Turns the per-bone lists into a count for each vertex and takes the largest. The count is not
// limited to four, so it can exceed what the conversion reports.
HRESULT ID3DXSkinInfo::GetMaxVertexInfluences(DWORD* maxInfluences) const {
    if (!maxInfluences) return D3DERR_INVALIDCALL;
    std::vector<DWORD> counts(numVertices_, 0);
    for (const Bone& bone : bones_)
        for (std::size_t i = 0; i < bone.vertices.size(); ++i)
            if (bone.weights[i] >= minInfluence_) ++counts[bone.vertices[i]];
    *maxInfluences = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    return D3D_OK;
}

// The minimum is applied when influences are read, not when they are stored, so lowering it later
// brings weaker influences back.
HRESULT ID3DXSkinInfo::SetMinBoneInfluence(float minInfluence) {
    minInfluence_ = minInfluence;
    return D3D_OK;
}

HRESULT ID3DXSkinInfo::ConvertToIndexedBlendedMesh(ID3DXMesh* mesh, DWORD options, DWORD paletteSize,
                                                   const DWORD*, DWORD* adjacencyOut, DWORD* faceRemap,
                                                   ID3DXBuffer** vertexRemap, DWORD* maxFaceInfl,
                                                   DWORD* numBoneCombinations, ID3DXBuffer** boneCombinationTable,
                                                   ID3DXMesh** out) {
    // A slot is stored in one byte, hence the upper limit of 256. The vertex counts must agree
    // because the influences are indexed by the mesh's vertex numbers.
    if (!mesh || !out || paletteSize == 0 || paletteSize > kSkinMaxPaletteSize || mesh->GetNumVertices() != numVertices_)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Outputs are cleared before the work starts, so a later failure leaves null in them. The
    // vertex remap stays null on success too.
    if (vertexRemap) *vertexRemap = nullptr;
    if (boneCombinationTable) *boneCombinationTable = nullptr;

    // Bones are walked in rising order, which decides which bone wins when weights are equal.
    // Weights of zero or less are skipped even if the minimum would admit them, so each non-empty
    // list has a positive sum.
    std::vector<VertexInfluences> influences(numVertices_);
    for (DWORD b = 0; b < bones_.size(); ++b)
        for (std::size_t i = 0; i < bones_[b].vertices.size(); ++i)
            if (bones_[b].weights[i] >= minInfluence_ && bones_[b].weights[i] > 0.0f)
                influences[bones_[b].vertices[i]].push_back({b, bones_[b].weights[i]});
    // Starts at 1, so a mesh without influences still reports one per vertex.
    DWORD mostInfluences = 1;
    for (VertexInfluences& v : influences) {
        NormaliseInfluences(v);
        mostInfluences = std::max<DWORD>(mostInfluences, DWORD(v.size()));
    }

    std::uint8_t* vertices = nullptr;
    WORD* indices = nullptr;
    DWORD* attributes = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&vertices));
    mesh->LockIndexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&indices));
    mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes);
    const DWORD numFaces = mesh->GetNumFaces();
    const std::vector<SkinGroup> groups = GroupFaces(influences, indices, attributes, numFaces, paletteSize);
    for (const SkinGroup& group : groups)
        if (group.bones.size() > paletteSize) return D3DERR_INVALIDCALL; // one face needs more bones

    // Each group gets its own copies of the vertices it uses: their indices are its palette slots.
    D3DVERTEXELEMENT9 inputDecl[MAX_FVF_DECL_SIZE];
    mesh->GetDeclaration(inputDecl);
    DWORD blendOffset = 0;
    const std::vector<D3DVERTEXELEMENT9> decl = BlendedDeclaration(inputDecl, blendOffset);
    std::vector<std::pair<DWORD, DWORD>> newVertices; // (group, source vertex)
    std::vector<WORD> newIndices;
    std::vector<DWORD> newAttributes;
    std::vector<D3DXATTRIBUTERANGE> ranges;
    for (DWORD g = 0; g < groups.size(); ++g) {
        // Begins empty for each group, so a vertex used by two groups is copied twice, each copy
        // with slots for its own palette. Within a group, corners that share a source vertex share
        // the copy.
        std::map<DWORD, DWORD> copyOf;
        D3DXATTRIBUTERANGE range{g, DWORD(newAttributes.size()), DWORD(groups[g].faces.size()),
                                 DWORD(newVertices.size()), 0};
        for (DWORD f : groups[g].faces) {
            for (int c = 0; c < 3; ++c) {
                const DWORD source = indices[f * 3 + c];
                // The candidate index is the position the next new vertex would take; if the
                // source is already known, emplace keeps the earlier index.
                auto [it, added] = copyOf.emplace(source, DWORD(newVertices.size()));
                if (added) newVertices.push_back({g, source});
                // Indices are 16 bits wide, and a larger value would wrap round to a wrong vertex.
                if (it->second > 0xFFFF) return D3DERR_INVALIDCALL;
                newIndices.push_back(WORD(it->second));
            }
            newAttributes.push_back(g);
        }
        // A group's vertices are appended without a gap, so the count is simply the growth since
        // its start.
        range.VertexCount = DWORD(newVertices.size()) - range.VertexStart;
        ranges.push_back(range);
    }
    if (newVertices.size() > 0xFFFF) return D3DERR_INVALIDCALL;

    ID3DXMesh* result = nullptr;
    // The 32-bit index flag is removed because the indices are written below as WORDs.
    HRESULT hr = ID3DXMesh::Create(numFaces, DWORD(newVertices.size()), options & ~DWORD(D3DXMESH_32BIT),
                                   decl.data(), nullptr, &result);
    if (FAILED(hr)) return hr;
    std::uint8_t* target = nullptr;
    result->LockVertexBuffer(0, reinterpret_cast<void**>(&target));
    const DWORD inStride = mesh->GetNumBytesPerVertex(), outStride = result->GetNumBytesPerVertex();
    const std::vector<D3DVERTEXELEMENT9> inputElements(inputDecl, inputDecl + MAX_FVF_DECL_SIZE);
    for (std::size_t v = 0; v < newVertices.size(); ++v) {
        const auto [g, source] = newVertices[v];
        std::uint8_t* vertex = target + v * outStride;
        CopyVertexElements(inputElements, vertices + std::size_t(source) * inStride, decl, vertex);
        float weights[4] = {0, 0, 0, 0};
        BYTE slots[4] = {0, 0, 0, 0};
        const std::vector<DWORD>& palette = groups[g].bones;
        for (std::size_t i = 0; i < influences[source].size(); ++i) {
            weights[i] = influences[source][i].weight;
            // The slot is the bone's position in the group's palette: with palette 7, 3, 9, bone 9
            // gets slot 2. The search succeeds because GroupFaces added the bones of every corner
            // in the group.
            slots[i] = BYTE(std::find(palette.begin(), palette.end(), influences[source][i].bone) - palette.begin());
        }
        // Weights that are all zero would collapse the vertex when blended, so a vertex without
        // influences follows slot 0 fully.
        if (influences[source].empty()) weights[0] = 1.0f;
        std::memcpy(vertex + blendOffset, weights, sizeof weights);
        std::memcpy(vertex + blendOffset + 16, slots, sizeof slots);
    }
    WORD* outIndices = nullptr;
    DWORD* outAttributes = nullptr;
    result->LockIndexBuffer(0, reinterpret_cast<void**>(&outIndices));
    std::copy(newIndices.begin(), newIndices.end(), outIndices);
    result->LockAttributeBuffer(0, &outAttributes);
    std::copy(newAttributes.begin(), newAttributes.end(), outAttributes);
    result->SetAttributeTable(ranges.data(), DWORD(ranges.size()));

    if (boneCombinationTable) {
        // One buffer holds the combination records first and then paletteSize bone numbers per
        // group. With 3 groups and a palette of 16, the numbers of group 2 begin at entry 32. The
        // BoneId pointers point into this buffer and die with it.
        const std::size_t header = groups.size() * sizeof(D3DXBONECOMBINATION);
        auto* buffer = new ID3DXBuffer(std::max<std::size_t>(header + groups.size() * paletteSize * sizeof(DWORD), 1));
        auto* combinations = static_cast<D3DXBONECOMBINATION*>(buffer->GetBufferPointer());
        auto* boneIds = reinterpret_cast<DWORD*>(static_cast<std::uint8_t*>(buffer->GetBufferPointer()) + header);
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const D3DXATTRIBUTERANGE& r = ranges[g];
            combinations[g] = {groups[g].attribId, r.FaceStart, r.FaceCount, r.VertexStart, r.VertexCount,
                               boneIds + g * paletteSize};
            for (DWORD k = 0; k < paletteSize; ++k)
                combinations[g].BoneId[k] = k < groups[g].bones.size() ? groups[g].bones[k] : UINT_MAX;
        }
        *boneCombinationTable = buffer;
    }
    if (numBoneCombinations) *numBoneCombinations = DWORD(groups.size());
    if (maxFaceInfl) *maxFaceInfl = mostInfluences;
    if (adjacencyOut) std::fill(adjacencyOut, adjacencyOut + std::size_t(numFaces) * 3, 0xFFFFFFFFu);
    // Entry n gives the source face of new face n: groups with faces 0, 2 and then 1 produce 0, 2,
    // 1. The order must match the loop that wrote the indices.
    if (faceRemap) {
        DWORD at = 0;
        for (const SkinGroup& group : groups)
            for (DWORD f : group.faces) faceRemap[at++] = f;
    }
    *out = result;
    return D3D_OK;
}

HRESULT D3DXCreateSkinInfo(DWORD numVertices, const D3DVERTEXELEMENT9* decl, DWORD numBones,
                           ID3DXSkinInfo** skinInfo) {
    if (!skinInfo) return D3DERR_INVALIDCALL;
    *skinInfo = nullptr;
    if (!decl) return D3DERR_INVALIDCALL;
    *skinInfo = new ID3DXSkinInfo(numVertices, numBones);
    return D3D_OK;
}

// Skin information (bones, their offset matrices and vertex influences) and the
// conversion of a mesh for indexed matrix-palette skinning.
#pragma once

#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9mesh.h"

// One attribute group of a converted mesh: its faces and vertices, the material it
// draws with and, per palette slot, the bone whose matrix goes there (UINT_MAX unused).
struct D3DXBONECOMBINATION {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
    DWORD* BoneId;
};

class ID3DXSkinInfo : public IUnknown {
public:
    ID3DXSkinInfo(DWORD numVertices, DWORD numBones);

    DWORD GetNumBones() const { return DWORD(bones_.size()); }
    LPCSTR GetBoneName(DWORD bone) const;
    HRESULT SetBoneName(DWORD bone, LPCSTR name);
    // Null for a bone out of range.
    D3DXMATRIX* GetBoneOffsetMatrix(DWORD bone);
    HRESULT SetBoneOffsetMatrix(DWORD bone, const D3DXMATRIX* offset);
    HRESULT SetBoneInfluence(DWORD bone, DWORD numInfluences, const DWORD* vertices, const float* weights);
    DWORD GetNumBoneInfluences(DWORD bone) const;
    HRESULT GetBoneInfluence(DWORD bone, DWORD* vertices, float* weights) const;
    // The most bones that influence one vertex (weights below the minimum not counted).
    HRESULT GetMaxVertexInfluences(DWORD* maxInfluences) const;
    HRESULT SetMinBoneInfluence(float minInfluence);
    float GetMinBoneInfluence() const { return minInfluence_; }
    DWORD GetNumVertices() const { return numVertices_; }

    // A copy of the mesh whose vertices carry four blend weights (normalised, the four
    // strongest influences) and four palette indices (UBYTE4) after the position, and
    // whose faces are grouped so that each group uses at most paletteSize bones: a
    // material's faces are split into more groups only when they use more bones. The
    // face attribute of the result is the group index; the table holds one
    // D3DXBONECOMBINATION per group. maxFaceInfl gets the most influences of a vertex.
    // Remaps and adjacency out are not produced (null or filled with 0xFFFFFFFF).
    HRESULT ConvertToIndexedBlendedMesh(ID3DXMesh* mesh, DWORD options, DWORD paletteSize, const DWORD* adjacencyIn,
                                        DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap,
                                        DWORD* maxFaceInfl, DWORD* numBoneCombinations,
                                        ID3DXBuffer** boneCombinationTable, ID3DXMesh** out);

private:
    struct Bone {
        std::string name;
        bool named = false;
        D3DXMATRIX offset;
        std::vector<DWORD> vertices;
        std::vector<float> weights;
    };
    DWORD numVertices_;
    std::vector<Bone> bones_;
    float minInfluence_ = 0.0f;
};
typedef ID3DXSkinInfo* LPD3DXSKININFO;

// A skin of that many bones over numVertices vertices, no influences yet; the
// declaration is only checked for presence.
HRESULT D3DXCreateSkinInfo(DWORD numVertices, const D3DVERTEXELEMENT9* decl, DWORD numBones,
                           ID3DXSkinInfo** skinInfo);

// The largest palette a conversion accepts.
constexpr DWORD kSkinMaxPaletteSize = 256;

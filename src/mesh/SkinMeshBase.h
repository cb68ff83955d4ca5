// The shared resource of one skinned model file: the frame hierarchy with its mesh
// containers converted for palette skinning, the model's animation names and loaded
// animations, the animation descriptions of "animations\animations_desc.txt", the
// socket templates of "sockets.txt" and the hit-zone template. Created by the
// skinned-mesh manager on first use and shared, reference-counted, by every instance.
#pragma once

#include <string>

#include "mesh/SkinMeshAllocateHierarchy.h"
#include "mesh/SkinMeshAnimation.h"
#include "mesh/SkinMeshCacheAnimation.h"
#include "mesh/SkinMeshCollision.h"

class ESkinMesh;
struct strefekt;

constexpr int MAX_ANIM_DESCS = 1000;
constexpr int SKINMESH_MAX_PALETTE = 64;
constexpr int MAX_NUM_ATTRIBUTE_GROUPS = 50; // palettes an instance keeps per mesh
constexpr int SKINMESH_TEXTURE_VARIANT_COUNTERS = 20;
constexpr float SKINMESH_DEGREES_TO_RADIANS = 3.1415927f / 180.0f;

// One line of animations_desc.txt.
struct strAnimDesc {
    char szName[SKINMESH_NAME_SIZE];
    float fPitch, fYaw, fRoll; // degrees
    double dSpeedFactor;
    D3DXMATRIX mRotation;
};

struct strSkinMeshNode;

// A named point on a node: weapons in hands, effects on the body.
struct strSkinMeshSocket {
    char szName[64];
    char szNodeName[SKINMESH_NAME_SIZE];
    strSkinMeshNode* pNode; // the instance's node; always null in a template
    D3DXVECTOR3 vTranslation;
    D3DXVECTOR3 vRotation; // degrees about x, y, z
    strSkinMeshSocket* pNext;
};

class ESkinMeshBase {
public:
    ESkinMeshBase();
    ~ESkinMeshBase();
    ESkinMeshBase(const ESkinMeshBase&) = delete;
    ESkinMeshBase& operator=(const ESkinMeshBase&) = delete;

    // Loads the model and its side files; runs inside ESkinMeshMgr::LoadSkinMesh only.
    bool Create(const char* fileName);
    void Destroy();

    // Copies the description values of the line named like the animation into it.
    void ApplyAnimationDesc(strSkinMeshAnimation* animation) const;
    strSkinMeshSocket* AddSocketTemplate(const strSkinMeshSocket* socket);
    void DeleteSocketTemplate(const char* name);
    void DeleteAllSocketTemplates();

    bool LoadAnimationsDesc();
    bool LoadSockets();
    bool LoadCollisions();

    void AssignFrameIndices(D3DXFRAME* frame);
    HRESULT SetupBoneMatrixPointers(D3DXFRAME* frame);
    HRESULT SetupBoneMatrixPointersOnMesh(D3DXFRAME* frame, D3DXMESHCONTAINER* container);

    // Draws the attribute groups of the container that use the attribute and texture
    // with the instance's palettes.
    void DrawSubset(D3DXMESHCONTAINER* container, D3DXFRAME* frame, TextureId texture, DWORD attribute,
                    strefekt* effect, ESkinMesh* instance);
    void DrawSubsetNoEffect(D3DXMESHCONTAINER*, D3DXFRAME*, TextureId, DWORD, strefekt*, ESkinMesh*) {}

    DWORD iNumFrames = 0;
    BYTE bCreated = 0;
    DWORD m_iTextureVariantCounter[SKINMESH_TEXTURE_VARIANT_COUNTERS] = {};
    char szFilePath[1024] = {};
    char szFileName[256] = {};
    char szDirectory[768] = {};
    D3DXFRAME_DERIVED* m_pFrameRoot = nullptr;
    DWORD m_iReferenceCount = 0;
    int m_iNumAnimations = 0;
    strSkinMeshAnimation* m_tAnimations[MAX_ANIMATIONS_IN_SKINMESHBASE] = {};
    int m_iNumAnimationNames = 0;
    char* m_szAnimationNames[MAX_ANIMATIONS_IN_SKINMESHBASE] = {};
    int iNumAnimDescs = 0;
    strAnimDesc* AnimDescs[MAX_ANIM_DESCS] = {};
    char szDefaultAnimation[SKINMESH_NAME_SIZE] = {};
    strSkinMeshSocket* pSocketTemplates = nullptr; // newest first
    strHitZoneTemplate HitZoneTemplate = {};

private:
    std::string SidePath(const char* relative) const;
    void ReportNameConflicts() const;
    void FreeAnimations();
    void FreeAnimationNames();
    void FreeAnimDescs();
};

// Converts a container of the base being loaded for palette skinning into the 76-byte
// skinned vertex layout, cleaned, welded, optimised and with tangents.
HRESULT GenerateSkinnedMesh(D3DXMESHCONTAINER_DERIVED* container);
// Word n of a side-file line whose words are separated by the space character only;
// empty past the last word, cut to size - 1 characters.
void SpaceSeparatedWord(const char* line, int n, char* out, size_t size);

// Weight 3 = 1 - the other three (0..1) with two or more influences, else all on weight 0.
void NormalizeVertexBlendWeights(ID3DXMesh* mesh, DWORD influences);

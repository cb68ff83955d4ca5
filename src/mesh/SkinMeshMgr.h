// The skinned-mesh manager: owns the model bases and shares one base among all
// instances of a model file, counting references; keeps the common animations (files
// under models\common that any model may play), loaded on first use and added to
// every base. While a base loads, the load context (current base and instance) lets
// the hierarchy callbacks reach it.
#pragma once

#include "mesh/SkinMeshBase.h"

constexpr int MAX_SKINMESH_BASES = 1000;

class ESkinMeshMgr {
public:
    ESkinMeshMgr() = default;
    ~ESkinMeshMgr();
    ESkinMeshMgr(const ESkinMeshMgr&) = delete;
    ESkinMeshMgr& operator=(const ESkinMeshMgr&) = delete;

    // Collects the common animation names.
    void Init();
    // Stores the shared base of the model in the instance; false when it cannot be loaded.
    bool LoadSkinMesh(const char* fileName, ESkinMesh* instance);
    void ReleaseSkinMesh(ESkinMeshBase* base);
    // Loads one of the model's own animations into the instance's base.
    void LoadModelAnimation(ESkinMesh* instance, const char* name);
    // Loads one common animation and adds it to every base.
    void LoadAnimationToCommonCache(const char* name);
    // The per-animation values of a common animation from models\common\<name>.txt.
    void LoadStandardParams(strSkinMeshAnimation* animation);
    // Tool: writes models\\common\\<name>.txt for every common name: the values of a loaded
    // common animation, the default line for one not loaded.
    bool SaveStandardParams() const;
    // Frees the common animations and names, every base and the link fields.
    void Release();

    ESkinMeshBase* Bases[MAX_SKINMESH_BASES] = {};
    ESkinMeshBase* pLoadingBase = nullptr;
    ESkinMesh* pLoadingInstance = nullptr;
    DWORD dwAnimationMemory = 0;                // bytes of animation tracks in memory
    DWORD m_iTotalNumberOfLoadedAnimations = 0; // animations with tracks in memory
    int m_iNumAnimations = 0;
    strSkinMeshAnimation* m_tAnimations[MAX_ANIMATIONS_IN_SKINMESHBASE] = {};
    int iNumCommonNames = 0;
    char* CommonNames[MAX_ANIMATIONS_IN_SKINMESHBASE] = {};

private:
    void RelinkInstancesOf(const ESkinMeshBase* base);
    void AddCommonAnimationToBases(strSkinMeshAnimation* animation);
    // Frees the common animations (taking them out of every base) and the common names.
    void FreeCommonAnimations();
    void FreeCommonNames();
};

extern ESkinMeshMgr SkinMeshMgr;

// The folder of the common animations.
constexpr const char* kCommonAnimationFolder = ".\\models\\common";

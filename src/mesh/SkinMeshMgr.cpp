/*
 * Shares loaded model bases between instances of the same file and keeps one set of common
 * animations for all models. LoadSkinMesh finds or creates a base, and the reference count tells
 * ReleaseSkinMesh when to delete it. The base tables only borrow the common animations, so
 * FreeCommonAnimations takes them out of the bases before deleting them. A newly loaded animation
 * makes the affected instances bind their nodes to link fields again. Init must run before
 * SaveStandardParams, which writes one file for each name Init collected.
 */
#include "mesh/SkinMeshMgr.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/FileCache.h"
#include "app/Helpers.h"
#include "engine/Engine.h"
#include "mesh/SkinMesh.h"
#include "platform/win/paths.h"

ESkinMeshMgr SkinMeshMgr;

namespace {

constexpr DWORD kParamsLineChars = 2000;

void PrintMgrBlankLine() {
    Console.Print(" ");
}

void PrintCommonCacheError(const char* reason, const char* name) {
    PrintMgrBlankLine();
    Console.Print("INTERNAL ERROR in SkinMeshMgr.cpp::LoadAnimationToCommonCache()");
    Console.Print(reason);
    Console.Print(name);
    PrintMgrBlankLine();
}

// Words count from 0. The buffer is as large as the longest line, so a word that fills a whole
// line still fits.
std::string SpaceWord(const char* line, int n) {
    char word[kParamsLineChars + 1];
    SpaceSeparatedWord(line, n, word, sizeof word);
    return word;
}

} // namespace

ESkinMeshMgr::~ESkinMeshMgr() {
    Release();
}

void ESkinMeshMgr::Init() {
    // A second start gives back what the first one collected.
    FreeCommonAnimations();
    FreeCommonNames();
    pLoadingBase = nullptr;
    pLoadingInstance = nullptr;
    dwAnimationMemory = 0;
    m_iTotalNumberOfLoadedAnimations = 0;
    SkinMeshCacheAnimation.CheckDuplicates(kCommonAnimationFolder, &iNumCommonNames, CommonNames,
                                           MAX_ANIMATIONS_IN_SKINMESHBASE);
}

bool ESkinMeshMgr::LoadSkinMesh(const char* fileName, ESkinMesh* instance) {
    if (!fileName || !instance) return false;
    pLoadingInstance = instance;
    pLoadingBase = nullptr;
    int freeEntry = -1;
    // The search goes on after a free entry is seen, because the file may be held further on.
    // freeEntry therefore ends as the highest free index: in an empty table the first base goes to
    // 999.
    for (int i = 0; i < MAX_SKINMESH_BASES; ++i) {
        ESkinMeshBase* base = Bases[i];
        if (!base) {
            freeEntry = i;
            continue;
        }
        if (StrCmpI(base->szFilePath, fileName) != 0) continue;
        instance->m_pSkinMeshBase = base;
        ++base->m_iReferenceCount;
        pLoadingInstance = nullptr;
        return true;
    }
    bool loaded = false;
    if (freeEntry >= 0) {
        auto* base = new ESkinMeshBase;
        Debug.AddAllocation("ESkinMeshBase");
        Bases[freeEntry] = base;
        // Set before Create, because callbacks that run during the load find the base through this
        // pointer.
        pLoadingBase = base;
        loaded = base->Create(fileName);
        if (loaded) {
            instance->m_pSkinMeshBase = base;
        } else {
            // The entry is emptied after a failed load, so a later request for the same file tries
            // again instead of finding a deleted base.
            delete base;
            Debug.RemoveAllocation("ESkinMeshBase");
            Bases[freeEntry] = nullptr;
        }
    }
    if (!loaded) Console.Printf("ERROR: Loading Base Skin Mesh: <%s> Failed...", fileName);
    pLoadingBase = nullptr;
    pLoadingInstance = nullptr;
    return loaded;
}

// Gives back one reference. A count of 3 becomes 2 and the base stays; at 1 the base is destroyed
// and its entry is free for LoadSkinMesh again. A pointer that is not in the table is ignored
// without a message.
void ESkinMeshMgr::ReleaseSkinMesh(ESkinMeshBase* base) {
    if (!base) {
        Console.Print("ERROR in ESkinMeshMgr::LoadSkinMesh(): pSkinMeshBase==NULL");
        return;
    }
    for (ESkinMeshBase*& entry : Bases) {
        if (entry != base) continue;
        if (base->m_iReferenceCount == 0) {
            Console.Print("ERROR in ESkinMeshMgr::LoadSkinMesh(): You try to delete SkinMeshBase with "
                          "m_iReferenceCount==0");
        } else if (base->m_iReferenceCount > 1) {
            --base->m_iReferenceCount;
        } else {
            base->Destroy();
            delete base;
            Debug.RemoveAllocation("ESkinMeshBase");
            entry = nullptr;
        }
        return;
    }
}

void ESkinMeshMgr::LoadModelAnimation(ESkinMesh* instance, const char* name) {
    if (!instance || !name) return;
    ESkinMeshBase* base = instance->m_pSkinMeshBase;
    if (!base) return;
    // Entries below the count can be null, since FreeCommonAnimations clears them in place.
    for (int i = 0; i < base->m_iNumAnimations; ++i)
        if (base->m_tAnimations[i] && StrCmpI(base->m_tAnimations[i]->szName, name) == 0) return;
    const std::string folder = std::string(base->szDirectory) + "\\animations";
    const int slot = SkinMeshCacheAnimation.LoadAnimation(folder.c_str(), name, &base->m_iNumAnimations,
                                                          base->m_tAnimations, MAX_ANIMATIONS_IN_SKINMESHBASE);
    if (slot >= 0) base->ApplyAnimationDesc(base->m_tAnimations[slot]);
    // A new animation may have added link fields: every instance of the model binds again.
    RelinkInstancesOf(base);
    // RelinkInstancesOf reaches only instances held by a used engine slot, so this one is bound
    // directly in case it has none yet.
    instance->LinkNodesToLinkFields();
}

// A null base selects the skinned meshes of all models, as needed after a common animation has
// been offered to every base.
void ESkinMeshMgr::RelinkInstancesOf(const ESkinMeshBase* base) {
    for (int i = 0; i < MAX_OBJECTS; ++i) {
        EObjectRecord* h = Engine.Slot(i);
        if (!h->bUsed || h->dwType != OT_SKINMESH || !h->Object) continue;
        auto* skin = static_cast<ESkinMesh*>(h->Object);
        if (!base || skin->m_pSkinMeshBase == base) skin->LinkNodesToLinkFields();
    }
}

void ESkinMeshMgr::LoadAnimationToCommonCache(const char* name) {
    if (!name) return;
    for (int i = 0; i < m_iNumAnimations; ++i)
        if (m_tAnimations[i] && StrCmpI(m_tAnimations[i]->szName, name) == 0) return;
    const int slot = SkinMeshCacheAnimation.LoadAnimation(kCommonAnimationFolder, name, &m_iNumAnimations,
                                                          m_tAnimations, MAX_ANIMATIONS_IN_SKINMESHBASE);
    if (slot < 0) {
        PrintCommonCacheError("#1 SkinMeshCacheAnimation.LoadAnimation() failed...", name);
        return;
    }
    strSkinMeshAnimation* animation = m_tAnimations[slot];
    if (!animation) {
        PrintCommonCacheError("#2 SkinMeshCacheAnimation.LoadAnimation() failed...", name);
        return;
    }
    animation->bCommon = 1;
    LoadStandardParams(animation);
    AddCommonAnimationToBases(animation);
    RelinkInstancesOf(nullptr);
}

void ESkinMeshMgr::AddCommonAnimationToBases(strSkinMeshAnimation* animation) {
    for (ESkinMeshBase* base : Bases) {
        if (!base) continue;
        // The first null entry is taken, so holes are filled before the table grows. A hole at 2
        // with a count of 5 leaves the count at 5; without holes the animation goes to 5 and the
        // count becomes 6. A full base is reported and skipped, and the others still receive the
        // animation.
        int entry = 0;
        while (entry < MAX_ANIMATIONS_IN_SKINMESHBASE && base->m_tAnimations[entry]) ++entry;
        if (entry == MAX_ANIMATIONS_IN_SKINMESHBASE) {
            PrintCommonCacheError("There's no space for more animations!", animation->szName);
            continue;
        }
        base->m_tAnimations[entry] = animation;
        base->m_iNumAnimations = std::max(base->m_iNumAnimations, entry + 1);
    }
}

// Without a file the animation keeps the values it has. If several lines start with
// standard_params, the last one wins.
void ESkinMeshMgr::LoadStandardParams(strSkinMeshAnimation* animation) {
    if (!animation) return;
    const std::string path = std::string("models\\common\\") + animation->szName + ".txt";
    if (FileCache.LoadFile(path.c_str()) < 0) return;
    FileCacheHandle* handle = FileCache.Open(path.c_str());
    auto line = std::make_unique<char[]>(kParamsLineChars + 1);
    while (handle && !FileCacheManager::Eof(handle)) {
        FileCacheManager::ReadLine(handle, line.get(), kParamsLineChars + 1);
        if (StrCmpI(SpaceWord(line.get(), 0).c_str(), "standard_params") != 0) continue;
        animation->fPitch = float(std::atof(SpaceWord(line.get(), 1).c_str()));
        animation->fYaw = float(std::atof(SpaceWord(line.get(), 2).c_str()));
        animation->fRoll = float(std::atof(SpaceWord(line.get(), 3).c_str()));
        animation->dSpeedFactor = std::atof(SpaceWord(line.get(), 4).c_str());
        D3DXMatrixRotationYawPitchRoll(&animation->mRotation, animation->fYaw * SKINMESH_DEGREES_TO_RADIANS,
                                       animation->fPitch * SKINMESH_DEGREES_TO_RADIANS, animation->fRoll * SKINMESH_DEGREES_TO_RADIANS);
    }
    FileCacheManager::Close(handle);
    FileCache.ReleaseFile(path.c_str());
}

bool ESkinMeshMgr::SaveStandardParams() const {
    bool written = true;
    for (int i = 0; i < iNumCommonNames; ++i) {
        const char* name = CommonNames[i];
        if (!name) continue;
        const strSkinMeshAnimation* loaded = nullptr;
        for (int a = 0; a < m_iNumAnimations && !loaded; ++a)
            if (m_tAnimations[a] && StrCmpI(m_tAnimations[a]->szName, name) == 0) loaded = m_tAnimations[a];
        const std::string path = std::string("models\\common\\") + name + ".txt";
        FILE* file = qvplat::FileOpen(path.c_str(), "wt");
        if (!file) {
            written = false;
            continue;
        }
        // The word order must stay the one LoadStandardParams reads. Six decimals are kept, so a
        // factor of 0.1234567 comes back as 0.123457.
        if (loaded)
            std::fprintf(file, "standard_params       %f     %f     %f     %lf \n", double(loaded->fPitch),
                         double(loaded->fYaw), double(loaded->fRoll), loaded->dSpeedFactor);
        else
            std::fputs("standard_params       0.0     180.0     0.0        1.0 \n", file);
        // fclose stands first so that this file is closed even when an earlier one failed; it also
        // reports buffered text that could not be written.
        written = std::fclose(file) == 0 && written;
    }
    return written;
}

void ESkinMeshMgr::FreeCommonAnimations() {
    for (int i = 0; i < m_iNumAnimations; ++i) {
        strSkinMeshAnimation*& animation = m_tAnimations[i];
        if (!animation) continue;
        // The bases keep their counts and only get a null entry, so the indices of their other
        // animations do not shift.
        for (ESkinMeshBase* base : Bases)
            if (base) std::replace(std::begin(base->m_tAnimations), std::end(base->m_tAnimations), animation,
                                   static_cast<strSkinMeshAnimation*>(nullptr));
        ESkinMeshAnimation::Free(animation);
        delete animation;
        Debug.RemoveAllocation("strSkinMeshAnimation");
        animation = nullptr;
    }
    m_iNumAnimations = 0;
}

void ESkinMeshMgr::FreeCommonNames() {
    for (int i = 0; i < iNumCommonNames; ++i) {
        delete[] CommonNames[i];
        CommonNames[i] = nullptr;
    }
    iNumCommonNames = 0;
}

void ESkinMeshMgr::Release() {
    // Common animations go first, while the bases still exist, so that no base is deleted with
    // these pointers in its table.
    FreeCommonAnimations();
    FreeCommonNames();
    for (ESkinMeshBase*& base : Bases) {
        if (!base) continue;
        // The base goes however many instances still refer to it, so no instance may use its base
        // after this.
        base->m_iReferenceCount = 1;
        delete base;
        Debug.RemoveAllocation("ESkinMeshBase");
        base = nullptr;
    }
    FreeAllLinkFields(&LinkFieldList);
}

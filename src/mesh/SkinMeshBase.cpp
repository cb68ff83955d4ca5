/*
 * Loads a skinned mesh from a .x file with the text files beside it, and converts its skinned
 * containers into meshes drawn with a bone matrix palette. Create loads the frame tree, numbers
 * the frames, resolves bone names to those numbers, then fills the animation, socket and hit-zone
 * tables. GenerateSkinnedMesh turns one container's source mesh and skin info into a blended mesh
 * plus a bone combination table, which DrawSubset later walks. Destroy does its work only after a
 * successful Create and refuses while more than one reference is held. Animations marked bCommon
 * are borrowed from SkinMeshMgr; the rest are freed here.
 */
#include "mesh/SkinMeshBase.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/FileCache.h"
#include "app/Helpers.h"
#include "mesh/SkinMeshMgr.h"
#include "platform/win/random.h"
#include "render/EffectMgr.h"

namespace {

constexpr DWORD kSideFileLineChars = 2000;

constexpr const char* kAnimationsDescFile = "animations\\animations_desc.txt";
constexpr const char* kSocketsFile = "sockets.txt";
// Loaded into the cache at the end of Create and released in Destroy; both loop over this array,
// so an added name is covered in both places.
constexpr const char* kDeathFiles[] = {"death\\particles.txt", "death\\distance_constraints.txt",
                                       "death\\selfcollision_constraints.txt"};

} // namespace

// Copies the n-th word of the line, counting from 0, cut to size - 1 characters. Runs of spaces
// count as one separator: "a  bc d" with n = 1 gives "bc". Only the space character separates, so
// a tab stays inside a word. With too few words out is left empty; size must be at least 1.
void SpaceSeparatedWord(const char* line, int n, char* out, size_t size) {
    out[0] = '\0';
    const char* p = line;
    for (int i = 0;; ++i) {
        while (*p == ' ') ++p;
        if (!*p) return;
        const char* start = p;
        while (*p && *p != ' ') ++p;
        if (i == n) {
            const size_t length = std::min(size_t(p - start), size - 1);
            std::memcpy(out, start, length);
            out[length] = '\0';
            return;
        }
    }
}

namespace {

// A missing word leaves the buffer empty and atof turns that into 0, so short lines yield zeros
// rather than an error. The buffer is as large as a whole line, so no number is cut.
double SpaceWordNumber(const char* line, int n) {
    char word[kSideFileLineChars + 1];
    SpaceSeparatedWord(line, n, word, sizeof word);
    return std::atof(word);
}

// Calls the visitor with every line of a file read through the file cache; false when
// the file cannot be opened.
template <typename Visitor> bool ForEachCachedLine(const std::string& path, Visitor visit) {
    FileCacheHandle* handle = FileCache.Open(path.c_str());
    if (!handle) return false;
    auto line = std::make_unique<char[]>(kSideFileLineChars + 1);
    while (!FileCacheManager::Eof(handle)) {
        FileCacheManager::ReadLine(handle, line.get(), kSideFileLineChars + 1);
        // The same buffer is refilled for the next line, so a visitor must copy whatever it wants
        // to keep.
        visit(line.get());
    }
    FileCacheManager::Close(handle);
    return true;
}

void PrintBaseBlankLine() {
    Console.Print(" ");
}

void PrintNameError(const char* headline, const char* name, const char* fileName) {
    PrintBaseBlankLine();
    Console.Print(headline);
    Console.Printf("Duplicated name: %s", name);
    Console.Printf("Skinmesh: %s", fileName);
    PrintBaseBlankLine();
}

} // namespace

ESkinMeshBase::ESkinMeshBase() = default;

ESkinMeshBase::~ESkinMeshBase() {
    Destroy();
}

// szDirectory is stored without a trailing backslash, so one is added here.
std::string ESkinMeshBase::SidePath(const char* relative) const {
    return std::string(szDirectory) + "\\" + relative;
}

bool ESkinMeshBase::Create(const char* fileName) {
    if (bCreated || !fileName) return false;
    bCreated = 0;
    CopyStr(szFilePath, sizeof szFilePath, fileName);
    const char* slash = std::strrchr(fileName, '\\');
    if (slash) {
        CopyStr(szFileName, sizeof szFileName, slash + 1);
        // The size limit counts the terminator, which ends the copy just before the backslash: for
        // "a\b.x" the slash is at offset 1, the limit is 2 and the directory becomes "a".
        CopyStr(szDirectory, std::min(sizeof szDirectory, size_t(slash - fileName) + 1), fileName);
    } else {
        CopyStr(szFileName, sizeof szFileName, fileName);
        CopyStr(szDirectory, sizeof szDirectory, fileName);
    }

    // The file is read by its full name: the process's current directory stays put.
    ESkinMeshAllocateHierarchy allocator;
    D3DXFRAME* root = nullptr;
    void* controller = nullptr;
    if (FAILED(D3DXLoadMeshHierarchyFromX(szFilePath, D3DXMESH_MANAGED, g_pD3DInterface, &allocator, nullptr,
                                          &root, &controller))) {
        Console.Printf("D3DXLoadMeshHierarchyFromX failed, File=%s", fileName);
        return false;
    }
    m_pFrameRoot = static_cast<D3DXFRAME_DERIVED*>(root);
    if (!m_pFrameRoot) {
        Console.Printf("ERROR in ESkinMeshBase::Create(): m_pFrameRoot==NULL, File=%s", fileName);
        return false;
    }
    // Indices have to be handed out before SetupBoneMatrixPointers, which copies them into each
    // container's bone table. The counter starts at 0 here because the walk only increments it,
    // leaving it equal to the number of frames.
    iNumFrames = 0;
    AssignFrameIndices(m_pFrameRoot);
    if (FAILED(SetupBoneMatrixPointers(m_pFrameRoot))) {
        Console.Printf("SetupBoneMatrixPointers failed, File=%s", fileName);
        // bCreated is still 0, so Destroy would return early and leave the hierarchy allocated; it
        // has to be freed on this path.
        D3DXFrameDestroy(m_pFrameRoot, &allocator);
        m_pFrameRoot = nullptr;
        return false;
    }
    // The creator holds the first reference, which is why Destroy accepts a count of 1.
    m_iReferenceCount = 1;
    bCreated = 1;

    FileCache.LoadFile(SidePath(kAnimationsDescFile).c_str());
    FileCache.LoadFile(SidePath(kSocketsFile).c_str());
    // The common animations take the same indices here as in the manager. Only pointers are
    // copied, so the records stay shared, and FreeAnimations must skip them.
    for (int i = 0; i < SkinMeshMgr.m_iNumAnimations && SkinMeshMgr.m_tAnimations[i]; ++i)
        m_tAnimations[i] = SkinMeshMgr.m_tAnimations[i];
    m_iNumAnimations = SkinMeshMgr.m_iNumAnimations;

    SkinMeshCacheAnimation.CheckDuplicates(SidePath("animations").c_str(), &m_iNumAnimationNames,
                                           m_szAnimationNames, MAX_ANIMATIONS_IN_SKINMESHBASE);
    CopyStr(szDefaultAnimation, sizeof szDefaultAnimation, SkinMeshCacheAnimation.szDefaultAnimation);
    // Needs the names gathered by the CheckDuplicates call above.
    ReportNameConflicts();

    LoadAnimationsDesc();
    LoadSockets();
    LoadCollisions();
    // The descriptions now live in AnimDescs, so the cached text can go. The sockets file stays
    // held until Destroy.
    FileCache.ReleaseFile(SidePath(kAnimationsDescFile).c_str());
    for (const char* deathFile : kDeathFiles) FileCache.LoadFile(SidePath(deathFile).c_str());
    for (DWORD& counter : m_iTextureVariantCounter) counter = DWORD(qvplat::Rand() % 100);
    return true;
}

// Only prints; conflicting names stay in the table. Each pair is reported once because j starts
// after i, so three entries with one name give three messages: 0-1, 0-2 and 1-2. Null entries are
// skipped.
void ESkinMeshBase::ReportNameConflicts() const {
    for (int i = 0; i < m_iNumAnimationNames; ++i) {
        const char* name = m_szAnimationNames[i];
        if (!name) continue;
        for (int j = i + 1; j < m_iNumAnimationNames; ++j)
            if (m_szAnimationNames[j] && StrCmpI(name, m_szAnimationNames[j]) == 0)
                PrintNameError("ERROR: Two animations with the same name!!!", name, szFileName);
        for (int c = 0; c < SkinMeshMgr.iNumCommonNames; ++c)
            if (SkinMeshMgr.CommonNames[c] && StrCmpI(name, SkinMeshMgr.CommonNames[c]) == 0)
                PrintNameError("ERROR: Animation's name conflict with common animation!!!", name, szFileName);
    }
}

// Both walks take a frame, its whole sibling chain (each with its subtree), then its own
// children: the frames whose children wait sit on a stack, so a wide chain costs no depth.
void ESkinMeshBase::AssignFrameIndices(D3DXFRAME* frame) {
    std::vector<D3DXFRAME*> waiting;
    for (;;) {
        for (; frame; frame = frame->pFrameSibling) {
            // Numbers follow the walk order, not a plain depth-first order. For root R with
            // children A and B, where A has child C and B has child D: R is 0, A is 1, B is 2,
            // then D is 3 and C is 4, since the chain pushed last is popped first. The cast relies
            // on the allocator having created D3DXFRAME_DERIVED objects.
            static_cast<D3DXFRAME_DERIVED*>(frame)->iFrameIdx = iNumFrames++;
            if (frame->pFrameFirstChild) waiting.push_back(frame->pFrameFirstChild);
        }
        if (waiting.empty()) return;
        frame = waiting.back();
        waiting.pop_back();
    }
}

HRESULT ESkinMeshBase::SetupBoneMatrixPointers(D3DXFRAME* frame) {
    std::vector<D3DXFRAME*> waiting;
    for (;;) {
        for (; frame; frame = frame->pFrameSibling) {
            if (frame->pMeshContainer) {
                const HRESULT hr = SetupBoneMatrixPointersOnMesh(frame, frame->pMeshContainer);
                // The first failure ends the walk and leaves later containers without bone tables;
                // Create then discards the whole hierarchy.
                if (FAILED(hr)) return hr;
            }
            if (frame->pFrameFirstChild) waiting.push_back(frame->pFrameFirstChild);
        }
        if (waiting.empty()) return S_OK;
        frame = waiting.back();
        waiting.pop_back();
    }
}

HRESULT ESkinMeshBase::SetupBoneMatrixPointersOnMesh(D3DXFRAME* frame, D3DXMESHCONTAINER* base) {
    if (!base) return E_FAIL;
    auto* container = static_cast<D3DXMESHCONTAINER_DERIVED*>(base);
    // A container without skin info has no bones to resolve, which counts as success.
    if (!container->pSkinInfo) return S_OK;
    const DWORD bones = container->pSkinInfo->GetNumBones();
    // Lets the setup run again on a container: the old table is dropped before a new one is made.
    if (container->tBonesIndexes) {
        delete[] container->tBonesIndexes;
        Debug.RemoveAllocation("tBonesIndexes");
    }
    container->dwNumBones = bones;
    // At least one zeroed element is allocated, so the pointer is valid even for a skin with no
    // bones.
    container->tBonesIndexes = new DWORD[std::max<DWORD>(bones, 1)]();
    Debug.AddAllocation("tBonesIndexes");
    for (DWORD i = 0; i < bones; ++i) {
        // In a linked container each bone follows the frame that holds the mesh. Otherwise the
        // bone is looked up by name in the whole tree, starting from the root rather than from
        // this frame.
        const D3DXFRAME* boneFrame =
            container->bLinked ? frame : D3DXFrameFind(m_pFrameRoot, container->pSkinInfo->GetBoneName(i));
        if (!boneFrame) {
            PrintBaseBlankLine();
            Console.Print("ERROR in SkinMeshBase.cpp: Frame Not Found! Bad Bone Name:");
            Console.Print(container->pSkinInfo->GetBoneName(i) ? container->pSkinInfo->GetBoneName(i) : "");
            return E_FAIL;
        }
        container->tBonesIndexes[i] = static_cast<const D3DXFRAME_DERIVED*>(boneFrame)->iFrameIdx;
    }
    return S_OK;
}

// Overwrites the record's angles, speed factor and rotation with the first description of the same
// name, so the earlier line wins if a name occurs twice. Without a match the record keeps its
// values.
void ESkinMeshBase::ApplyAnimationDesc(strSkinMeshAnimation* animation) const {
    if (!animation) return;
    for (int i = 0; i < iNumAnimDescs; ++i) {
        const strAnimDesc* desc = AnimDescs[i];
        if (!desc || StrCmpI(desc->szName, animation->szName) != 0) continue;
        animation->fPitch = desc->fPitch;
        animation->fYaw = desc->fYaw;
        animation->fRoll = desc->fRoll;
        animation->dSpeedFactor = desc->dSpeedFactor;
        animation->mRotation = desc->mRotation;
        return;
    }
}

// Words on a line are name, pitch, yaw, roll (degrees) and speed factor. For example "run 0 90 0
// 1.5" gives a quarter turn of yaw and a factor of 1.5. Returns false only when the file cannot be
// opened.
bool ESkinMeshBase::LoadAnimationsDesc() {
    return ForEachCachedLine(SidePath(kAnimationsDescFile), [this](const char* line) {
        if (iNumAnimDescs >= MAX_ANIM_DESCS) return; // lines past the table are ignored
        auto* desc = new strAnimDesc{};
        Debug.AddAllocation("strAnimDesc");
        SpaceSeparatedWord(line, 0, desc->szName, sizeof desc->szName);
        desc->fPitch = float(SpaceWordNumber(line, 1));
        desc->fYaw = float(SpaceWordNumber(line, 2));
        desc->fRoll = float(SpaceWordNumber(line, 3));
        desc->dSpeedFactor = SpaceWordNumber(line, 4);
        // The D3DX call takes yaw first, while the file and the record put pitch first, so the
        // arguments are deliberately in a different order. They are also converted to radians.
        D3DXMatrixRotationYawPitchRoll(&desc->mRotation, desc->fYaw * SKINMESH_DEGREES_TO_RADIANS,
                                       desc->fPitch * SKINMESH_DEGREES_TO_RADIANS, desc->fRoll * SKINMESH_DEGREES_TO_RADIANS);
        AnimDescs[iNumAnimDescs++] = desc;
    });
}

bool ESkinMeshBase::LoadSockets() {
    return ForEachCachedLine(SidePath(kSocketsFile), [this](const char* line) {
        strSkinMeshSocket socket{};
        SpaceSeparatedWord(line, 0, socket.szName, sizeof socket.szName);
        // A blank line yields an empty name and adds no socket.
        if (!socket.szName[0]) return;
        SpaceSeparatedWord(line, 1, socket.szNodeName, sizeof socket.szNodeName);
        float values[6];
        // Words 2 to 4 are the translation and words 5 to 7 the rotation, after the socket name
        // and node name.
        for (int i = 0; i < 6; ++i) values[i] = float(SpaceWordNumber(line, 2 + i));
        socket.vTranslation = D3DXVECTOR3(values[0], values[1], values[2]);
        socket.vRotation = D3DXVECTOR3(values[3], values[4], values[5]);
        AddSocketTemplate(&socket);
    });
}

bool ESkinMeshBase::LoadCollisions() {
    // The older physics.txt is tried only when collisions.txt does not load.
    if (ESkinMeshCollision::LoadFile(SidePath("collisions.txt").c_str(), &HitZoneTemplate)) return true;
    return ESkinMeshCollision::LoadOldFormat(SidePath("physics.txt").c_str(), &HitZoneTemplate);
}

// The list owns a copy, so the caller may pass a local variable, as LoadSockets does. Copies are
// pushed at the head, so the list runs from newest to oldest. The node pointer is cleared because
// a template is not bound to a node.
strSkinMeshSocket* ESkinMeshBase::AddSocketTemplate(const strSkinMeshSocket* socket) {
    if (!socket) return nullptr;
    auto* copy = new strSkinMeshSocket(*socket);
    Debug.AddAllocation("strSkinMeshSocket");
    copy->pNode = nullptr;
    copy->pNext = pSocketTemplates;
    pSocketTemplates = copy;
    return copy;
}

void ESkinMeshBase::DeleteSocketTemplate(const char* name) {
    if (!name) return;
    // The walk holds the address of the pointer that leads to the current record, so unlinking the
    // head needs no special case. Only the first match goes, which is the one added last.
    for (strSkinMeshSocket** link = &pSocketTemplates; *link; link = &(*link)->pNext) {
        if (StrCmpI((*link)->szName, name) != 0) continue;
        strSkinMeshSocket* found = *link;
        *link = found->pNext;
        delete found;
        Debug.RemoveAllocation("strSkinMeshSocket");
        return;
    }
}

void ESkinMeshBase::DeleteAllSocketTemplates() {
    while (pSocketTemplates) {
        strSkinMeshSocket* next = pSocketTemplates->pNext;
        delete pSocketTemplates;
        Debug.RemoveAllocation("strSkinMeshSocket");
        pSocketTemplates = next;
    }
}

void ESkinMeshBase::FreeAnimations() {
    for (int i = 0; i < m_iNumAnimations; ++i) {
        strSkinMeshAnimation*& animation = m_tAnimations[i];
        // Common records belong to the manager and other bases may point at them, so only this
        // base's pointer is cleared.
        if (animation && !animation->bCommon) {
            ESkinMeshAnimation::Free(animation);
            delete animation;
            Debug.RemoveAllocation("strSkinMeshAnimation");
        }
        animation = nullptr;
    }
    m_iNumAnimations = 0;
}

void ESkinMeshBase::FreeAnimationNames() {
    for (int i = 0; i < m_iNumAnimationNames; ++i) {
        if (!m_szAnimationNames[i]) continue;
        delete[] m_szAnimationNames[i];
        m_szAnimationNames[i] = nullptr;
    }
    m_iNumAnimationNames = 0;
}

void ESkinMeshBase::FreeAnimDescs() {
    for (int i = 0; i < iNumAnimDescs; ++i) {
        delete AnimDescs[i];
        Debug.RemoveAllocation("strAnimDesc");
        AnimDescs[i] = nullptr;
    }
    iNumAnimDescs = 0;
}

void ESkinMeshBase::Destroy() {
    if (!bCreated) return;
    // Nothing is released while someone else still holds the base; the other references have to be
    // given up first.
    if (m_iReferenceCount > 1) {
        Console.Printf("ERROR in ESkinMeshBase::Destroy(): You are trying to delete SkinMeshBase: %s with "
                       "m_iReferenceCount>1",
                       szFileName);
        return;
    }
    // D3DXFrameDestroy calls back into the allocator, so frames and containers must be freed by
    // the same class that created them in Create.
    ESkinMeshAllocateHierarchy allocator;
    if (m_pFrameRoot) D3DXFrameDestroy(m_pFrameRoot, &allocator);
    m_pFrameRoot = nullptr;
    FreeAnimations();
    FreeAnimationNames();
    FreeAnimDescs();
    DeleteAllSocketTemplates();
    ESkinMeshCollision::ReleaseTemplate(&HitZoneTemplate);
    for (const char* deathFile : kDeathFiles) FileCache.ReleaseFile(SidePath(deathFile).c_str());
    FileCache.ReleaseFile(SidePath(kSocketsFile).c_str());
    // A second call now returns at once, and Create may run again.
    bCreated = 0;
}

void ESkinMeshBase::DrawSubset(D3DXMESHCONTAINER* base, D3DXFRAME*, TextureId texture, DWORD attribute,
                               strefekt* effect, ESkinMesh*) {
    auto* container = static_cast<D3DXMESHCONTAINER_DERIVED*>(base);
    if (!container || !container->pSkinInfo) return;
    if (!effect || !effect->pEffect) {
        Console.Print("Nie ma wlasciwego efektu!");
        return;
    }
    // Conversion can split one material into several groups when its bones do not fit the palette,
    // so the loop goes on after a match and draws each group with the same attribute and texture.
    for (DWORD g = 0; g < container->NumAttributeGroups; ++g) {
        const D3DXBONECOMBINATION& group = container->pBoneCombinations[g];
        if (group.AttribId != attribute) continue;
        if (!container->pTextureIDs || group.AttribId >= container->NumMaterials ||
            container->pTextureIDs[group.AttribId] != texture)
            continue;
        // Each group has its own matrix palette, and the table has room for
        // MAX_NUM_ATTRIBUTE_GROUPS of them; a group without a palette is not drawn.
        if (!container->pBoneMatrices || g >= DWORD(MAX_NUM_ATTRIBUTE_GROUPS) || !container->pBoneMatrices[g])
            continue;
        effect->pEffect->SetMatrixArray(effect->mWorldMatrixArray, container->pBoneMatrices[g],
                                        container->NumPaletteEntries);
        // The effect receives the influence count minus one: 4 influences are passed as 3.
        effect->pEffect->SetInt(effect->CurNumBones, INT(container->NumInfl) - 1);
        // Parameters changed inside an active effect pass reach the device only after this call,
        // so it must come before the draw.
        effect->pEffect->CommitChanges();
        // After the conversion the mesh's subsets are numbered by bone combination, so the group
        // index is passed here and not the material attribute.
        container->MeshData.pMesh->DrawSubset(g);
    }
}

// Rewrites the blend weights in place and expects the weight element to hold four floats. If the
// buffer cannot be locked, the mesh stays as it was.
void NormalizeVertexBlendWeights(ID3DXMesh* mesh, DWORD influences) {
    void* data = nullptr;
    if (FAILED(mesh->LockVertexBuffer(0, &data))) return;
    const DWORD stride = mesh->GetNumBytesPerVertex();
    const int weightsAt = mesh->FindElement(D3DDECLUSAGE_BLENDWEIGHT, 0);
    // The offset test sits in the loop condition so that a mesh without blend weights still
    // reaches the unlock.
    for (DWORD v = 0; weightsAt >= 0 && v < mesh->GetNumVertices(); ++v) {
        float* w = reinterpret_cast<float*>(static_cast<BYTE*>(data) + size_t(v) * stride + weightsAt);
        if (influences >= 2) {
            // The fourth weight takes what the first three leave: 0.5, 0.3 and 0.1 give 0.1. The
            // clamp turns a sum slightly above 1 into 0 rather than a negative weight.
            w[3] = std::clamp(1.0f - (w[0] + w[1] + w[2]), 0.0f, 1.0f);
        } else {
            w[0] = 1.0f;
            w[1] = w[2] = w[3] = 0.0f;
        }
    }
    mesh->UnlockVertexBuffer();
}

namespace {

// Clean and weld, tolerant: a failure is reported and the mesh goes on.
ID3DXMesh* CleanAndWeld(ID3DXMesh* mesh, const char* fileName) {
    // Adjacency holds three entries per face, one for each edge.
    std::vector<DWORD> adjacency(size_t(mesh->GetNumFaces()) * 3);
    Debug.AddAllocation("dAdj0");
    mesh->GenerateAdjacency(0.0f, adjacency.data());
    ID3DXMesh* cleaned = nullptr;
    std::vector<DWORD> cleanedAdjacency(adjacency.size());
    Debug.AddAllocation("dAdj1");
    if (FAILED(D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION, mesh, adjacency.data(), &cleaned, cleanedAdjacency.data(),
                             nullptr)) ||
        !cleaned) {
        Console.Print("skinmesh CleanMesh failed");
    } else {
        // The cleaned mesh replaces the input, whose reference is given up here. Callers must go
        // on with the returned pointer, since the one they passed may be gone.
        mesh->Release();
        mesh = cleaned;
    }
    Debug.RemoveAllocation("dAdj1");
    Debug.RemoveAllocation("dAdj0");
    // All tolerances are zero, so only values that are exactly equal are merged.
    D3DXWELDEPSILONS epsilons{};
    D3DXWeldVertices(mesh, D3DXWELDEPSILONS_WELDPARTIALMATCHES, &epsilons, nullptr, nullptr, nullptr, nullptr);
    // Cleaning and welding may change faces and vertices, so the earlier adjacency no longer fits
    // and is resized and computed anew before validation.
    adjacency.assign(size_t(mesh->GetNumFaces()) * 3, 0);
    mesh->GenerateAdjacency(0.0f, adjacency.data());
    if (FAILED(D3DXValidMesh(mesh, adjacency.data(), nullptr))) {
        PrintBaseBlankLine();
        Console.Print("D3DXValidMesh failed! SkinMesh:");
        Console.Print(fileName);
        PrintBaseBlankLine();
    }
    return mesh;
}

HRESULT OptimizeWithTangents(ID3DXMesh* mesh) {
    std::vector<DWORD> adjacency(size_t(mesh->GetNumFaces()) * 3);
    std::vector<DWORD> sorted(adjacency.size());
    mesh->GenerateAdjacency(0.0f, adjacency.data());
    mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, adjacency.data(), sorted.data(), nullptr, nullptr);
    // The first pass reorders faces, so its output adjacency feeds this one. This pass alone
    // decides the returned result; a tangent failure is only printed.
    const HRESULT hr = mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, sorted.data(),
                                             adjacency.data(), nullptr, nullptr);
    // The thresholds are compared with cosines, which do not go below -1, so -1.01 keeps vertices
    // from being split. That suits in-place generation, which cannot add vertices.
    if (FAILED(D3DXComputeTangentFrameEx(mesh, D3DDECLUSAGE_TEXCOORD, 0, D3DX_DEFAULT, 0, D3DDECLUSAGE_TANGENT, 0,
                                         D3DX_DEFAULT, 0, D3DXTANGENT_GENERATE_IN_PLACE, nullptr, -1.01f, -1.01f,
                                         -1.01f, nullptr, nullptr)))
        Console.Print("skinmesh D3DXComputeTangentFrameEx failed!");
    return hr;
}

// Hands the code back unchanged so that callers can report and return in one statement.
HRESULT ReportGenerateFailure(HRESULT hr) {
    Console.Print("ERROR: GenerateSkinnedMesh() Failed...");
    return hr;
}

} // namespace

// Rebuilds the drawable mesh from pOrigMesh and may be called again, since earlier results are
// released first. After a failed conversion or clone MeshData.pMesh stays null. The loading base
// only supplies a name for messages and may be null.
HRESULT GenerateSkinnedMesh(D3DXMESHCONTAINER_DERIVED* container) {
    ESkinMeshBase* base = SkinMeshMgr.pLoadingBase;
    if (!container->pSkinInfo) return S_OK;
    const char* fileName = base ? base->szFileName : "";
    if (container->MeshData.pMesh) container->MeshData.pMesh->Release();
    container->MeshData.pMesh = nullptr;
    if (container->pBoneCombinationBuf) container->pBoneCombinationBuf->Release();
    container->pBoneCombinationBuf = nullptr;
    container->pBoneCombinations = nullptr;

    const DWORD bones = container->pSkinInfo->GetNumBones();
    // Too many bones is a notice, not a failure: the palette is capped and the conversion splits
    // the mesh into groups that each fit it.
    if (bones > DWORD(SKINMESH_MAX_PALETTE)) {
        Console.Print("ATTENTION in GenerateSkinnedMesh()");
        Console.Printf("skinmesh: %s", fileName);
        Console.Printf("NumBones=%d > MaxMatrices=%d", int(bones), SKINMESH_MAX_PALETTE);
    }
    container->NumPaletteEntries = std::min<DWORD>(bones, SKINMESH_MAX_PALETTE);

    // The port's device always runs vertex shaders: the managed variant of the options.
    ID3DXMesh* converted = nullptr;
    HRESULT hr = container->pSkinInfo->ConvertToIndexedBlendedMesh(
        container->pOrigMesh, D3DXMESHOPT_VERTEXCACHE | D3DXMESH_MANAGED, container->NumPaletteEntries,
        container->pAdjacency, nullptr, nullptr, nullptr, &container->NumInfl, &container->NumAttributeGroups,
        &container->pBoneCombinationBuf, &converted);
    if (FAILED(hr) || !converted) return ReportGenerateFailure(FAILED(hr) ? hr : E_FAIL);
    // This points into the buffer's memory and is valid only while pBoneCombinationBuf is held,
    // which is why both are cleared together above.
    container->pBoneCombinations =
        static_cast<D3DXBONECOMBINATION*>(container->pBoneCombinationBuf->GetBufferPointer());

    ID3DXMesh* clone = nullptr;
    hr = converted->CloneMesh(converted->GetOptions(), g_SkinMeshVertexElements, g_pD3DInterface, &clone);
    // Released before the check, so the intermediate mesh is freed whether or not the clone
    // succeeded.
    converted->Release();
    if (FAILED(hr) || !clone) {
        Console.Print("SkinMesh vertex declaration FAILED!");
        return ReportGenerateFailure(FAILED(hr) ? hr : E_FAIL);
    }
    // The weights must be final before welding, which compares vertex contents, and only the clone
    // has the layout of g_SkinMeshVertexElements.
    NormalizeVertexBlendWeights(clone, container->NumInfl);
    clone = CleanAndWeld(clone, fileName);
    hr = OptimizeWithTangents(clone);
    // Stored before the result is checked, so the container owns the mesh even when optimizing
    // failed and a later call can release it.
    container->MeshData.pMesh = clone;
    if (FAILED(hr)) return ReportGenerateFailure(hr);
    return hr;
}

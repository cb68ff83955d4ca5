/*
 * Builds and tears down one instance of an animated skinned mesh on top of a base obtained from
 * SkinMeshMgr. Create flattens the base's frame tree into an indexed node table, and body flags,
 * bone palettes, link fields, collisions and the biped bone slots are then derived from that
 * table. The ragdoll, the starting animation and the textures come last. Nodes point into the
 * base's frames and bone slots point into the node table, so Destroy frees the instance data
 * before it releases the base.
 */
#include "mesh/SkinMesh.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "mesh/SkinMeshMgr.h"
#include "physics/CharacterRagDoll.h"
#include "render/Renderer.h"
#include "render/TextureDefinition.h"

namespace {

// The biped bone table, slot by slot; the head slot falls back to "Bip01_glowa".
constexpr const char* kBipedBoneNames[SKINMESH_BIPED_BONES] = {
    "Bip01", "Bip01_Pelvis", "Bip01_Spine", "Bip01_Spine1", "Bip01_Spine2", "Bip01_L_Thigh", "Bip01_R_Thigh",
    "Bip01_R_Calf", "Bip01_R_Foot", "Bip01_R_Toe0", "Bip01_R_Toe0Nub", "Bip01_L_Calf", "Bip01_L_Foot",
    "Bip01_L_Toe0", "Bip01_L_Toe0Nub", "Bip01_Neck", "Bip01_Head", "Bip01_HeadNub", "Bip01_L_Clavicle",
    "Bip01_R_Clavicle", "Bip01_R_UpperArm", "Bip01_R_Forearm", "Bip01_R_Hand", "Bip01_L_UpperArm",
    "Bip01_L_Forearm", "Bip01_L_Hand", "Bip01_R_Finger0", "Bip01_R_Finger01", "Bip01_R_Finger02",
    "Bip01_R_Finger0Nub", "Bip01_R_Finger1", "Bip01_R_Finger11", "Bip01_R_Finger12", "Bip01_R_Finger1Nub",
    "Bip01_R_Finger2", "Bip01_R_Finger21", "Bip01_R_Finger22", "Bip01_R_Finger2Nub", "Bip01_L_Finger0",
    "Bip01_L_Finger01", "Bip01_L_Finger02", "Bip01_L_Finger0Nub", "Bip01_L_Finger1", "Bip01_L_Finger11",
    "Bip01_L_Finger12", "Bip01_L_Finger1Nub", "Bip01_L_Finger2", "Bip01_L_Finger21", "Bip01_L_Finger22",
    "Bip01_L_Finger2Nub"};

} // namespace

// An out-of-range slot gives an empty string, never null, and FindNode treats an empty name as not
// found.
const char* SkinMeshBipedBoneName(int slot) {
    return slot >= 0 && slot < SKINMESH_BIPED_BONES ? kBipedBoneNames[slot] : "";
}

ESkinMesh::ESkinMesh() {
    std::memset(m_szSubstSource, 0, sizeof m_szSubstSource);
    std::memset(m_szSubstTarget, 0, sizeof m_szSubstTarget);
    m_SpineLook = strLookController{0.0, 0.0, 1.0, 0.0, 0.0, 1.0};
    m_HeadLook = m_SpineLook;
    D3DXMatrixIdentity(&m_mWorld);
    ResetChannels();
    for (DWORD& mode : m_iChannelMode) mode = SKINMESH_MODE_NONE;
}

ESkinMesh::~ESkinMesh() {
    Destroy();
}

void ESkinMesh::Create(const char* fileName) {
    // An existing instance is left as it is; it must go through Destroy before another file can be
    // loaded into it.
    if (m_bCreated || !fileName) return;
    // Cleared so that the test after the load also catches a call that reports success without
    // setting the base.
    m_pSkinMeshBase = nullptr;
    if (!SkinMeshMgr.LoadSkinMesh(fileName, this) || !m_pSkinMeshBase) {
        Console.Printf("ERROR in ESkinMesh::Create(): skin mesh=%s loading error!", fileName);
        return;
    }
    m_iNumNodes = 0;
    // Sizes the node table, so it has to visit the same frames as FillNodesTable, including
    // siblings of the root.
    CountFrames(m_pSkinMeshBase->m_pFrameRoot);
    if (m_iNumNodes == 0) {
        Console.Printf("ERROR in ESkinMesh::Create(): m_iNumNodes==0 - Nie ma Nodesow..., file=%s", fileName);
    } else {
        m_pNodes = new strSkinMeshNode[m_iNumNodes]();
        Debug.AddAllocation("m_pNodes");
        m_iAktNodeIdx = 0;
        FillNodesTable(m_pSkinMeshBase->m_pFrameRoot, -1, 0);
    }
    // Must run before LinkNodesToLinkFields, which copies these flags into the link fields.
    SetBodyPartFlags();
    BuildMeshTable();
    LinkNodesToLinkFields();
    ResetChannels();
    for (DWORD& mode : m_iChannelMode) mode = SKINMESH_MODE_NONE;
    D3DXMatrixIdentity(&m_mWorld);
    ESkinMeshCollision::BindToNodes(m_hObject, &m_Collision, &m_pSkinMeshBase->HitZoneTemplate);
    UpdateCollisions();
    FillBipedBones();
    PrepareIkReferences();
    // Destroy returns at once while this is 0, so the cleanup there takes effect only from here
    // on.
    m_bCreated = 1;
    CopySocketsFromBase();

    auto* ragDoll = new ECharacterRagDoll;
    Debug.AddAllocation("ECharacterRagDoll");
    const std::string deathFolder = std::string(m_pSkinMeshBase->szDirectory) + "\\death";
    // The ragdoll is optional: if the "death" folder does not load, the object is discarded and
    // the mesh carries on with m_pRagDoll unset.
    if (ragDoll->Load(deathFolder.c_str(), this)) {
        m_pRagDoll = ragDoll;
    } else {
        ragDoll->Destroy();
        delete ragDoll;
        Debug.RemoveAllocation("ECharacterRagDoll");
    }
    StartDefaultAnimation();
    LoadTextures();
}

// Recurses only into children and loops over siblings, so the call depth follows the depth of the
// tree and not its width.
void ESkinMesh::CountFrames(const D3DXFRAME* frame) {
    for (; frame; frame = frame->pFrameSibling) {
        ++m_iNumNodes;
        CountFrames(frame->pFrameFirstChild);
    }
}

// A frame, its whole sibling chain, then its own children: nodes whose children wait sit
// on a stack, so a wide chain costs no depth.
void ESkinMesh::FillNodesTable(D3DXFRAME_DERIVED* frame, int parent, int depth) {
    if (!frame) {
        Console.Print("ERROR in ESkinMesh::FillNodesTable(): pFrame==NULL");
        return;
    }
    // Last in, first out: the children of the last sibling are numbered first. If A has children B
    // and C, B has child D and C has child E, the indices are A 0, B 1, C 2, E 3, D 4. A parent is
    // thus numbered before its children, though a subtree is not one contiguous range.
    std::vector<int> waiting;
    for (;;) {
        for (; frame; frame = static_cast<D3DXFRAME_DERIVED*>(frame->pFrameSibling)) {
            const int index = FillNode(frame, parent, depth);
            if (index < 0) return;
            // The next pass of this loop numbers the sibling, so it gets the current value of
            // m_iAktNodeIdx; siblings are always adjacent in the table.
            if (frame->pFrameSibling) m_pNodes[index].iNextSibling = m_iAktNodeIdx;
            if (frame->pFrameFirstChild) waiting.push_back(index);
        }
        if (waiting.empty()) return;
        parent = waiting.back();
        waiting.pop_back();
        // The first child is the next frame to be numbered, hence the counter is read before the
        // chain is walked.
        m_pNodes[parent].iFirstChild = m_iAktNodeIdx;
        frame = static_cast<D3DXFRAME_DERIVED*>(m_pNodes[parent].pFrame->pFrameFirstChild);
        depth = m_pNodes[parent].iDepth + 1;
    }
}

int ESkinMesh::FillNode(D3DXFRAME_DERIVED* frame, int parent, int depth) {
    if (m_iAktNodeIdx >= int(m_iNumNodes)) {
        Console.Print("ERROR in ESkinMesh::FillNodesTable(): m_iAktNodeIdx>=m_iNumNodes");
        return -1;
    }
    const int index = m_iAktNodeIdx++;
    strSkinMeshNode& node = m_pNodes[index];
    CopyStr(node.szName, sizeof node.szName, frame->Name ? frame->Name : "");
    // The root has parent -1 and passes. A violation is only reported, and the node is still
    // filled in.
    if (index <= parent)
        Console.Printf("ERROR in ESkinMesh::FillNodesTable(): m_iAktNodeIdx=%d >= iParentNodeIdx=%d", index, parent);
    node.iParent = parent;
    node.iIndex = index;
    node.pFrame = frame;
    node.iDepth = depth;
    node.iNextSibling = node.iFirstChild = -1;
    node.iNumChildren = 0;
    if (parent >= 0) ++m_pNodes[parent].iNumChildren;
    // The frame carries its own number, which has to follow the same order as this walk; changing
    // the traversal order here would break the match.
    if (frame->iFrameIdx != DWORD(index))
        Console.Print("ERROR in ESkinMesh::FillNodesTable(): pFrame->iFrameIdx!=m_iAktNodeIdx.....");
    node.pMeshContainer = static_cast<D3DXMESHCONTAINER_DERIVED*>(frame->pMeshContainer);
    if (node.pMeshContainer && node.pMeshContainer->pNextMeshContainer)
        Console.Print("Dziwna sprawa w ESkinMesh::FillNodesTable(): pNextMeshContainer nie jest NULL...");
    // The pose starts as the frame's own matrix, while mCombined stays identity until it is
    // computed.
    node.mBind = node.mLocal = frame->TransformationMatrix;
    D3DXMatrixIdentity(&node.mCombined);
    node.vT = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXQuaternionIdentity(&node.qR);
    node.vS = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    node.vAxisB = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    node.pLinkField = nullptr;
    return index;
}

// Marks the start node, the siblings after it in the chain and the subtrees of them all. Siblings
// before the start node are left alone, so the result depends on the order of the chain.
void ESkinMesh::MarkUpperBody(int index) {
    for (int i = index; i >= 0; i = m_pNodes[i].iNextSibling) {
        m_pNodes[i].bUpper = 1;
        m_pNodes[i].bLower = 0;
        if (m_pNodes[i].iFirstChild >= 0) MarkUpperBody(m_pNodes[i].iFirstChild);
    }
}

// The root ends the first loop neither upper nor lower, and the other nodes begin as lower.
// Bip01_Spine1 is then switched to upper on its own, without its children, while Bip01_Neck passes
// the flag on through MarkUpperBody. The face flag is independent of both, so a node can be upper
// and face together.
void ESkinMesh::SetBodyPartFlags() {
    for (DWORD i = 0; i < m_iNumNodes; ++i) {
        strSkinMeshNode& node = m_pNodes[i];
        node.bUpper = 0;
        node.bLower = i == 0 ? 0 : 1;
        node.bFace = 0;
    }
    strSkinMeshNode* node = nullptr;
    FindNode("Bip01_Spine1", &node);
    if (node && node->iIndex != 0) {
        node->bUpper = 1;
        node->bLower = 0;
    }
    FindNode("Bip01_Neck", &node);
    if (node) MarkUpperBody(node->iIndex);
    // This prefix test is case-sensitive, unlike FindNode: "Bone01" counts as face, "bone01" does
    // not.
    for (DWORD i = 1; i < m_iNumNodes; ++i)
        if (std::strncmp(m_pNodes[i].szName, "Bone", 4) == 0) m_pNodes[i].bFace = 1;
}

// Counts the nodes with a mesh container first, then fills one part for each in node order.
// Without any, m_pMeshes is not allocated.
void ESkinMesh::BuildMeshTable() {
    m_iNumMeshes = 0;
    for (DWORD i = 0; i < m_iNumNodes; ++i)
        if (m_pNodes[i].pMeshContainer) ++m_iNumMeshes;
    if (m_iNumMeshes == 0) return;
    m_pMeshes = new strSkinMeshPart[m_iNumMeshes]();
    Debug.AddAllocation("m_pMeshes");
    DWORD part = 0;
    for (DWORD i = 0; i < m_iNumNodes; ++i) {
        D3DXMESHCONTAINER_DERIVED* container = m_pNodes[i].pMeshContainer;
        if (!container) continue;
        strSkinMeshPart& entry = m_pMeshes[part++];
        entry.iNodeIndex = int(i);
        entry.pMeshContainer = container;
        if (container->NumAttributeGroups > DWORD(MAX_NUM_ATTRIBUTE_GROUPS))
            Console.Print("ERROR in SkinMesh.cpp: MAX_NUM_ATTRIBUTE_GROUPS exceeded!");
        // Groups past the table get no palette and are not drawn.
        const DWORD groups = std::min<DWORD>(container->NumAttributeGroups, MAX_NUM_ATTRIBUTE_GROUPS);
        // Each attribute group gets its own palette of NumPaletteEntries matrices, with at least
        // one so that the array is never empty. They start as identity, which leaves vertices
        // unmoved until real bone matrices are written.
        for (DWORD g = 0; g < groups; ++g) {
            entry.pBoneMatrices[g] = new D3DXMATRIX[std::max<DWORD>(container->NumPaletteEntries, 1)];
            Debug.AddAllocation("pBoneMatrices[iAttrib]");
            for (DWORD k = 0; k < std::max<DWORD>(container->NumPaletteEntries, 1); ++k)
                D3DXMatrixIdentity(&entry.pBoneMatrices[g][k]);
        }
    }
}

void ESkinMesh::LinkNodesToLinkFields() {
    for (DWORD i = 0; i < m_iNumNodes; ++i) {
        strSkinMeshNode& node = m_pNodes[i];
        // Reset first, so a node with no name or no matching field keeps a null link.
        node.pLinkField = nullptr;
        if (!node.pFrame || !node.pFrame->Name || !node.szName[0]) continue;
        FindLinkField(LinkFieldList, node.szName, &node.pLinkField);
        if (!node.pLinkField) continue;
        node.pLinkField->bUpper = node.bUpper;
        node.pLinkField->bLower = node.bLower;
        node.pLinkField->bFace = node.bFace;
    }
}

void ESkinMesh::ResetChannels() {
    for (int c = 0; c < SKINMESH_CHANNELS; ++c) {
        strSkinMeshChannel& channel = m_Channels[c];
        // Wipes the whole channel, so the non-zero defaults and the channel's own number have to
        // be set after it; an iAnimIndex of -1 means no animation.
        channel = strSkinMeshChannel{};
        channel.iAnimIndex = -1;
        channel.dSpeed = 1.0;
        channel.iChannel = c;
    }
}

// Bones the skeleton lacks leave their slot null, because FindNode clears its output before
// searching. Code using m_pBones has to allow for that.
void ESkinMesh::FillBipedBones() {
    for (int slot = 0; slot < SKINMESH_BIPED_BONES; ++slot) FindNode(kBipedBoneNames[slot], &m_pBones[slot]);
    if (!m_pBones[BONE_HEAD]) FindNode("Bip01_glowa", &m_pBones[BONE_HEAD]);
}

// Starts the first animation flagged as default and then, if the base names one, requests that by
// name; the named one comes last.
void ESkinMesh::StartDefaultAnimation() {
    const ESkinMeshBase& base = *m_pSkinMeshBase;
    for (int i = 0; i < base.m_iNumAnimations; ++i) {
        const strSkinMeshAnimation* animation = base.m_tAnimations[i];
        if (!animation || !animation->bDefault) continue;
        SetAnimationNoBlend(animation->szName, true);
        break;
    }
    if (base.szDefaultAnimation[0]) SetAnimationNoBlend(base.szDefaultAnimation, true);
}

// Chooses a replacement for a texture name and remembers the pair, so materials sharing a source
// texture get the same variant within this instance. A name without substitutes is returned
// unchanged and is not recorded. The returned pointer may refer to this instance's own table,
// where a later pair can overwrite the last slot.
const char* ESkinMesh::PickTextureName(const char* source, DWORD* substituted) {
    // The count stops at 31; a pair written over the last slot is found there too.
    const DWORD recorded = m_szSubstSource[SKINMESH_SUBST_SLOTS - 1][0] ? SKINMESH_SUBST_SLOTS : m_iNumSubst;
    for (DWORD i = 0; i < recorded; ++i)
        if (StrCmpI(m_szSubstSource[i], source) == 0) return m_szSubstTarget[i];
    const strtexturesubstitutes* set = Renderer.FindTextureSubstitute(source);
    if (!set || set->count == 0) return source;
    // The counter lives in the base, so it carries over from one instance to the next. The first
    // new substitution of an instance uses counter 0, the second counter 1, wrapping round at the
    // number of counters.
    DWORD& counter = m_pSkinMeshBase->m_iTextureVariantCounter[*substituted % SKINMESH_TEXTURE_VARIANT_COUNTERS];
    ++*substituted;
    // The modulo also covers a counter left by a larger set: with 4 stored and 3 substitutes,
    // variant 1 is taken and 2 is stored for the next instance. A count of 0 has already returned
    // above.
    const DWORD variant = counter % set->count;
    counter = (counter + 1) % set->count;
    // The count stops at the last slot: later pairs overwrite it.
    const DWORD slot = std::min<DWORD>(m_iNumSubst, SKINMESH_SUBST_SLOTS - 1);
    CopyStr(m_szSubstSource[slot], sizeof m_szSubstSource[slot], source);
    CopyStr(m_szSubstTarget[slot], sizeof m_szSubstTarget[slot], set->substitutes[variant]);
    if (m_iNumSubst < DWORD(SKINMESH_SUBST_SLOTS - 1)) ++m_iNumSubst;
    return m_szSubstTarget[slot];
}

void ESkinMesh::LoadTextures() {
    DWORD substituted = 0;
    for (DWORD i = 0; i < m_iNumNodes; ++i) {
        strSkinMeshNode& node = m_pNodes[i];
        D3DXMESHCONTAINER_DERIVED* container = node.pMeshContainer;
        if (!container) continue;
        // Allocated with default values, so a material beyond the stored texture names keeps a
        // default id.
        node.pTextureIDs = new TextureId[container->NumMaterials]();
        Debug.AddAllocation("pTextureIDs");
        if (!container->pSkinInfo) {
            Console.Print(" ");
            Console.Print("ERROR in SkinMesh.cpp: pMeshContainer->pSkinInfo is NULL!");
        }
        for (DWORD m = 0; m < container->NumMaterials && m < container->dwNumTextureNames; ++m) {
            const char* source = container->pTextureNames[m];
            // An empty name skips the substitution and so does not advance a variant counter.
            const char* name = source[0] ? PickTextureName(source, &substituted) : source;
            node.pTextureIDs[m] = Renderer.CreateTextureForSkinMesh(name, this, m);
        }
    }
}

// Compares names without regard to case and returns the lowest-numbered match. The output is null
// on failure, including when there is no node table, so callers test the pointer.
void ESkinMesh::FindNode(const char* name, strSkinMeshNode** out) {
    *out = nullptr;
    if (!name || !name[0] || !m_pNodes) return;
    for (DWORD i = 0; i < m_iNumNodes; ++i) {
        if (StrCmpI(m_pNodes[i].szName, name) != 0) continue;
        *out = &m_pNodes[i];
        return;
    }
}

// Texture id arrays and palettes are reached through the node and mesh tables, so they go before
// those tables. Pointers and counts are reset at the end of each part, which makes a second call
// harmless.
void ESkinMesh::FreeNodesAndMeshes() {
    for (DWORD i = 0; i < m_iNumNodes && m_pNodes; ++i) {
        if (!m_pNodes[i].pTextureIDs) continue;
        delete[] m_pNodes[i].pTextureIDs;
        Debug.RemoveAllocation("pTextureIDs");
    }
    if (m_pNodes) {
        delete[] m_pNodes;
        Debug.RemoveAllocation("m_pNodes");
    }
    m_pNodes = nullptr;
    m_iNumNodes = 0;
    for (DWORD i = 0; i < m_iNumMeshes; ++i) {
        for (D3DXMATRIX*& palette : m_pMeshes[i].pBoneMatrices) {
            if (!palette) continue;
            delete[] palette;
            Debug.RemoveAllocation("pBoneMatrices[iAttrib]");
            palette = nullptr;
        }
    }
    if (m_pMeshes) {
        delete[] m_pMeshes;
        Debug.RemoveAllocation("m_pMeshes");
    }
    m_pMeshes = nullptr;
    m_iNumMeshes = 0;
    // These pointed into the node table just deleted.
    for (strSkinMeshNode*& bone : m_pBones) bone = nullptr;
}

void ESkinMesh::Destroy() {
    // Makes a second call do nothing, so the destructor can follow an explicit Destroy.
    if (!m_bCreated) return;
    Console.Trace("ESkinMesh::Destroy");
    // The ragdoll was loaded against this mesh, so it is taken down while the nodes still exist.
    if (m_pRagDoll) {
        m_pRagDoll->Release();
        m_pRagDoll->Destroy();
        delete m_pRagDoll;
        Debug.RemoveAllocation("ECharacterRagDoll");
        m_pRagDoll = nullptr;
    }
    Console.Trace("ESkinMesh::Destroy: ragdoll released");
    Renderer.RemoveSkinMesh(this);
    ESkinMeshCollision::ReleaseInstance(&m_Collision);
    FreeNodesAndMeshes();
    DeleteAllSockets();
    Console.Trace("ESkinMesh::Destroy: nodes, palettes and sockets freed");
    m_bCreated = 0;
    // Released after the nodes, which hold pointers to the base's frames and mesh containers.
    SkinMeshMgr.ReleaseSkinMesh(m_pSkinMeshBase);
    m_pSkinMeshBase = nullptr;
    Console.Trace("exiting ESkinMesh::Destroy");
}

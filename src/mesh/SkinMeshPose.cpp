// What others ask of a posed skinned mesh: placement and world matrix, node world
// matrices and bone palettes, node positions, sockets, drawing, and the saved block.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/Debug.h"
#include "app/Helpers.h"
#include "app/SaveStream.h"
#include "app/Settings.h"
#include "engine/Engine.h"
#include "game/Panel.h"
#include "mesh/SkinMesh.h"
#include "physics/CharacterRagDoll.h"
#include "physics/CollisionMgr.h"
#include "physics/IntersectSegment.h"
#include "platform/win/paths.h"
#include "render/EffectMgr.h"

namespace {

// Compared as whole values, not as bits: an object with 96 (32 + 64) does not match and is not
// hidden by this list.
constexpr DWORD kHiddenInScriptedViews[] = {32, 64, 256};
constexpr DWORD kNeverDrawnFlag3 = 1024;

} // namespace

// --- Placement ---

void ESkinMesh::SetPosition(const D3DXVECTOR3* position) {
    SetPlacement(position, nullptr);
}

void ESkinMesh::SetRotation(const ERotation* rotation) {
    SetPlacement(nullptr, rotation);
}

// Either pointer may be null, which keeps that part of the placement. With both given, the world
// matrix is computed once instead of twice.
void ESkinMesh::SetPlacement(const D3DXVECTOR3* position, const ERotation* rotation) {
    if (!position && !rotation) return;
    if (position) m_vPosition = *position;
    if (rotation) m_Rotation = *rotation;
    UpdateWorldMatrix();
}

void ESkinMesh::SetScale(const D3DXVECTOR3* scale) {
    if (!scale) return;
    m_vScale = *scale;
    UpdateWorldMatrix();
}

void ESkinMesh::UpdateWorldMatrix() {
    // The null arguments mean no centres and no scaling rotation, so a point is scaled, then
    // rotated, then moved. The radius comes last because it is measured from the zones handed to
    // the collision update.
    D3DXMatrixTransformation(&m_mWorld, nullptr, nullptr, &m_vScale, nullptr, &m_Rotation.qRotation, &m_vPosition);
    ESkinMeshCollision::Update(&m_Collision, &m_vZonesMin, &m_vZonesMax);
    UpdateBoundingRadius();
}

// Takes the distance from the position to the farther of the two zone corners. With the position
// at the origin and corners (-1, 0, -1) and (1, 2, 1), the lengths are 1.41 and 2.45, so the
// radius is 2.45.
void ESkinMesh::UpdateBoundingRadius() {
    const D3DXVECTOR3 toMin = m_vZonesMin - m_vPosition, toMax = m_vZonesMax - m_vPosition;
    m_fRadius = std::max(D3DXVec3Length(&toMin), D3DXVec3Length(&toMax));
}

// A parent must stand at a lower index than its children, because a child multiplies by the
// parent's mCombined, which has to be up to date by then. At least one node is needed, since node
// 0 is handled outside the loop. In ragdoll mode on channel 0 the root keeps the mCombined it has,
// and its children follow that.
void ESkinMesh::ComputeWorldMatrices() {
    if (m_iChannelMode[0] != SKINMESH_MODE_RAGDOLL)
        D3DXMatrixMultiply(&m_pNodes[0].mCombined, &m_pNodes[0].mLocal, &m_mWorld);
    for (DWORD i = 1; i < m_iNumNodes; ++i) {
        strSkinMeshNode& node = m_pNodes[i];
        if (node.iParent < 0) {
            D3DXMatrixMultiply(&node.mCombined, &node.mLocal, &m_mWorld); // a top-level sibling of the root
            continue;
        }
        D3DXMatrixMultiply(&node.mCombined, &node.mLocal, &m_pNodes[node.iParent].mCombined);
    }
}

// A palette entry is the bone's offset matrix followed by the node's mCombined, so
// ComputeWorldMatrices must have run. If slot 5 of group 2 names bone 17 and that bone maps to
// node 30, pBoneMatrices[2][5] becomes offset matrix 17 times the mCombined of node 30.
void ESkinMesh::BuildPalettes() {
    for (DWORD p = 0; p < m_iNumMeshes; ++p) {
        strSkinMeshPart& part = m_pMeshes[p];
        const D3DXMESHCONTAINER_DERIVED* container = part.pMeshContainer;
        if (!container || !container->pSkinInfo || !container->pBoneCombinations) continue;
        const DWORD groups = std::min<DWORD>(container->NumAttributeGroups, MAX_NUM_ATTRIBUTE_GROUPS);
        for (DWORD g = 0; g < groups; ++g) {
            const DWORD* boneIds = container->pBoneCombinations[g].BoneId;
            for (DWORD k = 0; k < container->NumPaletteEntries; ++k) {
                const DWORD bone = boneIds[k];
                // UINT_MAX marks a palette slot the group does not use; its matrix is left
                // untouched.
                if (bone == UINT_MAX || bone >= container->dwNumBones) continue;
                const DWORD node = container->tBonesIndexes[bone];
                if (node >= m_iNumNodes) continue;
                D3DXMatrixMultiply(&part.pBoneMatrices[g][k], &container->pBoneOffsetMatrices[bone],
                                   &m_pNodes[node].mCombined);
            }
        }
    }
}

// The order matters: the palettes need the node matrices, the radius needs the zones, and the two
// engine-wide updates come last so that they meet the finished pose.
void ESkinMesh::UpdateCollisions() {
    if (m_iNumNodes == 0 || !m_pSkinMeshBase || !m_hObject) return;
    ComputeWorldMatrices();
    BuildPalettes();
    ESkinMeshCollision::Update(&m_Collision, &m_vZonesMin, &m_vZonesMax);
    UpdateBoundingRadius();
    IntersectSegment.UpdateEngineObject(m_hObject);
    CollisionMgr.UpdateObject(m_hObject);
}

// On failure out stays unchanged. node starts as null so that a name without a node can be
// recognised.
bool ESkinMesh::GetNodePosition(const char* nodeName, D3DXVECTOR3* out) {
    if (!nodeName || !out || m_iNumNodes == 0) return false;
    strSkinMeshNode* node = nullptr;
    FindNode(nodeName, &node);
    if (!node) return false;
    *out = NodeWorldPosition(*node);
    return true;
}

// Skins the part on the CPU. The results are in world space, because the palettes from
// BuildPalettes already contain the node world matrices. The vertex layout is fixed here: position
// at byte 0, four float weights at 12, four one-byte palette slots at 28.
bool ESkinMesh::SkinVertexPositions(DWORD part, std::vector<D3DXVECTOR3>* out) const {
    if (part >= m_iNumMeshes || !out) return false;
    const D3DXMESHCONTAINER_DERIVED* container = m_pMeshes[part].pMeshContainer;
    ID3DXMesh* mesh = container ? container->MeshData.pMesh : nullptr;
    if (!mesh || !container->pBoneCombinations) return false;
    void* data = nullptr;
    if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data))) return false;
    DWORD* attributes = nullptr;
    mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes);
    WORD* indices = nullptr;
    mesh->LockIndexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&indices));
    const DWORD stride = mesh->GetNumBytesPerVertex();
    // Vertices that no accepted face uses stay at the origin.
    out->assign(mesh->GetNumVertices(), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    // A vertex takes the palette of the group of a face that uses it.
    for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) {
        const DWORD group = attributes[f];
        if (group >= std::min<DWORD>(container->NumAttributeGroups, MAX_NUM_ATTRIBUTE_GROUPS)) continue;
        const D3DXMATRIX* palette = m_pMeshes[part].pBoneMatrices[group];
        for (int corner = 0; corner < 3; ++corner) {
            // A vertex shared by several faces is computed again for each, and the last one
            // decides.
            const DWORD v = indices[f * 3 + corner];
            const BYTE* vertex = static_cast<const BYTE*>(data) + size_t(v) * stride;
            const auto* position = reinterpret_cast<const D3DXVECTOR3*>(vertex);
            const auto* weights = reinterpret_cast<const float*>(vertex + 12);
            const BYTE* slots = vertex + 28;
            D3DXVECTOR3 sum(0.0f, 0.0f, 0.0f);
            for (DWORD i = 0; i < 4; ++i) {
                // Weights of 0.75 and 0.25 add three quarters of one moved position to a quarter
                // of the other. They are used as stored, without bringing their sum to 1.
                if (weights[i] == 0.0f || slots[i] >= container->NumPaletteEntries) continue;
                D3DXVECTOR3 moved;
                D3DXVec3TransformCoord(&moved, position, &palette[slots[i]]);
                sum += moved * weights[i];
            }
            (*out)[v] = sum;
        }
    }
    mesh->UnlockIndexBuffer();
    mesh->UnlockAttributeBuffer();
    mesh->UnlockVertexBuffer();
    return true;
}

// --- Sockets ---

strSkinMeshSocket* ESkinMesh::AddSocket(const strSkinMeshSocket* socketTemplate) {
    if (!socketTemplate) return nullptr;
    // The instance owns this copy until DeleteSocket or DeleteAllSockets. The copied pNext still
    // points into the template's list, so it is replaced before the copy becomes the head here.
    auto* copy = new strSkinMeshSocket(*socketTemplate);
    Debug.AddAllocation("ESkinMesh___strSkinMeshSocket");
    FindNode(copy->szNodeName, &copy->pNode);
    copy->pNext = m_pSockets;
    m_pSockets = copy;
    return copy;
}

// Removes the first socket with the same name, so the argument may be a template. It may also be
// the very object deleted, which is why nothing reads it after the delete. Walking by the address
// of the link lets the head be removed like any other entry.
void ESkinMesh::DeleteSocket(const strSkinMeshSocket* socket) {
    if (!socket) return;
    for (strSkinMeshSocket** link = &m_pSockets; *link; link = &(*link)->pNext) {
        if (StrCmpI((*link)->szName, socket->szName) != 0) continue;
        strSkinMeshSocket* found = *link;
        *link = found->pNext;
        delete found;
        Debug.RemoveAllocation("ESkinMesh___strSkinMeshSocket");
        return;
    }
}

void ESkinMesh::DeleteAllSockets() {
    while (m_pSockets) {
        strSkinMeshSocket* next = m_pSockets->pNext;
        delete m_pSockets;
        Debug.RemoveAllocation("ESkinMesh___strSkinMeshSocket");
        m_pSockets = next;
    }
}

void ESkinMesh::CopySocketsFromBase() {
    DeleteAllSockets();
    if (!m_pSkinMeshBase) return;
    // AddSocket puts each copy at the head, so the order is reversed: templates A, B, C become C,
    // B, A.
    for (const strSkinMeshSocket* t = m_pSkinMeshBase->pSocketTemplates; t; t = t->pNext) AddSocket(t);
}

// The answer is only as recent as the node's mCombined. Either output may be null, and both stay
// unchanged when the socket or its node is not found.
bool ESkinMesh::GetSocketTransform(const char* socketName, D3DXVECTOR3* position, ERotation* orientation) {
    if (!socketName) return false;
    strSkinMeshSocket* socket = m_pSockets;
    while (socket && StrCmpI(socket->szName, socketName) != 0) socket = socket->pNext;
    if (!socket) return false;
    if (!socket->pNode) FindNode(socket->szNodeName, &socket->pNode);
    if (!socket->pNode) return false;
    const D3DXMATRIX& m = socket->pNode->mCombined;
    if (position) {
        // The offset is a row vector in node space. With an unrotated, unscaled node at (10, 0,
        // 0), an offset of (0, 0, 2) gives (10, 0, 2).
        const D3DXVECTOR3& t = socket->vTranslation;
        *position = D3DXVECTOR3(t.x * m._11 + t.y * m._21 + t.z * m._31 + m._41,
                                t.x * m._12 + t.y * m._22 + t.z * m._32 + m._42,
                                t.x * m._13 + t.y * m._23 + t.z * m._33 + m._43);
    }
    if (orientation) {
        // Rows 3 and 2 of the matrix are the node's z and y axes in the world. The socket's x, y,
        // z angles are pitch, yaw and roll in degrees, so y is passed first. The product applies
        // the socket's turn first and the node's rotation after it.
        const D3DXVECTOR3 forward(m._31, m._32, m._33), up(m._21, m._22, m._23);
        ERotation node;
        node.SetFromDirectionAndUp(&forward, &up);
        D3DXQUATERNION local, result;
        D3DXQuaternionRotationYawPitchRoll(&local, socket->vRotation.y * SKINMESH_DEGREES_TO_RADIANS,
                                           socket->vRotation.x * SKINMESH_DEGREES_TO_RADIANS,
                                           socket->vRotation.z * SKINMESH_DEGREES_TO_RADIANS);
        D3DXQuaternionMultiply(&result, &local, &node.qRotation);
        orientation->Set(&result);
    }
    return true;
}

// Writes the sockets of this instance, not the templates, and replaces the previous file. fclose
// is checked because buffered text may fail to reach the disk only then.
bool ESkinMesh::SaveSockets() const {
    if (!m_pSkinMeshBase) return false;
    const std::string path = std::string(m_pSkinMeshBase->szDirectory) + "\\sockets.txt";
    FILE* file = qvplat::FileOpen(path.c_str(), "wt");
    if (!file) return false;
    for (const strSkinMeshSocket* s = m_pSockets; s; s = s->pNext)
        std::fprintf(file, "%s %s        %f %f %f      %f %f %f\n", s->szName, s->szNodeName, s->vTranslation.x,
                     s->vTranslation.y, s->vTranslation.z, s->vRotation.x, s->vRotation.y, s->vRotation.z);
    return std::fclose(file) == 0;
}

// --- Drawing ---

void ESkinMesh::UpdateBoneMatrices() {
    for (DWORD p = 0; p < m_iNumMeshes; ++p) {
        strSkinMeshPart& part = m_pMeshes[p];
        D3DXMESHCONTAINER_DERIVED* container = part.pMeshContainer;
        // DrawSubset is handed the container and the frame, so both must carry this instance's
        // data before the draw. A skinned mesh gets the address of its palettes; a rigid one gets
        // a copy of its node's matrix.
        if (container->pSkinInfo) {
            container->pBoneMatrices = part.pBoneMatrices;
        } else {
            container->pBoneMatrices = nullptr;
            m_pNodes[part.iNodeIndex].pFrame->CombinedTransformationMatrix = m_pNodes[part.iNodeIndex].mCombined;
        }
        container->pTextureIDs = m_pNodes[part.iNodeIndex].pTextureIDs;
    }
}

void ESkinMesh::RenderCallback(TextureId texture, DWORD attribute, strefekt* effect) {
    if (!m_bCreated || !g_Settings.DrawModels || !m_pSkinMeshBase) return;
    const DWORD flag3 = m_hObject ? m_hObject->dwFlag3 : 0;
    if ((Panel.WideScreen || Engine.bScriptedCamera) &&
        std::find(std::begin(kHiddenInScriptedViews), std::end(kHiddenInScriptedViews), flag3) !=
            std::end(kHiddenInScriptedViews))
        return;
    if (m_iNumMeshes == 0 || flag3 == kNeverDrawnFlag3) return;
    UpdateBoneMatrices();
    for (DWORD p = 0; p < m_iNumMeshes; ++p) {
        const strSkinMeshPart& part = m_pMeshes[p];
        m_pSkinMeshBase->DrawSubset(part.pMeshContainer, m_pNodes[part.iNodeIndex].pFrame, texture, attribute, effect,
                                    this);
    }
}

// --- Saved games ---

namespace {

constexpr DWORD kChannelRecordBytes = 208;
constexpr DWORD kFixedStateBytes = 1293; // everything before the nodes
// Must equal what SaveState writes for a node: 53 bytes for four vectors, kind and driven flag,
// 320 for five matrices, 80 for two poses and 40 for vT, qR and vS.
constexpr DWORD kNodeStateBytes = 493;

// A channel record as it lay in memory on the original platform, padding zero.
void PackChannel(const strSkinMeshChannel& c, BYTE (&out)[kChannelRecordBytes]) {
    // Gives the gaps, such as bytes 5 to 7 and 68 to 71, a fixed value. Explicit offsets keep the
    // record independent of how strSkinMeshChannel is laid out.
    std::memset(out, 0, sizeof out);
    std::memcpy(out + 0, &c.iAnimIndex, 4);
    out[4] = c.bLoop;
    std::memcpy(out + 8, &c.dLastStep, 8);
    std::memcpy(out + 16, &c.dTime, 8);
    out[24] = c.bFinished;
    std::memcpy(out + 32, &c.dBlendTime, 8);
    std::memcpy(out + 40, &c.dBlendLeft, 8);
    std::memcpy(out + 48, &c.dSpeed, 8);
    std::memcpy(out + 56, &c.iChannel, 4);
    std::memcpy(out + 60, &c.iLoopCount, 4);
    std::memcpy(out + 64, &c.iPrevLoopCount, 4);
    std::memcpy(out + 72, &c.dLocalTime, 8);
    std::memcpy(out + 80, c.szAnimName, SKINMESH_NAME_SIZE);
}

void UnpackChannel(const BYTE (&in)[kChannelRecordBytes], strSkinMeshChannel* c) {
    std::memcpy(&c->iAnimIndex, in + 0, 4);
    c->bLoop = in[4];
    std::memcpy(&c->dLastStep, in + 8, 8);
    std::memcpy(&c->dTime, in + 16, 8);
    c->bFinished = in[24];
    std::memcpy(&c->dBlendTime, in + 32, 8);
    std::memcpy(&c->dBlendLeft, in + 40, 8);
    std::memcpy(&c->dSpeed, in + 48, 8);
    std::memcpy(&c->iChannel, in + 56, 4);
    std::memcpy(&c->iLoopCount, in + 60, 4);
    std::memcpy(&c->iPrevLoopCount, in + 64, 4);
    std::memcpy(&c->dLocalTime, in + 72, 8);
    std::memcpy(c->szAnimName, in + 80, SKINMESH_NAME_SIZE);
    // The name comes from a file and may lack its terminator, while LoadState uses it as a string.
    c->szAnimName[SKINMESH_NAME_SIZE - 1] = '\0';
}

// Writes or reads one value of the block; the same list serves both directions.
struct StateWriter {
    FILE* file;
    // Writes the raw bytes of the argument's own type, so changing the type of a saved field
    // changes the format.
    template <typename T> void operator()(const T& value) { WriteBytes(file, &value, sizeof value); }
};
struct StateReader {
    FILE* file;
    template <typename T> void operator()(T& value) { ReadBytes(file, &value, sizeof value); }
};

void WritePose(FILE* file, const strSkinMeshPose& pose) {
    WriteVector(file, &pose.T);
    WriteBytes(file, &pose.R, sizeof pose.R);
    WriteVector(file, &pose.S);
}

void ReadPose(FILE* file, strSkinMeshPose* pose) {
    ReadVector(file, &pose->T);
    ReadBytes(file, &pose->R, sizeof pose->R);
    ReadVector(file, &pose->S);
}

} // namespace

// The size without the leading count and the ragdoll's block; the final 4 is the ragdoll flag. Ten
// nodes give 1293 + 4930 + 4 = 6227 bytes.
DWORD ESkinMesh::SavedStateBytes() const {
    return kFixedStateBytes + kNodeStateBytes * m_iNumNodes + 4;
}

void ESkinMesh::SaveState(FILE* file) const {
    if (!file) return;
    // The count covers the ragdoll's block too, so that SkipState passes over all of it.
    WriteDword(file, SavedStateBytes() + (m_pRagDoll ? m_pRagDoll->SavedStateBytes() : 0));
    StateWriter put{file};
    put(m_fLastFrameTime);
    put(m_SpineLook);
    put(m_dSpineAim);
    put(m_dRagDollTime);
    put(m_bRagDollStarted);
    // Thirteen doubles go out as one run of 104 bytes; limbFields in LoadState must list the same
    // fields in the same order.
    const double limbs[13] = {m_dArmSwingL,  m_dArmSwingR,  m_dReservedSwing[0], m_dReservedSwing[1], m_dArmFactorL,
                              m_dArmFactorR, m_dArmFactor3, m_dArmFactor4,       m_dHeadTilt,        m_dHandTiltL,
                              m_dHandTiltR,  m_dFootTiltL,  m_dFootTiltR};
    put(limbs);
    for (const strSkinMeshChannel& channel : m_Channels) {
        BYTE record[kChannelRecordBytes];
        PackChannel(channel, record);
        put(record);
    }
    WriteVector(file, &m_vPosition);
    WriteTransform(file, &m_Rotation);
    WriteVector(file, &m_vScale);
    put(m_bCreated);
    put(m_fRadius);
    put(m_fCameraDistance);
    put(m_fReserved);
    put(m_vReserved);
    put(m_vZonesMin);
    put(m_vZonesMax);
    put(m_bReserved1);
    put(m_dwObjectFlags);
    put(m_dwObjectFlag2);
    put(m_mWorld);
    put(m_iChannelMode);
    put(m_bReserved2);
    put(BYTE(0));
    for (DWORD i = 0; i < m_iNumNodes; ++i) {
        const strSkinMeshNode& n = m_pNodes[i];
        put(n.vPos), put(n.vIkPos), put(n.vAxisA), put(n.vAxisB), put(n.dwIkKind), put(n.bRagDollDriven);
        put(n.mBind), put(n.mRagDollLocal), put(n.mRagDollCombined);
        WritePose(file, n.Source);
        WritePose(file, n.Target);
        put(n.mLocal), put(n.mCombined), put(n.vT), put(n.qR), put(n.vS);
    }
    WriteDword(file, m_pRagDoll ? 1 : 0);
    if (m_pRagDoll) m_pRagDoll->SaveState(file);
}

void ESkinMesh::LoadState(FILE* file) {
    if (!file) return;
    DWORD bytes = 0;
    if (!ReadDword(file, &bytes)) return;
    const long start = std::ftell(file);
    // A block of another model (another node count) is passed over whole.
    const bool fits = bytes == SavedStateBytes() || (bytes > SavedStateBytes() && m_pRagDoll);
    // With ten nodes, 6227 bytes fit as a block without a ragdoll. A larger one is accepted only
    // if this instance has a ragdoll to take the rest; otherwise the state stays as it was.
    if (!fits) {
        SkipBytes(file, bytes);
        return;
    }
    StateReader get{file};
    get(m_fLastFrameTime);
    get(m_SpineLook);
    get(m_dSpineAim);
    get(m_dRagDollTime);
    get(m_bRagDollStarted);
    double limbs[13] = {};
    get(limbs);
    double* const limbFields[13] = {&m_dArmSwingL,  &m_dArmSwingR,  &m_dReservedSwing[0], &m_dReservedSwing[1],
                                    &m_dArmFactorL, &m_dArmFactorR, &m_dArmFactor3,       &m_dArmFactor4,
                                    &m_dHeadTilt,   &m_dHandTiltL,  &m_dHandTiltR,        &m_dFootTiltL,
                                    &m_dFootTiltR};
    for (int i = 0; i < 13; ++i) *limbFields[i] = limbs[i];
    for (strSkinMeshChannel& channel : m_Channels) {
        BYTE record[kChannelRecordBytes] = {};
        get(record);
        UnpackChannel(record, &channel);
    }
    ReadVector(file, &m_vPosition);
    ReadTransform(file, &m_Rotation);
    ReadVector(file, &m_vScale);
    BYTE created = 0; // the instance keeps its own: it owns what Create built
    get(created);
    get(m_fRadius);
    get(m_fCameraDistance);
    get(m_fReserved);
    get(m_vReserved);
    get(m_vZonesMin);
    get(m_vZonesMax);
    get(m_bReserved1);
    get(m_dwObjectFlags);
    get(m_dwObjectFlag2);
    get(m_mWorld);
    get(m_iChannelMode);
    get(m_bReserved2);
    BYTE reserved = 0;
    get(reserved);
    for (DWORD i = 0; i < m_iNumNodes; ++i) {
        strSkinMeshNode& n = m_pNodes[i];
        get(n.vPos), get(n.vIkPos), get(n.vAxisA), get(n.vAxisB), get(n.dwIkKind), get(n.bRagDollDriven);
        get(n.mBind), get(n.mRagDollLocal), get(n.mRagDollCombined);
        ReadPose(file, &n.Source);
        ReadPose(file, &n.Target);
        get(n.mLocal), get(n.mCombined), get(n.vT), get(n.qR), get(n.vS);
    }
    DWORD hasRagDoll = 0;
    ReadDword(file, &hasRagDoll);
    if (hasRagDoll && m_pRagDoll) m_pRagDoll->LoadState(file);
    // The ragdoll reads records until its counts are met: a damaged count must not carry
    // the reading into the next block.
    const long end = start + long(bytes);
    // With start at 100 and 6227 bytes the end is 6327: a read that stopped at 6300 skips 27
    // bytes, and one that ran to 6400 goes back.
    if (std::ftell(file) < end)
        SkipBytes(file, DWORD(end - std::ftell(file)));
    else if (std::ftell(file) > end)
        std::fseek(file, end, SEEK_SET);
    for (strSkinMeshChannel& channel : m_Channels) {
        // The saved index is dropped, because animations may now stand at other places in the
        // table than when the game was saved. The name finds the current one; an empty name leaves
        // the channel at -1.
        channel.iAnimIndex = -1;
        if (channel.szAnimName[0]) channel.iAnimIndex = FindAnimationAndLoadIfNotPresent(channel.szAnimName);
    }
}

// Needs only the count, so a block can be passed over whatever its model. False means that reading
// the count or skipping failed.
bool ESkinMesh::SkipState(FILE* file) {
    DWORD bytes = 0;
    return ReadDword(file, &bytes) && SkipBytes(file, bytes);
}

// Animation channels of the skinned-mesh instance: lookup and loading by name, the
// cross-fade into a new animation, sampling, and the per-frame update.
#include <algorithm>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "game/MainGame.h"
#include "mesh/SkinMesh.h"
#include "mesh/SkinMeshMgr.h"

namespace {

// Compared with dwFlag3 for equality, not as bits: a value of 320 (256 + 64) matches neither.
constexpr DWORD kHiddenFreezeFlags[] = {256, 64};
constexpr DWORD kNeverAnimatedFlag3 = 1024;
constexpr DWORD kFreezeAfterLevelFrames = 350;

// The step is the frame time scaled by the global speed setting, and it drives cross-fades and the
// ragdoll time as well as playback.
double AnimationStep() {
    return double(Engine.fFrameTime) * double(g_Settings.SkinMeshSpeed);
}

int FindLoaded(const ESkinMeshBase& base, const char* name) {
    for (int i = 0; i < base.m_iNumAnimations; ++i)
        if (base.m_tAnimations[i] && StrCmpI(base.m_tAnimations[i]->szName, name) == 0) return i;
    return -1;
}

bool NameInTable(char* const* names, int count, const char* name) {
    for (int i = 0; i < count; ++i)
        if (names[i] && StrCmpI(names[i], name) == 0) return true;
    return false;
}

void SetPose(strSkinMeshPose* pose, const D3DXVECTOR3& t, const D3DXQUATERNION& r, const D3DXVECTOR3& s) {
    pose->T = t;
    pose->R = r;
    pose->S = s;
}

} // namespace

// Looks among the animations already loaded in the shared base, then in the model's own names,
// then in the common names, so a model animation takes precedence over a common one of the same
// name. Loading happens on demand, and the base's table is searched again afterwards to learn the
// index. The result is -1 for a name in neither list and also when the load leaves no entry in
// that table.
int ESkinMesh::FindAnimationAndLoadIfNotPresent(const char* name) {
    if (!name || !m_pSkinMeshBase) return -1;
    const ESkinMeshBase& base = *m_pSkinMeshBase;
    int index = FindLoaded(base, name);
    if (index >= 0) return index;
    if (NameInTable(base.m_szAnimationNames, base.m_iNumAnimationNames, name)) {
        SkinMeshMgr.LoadModelAnimation(this, name);
        index = FindLoaded(base, name);
        if (index < 0) Console.Print("FATAL INTERNAL ERROR in FindAnimationAndLoadIfNotPresent(): #1");
        return index;
    }
    if (NameInTable(SkinMeshMgr.CommonNames, SkinMeshMgr.iNumCommonNames, name)) {
        SkinMeshMgr.LoadAnimationToCommonCache(name);
        index = FindLoaded(base, name);
        if (index < 0) Console.Print("FATAL INTERNAL ERROR in FindAnimationAndLoadIfNotPresent(): #2");
        return index;
    }
    return -1;
}

void ESkinMesh::StartChannel(int c, const char* name, bool loop, double blendTime, double speed) {
    strSkinMeshChannel& channel = m_Channels[c];
    // The lookup comes first, so an unknown name leaves the channel with what it had.
    const int index = FindAnimationAndLoadIfNotPresent(name);
    if (index < 0) return;
    channel.dSpeed = speed;
    channel.dTime = channel.dLastStep = channel.dLocalTime = 0.0;
    channel.iLoopCount = channel.iPrevLoopCount = 0;
    channel.dBlendTime = channel.dBlendLeft = blendTime;
    channel.bLoop = loop ? 1 : 0;
    channel.iAnimIndex = index;
    channel.bFinished = 0;
    CopyStr(channel.szAnimName, sizeof channel.szAnimName, name);
    // BlendChannel returns at once unless the mode is BLEND and iAnimIndex leads to a loaded
    // animation, so both must be set before the call.
    m_iChannelMode[c] = SKINMESH_MODE_BLEND;
    BlendChannel(c);
}

void ESkinMesh::SetAnimationNoBlend(const char* name, bool loop) {
    if (!name) return;
    const int index = FindAnimationAndLoadIfNotPresent(name);
    if (index < 0) return;
    for (int c = 1; c < SKINMESH_CHANNELS; ++c) m_iChannelMode[c] = SKINMESH_MODE_OFF;
    strSkinMeshChannel& channel = m_Channels[0];
    channel.dSpeed = 1.0;
    channel.dTime = channel.dLastStep = channel.dLocalTime = 0.0;
    channel.iLoopCount = channel.iPrevLoopCount = 0;
    channel.dBlendTime = channel.dBlendLeft = 0.0;
    channel.bLoop = loop ? 1 : 0;
    channel.iAnimIndex = index;
    channel.bFinished = 0;
    CopyStr(channel.szAnimName, sizeof channel.szAnimName, name);
    // Going straight to PLAY takes no Source or Target pose; the nodes change at the next Update
    // that samples the channel.
    m_iChannelMode[0] = SKINMESH_MODE_PLAY;
}

void ESkinMesh::SetAnimation(const char* name, bool loop, double blendTime, double speed) {
    // Checked before the other channels are switched off, so an unknown name changes nothing.
    // StartChannel repeats the lookup and then finds the animation already loaded.
    if (!name || FindAnimationAndLoadIfNotPresent(name) < 0) return;
    for (int c = 1; c < SKINMESH_CHANNELS; ++c) m_iChannelMode[c] = SKINMESH_MODE_OFF;
    StartChannel(0, name, loop, blendTime, speed);
}

void ESkinMesh::SetAnimUpper(const char* name, bool loop, double blendTime) {
    if (name) StartChannel(1, name, loop, blendTime, 1.0);
}

void ESkinMesh::SetAnimLower(const char* name, bool loop, double blendTime) {
    if (name) StartChannel(2, name, loop, blendTime, 1.0);
}

void ESkinMesh::SetAnimFace(const char* name, bool loop, double blendTime) {
    if (name) StartChannel(3, name, loop, blendTime, 1.0);
}

bool ESkinMesh::HasAnimation(const char* name, bool modelOnly) {
    if (!name || !m_pSkinMeshBase) return false;
    if (NameInTable(m_pSkinMeshBase->m_szAnimationNames, m_pSkinMeshBase->m_iNumAnimationNames, name)) return true;
    return !modelOnly && NameInTable(SkinMeshMgr.CommonNames, SkinMeshMgr.iNumCommonNames, name);
}

bool ESkinMesh::IsAnimationFinished() {
    if (m_iChannelMode[0] == SKINMESH_MODE_PLAY) return m_Channels[0].bFinished != 0;
    // A cross-fade counts as unfinished. Channel 0 in another mode, such as ragdoll or off, counts
    // as finished, so a wait for the end of the animation doesn't go on forever.
    return m_iChannelMode[0] != SKINMESH_MODE_BLEND;
}

double ESkinMesh::GetAnimationProgress() {
    const strSkinMeshAnimation* animation = ChannelAnimation(0);
    const double local = m_Channels[0].dLocalTime;
    // SampleChannel scales its steps by dSpeedFactor, and the division takes that out again: a
    // local time of 3.0 with a factor of 1.5 gives 2.0. The channel's own dSpeed isn't taken out.
    if (animation && animation->dSpeedFactor != 0.0) return local / animation->dSpeedFactor;
    return local;
}

const strSkinMeshAnimation* ESkinMesh::ChannelAnimation(int c) const {
    const int index = m_Channels[c].iAnimIndex;
    // An index within the count can still lead to an empty slot, so callers have to test the
    // result for null in either case.
    if (!m_pSkinMeshBase || index < 0 || index >= m_pSkinMeshBase->m_iNumAnimations) return nullptr;
    return m_pSkinMeshBase->m_tAnimations[index];
}

bool ESkinMesh::ChannelTakesNode(int c, const strSkinMeshNode& node) const {
    switch (c) {
    case 1: return node.bUpper != 0;
    case 2: return node.bLower != 0;
    case 3: return node.bFace != 0;
    default: return true;
    }
}

// Prepares the two end poses of a cross-fade. Source is the pose a node has now, even midway
// through another fade, so the fade starts from there; Target is the new animation sampled at time
// 0. UpdateChannelBlend moves between these fixed poses without advancing dTime, and playback
// begins once the fade is over.
void ESkinMesh::BlendChannel(int c) {
    const strSkinMeshAnimation* animation = ChannelAnimation(c);
    if (m_iChannelMode[c] != SKINMESH_MODE_BLEND || !animation) return;
    for (DWORD i = 0; i < m_iNumNodes; ++i) {
        strSkinMeshNode& node = m_pNodes[i];
        SetPose(&node.Source, node.vT, node.qR, node.vS);
    }
    strSkinMeshChannel& channel = m_Channels[c];
    channel.dLastStep = channel.dTime = 0.0;
    // The list is shared by successive samples, so it is reset first; values from the previous
    // sample would otherwise remain in fields this animation doesn't drive.
    ResetAllLinkFields(LinkFieldList);
    ESkinMeshAnimation::Sample(animation, &channel);
    const D3DXQUATERNION identity(0.0f, 0.0f, 0.0f, 1.0f);
    for (DWORD i = 0; i < m_iNumNodes; ++i) {
        strSkinMeshNode& node = m_pNodes[i];
        if (!ChannelTakesNode(c, node)) continue;
        // A node without a link field fades to the neutral pose, the same one SampleChannel gives
        // it later, so the fade ends where playback starts.
        if (node.pLinkField)
            SetPose(&node.Target, node.pLinkField->vT, node.pLinkField->qR, node.pLinkField->vS);
        else
            SetPose(&node.Target, D3DXVECTOR3(0.0f, 0.0f, 0.0f), identity, D3DXVECTOR3(1.0f, 1.0f, 1.0f));
    }
}

void ESkinMesh::ApplyRootRotation(int c) {
    const strSkinMeshAnimation* animation = ChannelAnimation(c);
    if (c != 0 || !animation || m_iNumNodes == 0) return;
    // Multiplying on the right applies the rotation after the node's own transform. Only mLocal
    // receives it, not vT, qR and vS, so the next BlendChannel copies a pose without it and the
    // rotation isn't applied twice.
    D3DXMatrixMultiply(&m_pNodes[0].mLocal, &m_pNodes[0].mLocal, &animation->mRotation);
}

void ESkinMesh::UpdateChannelBlend(int c) {
    strSkinMeshChannel& channel = m_Channels[c];
    channel.dBlendLeft -= AnimationStep();
    // The fade ends strictly below zero, so at exactly 0 one more frame is posed with the full
    // weight. A blend time of 0 ends at the first positive step.
    if (channel.dBlendLeft < 0.0) {
        m_iChannelMode[c] = SKINMESH_MODE_PLAY;
        channel.dBlendLeft = 0.0;
        return;
    }
    // The weight goes from 0 (Source) to 1 (Target): a blend time of 0.4 with 0.3 left gives 1 -
    // 0.75 = 0.25. The test avoids 0 / 0 when both the blend time and the step are 0.
    double weight = channel.dBlendTime > 0.0 ? 1.0 - channel.dBlendLeft / channel.dBlendTime : 0.0;
    weight = std::clamp(weight, 0.0, 1.0);
    const float w = float(weight);
    for (DWORD i = 0; i < m_iNumNodes; ++i) {
        strSkinMeshNode& node = m_pNodes[i];
        if (!ChannelTakesNode(c, node)) continue;
        node.vT = node.Source.T + (node.Target.T - node.Source.T) * w;
        node.vS = node.Source.S + (node.Target.S - node.Source.S) * w;
        D3DXQuaternionSlerp(&node.qR, &node.Source.R, &node.Target.R, w);
        // The matrix is rebuilt from the interpolated parts, because mixing two matrices directly
        // would distort the rotation.
        D3DXMatrixTransformation(&node.mLocal, nullptr, nullptr, &node.vS, nullptr, &node.qR, &node.vT);
    }
    ApplyRootRotation(c);
}

void ESkinMesh::SampleChannel(int c) {
    const strSkinMeshAnimation* animation = ChannelAnimation(c);
    if (!animation) return;
    strSkinMeshChannel& channel = m_Channels[c];
    // A frame step of 0.02 with dSpeed 1.5 and dSpeedFactor 2 advances the animation by 0.06.
    channel.dLastStep = AnimationStep() * channel.dSpeed * animation->dSpeedFactor;
    channel.dTime += channel.dLastStep;
    ResetAllLinkFields(LinkFieldList);
    ESkinMeshAnimation::Sample(animation, &channel);
    for (DWORD i = 0; i < m_iNumNodes; ++i) {
        strSkinMeshNode& node = m_pNodes[i];
        if (!ChannelTakesNode(c, node)) continue;
        if (const strLinkField* link = node.pLinkField) {
            // The separate parts are kept beside the matrix because the next BlendChannel takes
            // its Source pose from them.
            node.mLocal = link->mTransform;
            node.vT = link->vT;
            node.qR = link->qR;
            node.vS = link->vS;
        } else {
            D3DXMatrixIdentity(&node.mLocal);
            node.vT = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
            D3DXQuaternionIdentity(&node.qR);
            node.vS = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
        }
    }
    ApplyRootRotation(c);
}

void ESkinMesh::Update() {
    if (!m_bCreated || !g_Settings.UpdateModels) return;
    m_fLastFrameTime = Engine.fFrameTime;
    const HOBJECT owner = m_hObject;
    if (owner) {
        m_dwObjectFlags = owner->dwFlags;
        m_dwObjectFlag2 = owner->dwFlag2;
    }
    D3DXVECTOR3 camera;
    Camera.GetPosition(&camera);
    const D3DXVECTOR3 offset = m_vPosition - camera;
    m_fCameraDistance = D3DXVec3Length(&offset);
    // Leaves only after the flags and the camera distance are refreshed, so these stay current for
    // an object whose pose isn't updated.
    if (owner && owner->dwFlag3 == kNeverAnimatedFlag3) return;
    // From level frame 351 on, an object with one of the two dwFlag3 values keeps its last pose
    // unless the lowest bit of dwFlags is set. Before that it is still updated, which gives it a
    // pose to keep.
    if (owner && MainGame.dwLevelFrameCounter > kFreezeAfterLevelFrames && !(owner->dwFlags & 1) &&
        std::find(std::begin(kHiddenFreezeFlags), std::end(kHiddenFreezeFlags), owner->dwFlag3) !=
            std::end(kHiddenFreezeFlags))
        return;
    if (m_iChannelMode[0] == SKINMESH_MODE_RAGDOLL) {
        // The particle ragdoll drives the body; without one the pose stays as it is.
        if (m_pRagDoll) UpdateRagDoll();
        m_dRagDollTime += AnimationStep();
        return;
    }
    // The order matters because each channel overwrites the nodes it takes: the whole body first,
    // then lower, upper and face. A node marked both lower and upper ends with the upper pose.
    static constexpr int kChannelOrder[] = {0, 2, 1, 3};
    for (const int c : kChannelOrder) {
        const DWORD mode = m_iChannelMode[c];
        if (c != 0 && (mode == SKINMESH_MODE_NONE || mode == SKINMESH_MODE_OFF)) continue;
        if (m_iChannelMode[c] == SKINMESH_MODE_BLEND) UpdateChannelBlend(c);
        // The mode is read afresh because UpdateChannelBlend may just have changed it to PLAY
        // without posing the nodes; the animation is then sampled in this same frame.
        if (m_iChannelMode[c] == SKINMESH_MODE_PLAY) SampleChannel(c);
    }
    ApplySpineLook();
    ApplyHeadLook();
    ApplyHandRotations();
}

// The skinned-mesh instance: the render object of every OT_SKINMESH record. It shares
// one model base (hierarchy, converted meshes, animations, templates) through the
// skinned-mesh manager and owns what varies per character: a copy of the node
// hierarchy with local and world matrices, the bone palettes of every skinned mesh,
// its texture variants, four animation channels, its sockets and hit-zone state.
//
// Channels: 0 whole body, 1 upper body, 2 lower body, 3 face. Starting an animation
// cross-fades from the current pose to the animation's first pose, then plays it.
#pragma once

#include <cstdio>
#include <vector>

#include "app/Rotation.h"
#include "engine/ObjectRecord.h"
#include "mesh/SkinMeshBase.h"

class ECharacterRagDoll;
struct strefekt;

constexpr int SKINMESH_BIPED_BONES = 50;

// Slots of the biped bone table (m_pBones) that the controllers and the ragdoll use.
enum : int {
    BONE_BIP01 = 0,
    BONE_PELVIS = 1,
    BONE_SPINE = 2,
    BONE_SPINE1 = 3,
    BONE_SPINE2 = 4,
    BONE_L_THIGH = 5,
    BONE_R_THIGH = 6,
    BONE_R_CALF = 7,
    BONE_R_FOOT = 8,
    BONE_R_TOE0 = 9,
    BONE_R_TOE0NUB = 10,
    BONE_L_CALF = 11,
    BONE_L_FOOT = 12,
    BONE_L_TOE0 = 13,
    BONE_L_TOE0NUB = 14,
    BONE_NECK = 15,
    BONE_HEAD = 16, // Bip01_Head, else Bip01_glowa
    BONE_HEADNUB = 17,
    BONE_L_CLAVICLE = 18,
    BONE_R_CLAVICLE = 19,
    BONE_R_UPPERARM = 20,
    BONE_R_FOREARM = 21,
    BONE_R_HAND = 22,
    BONE_L_UPPERARM = 23,
    BONE_L_FOREARM = 24,
    BONE_L_HAND = 25,
    BONE_R_FINGER0 = 26,
    BONE_L_FINGER0 = 38,
};

// The name the biped bone table looks up for a slot.
const char* SkinMeshBipedBoneName(int slot);
constexpr int SKINMESH_SUBST_SLOTS = 32;
constexpr int SKINMESH_CHANNELS = 4;

// Channel modes.
constexpr DWORD SKINMESH_MODE_NONE = 0;
constexpr DWORD SKINMESH_MODE_PLAY = 1;
constexpr DWORD SKINMESH_MODE_BLEND = 4;
constexpr DWORD SKINMESH_MODE_OFF = 5;
constexpr DWORD SKINMESH_MODE_RAGDOLL = 7;

// A pose: translation, rotation, scale.
struct strSkinMeshPose {
    D3DXVECTOR3 T;
    D3DXQUATERNION R;
    D3DXVECTOR3 S;
};

// One node per frame of the model, parents before children; node 0 is the root.
struct strSkinMeshNode {
    char szName[SKINMESH_NAME_SIZE];
    int iParent;
    int iNextSibling;
    int iFirstChild;
    int iNumChildren;
    int iIndex;
    D3DXFRAME_DERIVED* pFrame;
    D3DXMESHCONTAINER_DERIVED* pMeshContainer;
    TextureId* pTextureIDs; // one per material of the container, owned by the instance
    int iDepth;
    BYTE bUpper, bLower, bFace;
    D3DXVECTOR3 vPos, vIkPos;
    D3DXVECTOR3 vAxisA, vAxisB;
    DWORD dwIkKind;
    BYTE bRagDollDriven;
    D3DXMATRIX mBind; // rest pose, local
    D3DXMATRIX mRagDollLocal, mRagDollCombined;
    strSkinMeshPose Source; // pose at the start of a cross-fade
    strSkinMeshPose Target; // first pose of the animation fading in
    D3DXMATRIX mLocal;      // parent space
    D3DXMATRIX mCombined;   // world
    D3DXVECTOR3 vT;
    D3DXQUATERNION qR;
    D3DXVECTOR3 vS;
    strLinkField* pLinkField;
};

// The node's world position as of the last matrix update.
inline D3DXVECTOR3 NodeWorldPosition(const strSkinMeshNode& node) {
    return D3DXVECTOR3(node.mCombined._41, node.mCombined._42, node.mCombined._43);
}

// The node's rest transform in its parent's space: its frame's matrix.
inline const D3DXMATRIX& NodeRestTransform(const strSkinMeshNode& node) {
    return node.pFrame ? node.pFrame->TransformationMatrix : node.mBind;
}

// A node that carries a mesh container, with the instance's palettes of its groups.
struct strSkinMeshPart {
    int iNodeIndex;
    D3DXMESHCONTAINER_DERIVED* pMeshContainer;
    D3DXMATRIX* pBoneMatrices[MAX_NUM_ATTRIBUTE_GROUPS];
};

// Turns a bone smoothly toward target angles (radians, radians per second).
struct strLookController {
    double dTargetX, dCurrentX, dSpeedX;
    double dTargetY, dCurrentY, dSpeedY;
};

class ESkinMesh {
public:
    ESkinMesh();
    ~ESkinMesh();
    ESkinMesh(const ESkinMesh&) = delete;
    ESkinMesh& operator=(const ESkinMesh&) = delete;

    // Builds the instance; m_bCreated tells the outcome. Nothing when already created.
    void Create(const char* fileName);
    void Destroy();
    // The first node of that name (case ignored); null when none.
    void FindNode(const char* name, strSkinMeshNode** out);
    // Binds every node to the link field of its name and copies its body-part flags there.
    void LinkNodesToLinkFields();

    // --- Placement ---
    void SetPosition(const D3DXVECTOR3* position);
    void SetRotation(const ERotation* rotation);
    // Either or both (null leaves one as it is), the world matrix and zone boxes updated once.
    void SetPlacement(const D3DXVECTOR3* position, const ERotation* rotation);
    void SetScale(const D3DXVECTOR3* scale);
    void UpdateWorldMatrix();
    void UpdateBoundingRadius();
    // Node world matrices, palettes, hit zones and the collision registrations.
    void UpdateCollisions();
    // World position of the node as of the last UpdateCollisions.
    bool GetNodePosition(const char* nodeName, D3DXVECTOR3* out);

    // --- Animation ---
    // The index of the animation in the base's table, loading it when needed; -1 none.
    int FindAnimationAndLoadIfNotPresent(const char* name);
    void SetAnimationNoBlend(const char* name, bool loop);
    void SetAnimation(const char* name, bool loop, double blendTime, double speed);
    void SetAnimUpper(const char* name, bool loop, double blendTime);
    void SetAnimLower(const char* name, bool loop, double blendTime);
    void SetAnimFace(const char* name, bool loop, double blendTime);
    bool HasAnimation(const char* name, bool modelOnly);
    bool IsAnimationFinished();
    double GetAnimationProgress();
    // The frame's animation step (channels, look and hand controllers, or the ragdoll).
    void Update();

    // --- Look and hand controllers ---
    void SetSpineRotXNow(float angle) { m_SpineLook.dTargetX = m_SpineLook.dCurrentX = angle; }
    void SetSpineRotX(float angle) { m_SpineLook.dTargetX = angle; }
    void SetSpineRotXSpeed(float speed) { m_SpineLook.dSpeedX = speed; }
    void SetSpineRotY(float angle) { m_SpineLook.dTargetY = angle; }
    void SetHeadRotX(float angle) { m_HeadLook.dTargetX = angle; }
    void SetHeadRotXSpeed(float speed) { m_HeadLook.dSpeedX = speed; }
    void SetHeadRotY(float angle) { m_HeadLook.dTargetY = angle; }
    void SetHeadRotYSpeed(float speed) { m_HeadLook.dSpeedY = speed; }
    void SetLeftHandRotY(float angle) { m_dHandRotY[0] = angle; }
    void SetRightHandRotY(float angle) { m_dHandRotY[1] = angle; }
    void SetLeftHandRotZ(float angle) { m_dHandRotZ[0] = angle; }
    void SetRightHandRotZ(float angle) { m_dHandRotZ[1] = angle; }

    // Per-frame steps of the controllers (public for the owners and tests): the look and
    // hand turns while alive; arm swing, fitting to the ragdoll's points, head and foot
    // tilts in ragdoll mode. PrepareIkReferences runs once at creation.
    void ApplySpineLook();
    void ApplyHeadLook();
    void ApplyHandRotations();
    void PrepareIkReferences();
    void AdjustArms();
    void InverseKinematics();
    void ApplyHeadRotX();
    void ApplyFeetRotX();
    // Turns the target positions of the node, its later siblings and all their
    // descendants about the pivot.
    void RotateNodeAroundPoint(int node, const D3DXVECTOR3& pivot, const D3DXMATRIX& rotation);
    // The child a node is fitted to: its first child's next sibling, else its first
    // child; -1 without children.
    int ReferenceChild(int node) const;

    // --- Ragdoll bridge ---
    // True when the model has every bone the particle ragdoll needs; else names the first
    // missing one.
    bool MapRagDollToNodes();
    // Hands the body to the particle ragdoll. Callers' strength, damping and flags are
    // accepted and not used: the ragdoll always starts with 0.9 and true.
    void StartRagDoll(float strength = 0.0f, float damping = 0.0f, bool flag = false, bool fullPhysics = false);
    void RagDollHit(const SkinMeshHit* hit, const D3DXVECTOR3* direction);
    void RagDollPush(const D3DXVECTOR3* push);
    void WakeRagDoll();

    // --- Sockets ---
    strSkinMeshSocket* AddSocket(const strSkinMeshSocket* socketTemplate);
    void DeleteSocket(const strSkinMeshSocket* socket);
    void DeleteAllSockets();
    void CopySocketsFromBase();
    // The socket's world position and orientation; either output may be null.
    bool GetSocketTransform(const char* socketName, D3DXVECTOR3* position, ERotation* orientation);
    // Tool: writes the instance's sockets to the model folder's sockets.txt, in list order.
    bool SaveSockets() const;

    // --- Drawing ---
    // Draws the parts that use that texture and attribute with that effect; called by
    // the renderer's skinned-mesh passes.
    void RenderCallback(TextureId texture, DWORD attribute, strefekt* effect);
    // Aims the shared containers' palette and texture slots at this instance.
    void UpdateBoneMatrices();
    // CPU skinning: the world positions of the vertices of mesh entry `part` under the
    // current palettes; false for a part without a converted mesh.
    bool SkinVertexPositions(DWORD part, std::vector<D3DXVECTOR3>* out) const;

    // --- Saved games ---
    // The instance's block: a u32 byte count, then the state. LoadState reads a block
    // that fits this model and passes over one that does not.
    void SaveState(FILE* file) const;
    void LoadState(FILE* file);
    // Passes over one block; false when the file ends inside it.
    static bool SkipState(FILE* file);
    // Bytes of the block after its count, for this instance, less its ragdoll's state.
    DWORD SavedStateBytes() const;

    // --- Per-frame steps (public for the owners and tests) ---
    void BlendChannel(int channel);
    void UpdateChannelBlend(int channel);
    void SampleChannel(int channel);

    char m_szSubstSource[SKINMESH_SUBST_SLOTS][256];
    char m_szSubstTarget[SKINMESH_SUBST_SLOTS][256];
    DWORD m_iNumSubst = 0;
    float m_fLastFrameTime = 0.0f;
    int m_iAktNodeIdx = 0;
    strLookController m_SpineLook;
    strLookController m_HeadLook;
    double m_dSpineAim[2] = {};
    double m_dRagDollTime = 0.0;
    // Arm swings, two reserved, four arm factors, head tilt, hand tilts, foot tilts.
    double m_dArmSwingL = 0.0, m_dArmSwingR = 0.0;
    double m_dReservedSwing[2] = {};
    double m_dArmFactorL = 0.0, m_dArmFactorR = 0.0, m_dArmFactor3 = 0.0, m_dArmFactor4 = 0.0;
    double m_dHeadTilt = 0.0, m_dHandTiltL = 0.0, m_dHandTiltR = 0.0, m_dFootTiltL = 0.0, m_dFootTiltR = 0.0;
    ESkinMeshBase* m_pSkinMeshBase = nullptr;
    strSkinMeshChannel m_Channels[SKINMESH_CHANNELS];
    DWORD m_iNumNodes = 0;
    strSkinMeshNode* m_pNodes = nullptr;
    DWORD m_iNumMeshes = 0;
    strSkinMeshPart* m_pMeshes = nullptr;
    strSkinMeshSocket* m_pSockets = nullptr;
    ESkinMeshCollision m_Collision = {};
    D3DXVECTOR3 m_vPosition = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    ERotation m_Rotation;
    D3DXVECTOR3 m_vScale = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    BYTE m_bCreated = 0;
    float m_fRadius = 64.0f;
    float m_fCameraDistance = 0.0f;
    float m_fReserved = 0.0f;
    D3DXVECTOR3 m_vReserved = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 m_vZonesMin = D3DXVECTOR3(0.0f, 0.0f, 0.0f), m_vZonesMax = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    BYTE m_bReserved1 = 1;
    DWORD m_dwObjectFlags = 0, m_dwObjectFlag2 = 0;
    HOBJECT m_hObject = nullptr;
    D3DXMATRIX m_mWorld;
    DWORD m_iChannelMode[SKINMESH_CHANNELS] = {};
    double m_dHandRotY[2] = {}, m_dHandRotZ[2] = {}; // left, right
    strSkinMeshNode* m_pBones[SKINMESH_BIPED_BONES] = {};
    ECharacterRagDoll* m_pRagDoll = nullptr;
    BYTE m_bRagDollStarted = 0;
    BYTE m_bReserved2 = 1;
    D3DXVECTOR3 m_vRotationAngles = D3DXVECTOR3(0.0f, 0.0f, 0.0f); // as the world file gave them, degrees

private:
    void CountFrames(const D3DXFRAME* frame);
    void FillNodesTable(D3DXFRAME_DERIVED* frame, int parent, int depth);
    // Fills the next node from the frame; its index, or -1 when the table is full.
    int FillNode(D3DXFRAME_DERIVED* frame, int parent, int depth);
    void SetBodyPartFlags();
    void MarkUpperBody(int node);
    void BuildMeshTable();
    void ResetChannels();
    void FillBipedBones();
    void StartDefaultAnimation();
    void LoadTextures();
    const char* PickTextureName(const char* source, DWORD* substituted);
    void StartChannel(int channel, const char* name, bool loop, double blendTime, double speed);
    bool ChannelTakesNode(int channel, const strSkinMeshNode& node) const;
    const strSkinMeshAnimation* ChannelAnimation(int channel) const;
    void ApplyRootRotation(int channel);
    void ComputeWorldMatrices();
    void BuildPalettes();
    void UpdateRagDoll();
    void RestartRagDoll();
    void DrawRagDollPose();
    D3DXMATRIX FitToReferenceChild(int node, const D3DXMATRIX& parentWorld) const;
    void FreeNodesAndMeshes();
};

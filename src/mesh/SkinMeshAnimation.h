// Skeletal animations: the "BINA" file format (reader and writer), the process-wide
// list of link fields (one sampled local transform per node name) and the keyframe
// sampler that evaluates an animation on one channel into those link fields.
//
// File layout (little-endian, packed): "BINA", u32 version 2, u32 track count N, then
// when N > 0 f64 ticks per second and f64 period in seconds; then N tracks: char[128]
// node name, f32[3] T0, f32[4] R0 (x y z w), f32[3] S0, u32 nT, nR, nS, the key times
// (f32 ticks) of T, R and S, then the T keys (3 f32), R keys (4 f32) and S keys (3 f32).
#pragma once

#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

constexpr DWORD BINA_FORMAT_VERSION = 2;
constexpr int SKINMESH_NAME_SIZE = 128;

// The sampled local transform of every node of one name, shared by all instances.
struct strLinkField {
    char szName[SKINMESH_NAME_SIZE];
    D3DXVECTOR3 vT;
    D3DXQUATERNION qR;
    D3DXVECTOR3 vS;
    D3DXMATRIX mTransform;
    BYTE bUpper, bLower, bFace; // body-part flags of the last node linked to it
    strLinkField* pNext;
};

// The head of the link-field list; records are pushed at the head and freed all at once.
extern strLinkField* LinkFieldList;

// One track: the keys of one node name.
struct tNodeAnim {
    char szName[SKINMESH_NAME_SIZE];
    strLinkField* pLinkField; // not stored in files
    D3DXVECTOR3 vT0;
    D3DXQUATERNION qR0;
    D3DXVECTOR3 vS0;
    DWORD iNumT, iNumR, iNumS;
    float* fTimeTranslation;
    float* fTimeRotation;
    float* fTimeScale;
    D3DXVECTOR3* vTranslation;
    D3DXQUATERNION* qRotation;
    D3DXVECTOR3* vScale;
};

// One animation as a model base or the common cache keeps it.
struct strSkinMeshAnimation {
    char szName[SKINMESH_NAME_SIZE]; // file name without "_DEFAULT.bin" or ".bin"
    BYTE bCommon;                    // belongs to the manager's common cache
    BYTE bDefault;                   // the file name ended in "_DEFAULT.bin"
    DWORD iNumNodes;                 // tracks; 0 while not loaded
    tNodeAnim* pNodeAnims;
    double dTicksPerSecond;
    double dPeriod; // seconds
    // From animations_desc.txt or the common animation's standard_params.
    float fPitch, fYaw, fRoll; // degrees
    double dSpeedFactor;
    D3DXMATRIX mRotation;
    DWORD dwMemorySize; // bytes allocated for the tracks
};

// A fresh record for loading: zero-filled, speed factor 1.0, identity rotation.
void ResetAnimationRecord(strSkinMeshAnimation* animation);

// One of the four animation channels of an instance (whole body, upper, lower, face).
struct strSkinMeshChannel {
    int iAnimIndex;   // index into the base's loaded animations, -1 none
    BYTE bLoop;
    double dLastStep; // time step added by the last sample
    double dTime;     // seconds since the animation started playing
    BYTE bFinished;   // a non-looping animation has run past its period
    double dBlendTime;
    double dBlendLeft;
    double dSpeed;
    int iChannel; // 0..3, selects the node subset
    int iLoopCount;
    int iPrevLoopCount;
    double dLocalTime; // time within the period at the last sample
    char szAnimName[SKINMESH_NAME_SIZE];
};

class ESkinMeshAnimation {
public:
    // Reads a BINA file into the record, creating the link fields of its node names.
    // The record is reset first; false (the record empty) for a missing, foreign,
    // wrong-version or truncated file.
    static bool Load_Animation_From_Bin_File(strLinkField** list, const char* fileName,
                                             strSkinMeshAnimation* animation);
    // Writes the record as a BINA file (the two doubles even without tracks).
    static bool Save_Animation_To_Bin_File(const strSkinMeshAnimation* animation, const char* fileName);
    // Frees the tracks and empties the record; updates the manager's memory counters.
    static void Free(strSkinMeshAnimation* animation);
    // Evaluates the animation at the channel's time into the tracks' link fields.
    static void Sample(const strSkinMeshAnimation* animation, strSkinMeshChannel* channel);
    // Rewrites a file whose key times are frame numbers into ticks (a repair tool).
    static bool FIX_Animation(const char* fileName);
};

bool FindLinkField(strLinkField* list, const char* name, strLinkField** out);
void FindOrCreateLinkField(strLinkField** list, const char* name, strLinkField** out);
void ResetAllLinkFields(strLinkField* list);
void FreeAllLinkFields(strLinkField** list);

// The engine's object record: one entry of the fixed object table for every thing that
// exists in a world (static mesh, skinned model, light, projector, sprite), its handle
// HOBJECT and the creation descriptor EObjectDesc.
//
// A record is either free (every byte zero) or live. Records never move, so a HOBJECT
// stays valid until its record is deleted; the slot is then reused by later additions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/Rotation.h"
#include "engine/BezierMoving.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

struct EObjectRecord;
typedef EObjectRecord* HOBJECT;

struct EActionParams;
struct EDeathParams;
struct ELightBlinkParams;
struct ELightControlParams;
struct strSound;
struct strFXInstance;
struct strFinder;
struct strRigidBodySlot;
struct strSingleSprite;
struct strPath;
struct strPlace;
class ID3DXMesh;

// Object types (the record's dwType). No other code is created.
enum : DWORD {
    OT_MESH = 0,
    OT_PROJECTOR = 1,
    OT_LIGHT = 2,
    OT_SPRITE = 5,
    OT_SKINMESH = 6,
};

// The table and its slot ranges by type.
constexpr int MAX_OBJECTS = 6144;
constexpr int MESH_SLOTS_BEGIN = 0;
constexpr int SKINMESH_SLOTS_BEGIN = 4096;
constexpr int LIGHT_SLOTS_BEGIN = 4608; // lights and projectors
constexpr int SPRITE_SLOTS_BEGIN = 5120;
// Name and PESEL look-ups cover every range but the sprites.
constexpr int FINDABLE_SLOTS_END = SPRITE_SLOTS_BEGIN;

constexpr DWORD MAX_OBJECT_LIGHTS = 9;
constexpr DWORD NO_LASER_BEAM = 256;
constexpr int NO_SHADOW_SLOT = 6;
constexpr size_t OBJECT_NAME_SIZE = 64;
constexpr size_t DESC_FILE_NAME_SIZE = 128;
constexpr size_t OBJECT_FILE_NAME_SIZE = 130;

// Bits of the flag words that the engine itself tests.
constexpr DWORD OBJECT_FLAG_SHOWN = 0x1;
constexpr DWORD OBJECT_FLAG_COLLIDABLE = 0x4;
constexpr DWORD OBJECT_FLAG_DEAD = 0x80; // also out of segment queries
constexpr DWORD OBJECT_FLAGS_DEFAULT = 13;
constexpr DWORD OBJECT_FLAG3_INVISIBLE_IN_GAME = 0x20000;
constexpr DWORD OBJECT_FLAG3_INVISIBLE_IN_EDITOR = 0x80000;
constexpr DWORD OBJECT_FLAG3_NOT_SAVED_TO_WORLD = 0x100000;

// The sound bound to an object; started later by the object behaviours.
struct strObjectSound {
    strSound* hSound;
    char szFileName[256];
    float fRange;
    char szVariable[64]; // script variable that must be set for the sound to play
};

// Per-object light set uploaded by the static-mesh light passes.
struct EObjectLightSet {
    INT litCount;
    BOOL litUse[3];
    BOOL litCastShadows[3];
    BOOL litLinearScatter[3];
    D3DXVECTOR4 litPos[3];
    D3DXVECTOR4 litDiffuse[3];
    D3DXVECTOR4 litRange;
    D3DXVECTOR4 litPower;
    DWORD litShadowSlot[3];
    BOOL minusUse[3];
    D3DXVECTOR4 minusPos[3];
    float minusRange[3];
    float minusPower[3];
    INT minusCount;
};

struct alignas(64) EObjectRecord {
    // The placement, on the record's first cache line up to the orientation's quaternion:
    // checking whether an object still stands where it was found standing reads this line alone.
    void* Object; // EMesh, ESkinMesh, EProjector or strSingleSprite by type
    strFXInstance* pFX;
    // A mesh's: taken afresh from NewPlacementStamp at every placement of the mesh, so that
    // an unchanged stamp tells that the mesh was not placed since (0: never placed).
    std::uint64_t qwPlacementStamp;
    D3DXVECTOR3 vInitialPos;
    D3DXVECTOR3 vPos;
    ERotation Rotation;

    BYTE bUsed;
    INT iSlot;

    // Display state of the visibility pass.
    BYTE bBlocked;
    float fBlockerRetestTime;
    BYTE bNearCameraHeight;
    BYTE bInFront;

    INT iSectorIdx; // world key sector_idx
    BYTE bSectorHidden;
    BYTE bKeepShadowSlot;
    BYTE bStickMarkerOff;
    BYTE bShown;
    BYTE bSeenOnMap; // the camera came near it in this level: the automap draws it (not saved)
    BYTE bOccluderVisible;
    BYTE bSubsetVisible[256]; // mesh subsets the occlusion test saw this frame
    BYTE bPolygonsCounted;    // the statistics counted the object's faces this frame
    BYTE bLightUsedThisFrame;
    BYTE bLitByProjector;
    BYTE bLightFlag; // set for lights and projectors at creation
    BYTE bLightLinearScatter;
    BYTE bRedPoint;
    BYTE bGreenPoint;

    // Per-object shader constants of a static mesh, prepared each frame.
    D3DXMATRIX mWorldViewProjection;
    D3DXMATRIX mWorld;
    D3DXMATRIX mWorldView;
    D3DXVECTOR4 vCameraModel;
    D3DXVECTOR4 vAmbientColor;
    D3DXVECTOR4 vFogColor;
    float fFogFar;
    float fFogNear;
    EObjectLightSet LightSet;

    ELightBlinkParams* pLightBlinkParams;
    DWORD bBlinkState;
    float fBlinkTimer;
    BYTE bApprovedLight;
    INT iAmbientLightIdx;
    INT iFogIdx;
    INT iEnvTextureIdx;
    strRigidBodySlot* pRigidBody;  // the world object's body
    strRigidBodySlot* pRigidBody2; // the construction object's body
    strObjectSound* pSound;
    BYTE bPrevShown;
    D3DXVECTOR3 vPrevPos;
    BYTE bIsLight; // OT_LIGHT and OT_PROJECTOR
    DWORD iSlot2;
    DWORD PESEL[3]; // persistent id: creation time, a random value, the slot index
    char szName[OBJECT_NAME_SIZE];
    char* pFXName; // 64-byte block
    strPlace* pRespawnNode;
    strPath* pRespawnPath;
    INT iRespawnsDone;
    float fRespawnTimer;
    BYTE bLoaded;
    BYTE bFirstUpdated;

    // The action block and the run-time state of its motion.
    EActionParams* pActionParams;
    float fTimeSinceRun;
    float fMotionTime;
    BYTE bInProgress;
    BYTE bAtDestination;
    BYTE bHasRun;
    D3DXVECTOR3 vMotionOffset;
    float fMotionDistance;
    float afTurnAngles[3]; // degrees
    float fDoorTargetAngle;
    float fDoorAngle;
    float fKnobAngle;
    BYTE bKnobPhase;
    float fDoorOpenTime;
    BYTE bGiveActionPending;
    float fGiveActionTimer;
    BYTE bCameraForced;
    BYTE bTurretOn;
    float fTurretTimer;
    INT iShotsFired;
    INT iShotsToFire;

    EDeathParams* pDeathParams;
    ID3DXMesh* pMeshGeometry;
    float fCameraDistance;
    float fHeroDistance;
    float fRange; // lights and projectors: range; models: bounding radius
    float fPower;
    float fPower2;
    float fCone; // radians
    float fSurfaceDistance;
    float fProjectorDirectionWidth;
    float fProjectorDirectionHeight;
    float fProjectorTextureDensityX;
    float fProjectorTextureDensityY;
    BYTE bIgnoreCalculatingPlayerVisibility;
    float fLightState; // restored by saved games and copied with the object
    BYTE bLightValid;  // cleared when a light moves or changes
    BYTE bHasShadowSlot;
    INT iLightShadowSlot;
    D3DXVECTOR3 vScale; // lights: the diffuse colour
    strFinder* pLightFinder;
    ELightControlParams* pLightControlParams;
    D3DXVECTOR3 vLightRefPos;
    BYTE bFloorLightsValid;
    D3DXVECTOR3 vFloorLightsPos;
    HOBJECT pLights[MAX_OBJECT_LIGHTS];
    DWORD dwNumLights;
    BYTE bNeedsLightPass;
    BYTE bLightsSet;
    BYTE bDynamicCaster;
    BYTE bSkyShadowCaster;
    BYTE bDeleteRequest;
    char szAnimName[64];
    BYTE bAnimLoop;
    char szFileName[OBJECT_FILE_NAME_SIZE];
    strSingleSprite* pSprite;
    DWORD dwType;
    DWORD dwFlags;
    DWORD dwFlag2;
    DWORD dwFlag3;
    BYTE bNotImportantSwitched;
    DWORD dwSavedFlags;
    DWORD dwSavedFlag2;
    BYTE bWorldObject; // belongs to the current world: saved, and deleted at world exit
    D3DXVECTOR3 vSavedState1; // restored by saved games
    D3DXVECTOR3 vSavedState2;
    ERotation Rotation2; // base orientation of scripted rotations
    BYTE bUseSocketRotation;
    BYTE bLinked;
    HOBJECT hLinkParent;
    char szLinkSocket[64];
    char szLinkParent[64];

    // Kept for saved games and object copies; death handling clears the first byte.
    BYTE bCopyState;
    D3DXVECTOR3 vCopyState;
    float fCopyState1;
    float fCopyState2;
    BYTE bCopyState2;
    BYTE bCopyState3;
    BYTE bCopyState4;

    float fDisappearRange; // 0 = never
    float fHP;
    float fDeathCountdown; // 0 = none
    BYTE bMineTriggered;
    BYTE bDead;

    // Kept for saved games and object copies.
    float fDeadState1;
    float fDeadState2;
    BYTE bDeadState;
    D3DXVECTOR3 vDeadState;

    EBezierMovingParams BezierMovingParams;
    EBezierMovingState BezierMovingState;
    DWORD dwCollisionIdx;
    // Slots in the segment-query tables: ordinary or skinned, see-through, stick markers.
    DWORD dwIntersectIdx;
    DWORD dwCanSeeThruIdx;
    DWORD dwStickMarkerIdx;
    char* pPendingLinkParent; // 64-byte blocks, while the world still loads
    char* pPendingLinkSocket;
    BYTE bLandMine;
    BYTE bBoss1; // boss 1's body, marked for the skinned light pass by the character manager (not saved)
    DWORD dwLaserBeam; // NO_LASER_BEAM when none
    D3DXVECTOR3 vLaserStart;
    D3DXVECTOR3 vLaserEnd;
    DWORD ContainerPESEL[3];
};
static_assert(offsetof(EObjectRecord, Rotation) + sizeof(D3DXQUATERNION) <= 64 &&
              offsetof(ERotation, qRotation) == 0);

// A value no call gave before (the first is 1).
std::uint64_t NewPlacementStamp();

// Whether the object may be drawn: its shown bit, except that a static mesh that has died
// (a broken pane, whose shards take its place) stays hidden. Bit 0x80 alone hides nothing:
// puzzle parts, held weapons and effect meshes are drawn with it to stay out of segment
// queries. Other kinds keep their shown bit: a dead model plays its death animation.
inline bool IsDrawable(const EObjectRecord& h) {
    return (h.dwFlags & OBJECT_FLAG_SHOWN) && !(h.dwType == OT_MESH && h.bDead);
}

// Makes a record free: every byte zero, padding included.
void ZeroRecord(EObjectRecord* record);

// The input of EEngine::AddObject.
struct EObjectDesc {
    DWORD dwType;
    DWORD dwFlags;
    DWORD dwFlag2;
    DWORD dwFlag3;
    char szFileName[DESC_FILE_NAME_SIZE];
    D3DXVECTOR3 vPos;
    D3DXVECTOR3 vScale;
    ERotation Rotation;
    float fRange;
    float fPower;
    float fReserved[3]; // read by no operation
    float fCone;        // radians
    float fDisappearRange;

    EObjectDesc() { Reset(); }
    void Reset();
};

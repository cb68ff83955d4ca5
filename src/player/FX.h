// The effects manager: the cache of effect descriptions read from afx\*.afx, up to
// 1023 live effect instances made from them (slot 0 is a dummy that refused requests
// return, so callers may always write into the result), their per-frame steps, the
// special flights of bullets, rockets, grenades, balls, blood drops and shells, and the
// sprite batches and tracers they draw.
#pragma once

#include <cstdio>

#include "app/Rotation.h"
#include "engine/FXDesc.h"
#include "engine/ObjectRecord.h"
#include "engine/SegmentQuery.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"

constexpr int MAX_FX_INSTANCES = 1024; // slot 0 is the dummy
constexpr int MAX_FXCACHE = 1024;
constexpr int MAX_BULLET_HOLES = 80;
constexpr int MAX_SPRITES_PER_BATCH = 127;
constexpr int MAX_TRACERS = 256;
constexpr int TRACER_VERTICES = 18;
constexpr int MAX_BLOOD_NAMES = 32;
constexpr int BLOOD_NAME_SIZE = 64;
constexpr DWORD FX_SPARK_FVF = 0x42;  // position, diffuse
constexpr DWORD FX_SPRITE_FVF = 0x142; // position, diffuse, one texture coordinate pair

// Render flags of a sprite instance.
constexpr DWORD FX_RENDER_ORIENTED = 0x2;
constexpr DWORD FX_RENDER_LIGHT_SPRITE = 0x800;
// Blend flags of a sprite instance.
constexpr DWORD FX_BLEND_ADDITIVE = 0x1;
constexpr DWORD FX_BLEND_MULTIPLY = 0x2;

struct dsc;

struct strFXInstance {
    char szName[256];
    BYTE bUsed;
    HOBJECT hObject; // engine object of a mesh or shell effect
    DWORD dwSlot;
    DWORD dwUpdates; // updates survived; nothing ends by age before 3
    HOBJECT hAttach;
    const char* pSocket; // the caller's text, not copied
    BYTE bFollow;
    DWORD dwType;
    D3DXVECTOR3 vPos;
    D3DXVECTOR3 vTail; // start position; a bullet's moving tracer tail
    D3DXVECTOR3 vVel;
    D3DXVECTOR3 vScale;
    D3DXVECTOR3 vColor;
    D3DXVECTOR3 vForward, vUp, vRight;
    D3DXVECTOR3 vHistory[3]; // positions of the last three updates, newest first
    BYTE bFloorKnown;
    float fFloorHeight;
    ERotation Rotation;
    BYTE bUseRotation;
    BYTE bStarted;
    BYTE bEvictable;
    float fLifeFraction;
    float fHitScale;
    BYTE bSpinning;
    float fSpinSpeed; // radians per second
    float fSpinAngle;
    BYTE bBall;
    float fLife, fLifeLeft;
    float fGravity, fGrow, fDisappearDistance, fFadeInTime;
    BYTE bMove, bFadeOut, bAdditive, bMultiply, bLightSprite;
    BYTE bHitFlag;
    BYTE bBulletHole;
    BYTE bFlat, bPhysics, bAnimatedTexture;
    float fFrameDuration, fAnimationLength, fAnimationClock;
    BYTE bBlueTracer, bPassedThrough, bStopped;
    BYTE bVisible, bLightVisible;
    float fHurtPlayer, fExplosionPower;
    float fAccelerateAfter, fAccelerateCoef, fAccelerateFor;
    float fLightTestCountdown;
    DWORD dwTexture;
    DWORD dwRenderFlags, dwBlendFlags;
    DWORD dwColor; // packed ARGB; blinking lights write it too
    D3DXVECTOR3 vRenderScale, vRenderPos;
    float fCameraDistance, fVisibleDistance;
    BYTE bRocket, bGrenade, bBrightTracer;
    float fWobble1, fWobble2, fStrobeCountdown;
    dsc* pWeapon;
    HOBJECT hOwner; // the shooter of bullets and projectiles
    float fEveryTime[MAX_FX_FOLLOW_UPS], fEverySpread[MAX_FX_FOLLOW_UPS];
    strFXDesc* pEvery[MAX_FX_FOLLOW_UPS];
    float fEveryTimer[MAX_FX_FOLLOW_UPS];
    float fAfterCountdown[MAX_FX_FOLLOW_UPS];
    strFXDesc* pAfter[MAX_FX_FOLLOW_UPS];
    int iState; // -1 once the light it follows stopped blinking
};

// The textures of falling blood drops and of the stains they leave.
struct strBloodDrops {
    char szDrops[MAX_BLOOD_NAMES][BLOOD_NAME_SIZE];
    int iDrops;
    char szStains[MAX_BLOOD_NAMES][BLOOD_NAME_SIZE];
    int iStains;
};

// One batch of sprites sharing a texture, drawn with one call.
struct strFXSpriteBatch {
    DWORD dwMembers;
    DWORD dwDrawn;
    strFXInstance* pMembers[MAX_SPRITES_PER_BATCH];
    IDirect3DVertexBuffer9* pVB;
    DWORD dwBlendMode; // 0 additive, 1 multiply, 2 alpha blended, 3 not yet set
};

class CFX {
public:
    CFX();

    // --- Descriptions ---
    void LoadAllAFX();
    void LoadAFX(const char* path);
    void ResolveSubEffects();
    strFXDesc* FindFXDesc(const char* name);
    void LoadBloodDrops();
    // Writes one cache slot as an afx file; the game never calls it.
    void WriteAFX(const char* path, int slot);
    void SaveAFX();

    // --- Adding and removing ---
    strFXInstance* AddFX(strFXDesc* desc, HOBJECT attach, const char* socket, BYTE follow);
    strFXInstance* AddFXDesc(const strFXDesc* desc, const D3DXVECTOR3* offset, const ERotation* orientation);
    strFXInstance* AddFXByName(const char* name, const D3DXVECTOR3* offset, const ERotation* orientation);
    strFXInstance* AddFXByNameAtSocket(const char* name, HOBJECT attach, const char* socket, BYTE follow);
    void AddMortarExplosion(HOBJECT h, const D3DXVECTOR3* position);
    // The rocket "rakieta" of `shooter` carrying `weapon`, at `start` and facing `aim`: it
    // is made facing its aim, so the velocity of its description is turned along the aim.
    // Null when the effect cannot be made.
    strFXInstance* LaunchRocket(const D3DXVECTOR3& start, const ERotation& aim, HOBJECT shooter, dsc* weapon);
    void RemoveFX(DWORD slot);
    void RemoveAllFX();
    strFXInstance* Dummy() { return &m_Instances[0]; }

    // --- World and frame ---
    void OnEnterWorld();
    void OnExitWorld();
    void Update();
    void Save(FILE*) {}
    void Load(FILE*) {}

    // --- Drawing ---
    void UpdateSprites();
    void Render();
    void UpdateSparks();
    void RenderSparks();
    void RenderSprites();
    void TestSpriteVisible(strFXInstance& fx);
    void CreateSparkVB();
    void ReleaseSparkVB();
    void ReleaseSpriteTextures();

    DWORD m_dwEvictable = 0;
    strBloodDrops m_BloodDrops{};
    strFXInstance m_Instances[MAX_FX_INSTANCES];
    DWORD m_dwSparkFVF = FX_SPARK_FVF;
    IDirect3DVertexBuffer9* m_pSparkVB = nullptr;
    DWORD m_dwNumSparks = 0;
    BYTE m_bTracers = 0;
    strFXSpriteBatch m_Batches[MAX_FX_INSTANCES];
    float m_fFrameTime = 0.0f;
    strFXDesc m_Cache[MAX_FXCACHE];
    DWORD m_dwLive = 0;
    DWORD m_dwBulletHoles = 0;

private:
    void UpdateInstance(strFXInstance& fx);
    void StartInstance(strFXInstance& fx, const strFXDesc& desc);
    void PlaceAtAttachment(strFXInstance& fx);
    void CreateEffectObject(strFXInstance& fx, const strFXDesc& desc);
    void Explode(const strFXInstance& fx);
    void Follow(strFXInstance& fx);
    void Accelerate(strFXInstance& fx);
    void Move(strFXInstance& fx);
    void Spin(strFXInstance& fx);
    void Fade(strFXInstance& fx);
    void Grow(strFXInstance& fx);
    bool SubEffectsWanted(const strFXInstance& fx) const;
    void RunSubEffects(strFXInstance& fx);
    void SpawnSubEffect(strFXInstance& parent, strFXDesc& work, const strFXDesc& sub);
    int FindFreeSlot();

    // Projectiles and debris; true when the instance is to be removed.
    bool UpdateBullet(strFXInstance& fx);
    bool UpdateRocket(strFXInstance& fx);
    bool UpdateGrenade(strFXInstance& fx);
    bool UpdateBall(strFXInstance& fx);
    bool UpdateBloodDrop(strFXInstance& fx);
    void UpdateShell(strFXInstance& fx);
    bool ProjectileHit(strFXInstance& fx, const D3DXVECTOR3& from);
    void AddImpactEffect(const strFXInstance& fx, const SegmentHit& hit);
    void AddBloodStain(const D3DXVECTOR3& point);
    void FillSpriteBatch(strFXSpriteBatch& batch);

    strFXDesc m_AddWork;   // AddFXDesc's copy
    strFXDesc m_EveryWork; // sub-effect copies
    strFXDesc m_AfterWork;
    strFXDesc m_StainWork;
};

extern CFX FX;

// The general segment cast: skips up to two objects and, by switch, objects spawned by
// effects, characters and dead characters, and with `sight` queries the sight table.
// 0 for no hit (or a segment shorter than 1 in summed axis lengths); otherwise `from`
// becomes the hit point, `to` the hit normal, and the result is 1 for a static mesh
// and 2 for anything else. Callers pass copies of their points.
int IntersectSegmentFiltered(D3DXVECTOR3* from, D3DXVECTOR3* to, HOBJECT exclude1, DWORD skipEffects = 0,
                             HOBJECT exclude2 = nullptr, BYTE skipCharacters = 0, BYTE skipDead = 0, BYTE sight = 0);

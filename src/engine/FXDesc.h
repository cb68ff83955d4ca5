// The description of one particle effect: what it emits, how its particles move, grow,
// spin, fade and light, and which further effects it starts. The effect system keeps
// a cache of them read from afx\*.afx; code that builds an effect by hand constructs
// one, fills what it needs and passes it to CFX::AddFX. Nothing of it is saved.
#pragma once

#include "app/Rotation.h"
#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

struct dsc;

// Effect types (dwType).
enum : DWORD {
    FX_TYPE_NONE = 0,
    FX_TYPE_SPRITE = 1,
    FX_TYPE_MESH = 2,
    FX_TYPE_BULLET = 3, // set by code only
    FX_TYPE_SPARK = 4,
    FX_TYPE_BLOOD_DROP = 5,
    FX_TYPE_SHELL = 6, // set by code only
};

constexpr int MAX_FX_FOLLOW_UPS = 8; // After and Every lines kept per description

struct strFXDesc {
    char szName[256]; // file name without its folder; empty marks a free cache slot
    DWORD dwType;
    char szFileName[256]; // sprite texture or mesh file
    D3DXVECTOR3 vPos;
    D3DXVECTOR3 vPosRand;
    D3DXVECTOR3 vScale;
    D3DXVECTOR3 vScaleRand;
    D3DXVECTOR3 vColor;
    BYTE bMove;
    D3DXVECTOR3 vVel;
    D3DXVECTOR3 vVelRand;
    float fHitScale; // bullets: handed to the bullet-hit handler
    ERotation Rotation;
    BYTE bUseRotation;
    BYTE bSpinningSprite;
    float fSpinningSpeed; // degrees per second
    float fSpinningSpeedRand;
    float fAccelerateAfter;
    float fAccelerateCoef;
    float fAccelerateFor;
    float fLifeTime; // seconds; negative never ends
    float fLifeTimeRand;
    float fGravity;
    float fGrow;
    float fDisappearDistance;
    float fFadeInTime;
    float fHurtPlayer;
    float fExplosionPower;
    BYTE bFadeOut;
    BYTE bAdditive;
    BYTE bMultiply;
    BYTE bLightSprite;
    BYTE bApplyPhysicsToMesh;
    BYTE bAnimatedSpriteTexture;
    float fAnimatedSpriteFPS;

    // Set by code for bullets and projectiles.
    BYTE bBlueTracer;
    BYTE bBrightTracer;
    BYTE bHitFlag;
    BYTE bBulletHole;
    BYTE bFlatRotation;
    dsc* pWeapon;
    HOBJECT hShooter = nullptr; // kept by Reset
    DWORD dwObjectFlags;        // OR-ed into a sprite's render flags and an effect object's flags
    DWORD dwExtraFlags;         // OR-ed into a sprite's blend flags and an effect object's flag2

    // Effects started once after fAfterTime (plus up to fAfterValue), or every fEveryTime.
    float fAfterTime[MAX_FX_FOLLOW_UPS];
    float fAfterValue[MAX_FX_FOLLOW_UPS];
    char szAfter[MAX_FX_FOLLOW_UPS][256];
    strFXDesc* pAfter[MAX_FX_FOLLOW_UPS]; // resolved by the effect system
    float fEveryTime[MAX_FX_FOLLOW_UPS];
    float fEveryValue[MAX_FX_FOLLOW_UPS];
    char szEvery[MAX_FX_FOLLOW_UPS][256];
    strFXDesc* pEvery[MAX_FX_FOLLOW_UPS];

    strFXDesc() { Reset(); }
    // Every field to its default but hShooter.
    void Reset();
    // A flying bullet: starts at start and moves along the orientation's forward axis at
    // speed for 5 s, carrying the weapon and its shooter, whom it does not hit.
    void SetBullet(const D3DXVECTOR3& start, const ERotation& orientation, float speed, dsc* weapon,
                   HOBJECT shooter);
};

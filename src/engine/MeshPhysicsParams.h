// Parameter blocks that the world file gives to a static mesh: its rigid-body physics
// and its character path generation. The mesh keeps both; the physics block is stored
// raw in saved games, so its layout is fixed.
#pragma once

#include <cstddef>

#include "platform/win/wintypes.h"

struct strRigidBodyPhysicsParams {
    INT iBodyKind = 0; // 0 none; 1 box, 2 cylinder, 3 sphere; others the construction prefab
    float fMass = 8.0f;
    BYTE bCollideWithHero = 1;
    BYTE bReactAfterBulletHit = 1;
    BYTE bReactAfterExplosion = 1;
    BYTE bNotImportant = 0;
    BYTE bGrenade = 0;     // set by the grenade throwers
    BYTE bDroppedItem = 0; // set by the world items
    BYTE abPadding1[2] = {};
    float fFrictionCoef = 1.0f;
    BYTE bJointOn = 0;
    char szJointMySocket[32] = {};
    char szJointToObject[32] = {};
    char szJointObjectSocket[32] = {};
    BYTE abPadding2[3] = {};
    float fJointDamping = 1.0f;
    char szGiveActionTo[32] = {};
    char szSoundFileName[256] = {};
    BYTE bSoundOn = 0;
    BYTE abPadding3[3] = {};
    float fSoundRange = 0.0f;
    float fSilenceBetweenSounds = 0.0f;
    char szCollisionSound[256] = {};
    char aszCollisionSounds[6][128] = {}; // no key fills them
    float fCollisionSoundRange = 0.0f;
    BYTE bDisableAllCollisions = 0;
    BYTE bDisableCollisionsWithOtherPhysics = 0;
    char aszDisableCollisionWith[25][32] = {};
    char szConstructionPrefab[128] = {};
    BYTE abPadding4[2] = {};
};
static_assert(sizeof(strRigidBodyPhysicsParams) == 2384);
static_assert(offsetof(strRigidBodyPhysicsParams, fFrictionCoef) == 16);
static_assert(offsetof(strRigidBodyPhysicsParams, szJointMySocket) == 21);
static_assert(offsetof(strRigidBodyPhysicsParams, fJointDamping) == 120);
static_assert(offsetof(strRigidBodyPhysicsParams, szSoundFileName) == 156);
static_assert(offsetof(strRigidBodyPhysicsParams, fSoundRange) == 416);
static_assert(offsetof(strRigidBodyPhysicsParams, szCollisionSound) == 424);
static_assert(offsetof(strRigidBodyPhysicsParams, aszCollisionSounds) == 680);
static_assert(offsetof(strRigidBodyPhysicsParams, fCollisionSoundRange) == 1448);
static_assert(offsetof(strRigidBodyPhysicsParams, aszDisableCollisionWith) == 1454);
static_assert(offsetof(strRigidBodyPhysicsParams, szConstructionPrefab) == 2254);

struct PathGenerationParams {
    DWORD bEnabled = 0;
    float fGridStep = 96.0f;
    float fVerticalStep = 32.0f;
    float fRadius = 1536.0f;
    DWORD dwNodeLimit = 2000;
};
static_assert(sizeof(PathGenerationParams) == 20);

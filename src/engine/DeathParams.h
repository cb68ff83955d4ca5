// The death block of an object: its hit points, how hits hurt it, and what its death
// does (animation, sound, effects, a mesh in its place, a breaking pane, variables,
// other objects). The world file fills it key by key; saved games keep its 2784 bytes
// as they lie, so every offset below is fixed.
#pragma once

#include <cstddef>
#include <type_traits>

#include "app/BlockRecycler.h"
#include "engine/ShakeParams.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

// Each name takes 64 bytes, so the table fills 640 bytes, from 1910 up to 2550. Another count
// would move every field after it and break the saved layout.
constexpr int DEATH_TELEPORT_ENTRIES = 10;

// Every byte is a member (the gaps are named padding), so a copy copies all of them.
struct EDeathParams {
    EDeathParams();
    // Blocks are recycled: a world load makes one per object and leaving it frees them.
    static void* operator new(size_t size) { return BlockRecycler<EDeathParams>::Take(size); }
    // Pairs with Take above: deleting a block, as the engine does when it deletes the object,
    // hands the memory back to the recycler.
    static void operator delete(void* block, size_t size) { BlockRecycler<EDeathParams>::Give(block, size); }
    // Every field to its default; the sub-records are left as they are.
    void Reset();

    BYTE bActive;
    // Name of a variable that must be set for the death to go ahead; an empty name means no
    // condition.
    char szHandleDeathIf[32];
    // The number in a padding name is the offset where the gap starts. The text before it ends at
    // 33 and a float needs a multiple of 4, so three bytes fill up to 36.
    BYTE abPad33[3];
    float fKillIfPlayerCloserThan;
    BYTE bHurtByBullets;
    BYTE bHurtByExplosions;
    BYTE bHurtByOtherHits;
    BYTE abPad43[1];
    float fHP;
    char szSetWhenHit[32];
    char szUnsetWhenHit[32];
    char szSetWhenDead[32];
    char szUnsetWhenDead[32];
    // Reset raises this to 1, as it does the three bHurtBy flags and fHP; everything else outside
    // the sub-records starts at zero.
    BYTE bDeathFlag6;
    BYTE bRemoveJointsWhenDead;
    BYTE bPlaySound;
    char szSoundName[256];
    BYTE bHitAnim;
    char szHitAnimName[32];
    BYTE bDeadAnim;
    char szDeadAnimName[32];
    BYTE bActivateObject;
    char szActivateObjectName[32];
    BYTE bDestroyObject;
    char szDestroyObjectName[32];
    char szHitGroundAnimName[32];
    BYTE bFlyOff;
    BYTE bDeath2Fourth;
    BYTE bDeath2Fifth;
    BYTE abPad602[2];
    float fExplosionPowerCoef;
    // Empty leaves no mesh behind. The field holds 255 characters, but the object descriptor takes
    // fewer than 128, so a longer name fits here and is refused at death.
    char szCreateMeshOnDeath[256];
    char szCreateMeshOnGroundHit[256];
    BYTE bDeath4;
    BYTE abPad1121[3];
    D3DXVECTOR3 vAddSpeed;
    BYTE bDeath5;
    BYTE abPad1137[3];
    // Matters only when bDestroyObject is set and the named object is found; zero, the default,
    // kills it at once.
    float fDestroyOtherPause;
    BYTE bDeath6First;
    // Given to the replacement mesh so that it can be found by name; empty leaves it unnamed, and
    // FindObject then passes over it.
    char szCreatedMeshName[32];
    BYTE bDeath6Second;
    BYTE abPad1178[2];
    float afDeath6Values[3];
    BYTE bCreatedMeshDisappears;
    BYTE abPad1193[3];
    float fTimeToDisappearCreatedMesh;
    char szConsolePrint[256];
    char szFXOnHit[32];
    char szFXOnDeath[32];
    char szFXOnGroundHit[32];
    char szFXInHighestPoint[32];
    char szKillOtherObjectIfHPLessThanObject[64];
    float fKillOtherObjectIfHPLessThanHP;
    BYTE bSoundWhenHit;
    char szSoundNameWhenHit[256];
    BYTE bTeleportObjectsHere;
    char aszTeleportObjectsHere[DEATH_TELEPORT_ENTRIES][64];
    BYTE bTeleportObjectsHereCopy;
    BYTE bShakeScreen;
    // The three sub-records survive Reset, which saves them and puts them back around its wipe.
    // ObjectShake takes 32 bytes, ScreenShake 36 and PaneCrash 44, so growing one of them shifts
    // what follows.
    EObjectShakeParams ObjectShake;
    EShakeParams ScreenShake;
    EPaneCrashParams PaneCrash;
    char szActivateObjectOnHit[32];
    BYTE bPhysicsHitTeleportedObjects;
    BYTE abPad2697[3];
    D3DXVECTOR3 vPhysicsHitTeleportedObjectsForce;
    char szMoveToObjectBeforeDeathObject[64];
    float fMoveToObjectBeforeDeathSpeed;
    BYTE bExplodeOnDeath;
    // Tail padding up to 2784, a multiple of 4; it is named so that it is zeroed and copied like
    // the other members.
    BYTE abPad2781[3];
};
static_assert(sizeof(EDeathParams) == 2784);
// Wiping the block with ZeroFill and keeping it as raw bytes in saved games are valid only for
// such a type. A std::string or a virtual function added here would fail this check.
static_assert(std::is_trivially_copyable_v<EDeathParams>);
// The size check alone would miss two fields of equal size changing places: swapping szSetWhenHit
// and szUnsetWhenHit, 32 bytes each, keeps 2784 but breaks the checks for 48 and 80.
static_assert(offsetof(EDeathParams, bActive) == 0);
static_assert(offsetof(EDeathParams, szHandleDeathIf) == 1);
static_assert(offsetof(EDeathParams, fKillIfPlayerCloserThan) == 36);
static_assert(offsetof(EDeathParams, bHurtByBullets) == 40);
static_assert(offsetof(EDeathParams, bHurtByExplosions) == 41);
static_assert(offsetof(EDeathParams, bHurtByOtherHits) == 42);
static_assert(offsetof(EDeathParams, fHP) == 44);
static_assert(offsetof(EDeathParams, szSetWhenHit) == 48);
static_assert(offsetof(EDeathParams, szUnsetWhenHit) == 80);
static_assert(offsetof(EDeathParams, szSetWhenDead) == 112);
static_assert(offsetof(EDeathParams, szUnsetWhenDead) == 144);
static_assert(offsetof(EDeathParams, bDeathFlag6) == 176);
static_assert(offsetof(EDeathParams, bRemoveJointsWhenDead) == 177);
static_assert(offsetof(EDeathParams, bPlaySound) == 178);
static_assert(offsetof(EDeathParams, szSoundName) == 179);
static_assert(offsetof(EDeathParams, bHitAnim) == 435);
static_assert(offsetof(EDeathParams, szHitAnimName) == 436);
static_assert(offsetof(EDeathParams, bDeadAnim) == 468);
static_assert(offsetof(EDeathParams, szDeadAnimName) == 469);
static_assert(offsetof(EDeathParams, bActivateObject) == 501);
static_assert(offsetof(EDeathParams, szActivateObjectName) == 502);
static_assert(offsetof(EDeathParams, bDestroyObject) == 534);
static_assert(offsetof(EDeathParams, szDestroyObjectName) == 535);
static_assert(offsetof(EDeathParams, szHitGroundAnimName) == 567);
static_assert(offsetof(EDeathParams, bFlyOff) == 599);
static_assert(offsetof(EDeathParams, bDeath2Fourth) == 600);
static_assert(offsetof(EDeathParams, bDeath2Fifth) == 601);
static_assert(offsetof(EDeathParams, fExplosionPowerCoef) == 604);
static_assert(offsetof(EDeathParams, szCreateMeshOnDeath) == 608);
static_assert(offsetof(EDeathParams, szCreateMeshOnGroundHit) == 864);
static_assert(offsetof(EDeathParams, bDeath4) == 1120);
static_assert(offsetof(EDeathParams, vAddSpeed) == 1124);
static_assert(offsetof(EDeathParams, bDeath5) == 1136);
static_assert(offsetof(EDeathParams, fDestroyOtherPause) == 1140);
static_assert(offsetof(EDeathParams, bDeath6First) == 1144);
static_assert(offsetof(EDeathParams, szCreatedMeshName) == 1145);
static_assert(offsetof(EDeathParams, bDeath6Second) == 1177);
static_assert(offsetof(EDeathParams, afDeath6Values) == 1180);
static_assert(offsetof(EDeathParams, bCreatedMeshDisappears) == 1192);
static_assert(offsetof(EDeathParams, fTimeToDisappearCreatedMesh) == 1196);
static_assert(offsetof(EDeathParams, szConsolePrint) == 1200);
static_assert(offsetof(EDeathParams, szFXOnHit) == 1456);
static_assert(offsetof(EDeathParams, szFXOnDeath) == 1488);
static_assert(offsetof(EDeathParams, szFXOnGroundHit) == 1520);
static_assert(offsetof(EDeathParams, szFXInHighestPoint) == 1552);
static_assert(offsetof(EDeathParams, szKillOtherObjectIfHPLessThanObject) == 1584);
static_assert(offsetof(EDeathParams, fKillOtherObjectIfHPLessThanHP) == 1648);
static_assert(offsetof(EDeathParams, bSoundWhenHit) == 1652);
static_assert(offsetof(EDeathParams, szSoundNameWhenHit) == 1653);
static_assert(offsetof(EDeathParams, bTeleportObjectsHere) == 1909);
static_assert(offsetof(EDeathParams, aszTeleportObjectsHere) == 1910);
static_assert(offsetof(EDeathParams, bTeleportObjectsHereCopy) == 2550);
static_assert(offsetof(EDeathParams, bShakeScreen) == 2551);
static_assert(offsetof(EDeathParams, ObjectShake) == 2552);
static_assert(offsetof(EDeathParams, ScreenShake) == 2584);
static_assert(offsetof(EDeathParams, PaneCrash) == 2620);
static_assert(offsetof(EDeathParams, szActivateObjectOnHit) == 2664);
static_assert(offsetof(EDeathParams, bPhysicsHitTeleportedObjects) == 2696);
static_assert(offsetof(EDeathParams, vPhysicsHitTeleportedObjectsForce) == 2700);
static_assert(offsetof(EDeathParams, szMoveToObjectBeforeDeathObject) == 2712);
static_assert(offsetof(EDeathParams, fMoveToObjectBeforeDeathSpeed) == 2776);
static_assert(offsetof(EDeathParams, bExplodeOnDeath) == 2780);

/*
 * Tests the engine's object table: how slots are handed out and reused, what a new record holds,
 * how objects are looked up, and what deletion must clean up. A test usually adds objects through
 * the fixture, changes record fields directly, calls the engine, then checks the record, the
 * counters and the console text. TakeConsole hands over the text gathered since its last call, so
 * it is also called with its result dropped, to discard earlier output before an exact comparison.
 * A handle points at a record inside the table, so a deleted object's handle can still be read,
 * and a later object may get the same address. Global settings raised by a test are lowered again
 * before it ends.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "app/Debug.h"
#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "render/Renderer.h"
#include "audio/SoundWave.h"
#include "support/AudioFiles.h"
#include "engine/ActionParams.h"
#include "engine/BezierCamera.h"
#include "engine/DeathParams.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/Env.h"
#include "engine/LightParams.h"
#include "mesh/MeshMgr.h"
#include "game/Dialogue.h"
#include "physics/CollisionMgr.h"
#include "physics/IntersectSegment.h"
#include "physics/RigidBodySimulation.h"
#include "platform/win/timer.h"

using qvtest::EngineTest;

namespace {

// Looks at raw bytes, padding included, so a deleted record passes only if it was wiped as a
// block; clearing it field by field could leave padding set.
bool IsZero(const EObjectRecord* record) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(record);
    return std::all_of(bytes, bytes + sizeof(EObjectRecord), [](unsigned char b) { return b == 0; });
}

// Sprites of one texture are limited per group; spread them over several textures.
std::string SpriteFile(int i) {
    // With 16 textures, filling all 1024 sprite slots puts 64 sprites on each, below the 128 that
    // one texture's group accepts. For example, sprite 17 uses flare1.tga.
    return "sprites\\flare" + std::to_string(i % 16) + ".tga";
}

} // namespace

TEST_F(EngineTest, EachSlotRangeRefusesTheObjectPastItsCapacity) {
    // Lights and projectors share slots 4608 to 5119, so neither can serve as the other's
    // otherType: a full range would refuse both.
    struct Case {
        DWORD type;
        int first;
        int capacity;
        DWORD otherType; // still accepted while the range is full
    } cases[] = {
        {OT_MESH, 0, 4096, OT_SKINMESH},       {OT_SKINMESH, 4096, 512, OT_LIGHT},
        {OT_LIGHT, 4608, 512, OT_SPRITE},      {OT_PROJECTOR, 4608, 512, OT_MESH},
        {OT_SPRITE, 5120, 1024, OT_PROJECTOR},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < c.capacity; ++i) {
            HOBJECT h = Add(c.type, c.type == OT_SPRITE ? SpriteFile(i).c_str() : nullptr);
            ASSERT_NE(h, nullptr) << c.type << " #" << i;
            // Slots are handed out in rising order without gaps: light 0 gets 4608 and light 511
            // gets 5119, the last of its range.
            ASSERT_EQ(h->iSlot, c.first + i);
        }
        // Drops whatever the filling printed, so that the comparison below sees the refusal alone.
        TakeConsole();
        EXPECT_EQ(Add(c.type), nullptr) << c.type;
        EXPECT_EQ(TakeConsole(), "*** Over Objects Limit!\n");
        EXPECT_NE(Add(c.otherType), nullptr) << c.type;
        // The full range plus the one object of the other type; the refused object must not be
        // counted.
        EXPECT_EQ(Engine.TotalObjects, static_cast<DWORD>(c.capacity + 1));
        // The table has to be empty before the next case. Projectors, for instance, would
        // otherwise start in a range still full of lights.
        Engine.Release();
        EXPECT_EQ(Engine.TotalObjects, 0u);
    }
}

TEST_F(EngineTest, MarksFollowTheHighestLiveSlotAndFreeSlotsAreReusedLowestFirst) {
    std::vector<HOBJECT> meshes;
    for (int i = 0; i < 4; ++i) meshes.push_back(Add(OT_MESH));
    // The mark is one past the highest live slot: slots 0 to 3 are in use, so it is 4.
    EXPECT_EQ(Engine.m_dwMeshSlotsEnd, 4u);
    Engine.DeleteObject(meshes[1]);
    Engine.DeleteObject(meshes[2]);
    EXPECT_EQ(Engine.m_dwMeshSlotsEnd, 4u); // a lower slot leaves the mark
    Engine.DeleteObject(meshes[3]);
    // Deleting slot 3 moves the mark down over the already free 2 and 1 as well, stopping above
    // slot 0, which is live.
    EXPECT_EQ(Engine.m_dwMeshSlotsEnd, 1u); // past every free slot below
    EXPECT_EQ(Add(OT_MESH)->iSlot, 1);
    EXPECT_EQ(Engine.m_dwMeshSlotsEnd, 2u);

    HOBJECT skin = Add(OT_SKINMESH);
    EXPECT_EQ(Engine.m_dwSkinMeshSlotsEnd, 4097u);
    Engine.DeleteObject(skin);
    EXPECT_EQ(Engine.m_dwSkinMeshSlotsEnd, 4096u); // never below the range's start
    Engine.DeleteObject(skin);                     // a free record is ignored
    // The two meshes in slots 0 and 1. The second deletion of the skinned mesh must not lower the
    // count again.
    EXPECT_EQ(Engine.TotalObjects, 2u);
}

TEST_F(EngineTest, ANewRecordGetsItsPeselAndDefaults) {
    // The clock must be set before AddObject, since the first PESEL word is the creation time in
    // milliseconds: 12.345 s gives 12345.
    qvplat::SetFakeTime(12.345);
    EObjectDesc desc;
    desc.dwType = OT_LIGHT;
    desc.dwFlags = 0x10;
    desc.dwFlag2 = 0x20;
    desc.dwFlag3 = OBJECT_FLAG3_INVISIBLE_IN_GAME;
    desc.vPos = D3DXVECTOR3(1.0f, 2.0f, 3.0f);
    desc.fRange = 500.0f;
    desc.fPower = -1.5f;
    desc.fDisappearRange = 900.0f;
    HOBJECT light = Engine.AddObject(&desc);
    // Real time comes back before the first assertion that can leave the test, so a failure does
    // not leave the fake clock running.
    qvplat::UseRealTime();
    ASSERT_NE(light, nullptr);

    EXPECT_EQ(light->PESEL[0], 12345u);
    EXPECT_EQ(light->PESEL[2], 4608u);
    EXPECT_EQ(light->iSlot2, 4608u);
    EXPECT_EQ(light->dwLaserBeam, NO_LASER_BEAM);
    EXPECT_EQ(light->fSurfaceDistance, 1.0f);
    EXPECT_EQ(light->fRange, 500.0f);
    EXPECT_EQ(light->fPower, -1.5f);
    // One power in the descriptor fills both fields, and a negative value is kept as it is.
    EXPECT_EQ(light->fPower2, -1.5f);
    // The descriptor sets neither flag here; both follow from the object type.
    EXPECT_TRUE(light->bIsLight && light->bLightFlag);
    EXPECT_EQ(light->vScale, D3DXVECTOR3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(light->vPos, desc.vPos);
    EXPECT_EQ(light->vInitialPos, desc.vPos);
    EXPECT_EQ(light->dwFlags, 0x10u);
    EXPECT_EQ(light->dwFlag2, 0x20u);
    EXPECT_EQ(light->dwFlag3, OBJECT_FLAG3_INVISIBLE_IN_GAME);
    EXPECT_EQ(light->fDisappearRange, 900.0f);
    EXPECT_EQ(light->bShown, 0); // follows dwFlags only from the first SetObjectFlags
    EXPECT_EQ(light->bWorldObject, 0);
    EXPECT_EQ(light->BezierMovingParams.bPassBlockers, 1);
    EXPECT_EQ(light->BezierMovingState.dSpeedFactor, 1.0);

    // Two objects made in the same millisecond still differ by the slot word.
    HOBJECT second = Add(OT_LIGHT);
    EXPECT_EQ(second->PESEL[2], 4609u);
}

TEST_F(EngineTest, EachTypeGetsItsRenderObjectAndRange) {
    // The expected skinned range is the distance to that corner: the square root of 10*10 + 50*50
    // + 10*10 = 2700, about 51.96.
    struct Case {
        DWORD type;
        float range;
        bool isLight;
        bool registered; // with collision and segment queries
    } cases[] = {
        // The skinned probe's radius reaches the far corner of its hit zone's box, (10, 50, 10).
        {OT_MESH, 40.0f, false, true},       {OT_SKINMESH, std::sqrt(2700.0f), false, true},
        {OT_PROJECTOR, 320.0f, true, false}, {OT_LIGHT, 320.0f, true, false},
        {OT_SPRITE, 320.0f, false, false},
    };
    for (const Case& c : cases) {
        g_CallLog.clear();
        HOBJECT h = Add(c.type);
        ASSERT_NE(h, nullptr) << c.type;
        EXPECT_FLOAT_EQ(h->fRange, c.range) << c.type;
        EXPECT_EQ(h->bIsLight != 0, c.isLight) << c.type;
        EXPECT_EQ(h->Object != nullptr, c.type != OT_LIGHT) << c.type;
        EXPECT_EQ(h->pSprite != nullptr, c.type == OT_SPRITE) << c.type;
        EXPECT_EQ(h->pLightFinder != nullptr, c.type == OT_PROJECTOR) << c.type;
        // Static meshes get a collision record; both kinds of model enter the segment queries.
        EXPECT_EQ(CollisionMgr.GetRecord(h) != nullptr, c.type == OT_MESH) << c.type;
        // dwIntersectIdx indexes one of two tables, chosen by the object's type. The objects of
        // earlier cases are still alive, so an unregistered object's index may name an entry that
        // belongs to another; only an entry whose hObject is h counts as its own.
        const strIntersectEntry& entry = c.type == OT_SKINMESH ? IntersectSegment.SkinMeshEntry(h->dwIntersectIdx)
                                                               : IntersectSegment.IntersectEntry(h->dwIntersectIdx);
        EXPECT_EQ(entry.bUsed && entry.hObject == h, c.registered) << c.type;
    }
    EXPECT_EQ(Add(3), nullptr); // no slot range for other codes
    // Nothing was drained in the loop, so this covers all five creations as well as the unknown
    // type, which is refused without a message.
    EXPECT_EQ(TakeConsole(), "");
}

TEST_F(EngineTest, AFailedCreationLeavesTheSlotFreeAndSaysWhy) {
    // Each message is the whole chain of output, from the mesh loader up to the table's own "Nie
    // Created!" line, so rewording or reordering any layer's line fails the case.
    struct Case {
        DWORD type;
        const char* file;
        const char* message;
    } cases[] = {
        {OT_MESH, "meshes\\missing.x",
         "D3DXLoadMeshFromX meshes\\missing.x failed\n*** Mesh meshes\\missing.x failed!\nMeshMgr returns INVALID "
         "code\nmeshes\\missing.x\nMesh Nie Created!\n"},
        {OT_SKINMESH, "models\\missing.x",
         "D3DXLoadMeshHierarchyFromX failed, File=models\\missing.x\nERROR: Loading Base Skin Mesh: "
         "<models\\missing.x> Failed...\nERROR in ESkinMesh::Create(): skin mesh=models\\missing.x loading "
         "error!\nmodels\\missing.x\nSkinMesh Nie Created!\n"},
    };
    for (const Case& c : cases) {
        TakeConsole();
        EXPECT_EQ(Add(c.type, c.file), nullptr) << c.file;
        EXPECT_EQ(TakeConsole(), c.message);
        EXPECT_EQ(Engine.TotalObjects, 0u);
        // A valid object now gets the first slot of its range, which shows that the failed attempt
        // did not keep it.
        HOBJECT h = Add(c.type);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->iSlot, c.type == OT_MESH ? 0 : 4096);
        // Removed so that the next case can expect a count of zero after its own failure.
        Engine.DeleteObject(h);
    }
}

TEST_F(EngineTest, FileNamesOf128CharactersOrMoreAreRefused) {
    // The folder with its backslash is 7 characters and the extension 2, so 117 letters make 126
    // and 118 make 127.
    const std::string name126 = "meshes\\" + std::string(119 - 2, 'a') + ".x";
    const std::string name127 = "meshes\\" + std::string(120 - 2, 'b') + ".x";
    ASSERT_EQ(name126.size(), 126u);
    ASSERT_EQ(name127.size(), 127u);
    // The files must exist, or creation would fail for a missing mesh instead of testing the
    // length. substr(7) cuts off the folder part, which is written here with a forward slash.
    for (const std::string& name : {name126, name127}) tree.Write("meshes/" + name.substr(7), qvtest::kProbeMeshX);

    TakeConsole();
    HOBJECT kept = Add(OT_MESH, name126.c_str());
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(kept->szFileName, name126.c_str());
    EXPECT_EQ(TakeConsole(), "");
    // 127 characters is the edge case: the name is reported as too long, yet the object is made
    // and the name kept whole. One character more is refused.
    HOBJECT reported = Add(OT_MESH, name127.c_str());
    ASSERT_NE(reported, nullptr);
    EXPECT_STREQ(reported->szFileName, name127.c_str());
    EXPECT_EQ(TakeConsole(), "AddObject FileName>126\n");

    EObjectDesc unterminated;
    // No terminator anywhere in the array, so the length check has to stop at the array's end
    // rather than search on for a zero.
    std::memset(unterminated.szFileName, 'c', sizeof(unterminated.szFileName));
    EXPECT_EQ(Engine.AddObject(&unterminated), nullptr);
    const std::string name128 = name127 + "x";
    EXPECT_EQ(Engine.AddMeshObject(OT_MESH, name128.c_str(), 13, 0, nullptr, nullptr), nullptr);
    // A refused name prints the same line as the accepted 127-character one; only the returned
    // handle tells them apart.
    EXPECT_EQ(TakeConsole(), "AddObject FileName>126\nAddObject FileName>126\n");
    EXPECT_EQ(Engine.TotalObjects, 2u);
}

TEST_F(EngineTest, FindObjectMatchesNamesInAnyCaseLowestSlotFirst) {
    HOBJECT first = Add(OT_MESH);
    HOBJECT second = Add(OT_MESH);
    HOBJECT lamp = Add(OT_LIGHT);
    HOBJECT sprite = Add(OT_SPRITE);
    HOBJECT unnamed = Add(OT_MESH);
    // The higher slot is named first, so finding "first" below shows that slot order decides, not
    // the order of naming.
    EEngine::SetObjectName(second, "Door");
    EEngine::SetObjectName(first, "door");
    EEngine::SetObjectName(lamp, "Lamp_1");
    EEngine::SetObjectName(sprite, "flare");

    // A sprite is not found by name even when the search is not limited to models and lights. An
    // empty or null name matches nothing, and "doo" shows that a prefix is not enough.
    struct Case {
        const char* name;
        bool modelsAndLightsOnly;
        HOBJECT expected;
    } cases[] = {
        {"DOOR", false, first}, {"lamp_1", true, lamp},    {"flare", false, nullptr},
        {"", false, nullptr},   {nullptr, false, nullptr}, {"doo", false, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Engine.FindObject(c.name, c.modelsAndLightsOnly), c.expected) << (c.name ? c.name : "null");
    // Makes sure that an object with an empty name really existed when the empty search returned
    // null.
    EXPECT_STREQ(unnamed->szName, "");

    Engine.DeleteObject(first);
    EXPECT_EQ(Engine.FindObject("door", false), second);
}

TEST_F(EngineTest, FindObjectByPeselFindsLiveObjectsOnly) {
    HOBJECT mesh = Add(OT_MESH);
    HOBJECT sprite = Add(OT_SPRITE);
    // Copied by value, because deletion wipes the record and the search after it still needs the
    // old numbers.
    const DWORD meshPesel[3] = {mesh->PESEL[0], mesh->PESEL[1], mesh->PESEL[2]};
    const DWORD spritePesel[3] = {sprite->PESEL[0], sprite->PESEL[1], sprite->PESEL[2]};
    // Differs in the middle word alone, so the search has to compare more than the time and slot
    // words.
    const DWORD otherPesel[3] = {mesh->PESEL[0], mesh->PESEL[1] + 1, mesh->PESEL[2]};
    EXPECT_EQ(Engine.FindObjectByPesel(meshPesel), mesh);
    EXPECT_EQ(Engine.FindObjectByPesel(otherPesel), nullptr);
    EXPECT_EQ(Engine.FindObjectByPesel(spritePesel), nullptr); // sprites are never found
    EXPECT_EQ(Engine.FindObjectByPesel(nullptr), nullptr);
    Engine.DeleteObject(mesh);
    EXPECT_EQ(Engine.FindObjectByPesel(meshPesel), nullptr);
}

TEST_F(EngineTest, SetObjectNameCutsAt63Characters) {
    HOBJECT h = Add(OT_MESH);
    const std::string longName(100, 'n');
    EEngine::SetObjectName(h, longName.c_str());
    EXPECT_EQ(std::string(h->szName), longName.substr(0, 63));
    // A null name is ignored: the 63 characters from the previous call stay.
    EEngine::SetObjectName(h, nullptr);
    EXPECT_EQ(std::strlen(h->szName), 63u);
}

TEST_F(EngineTest, DeletingAnObjectLeavesNoHandleToItsSlot) {
    HOBJECT lit = Add(OT_MESH);
    HOBJECT litToo = Add(OT_SKINMESH);
    HOBJECT light = Add(OT_LIGHT);
    HOBJECT otherLight = Add(OT_LIGHT);
    // The same light sits at indices 0 and 2, so deletion must go through the whole list and not
    // stop at the first match.
    lit->pLights[0] = light;
    lit->pLights[1] = otherLight;
    lit->pLights[2] = light;
    lit->dwNumLights = 3;
    // Raised by hand so that its reset by the deletion can be seen.
    lit->bLightsSet = 1;
    litToo->pLights[0] = light;
    litToo->dwNumLights = 1;
    litToo->bLightsSet = 1;
    Engine.hForceLookFrom = light;
    Engine.hForceLookAt = light;
    EngineObject.hLastShaker = light;
    EngineObject.hDirectionTarget = light;

    Engine.DeleteObject(light);
    EXPECT_EQ(lit->pLights[0], nullptr);
    EXPECT_EQ(lit->pLights[1], otherLight);
    EXPECT_EQ(lit->pLights[2], nullptr);
    // Entries are cleared in place, not closed up, so code walking pLights up to dwNumLights must
    // expect null entries between live ones.
    EXPECT_EQ(lit->dwNumLights, 3u); // the count stays
    EXPECT_EQ(lit->bLightsSet, 0);
    EXPECT_EQ(litToo->pLights[0], nullptr);
    EXPECT_EQ(litToo->bLightsSet, 0);
    EXPECT_EQ(Engine.hForceLookFrom, nullptr);
    EXPECT_EQ(Engine.hForceLookAt, nullptr);
    EXPECT_EQ(EngineObject.hLastShaker, nullptr);
    EXPECT_EQ(EngineObject.hDirectionTarget, nullptr);

    // The reused slot is a new object that nothing refers to.
    HOBJECT reused = Add(OT_LIGHT);
    // The new light has the very address of the deleted one. A handle left behind would not look
    // stale; it would quietly refer to the wrong object.
    EXPECT_EQ(reused, light);
    EXPECT_EQ(lit->pLights[0], nullptr);

    // Nor do the sky and the bezier camera's markers keep a deleted mesh.
    HOBJECT mesh = Add(OT_MESH);
    Environment.hSkyMesh = BezierCamera.hCameraMarker = BezierCamera.hTargetMarker = mesh;
    Engine.DeleteObject(mesh);
    EXPECT_EQ(Environment.hSkyMesh, nullptr);
    EXPECT_EQ(BezierCamera.hCameraMarker, nullptr);
    EXPECT_EQ(BezierCamera.hTargetMarker, nullptr);
}

TEST_F(EngineTest, DeletingAParentUnlinksItsChildrenAndWakesTheirPhysics) {
    HOBJECT parent = Add(OT_MESH);
    HOBJECT child = Add(OT_MESH);
    HOBJECT worldChild = Add(OT_MESH);
    worldChild->bWorldObject = 1; // keeps its own physics parameters: none
    for (HOBJECT h : {child, worldChild}) {
        // The link is set up by hand on the child's side only, so the parent's deletion has to
        // find its children by their hLinkParent.
        h->bLinked = 1;
        h->hLinkParent = parent;
    }

    Engine.DeleteObject(parent);
    for (HOBJECT h : {child, worldChild}) {
        EXPECT_EQ(h->bLinked, 0);
        EXPECT_EQ(h->hLinkParent, nullptr);
    }
    // The child had no rigid body of its own; being unlinked gave it one.
    EXPECT_NE(child->pRigidBody, nullptr);
    ERigidBodyPhysics* body = nullptr;
    // ASSERT because body is dereferenced next and stays null if the lookup fails.
    ASSERT_TRUE(RigidBodySimulation.GetPhysics(child, &body));
    EXPECT_TRUE(body->m_bActive); // woken by an impulse
    EXPECT_EQ(worldChild->pRigidBody, nullptr);
}

// Leaving the world deletes every object: a linked child is not woken (given a default
// body, or reported to have none) on its way out.
TEST_F(EngineTest, DeletingTheWholeWorldWakesNoChild) {
    HOBJECT parent = Add(OT_MESH);
    HOBJECT child = Add(OT_MESH);
    HOBJECT worldChild = Add(OT_MESH);
    worldChild->bWorldObject = 1;
    for (HOBJECT h : {child, worldChild}) {
        h->bLinked = 1;
        h->hLinkParent = parent;
    }
    // Raised so that a complaint about a child without a body would reach the console text
    // searched below.
    g_Settings.Debug = 1;
    TakeConsole();
    Engine.DeleteWorldObjects(true);
    g_Settings.Debug = 0;
    EXPECT_EQ(TakeConsole().find("PutForceToObject"), std::string::npos);
    // Reading bUsed through these handles is valid after the deletion because the records stay in
    // the table.
    for (HOBJECT h : {parent, child, worldChild}) EXPECT_FALSE(h->bUsed);
}

TEST_F(EngineTest, DeletingAnObjectReleasesEverythingItOwns) {
    HOBJECT projector = Add(OT_PROJECTOR);
    EEngine::SetObjectSound(projector, "sounds\\hum.wav", 300.0f, "power_on");
    // The record takes ownership of this allocation, so the test must not delete it.
    projector->pSound->hSound = new strSound{}; // freed by DeleteSound
    ELightBlinkParams blink;
    EEngine::SetLightBlinkParams(projector, &blink);
    EActionParams action;
    action.bEnabled = 1;
    action.bMiniGameOn = 1;
    std::strcpy(action.szRadio, "radio1");
    EEngine::SetActionParams(projector, &action);
    EDeathParams death;
    death.bActive = 1;
    EEngine::SetDeathParams(projector, &death);
    MainGame.dwLevelFrameCounter = 200;
    AddEffectDescription("smoke");
    EEngine::SetObjectFX(projector, "smoke");
    ASSERT_NE(projector->pFX, nullptr);
    // Kept separately because the deletion wipes pFX along with the rest of the record, and the
    // instance's bUsed is checked afterwards.
    strFXInstance* smoke = projector->pFX;
    // Both buffers come from new[] and pass to the record, which has to release them when the
    // object is deleted.
    projector->pPendingLinkParent = new char[64]();
    projector->pPendingLinkSocket = new char[64]();
    projector->bHasShadowSlot = 1;
    projector->iLightShadowSlot = 2;
    // The order matters: the script must be on disk before LoadDialogues, and loaded before
    // StartDialogue can find "talk".
    tree.Write("scripts/dialogues/talk.txt", "dialogue talk\nactor0 D01\n");
    Dialogue.LoadDialogues();
    Dialogue.StartDialogue("talk", projector);
    ASSERT_TRUE(Dialogue.m_ActiveDialogues[0].bActive);
    g_CallLog.clear();
    // Taken while the projector still holds its finder, so the count must fall by exactly one.
    const DWORD finders = CollisionMgr.GetNumFinders();

    Engine.DeleteObject(projector);
    EXPECT_FALSE(Dialogue.m_ActiveDialogues[0].bActive) << "its dialogue stopped";
    Dialogue.FreeAll();
    EXPECT_TRUE(g_CallLog.empty());
    EXPECT_FALSE(smoke->bUsed) << "its effect is removed";
    EXPECT_EQ(CollisionMgr.GetNumFinders(), finders - 1) << "its projector finder is released";
    // The wipe has to come last in the deletion: zeroing the record earlier would lose the
    // pointers to what it owns.
    EXPECT_TRUE(IsZero(projector));
    EXPECT_EQ(Engine.TotalObjects, 0u);
}

TEST_F(EngineTest, DeletingASpriteKeepsItOutOfTheCollisionTables) {
    HOBJECT sprite = Add(OT_SPRITE);
    g_CallLog.clear();
    Engine.DeleteObject(sprite);
    EXPECT_TRUE(IsZero(sprite));
    // The sprite slot is free again: a full group of one texture still takes a new one.
    for (int i = 0; i < 128; ++i) ASSERT_NE(Add(OT_SPRITE), nullptr);
    TakeConsole();
    // Unlike a full slot range, which prints "*** Over Objects Limit!", a full texture group
    // refuses silently.
    EXPECT_EQ(Add(OT_SPRITE), nullptr); // the sprite manager's own limit: no console line
    EXPECT_EQ(TakeConsole(), "");
}

TEST_F(EngineTest, PreloadResourceWarmsTheCacheOfItsKind) {
    tree.Write("sounds/door.wav", qvtest::ToneWav(22050, 1, 16, 100));
    // A made model reads its ragdoll's particles: these lack the named ones.
    tree.Write("models/hero/death/particles.txt", "kulka Bip01 0 1 kulka\n");
    // The order of the rows matters. A preloaded mesh can be found without any object using it, so
    // the row with kind 3, which must load nothing, has to come before the PRELOAD_MESH row for
    // the same file.
    struct Case {
        DWORD kind;
        const char* name;
        const char* call; // null: nothing reaches another subsystem
    } cases[] = {
        {3, qvtest::kMeshFile, nullptr},
        {PRELOAD_SOUND, "sounds\\door.wav", nullptr},
        {PRELOAD_SOUND, "sounds\\missing.wav", nullptr},
        {PRELOAD_MESH, qvtest::kMeshFile, "mesh"},
        {PRELOAD_SKINMESH, qvtest::kSkinFile, "ragdoll"}, // a model was made
        {PRELOAD_SPRITE, "sprites\\flare.tga", nullptr},
        {PRELOAD_MESH, "meshes\\missing.x", nullptr},
    };
    for (const Case& c : cases) {
        g_CallLog.clear();
        TakeConsole();
        Engine.PreloadResource(c.name, c.kind);
        const bool meshLoaded = MeshMgr.FindMesh(c.name) != nullptr;
        // A made model leaves no object to look at, so the complaint about the missing glowa1
        // particle serves as the sign that its ragdoll was read.
        const bool ragDollRead = TakeConsole().find("ERROR in RagDoll: particle glowa1 missing") != std::string::npos;
        if (c.call) {
            const std::string call(c.call);
            // "mesh" and "ragdoll" are answered from the results above; other names would be
            // looked up in the call log.
            EXPECT_TRUE(call == "mesh" ? meshLoaded : call == "ragdoll" ? ragDollRead : Called(c.call))
                << c.kind << " " << c.name;
        } else {
            const std::string preload = std::string("PreloadSound ") + c.name;
            EXPECT_FALSE(Called(preload.c_str()) || meshLoaded) << c.kind << " " << c.name;
        }
        // Preloading fills caches only and must leave nothing in the object table, whether or not
        // the resource exists.
        EXPECT_EQ(Engine.TotalObjects, 0u) << c.kind << " " << c.name;
    }
    EXPECT_EQ(Engine.m_dwMeshSlotsEnd, 0u);
    // An empty sprite range has its mark at its first slot, 5120, not at 0.
    EXPECT_EQ(Engine.m_dwSpriteSlotsEnd, 5120u);
    Engine.PreloadResource("walls\\bialy.tga", PRELOAD_TEXTURE);
    EXPECT_NE(Renderer.FindTexture("bialy.tga"), nullptr);
    EXPECT_TRUE(SoundCache.IsInCache("sounds\\door.wav"));
    // One entry, for door.wav: the failed missing.wav must not take up a place.
    EXPECT_EQ(SoundCache.UsedEntries(), 1);
    SoundCache.FreeAll();
}

TEST_F(EngineTest, AddMeshObjectFillsAFreshDescriptor) {
    const D3DXVECTOR3 pos(10.0f, 20.0f, 30.0f);
    const D3DXVECTOR3 scale(2.0f, 1.0f, 1.0f);
    HOBJECT placed = Engine.AddMeshObject(OT_MESH, qvtest::kMeshFile, 0x81, 0x20000000, &pos, &scale);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->vPos, pos);
    EXPECT_EQ(placed->dwFlags, 0x81u);
    EXPECT_EQ(placed->dwFlag2, 0x20000000u);
    D3DXVECTOR3 scaleRead;
    EEngine::GetObjectScale(placed, &scaleRead);
    EXPECT_EQ(scaleRead, scale);
    // Scaling one axis is enough: the probe's radius of 40 times the 2 on x gives 80.
    EXPECT_EQ(placed->fRange, 80.0f); // the model's radius grows with the scale

    HOBJECT origin = Engine.AddMeshObject(OT_SKINMESH, qvtest::kSkinFile, 13, 0, nullptr, nullptr);
    ASSERT_NE(origin, nullptr);
    // A null position means the origin.
    EXPECT_EQ(origin->vPos, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    // A null file name gives a null handle, not a crash.
    EXPECT_EQ(Engine.AddMeshObject(OT_MESH, nullptr, 13, 0, nullptr, nullptr), nullptr);
}

TEST_F(EngineTest, ReleaseDeletesEveryObject) {
    for (DWORD type : {OT_MESH, OT_SKINMESH, OT_LIGHT, OT_PROJECTOR, OT_SPRITE}) Add(type);
    EXPECT_EQ(Engine.TotalObjects, 5u);
    Engine.Release();
    EXPECT_EQ(Engine.TotalObjects, 0u);
    // Checks every slot of the table, not just the five used. ASSERT stops at the first dirty one,
    // which its number identifies, instead of reporting thousands.
    for (int i = 0; i < MAX_OBJECTS; ++i) ASSERT_TRUE(IsZero(Engine.Slot(i))) << i;
    EXPECT_EQ(Engine.m_dwLightSlotsEnd, 4608u);
}

TEST_F(EngineTest, RenderObjectsAreCountedWhileTheyLive) {
    // Raised before the first object is made and lowered only after the last listing, so creations
    // and releases are both counted.
    g_Settings.SystemDebug = 1;
    Add(OT_MESH);
    Add(OT_SKINMESH);
    Add(OT_PROJECTOR);
    // Had the failed mesh kept its count, "EMesh: 1" in the list below would read 2.
    Add(OT_MESH, "meshes\\missing.x"); // counted and uncounted again
    TakeConsole();
    Debug.PrintAllocations();
    // The skinned model: its base (frames and names of the probe's five frames, one mesh
    // container with its copies, its hit zone) and the instance's nodes, mesh table,
    // palette, zone state and textures.
    EXPECT_EQ(TakeConsole(), "*** Current memory allocations:\n::EMesh: 1\nEMesh: 1\nstrmesh: 1\nEMeshMgr::strmesh: "
                             "1\nm_pMeshMaterials: 2\nstrtexture: 1\nstrlistameshy: 1\nCM_dwFaces: 1\nCM_vFacesDimMax: "
                             "1\nCM_vFacesDimMin: 1\nCM_vFaceLocalNormal: 1\nCM_vFacesAABB_Max: 1\nCM_vFacesAABB_Min: "
                             "1\nCM_vFaceNormal: 1\nCM_vVerticesLocal: 1\nCM_vVerticesWorld: 1\npBoxes: 1\nESkinMesh: "
                             "1\nESkinMeshBase: "
                             "1\nD3DXFRAME_DERIVED: 5\npNewName: 6\nD3DXMESHCONTAINER_DERIVED: "
                             "1\npMeshContainer->pMaterials: 1\npMeshContainer->pAdjacency: "
                             "1\npMeshContainer->pTextureNames: 1\npMeshContainer->pBoneOffsetMatrices: "
                             "1\ntBonesIndexes: 1\nstrHitZoneCylinder: 1\nm_pNodes: 1\nm_pMeshes: 1\n"
                             "pBoneMatrices[iAttrib]: 1\nstrCylinderZoneState: 1\npTextureIDs: "
                             "1\nstrlistaskinmeshy: 1\nEProjector: 1\n");
    Engine.Release();
    Debug.PrintAllocations();
    // The header alone: each count raised above must have been brought back to zero by Release.
    EXPECT_EQ(TakeConsole(), "*** Current memory allocations:\n");
    g_Settings.SystemDebug = 0;
}

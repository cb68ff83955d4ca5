/*
 * Exercises the static object calls of EEngine on records that the fixture's Add makes, often one
 * of each object type in turn. An object's state is spread over its record, its render object and
 * the tables of CollisionMgr and IntersectSegment, so the tests set a value through one call and
 * look for it in those places as well as through the matching getter. Result variables are often
 * filled with marker values first, to tell a default that was written from a call that wrote
 * nothing. The call log, the console text, the debug setting and the level's frame counter are
 * shared state, which tests set or clear just before the call they measure.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "app/Settings.h"
#include "engine/ActionParams.h"
#include "engine/BezierMgr.h"
#include "engine/DeathParams.h"
#include "engine/Engine.h"
#include "engine/LightParams.h"
#include "engine/MeshPhysicsParams.h"
#include "mesh/Mesh.h"
#include "mesh/SkinMesh.h"
#include "physics/CollisionMgr.h"
#include "physics/IntersectSegment.h"
#include "physics/RigidBodySimulation.h"
#include "player/FX.h"
#include "render/Projector.h"
#include "render/SpriteMgr.h"

using qvtest::EngineTest;

namespace {

// Loops over this list also cover the types that a call does not serve, to show that it leaves
// them alone.
const DWORD kAllTypes[] = {OT_MESH, OT_SKINMESH, OT_LIGHT, OT_PROJECTOR, OT_SPRITE};

ERotation Yaw(float angle) {
    return ERotation(angle, 0.0f, 0.0f);
}

// Compares the quaternions bit for bit, so it accepts nothing but an exact copy. Where a rotation
// may come back through a render object, the tests use the dot product with a tolerance instead.
bool SameRotation(const ERotation& a, const ERotation& b) {
    return std::memcmp(&a.qRotation, &b.qRotation, sizeof(a.qRotation)) == 0;
}

} // namespace

TEST_F(EngineTest, SetObjectPositionMovesTheRenderObjectOfEachType) {
    struct Case {
        DWORD type;
        // The calls the move is expected to log. The lists are empty, so a logged call for one of
        // these types fails the test.
        std::vector<std::string> calls;
    } cases[] = {
        {OT_MESH, {}},
        {OT_SKINMESH, {}}, // node matrices follow at the next UpdateCollisions
        {OT_LIGHT, {}},
        {OT_PROJECTOR, {}},
        {OT_SPRITE, {}},
    };
    const D3DXVECTOR3 start(1.0f, 2.0f, 3.0f);
    const D3DXVECTOR3 moved(-5.0f, 0.5f, 8.0f);
    for (const Case& c : cases) {
        HOBJECT h = Add(c.type);
        // With false as the last argument the initial position follows too. The second move passes
        // true, so vInitialPos stays at (1, 2, 3) while vPos goes to (-5, 0.5, 8).
        EEngine::SetObjectPosition(h, &start, false);
        // Set to 1 so that a reset is visible: moving a light or a projector must drop it to 0,
        // and the other types must keep it.
        h->bLightValid = 1;
        g_CallLog.clear();
        EEngine::SetObjectPosition(h, &moved, true);
        EXPECT_EQ(g_CallLog, c.calls) << c.type;
        EXPECT_EQ(h->vPos, moved) << c.type;
        EXPECT_EQ(h->vInitialPos, start) << c.type; // kept on request
        EXPECT_EQ(h->bLightValid, (c.type == OT_LIGHT || c.type == OT_PROJECTOR) ? 0 : 1) << c.type;
        D3DXVECTOR3 read;
        EEngine::GetObjectPosition(h, &read);
        EXPECT_EQ(read, moved) << c.type;
        if (c.type != OT_MESH) continue;
        // The collision record and the segment-query entry follow the mesh.
        const D3DXVECTOR3 corner(40.0f, 40.0f, 40.0f);
        // The fixture's mesh reaches 40 units from its centre along each axis, so the world box
        // must now begin at (-45, -39.5, -32).
        EXPECT_EQ(CollisionMgr.GetRecord(h)->vWorldMin, moved - corner);
        EXPECT_EQ(IntersectSegment.IntersectEntry(h->dwIntersectIdx).vCenter, moved);
    }
}

TEST_F(EngineTest, ABoundEffectFollowsItsObject) {
    HOBJECT h = Add(OT_LIGHT);
    // Before frame 150 SetObjectFX keeps just the name, and there would be no running effect to
    // follow the object.
    MainGame.dwLevelFrameCounter = 150;
    AddEffectDescription("fire");
    EEngine::SetObjectFX(h, "fire");
    ASSERT_NE(h->pFX, nullptr);
    const D3DXVECTOR3 pos(7.0f, 8.0f, 9.0f);
    const ERotation turned = Yaw(1.0f);
    EEngine::SetObjectPositionRotation(h, &pos, &turned, false);
    EXPECT_EQ(h->pFX->vPos, pos);
    EXPECT_EQ(h->pFX->vRenderPos, pos);
    EXPECT_TRUE(SameRotation(h->pFX->Rotation, turned));
}

TEST_F(EngineTest, GetObjectPositionTakesSkinMeshesAndSpritesFromTheirRenderObject) {
    // The position is written straight into the render object, behind the record's back. Reading
    // it through the engine then shows which of the two is the source, and that the record is
    // brought up to date by the read.
    for (DWORD type : {OT_SKINMESH, OT_SPRITE}) {
        HOBJECT h = Add(type);
        const D3DXVECTOR3 modelPos(4.0f, 5.0f, 6.0f);
        if (type == OT_SKINMESH)
            static_cast<ESkinMesh*>(h->Object)->m_vPosition = modelPos;
        else
            h->pSprite->vPos = modelPos;
        D3DXVECTOR3 read;
        EEngine::GetObjectPosition(h, &read);
        EXPECT_EQ(read, modelPos) << type;
        EXPECT_EQ(h->vPos, modelPos) << type; // written back into the record
    }
    HOBJECT mesh = Add(OT_MESH);
    EMesh* model = static_cast<EMesh*>(mesh->Object);
    // The model is taken out for one call and put back below, so that the record ends the test
    // with the model it began with.
    mesh->Object = nullptr; // a mesh without its model gives nothing
    D3DXVECTOR3 untouched(9.0f, 9.0f, 9.0f);
    EEngine::GetObjectPosition(mesh, &untouched);
    EXPECT_EQ(untouched, D3DXVECTOR3(9.0f, 9.0f, 9.0f));
    mesh->Object = model;
}

TEST_F(EngineTest, OrientationGoesToTheRenderObjectOfEachType) {
    const ERotation turned = Yaw(0.75f);
    for (DWORD type : kAllTypes) {
        HOBJECT h = Add(type);
        EEngine::SetObjectTransform(h, &turned);
        EXPECT_TRUE(SameRotation(h->Rotation, turned)) << type;
        // Starts from a different angle, so a getter that writes nothing can be told from one that
        // does. For a light this value must survive.
        ERotation read = Yaw(-2.0f);
        EEngine::GetObjectTransform(h, &read);
        // For unit quaternions a dot product of 1 means the same rotation; the tolerance leaves
        // room for rounding on the way through the render object.
        if (type == OT_LIGHT)
            EXPECT_TRUE(SameRotation(read, Yaw(-2.0f))) << type; // lights give nothing
        else
            EXPECT_NEAR(D3DXQuaternionDot(&read.qRotation, &turned.qRotation), 1.0f, 1e-5f) << type;
    }
}

TEST_F(EngineTest, PositionWithRotationReachesTheRenderObjectOfEachType) {
    const ERotation turned = Yaw(0.5f);
    const D3DXVECTOR3 moved(-5.0f, 0.5f, 8.0f);
    for (DWORD type : kAllTypes) {
        HOBJECT h = Add(type);
        h->bLightValid = 1;
        EEngine::SetObjectPositionRotation(h, &moved, &turned, false);
        // The last argument was false, so the initial position moves along with the current one.
        EXPECT_EQ(h->vInitialPos, moved) << type;
        EXPECT_EQ(h->bLightValid, (type == OT_LIGHT || type == OT_PROJECTOR) ? 0 : 1) << type;
        D3DXVECTOR3 position;
        EEngine::GetObjectPosition(h, &position);
        EXPECT_EQ(position, moved) << type;
        ERotation read = Yaw(-2.0f);
        EEngine::GetObjectTransform(h, &read);
        if (type != OT_LIGHT) { // lights keep no orientation to give
            EXPECT_NEAR(D3DXQuaternionDot(&read.qRotation, &turned.qRotation), 1.0f, 1e-5f) << type;
        }
    }
}

TEST_F(EngineTest, ScaleLivesInTheRenderObject) {
    const D3DXVECTOR3 scale(1.0f, 3.0f, 0.5f);
    for (DWORD type : kAllTypes) {
        HOBJECT h = Add(type);
        EEngine::SetObjectScale(h, &scale);
        D3DXVECTOR3 read(-1.0f, -1.0f, -1.0f);
        EEngine::GetObjectScale(h, &read);
        // These types have a render object that holds a scale. For lights and projectors the
        // getter must leave the caller's -1 values untouched.
        const bool served = type == OT_MESH || type == OT_SKINMESH || type == OT_SPRITE;
        EXPECT_EQ(read, served ? scale : D3DXVECTOR3(-1.0f, -1.0f, -1.0f)) << type;
        EXPECT_EQ(h->vScale, D3DXVECTOR3(1.0f, 1.0f, 1.0f)) << type; // the record keeps a light's colour here
    }
    HOBJECT mesh = Add(OT_MESH);
    // The largest component of (1, 3, 0.5) is 3 and the fixture mesh has a radius of 40, which
    // makes the range 120.
    EEngine::SetMeshScale(mesh, &scale);
    EXPECT_EQ(mesh->fRange, 120.0f); // bounding radius x the largest component
}

TEST_F(EngineTest, SkinMeshCallsReachOnlySkinMeshes) {
    for (DWORD type : kAllTypes) {
        HOBJECT h = Add(type);
        g_CallLog.clear();
        const bool skin = type == OT_SKINMESH;
        D3DXVECTOR3 node;
        // The fixture's skeleton has no node of this name, so the lookup fails even for the
        // skinned model. The next lookup succeeds for that type alone.
        EXPECT_FALSE(EEngine::GetNodePosition(h, "Bip01 Head", &node));
        EXPECT_EQ(EEngine::GetNodePosition(h, "bip01_spine", &node), skin) << type;
        if (skin) {
            EXPECT_EQ(node, D3DXVECTOR3(0.0f, 60.0f, 0.0f));
        }
        // A skinned model's collision update moves its zone box (its capsule of radius 10)
        // and its entry of the segment queries with it.
        const D3DXVECTOR3 away(0.0f, 0.0f, 3000.0f);
        EEngine::SetObjectPosition(h, &away, false);
        EEngine::UpdateSkinCollisions(h);
        // The index of another type belongs to a different table, so the entry found here may be
        // someone else's; comparing hObject settles that. For the skinned model the box begins at
        // 3000 - 10 = 2990.
        const strIntersectEntry& entry = IntersectSegment.SkinMeshEntry(h->dwIntersectIdx);
        EXPECT_EQ(entry.hObject == h && entry.vMin.z == 2990.0f, skin) << type;
    }
}

TEST_F(EngineTest, AnimationCallsStoreTheNameAndStartTheChannel) {
    HOBJECT skin = Add(OT_SKINMESH);
    ESkinMesh* model = static_cast<ESkinMesh*>(skin->Object);
    // A false result does not mean that nothing happened: the name, the loop flag and the
    // channel's speed are stored all the same.
    EXPECT_FALSE(EEngine::SetAnim(skin, "walk", true, 0.2, 1.5));
    EXPECT_STREQ(skin->szAnimName, "walk");
    EXPECT_EQ(skin->bAnimLoop, 1);
    EXPECT_STREQ(model->m_Channels[0].szAnimName, "walk");
    EXPECT_EQ(model->m_Channels[0].dSpeed, 1.5);

    struct Case {
        // The three calls share one signature and differ in the model channel they start. The
        // record has a single name and loop flag for them, so a call on a side channel overwrites
        // what SetAnim stored for channel 0.
        bool (*call)(HOBJECT, const char*, bool, double);
        int channel;
    } channels[] = {
        {EEngine::SetAnimChannel1, 1}, {EEngine::SetAnimChannel2, 2}, {EEngine::SetModelAnimFace, 3}};
    for (const Case& c : channels) {
        EXPECT_FALSE(c.call(skin, "talk", false, 0.1));
        EXPECT_STREQ(model->m_Channels[c.channel].szAnimName, "talk") << c.channel;
        EXPECT_STREQ(skin->szAnimName, "talk");
        EXPECT_EQ(skin->bAnimLoop, 0);
    }

    // The record's name holds 63 characters and the terminator, so 80 letters must be cut and not
    // run over.
    const std::string longName(80, 'a');
    EEngine::SetAnim(skin, longName.c_str(), false, 0.0, 1.0);
    EXPECT_EQ(std::string(skin->szAnimName), longName.substr(0, 63));

    HOBJECT mesh = Add(OT_MESH);
    EEngine::SetAnim(mesh, "walk", true, 0.0, 1.0);
    EXPECT_STREQ(mesh->szAnimName, "");
    // An object that cannot animate, or no object, counts as finished, so code that waits for the
    // end of an animation is not held up by it.
    EXPECT_TRUE(EEngine::IsAnimFinished(mesh));
    EXPECT_TRUE(EEngine::IsAnimFinished(nullptr));
    EXPECT_FALSE(EEngine::IsAnimFinished(skin)); // channel 0 runs
    EXPECT_TRUE(EEngine::HasAnimation(mesh, "walk"));
    EXPECT_TRUE(EEngine::HasAnimation(skin, "walk"));
    EXPECT_FALSE(EEngine::HasAnimation(skin, "run")); // the model has no such file

    // A record built by hand borrows the real model but is not marked as in use. If the call went
    // ahead, channel 3 would change from "talk" to "smile".
    EObjectRecord freeRecord{};
    freeRecord.dwType = OT_SKINMESH;
    freeRecord.Object = model;
    EEngine::SetModelAnimFace(&freeRecord, "smile", false, 0.0);
    EXPECT_STREQ(model->m_Channels[3].szAnimName, "talk"); // free records are left alone
}

TEST_F(EngineTest, FlagWordsChangeOnlyTheMaskedBits) {
    HOBJECT mesh = Add(OT_MESH);
    // The three words start with every bit set, so the first case can show that just the masked
    // bit is cleared. Each later case builds on the word the one before it left.
    EEngine::SetObjectFlags(mesh, 0xFFFFFFFF, 0xFFFFFFFF);
    EEngine::SetObjectFlag2(mesh, 0xFFFFFFFF, 0xFFFFFFFF);
    EEngine::SetObjectFlag3(mesh, 0xFFFFFFFF, 0xFFFFFFFF);
    // The new word is the old one outside the mask and the value inside it. In the fourth case
    // 0x12345678 keeps 0x12005600 outside 0x00FF00FF and takes 0x00FF0000 from the value, giving
    // 0x12FF5600.
    struct Case {
        DWORD value;
        DWORD mask;
        DWORD expected;
        BYTE shown;
    } cases[] = {
        {0, 1, 0xFFFFFFFE, 0},                   // hide: bit 0 only
        {0x1, 0x1, 0xFFFFFFFF, 1},               // bit 0 back: 0x80 alone hides nothing
        {0x12345678, 0xFFFFFFFF, 0x12345678, 0}, // a full mask replaces the word
        {0xFFFF0000, 0x00FF00FF, 0x12FF5600, 0},
        {0x81, 0x81, 0x12FF5681, 1}, // shown, out of segment queries: a puzzle part
    };
    for (const Case& c : cases) {
        EEngine::SetObjectFlags(mesh, c.value, c.mask);
        EEngine::SetObjectFlag2(mesh, c.value, c.mask);
        EEngine::SetObjectFlag3(mesh, c.value, c.mask);
        DWORD flags = 0, flag2 = 0, flag3 = 0;
        EEngine::GetObjectFlags(mesh, &flags);
        EEngine::GetObjectFlag2(mesh, &flag2);
        EEngine::GetObjectFlag3(mesh, &flag3);
        EXPECT_EQ(flags, c.expected);
        EXPECT_EQ(flag2, c.expected);
        EXPECT_EQ(flag3, c.expected);
        EXPECT_EQ(mesh->bShown, c.shown);
    }
    // Bit 0 is set again below, yet the mesh must stay hidden: for a dead static mesh bDead
    // outweighs the flag.
    mesh->bDead = 1;
    EEngine::SetObjectFlags(mesh, 0x81, 0x81);
    EXPECT_EQ(mesh->bShown, 0) << "a static mesh that has died stays hidden";
}

TEST_F(EngineTest, FlagSettersKeepTheTablesAndTheSpriteInStep) {
    HOBJECT mesh = Add(OT_MESH);
    // Collision is switched off before the move, so the face boxes stay behind at x = 0. Setting
    // the flag again must bring them to 500 without another move; otherwise the mesh would collide
    // where it used to be.
    EEngine::SetObjectFlags(mesh, 0, OBJECT_FLAG_COLLIDABLE);
    const D3DXVECTOR3 away(500.0f, 0.0f, 0.0f);
    EEngine::SetObjectPosition(mesh, &away, false);
    const strCollisionObject* record = CollisionMgr.GetRecord(mesh);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->CM_vFacesAABB_Min[0].x, 0.0f) << "a mesh that does not collide keeps its faces where they were";
    EEngine::SetObjectFlags(mesh, OBJECT_FLAG_COLLIDABLE, OBJECT_FLAG_COLLIDABLE);
    EXPECT_EQ(record->CM_vFacesAABB_Min[0].x, 500.0f) << "made collidable, its faces are moved";
    EEngine::SetObjectFlag2(mesh, FLAG2_CAN_SEE_THRU, FLAG2_CAN_SEE_THRU);
    // The mesh is the one entry in both tables, so the counts show directly where it is listed.
    // The see-through flag takes it out of the sight table and leaves the general one at 1.
    EXPECT_EQ(IntersectSegment.GetMaxCanSeeThru(), 0u) << "a see-through mesh leaves the sight table";
    EXPECT_EQ(IntersectSegment.GetMaxIntersect(), 1u);
    EEngine::SetObjectFlags(mesh, FLAGS_NOINTERSECT, FLAGS_NOINTERSECT);
    EXPECT_EQ(IntersectSegment.GetMaxIntersect(), 0u);
    // The two tables are kept apart: dropping the see-through flag returns the mesh to the sight
    // table although it is still out of the general one.
    EEngine::SetObjectFlag2(mesh, 0, FLAG2_CAN_SEE_THRU);
    EXPECT_EQ(IntersectSegment.GetMaxCanSeeThru(), 1u);
    g_CallLog.clear();
    EEngine::SetObjectFlag3(mesh, 1, 1);
    EXPECT_TRUE(g_CallLog.empty());

    HOBJECT sprite = Add(OT_SPRITE);
    EEngine::SetObjectFlags(sprite, 0x800, 0x800);
    // The sprite carries its own copy of both flag words, which must match the record after each
    // setter. The full mask replaces the whole second word, so it is exactly 0x2.
    EEngine::SetObjectFlag2(sprite, 0x2, 0xFFFFFFFF);
    EXPECT_EQ(sprite->pSprite->dwFlags, sprite->dwFlags);
    EXPECT_EQ(sprite->pSprite->dwFlag2, 0x2u);
}

TEST_F(EngineTest, LightValuesReachLightsAndProjectorsOnly) {
    for (DWORD type : kAllTypes) {
        HOBJECT h = Add(type);
        // The old values are kept because the types that are not lights must come out with the
        // same range and cone.
        const float range = h->fRange;
        const float cone = h->fCone;
        h->bLightValid = 1;
        EEngine::SetLightRange(h, 777.0f);
        EEngine::SetProjectorCone(h, 0.25f);
        const bool light = type == OT_LIGHT || type == OT_PROJECTOR;
        EXPECT_EQ(h->fRange, light ? 777.0f : range) << type;
        EXPECT_EQ(h->fCone, light ? 0.25f : cone) << type;
        EXPECT_EQ(h->bLightValid, light ? 0 : 1) << type;
    }
    HOBJECT light = Add(OT_LIGHT);
    // SetProjectorAngle is stricter than SetProjectorCone: the loop above shows the cone reaching
    // plain lights too, while the angle is ignored for them.
    EEngine::SetProjectorAngle(light, 1.0f);
    EXPECT_NE(light->fCone, 1.0f); // the torch angle is for projectors with their render object
    HOBJECT projector = Add(OT_PROJECTOR);
    EEngine::SetProjectorAngle(projector, 1.0f);
    EXPECT_EQ(projector->fCone, 1.0f);
    // The angle is the full opening of the cone, so the stored cosine is that of half of it: 1.0
    // gives cos(0.5), about 0.878. It must be worked out again when the angle changes.
    EXPECT_FLOAT_EQ(static_cast<EProjector*>(projector->Object)->fConeCos, std::cos(0.5f)) << "recalculated";
    EEngine::SetProjectorTexture(projector, "torch.tga");
    EXPECT_STREQ(static_cast<EProjector*>(projector->Object)->szTexture, "torch.tga");
}

TEST_F(EngineTest, ShadowMapSizeMustBeAPowerOfTwoFrom16To2048) {
    HOBJECT projector = Add(OT_PROJECTOR);
    EProjector* model = static_cast<EProjector*>(projector->Object);
    // The order of the cases matters, because a refused size leaves the previous one in place. 100
    // is no power of two and leaves the initial 256; 8, 4096 and 0 come after 16 and leave 16.
    struct Case {
        DWORD size;
        DWORD expected;
    } cases[] = {{100, 256}, {2048, 2048}, {16, 16}, {8, 16}, {4096, 16}, {0, 16}, {1024, 1024}};
    for (const Case& c : cases) {
        EEngine::SetProjectorShadowMapSize(projector, c.size);
        EXPECT_EQ(model->dwShadowMapSize, c.expected) << c.size;
    }
    EEngine::SetProjectorShadowMapSize(Add(OT_LIGHT), 256); // a light has no projector: nothing
}

TEST_F(EngineTest, BlinkParamsAreCopiedAndDropped) {
    HOBJECT light = Add(OT_LIGHT);
    ELightBlinkParams blink;
    blink.bOn = 1;
    blink.fInterval = 0.3f;
    EEngine::SetLightBlinkParams(light, &blink);
    ASSERT_NE(light->pLightBlinkParams, nullptr);
    // The record must hold a copy of its own, since the caller's block is a local that goes away.
    // Passing null drops that copy.
    EXPECT_NE(light->pLightBlinkParams, &blink);
    EXPECT_EQ(light->pLightBlinkParams->fInterval, 0.3f);
    EEngine::SetLightBlinkParams(light, nullptr);
    EXPECT_EQ(light->pLightBlinkParams, nullptr);
}

TEST_F(EngineTest, SpriteColourPacksAlphaRedGreenBlue) {
    HOBJECT sprite = Add(OT_SPRITE);
    DWORD color = 0;
    EEngine::GetSpriteColor(sprite, &color);
    // A new sprite is opaque white.
    EXPECT_EQ(color, 0xFFFFFFFFu);
    // Each component is multiplied by 255, truncated, and cut to its low byte. So 0.5 gives 127.5
    // and then 0x7F; 2.0 gives 510, or 0x1FE, and keeps 0xFE; -0.5 gives -127, whose low byte is
    // 0x81.
    struct Case {
        float a, r, g, b;
        DWORD expected;
    } cases[] = {
        {1.0f, 0.5f, 0.0f, 1.0f, 0xFF7F00FF},
        {0.0f, 0.0f, 0.0f, 0.0f, 0x00000000},
        {0.999f, 0.2f, 0.4f, 0.6f, 0xFE336699},
        {2.0f, -0.5f, 1.0f, 0.0f, 0xFE81FF00}, // out of range: truncated, low 8 bits
    };
    for (const Case& c : cases) {
        EEngine::SetSpriteColorF(sprite, c.a, c.r, c.g, c.b);
        EEngine::GetSpriteColor(sprite, &color);
        EXPECT_EQ(color, c.expected);
    }
    EEngine::SetSpriteColor(sprite, 0x11223344);
    EEngine::GetSpriteColor(sprite, &color);
    EXPECT_EQ(color, 0x11223344u);

    HOBJECT mesh = Add(OT_MESH);
    // Neither call may act on a mesh: the 5 must still be there after the getter.
    color = 5;
    EEngine::SetSpriteColor(mesh, 0);
    EEngine::GetSpriteColor(mesh, &color);
    EXPECT_EQ(color, 5u);
}

TEST_F(EngineTest, ObjectSoundIsReplacedDroppedAndBounded) {
    HOBJECT h = Add(OT_MESH);
    // Filled with junk to show that an object without a sound gives empty strings and a range of
    // 0. A null handle is different and leaves the caller's buffers as they were.
    char file[256] = "junk";
    char variable[64] = "junk";
    float range = -1.0f;
    EEngine::GetObjectSound(h, file, sizeof file, &range, variable, sizeof variable);
    EXPECT_STREQ(file, "");
    EXPECT_EQ(range, 0.0f);
    EXPECT_STREQ(variable, "");

    // The variable name holds 63 characters and the terminator, so 37 of these 100 are cut off.
    const std::string longVariable(100, 'v');
    EEngine::SetObjectSound(h, "sounds\\machine.wav", 1200.0f, longVariable.c_str());
    EEngine::GetObjectSound(h, file, sizeof file, &range, variable, sizeof variable);
    EXPECT_STREQ(file, "sounds\\machine.wav");
    EXPECT_EQ(range, 1200.0f);
    EXPECT_EQ(std::string(variable), longVariable.substr(0, 63));
    // Eight bytes hold seven characters and the terminator, four bytes hold three. The null range
    // pointer shows that a caller may skip that result.
    char shortFile[8];
    char shortVariable[4];
    EEngine::GetObjectSound(h, shortFile, sizeof shortFile, nullptr, shortVariable, sizeof shortVariable);
    EXPECT_STREQ(shortFile, "sounds\\"); // cut to the caller's buffer
    EXPECT_STREQ(shortVariable, "vvv");

    // A null variable clears the old one; it does not mean that the old one is kept.
    EEngine::SetObjectSound(h, "sounds\\other.wav", 10.0f, nullptr);
    EEngine::GetObjectSound(h, file, sizeof file, &range, variable, sizeof variable);
    EXPECT_STREQ(file, "sounds\\other.wav");
    EXPECT_STREQ(variable, "");

    // An empty file name removes the whole sound block, even though a range and a variable are
    // given with it.
    EEngine::SetObjectSound(h, "", 10.0f, "x");
    EXPECT_EQ(h->pSound, nullptr);
}

TEST_F(EngineTest, AnEffectStartsOnlyOnceTheLevelHasRun150Frames) {
    HOBJECT h = Add(OT_MESH);
    const D3DXVECTOR3 pos(3.0f, 4.0f, 5.0f);
    EEngine::SetObjectPosition(h, &pos, false);
    char name[64] = "junk";
    // Both effects are described beforehand, so at frame 149 the counter is the one thing that
    // holds the effect back.
    AddEffectDescription("steam");
    AddEffectDescription("smoke");

    MainGame.dwLevelFrameCounter = 149;
    EEngine::SetObjectFX(h, "steam");
    EXPECT_EQ(h->pFX, nullptr); // only the name is kept
    EEngine::GetObjectFX(h, name, sizeof name);
    EXPECT_STREQ(name, "steam");

    MainGame.dwLevelFrameCounter = 150;
    // The argument is the record's own name buffer, so the setter must not release or overwrite
    // that buffer before it has read the name.
    EEngine::SetObjectFX(h, h->pFXName); // what the behaviours do once the level runs
    ASSERT_NE(h->pFX, nullptr);
    EXPECT_STREQ(h->pFX->szName, "steam");
    EXPECT_EQ(h->pFX->vPos, pos);

    EEngine::SetObjectFX(h, "smoke");
    // Counts the used slots of the whole effect table. One means that the slot of "steam" was
    // given up when "smoke" started, not just that the object points elsewhere.
    EXPECT_EQ(std::count_if(std::begin(FX.m_Instances), std::end(FX.m_Instances),
                            [](const strFXInstance& fx) { return fx.bUsed; }),
              1)
        << "the running effect is replaced";
    EXPECT_STREQ(h->pFX->szName, "smoke");

    // The slot is remembered because the object's pointer is cleared by the next call, and the
    // slot itself must be seen to be free.
    strFXInstance* smoke = h->pFX;
    EEngine::SetObjectFX(h, "");
    EXPECT_FALSE(smoke->bUsed);
    EXPECT_EQ(h->pFX, nullptr);
    EXPECT_EQ(h->pFXName, nullptr);
    EEngine::GetObjectFX(h, name, sizeof name);
    EXPECT_STREQ(name, "");
}

TEST_F(EngineTest, ParameterBlocksOfAMeshLiveInItsModel) {
    HOBJECT mesh = Add(OT_MESH);
    strRigidBodyPhysicsParams physics;
    physics.iBodyKind = 3;
    std::strcpy(physics.szSoundFileName, "sounds\\crate.wav");
    EEngine::SetRigidBodyParams(mesh, &physics);
    strRigidBodyPhysicsParams physicsRead;
    EEngine::GetRigidBodyParams(mesh, &physicsRead);
    // Comparing the whole block byte for byte catches a field that is not carried over, without
    // naming the fields here.
    EXPECT_EQ(std::memcmp(&physicsRead, &physics, sizeof physics), 0);

    PathGenerationParams paths;
    paths.bEnabled = 1;
    paths.dwNodeLimit = 50;
    EEngine::SetPathGenerationParams(mesh, &paths);
    PathGenerationParams pathsRead;
    EEngine::GetPathGenerationParams(mesh, &pathsRead);
    EXPECT_EQ(pathsRead.dwNodeLimit, 50u);

    HOBJECT skin = Add(OT_SKINMESH);
    strRigidBodyPhysicsParams untouched;
    // A marker value: a skinned mesh has no such block to give, so the getter must leave the
    // caller's struct alone.
    untouched.fMass = -1.0f;
    EEngine::GetRigidBodyParams(skin, &untouched);
    EXPECT_EQ(untouched.fMass, -1.0f);
}

TEST_F(EngineTest, PutForceToObjectCreatesADefaultBodyAndPushesAboveTheCentre) {
    HOBJECT mesh = Add(OT_MESH);
    const D3DXVECTOR3 pos(0.0f, 100.0f, 0.0f);
    EEngine::SetObjectPosition(mesh, &pos, false);
    const D3DXVECTOR3 force(5.0f, 0.0f, -2.0f);
    // The mesh has no physics yet. Since it is not a world object, the call gives it a default
    // body, of kind 1 and without collision with the hero, even though the last argument is false.
    EEngine::PutForceToObject(mesh, &force, false);
    ASSERT_NE(mesh->pRigidBody, nullptr);
    strRigidBodyPhysicsParams used;
    EEngine::GetRigidBodyParams(mesh, &used);
    EXPECT_EQ(used.iBodyKind, 1);
    EXPECT_EQ(used.bCollideWithHero, 0);
    ERigidBodyPhysics* body = nullptr;
    ASSERT_TRUE(RigidBodySimulation.GetPhysics(mesh, &body));
    EXPECT_TRUE(body->m_bActive);
    // The force goes into the linear momentum as it is, with no time step applied, so P equals the
    // force right after the call.
    EXPECT_DOUBLE_EQ(body->m_State.P[0], 5.0);
    EXPECT_DOUBLE_EQ(body->m_State.P[2], -2.0);
    // Pushed 20 units (half the radius) above the centre: L = (0, 20, 0) x (5, 0, -2).
    EXPECT_DOUBLE_EQ(body->m_State.L[0], -40.0);
    // The z part of the product is 0 x 0 - 20 x 5 = -100, and the x part above is 20 x -2 - 0 x 0
    // = -40. A push through the centre would give no turning at all.
    EXPECT_DOUBLE_EQ(body->m_State.L[2], -100.0);

    // A world object keeps its own parameters unless defaults are asked for.
    HOBJECT world = Add(OT_MESH);
    world->bWorldObject = 1;
    // The refusal is printed with debugging on, so the setting is raised here and lowered again
    // once the message has been checked.
    g_Settings.Debug = 1;
    TakeConsole();
    EEngine::PutForceToObject(world, &force, false);
    EXPECT_EQ(world->pRigidBody, nullptr);
    EXPECT_EQ(TakeConsole(), "PutForceToObject: " + std::string(world->szName) + " nie ma fizyki!\n");
    // The last argument asks for default parameters, which lets even a world object without
    // physics get a body.
    EEngine::PutForceToObject(world, &force, true);
    EXPECT_NE(world->pRigidBody, nullptr);
    g_Settings.Debug = 0;

    EEngine::RemovePhysics(world);
    EXPECT_EQ(world->pRigidBody, nullptr);
    HOBJECT light = Add(OT_LIGHT);
    // Asking for defaults does not help a light: it must stay without a body.
    EEngine::PutForceToObject(light, &force, true);
    EXPECT_EQ(light->pRigidBody, nullptr);
}

TEST_F(EngineTest, BezierRideStartsAtItsNamedNode) {
    HOBJECT h = Add(OT_MESH);
    const ERotation turned = Yaw(0.5f);
    EEngine::SetObjectTransform(h, &turned);
    EBezierMovingParams params;
    // The case differs on purpose from the node in the track file below. The lookup must ignore
    // case, while the parameters read back keep the spelling that was given.
    std::strcpy(params.szStartNode, "Track_Start");
    // The state holds the opposite sense: bPassBlockers 0 becomes bStopAtBlockers 1 when the ride
    // starts.
    params.bPassBlockers = 0;
    EEngine::SetBezierMovingParams(h, &params);
    EEngine::StartBezierMoving(h);
    EXPECT_FALSE(EEngine::IsBezierMoving(h)); // not enabled

    params.bEnabled = 1;
    EEngine::SetBezierMovingParams(h, &params);
    // The error message quotes the object's name, so it is given a known one before the failing
    // start.
    EEngine::SetObjectName(h, "cart");
    TakeConsole();
    EEngine::StartBezierMoving(h);
    EXPECT_FALSE(EEngine::IsBezierMoving(h));
    EXPECT_EQ(TakeConsole(), "ERROR with Bezier Moving: Start node doesn't exist!\nobject name: cart\n"
                             "bad node name: Track_Start\n");

    // A track of a single node is enough: the ride begins there and the tests below look at the
    // state of that first step, not at travel.
    tree.Write("worlds/track.bzr", "bezier_node track_start\nnr 1\npos 0 0 0\n");
    ASSERT_TRUE(BezierMgr.Load("worlds\\track.bzr"));
    EEngine::StartBezierMoving(h);
    // A reference into the record, so the checks further down see what the speed and stop calls
    // change.
    const EBezierMovingState& state = h->BezierMovingState;
    EXPECT_TRUE(EEngine::IsBezierMoving(h));
    EXPECT_EQ(state.pNode, BezierMgr.FindNode("track_start"));
    EXPECT_EQ(state.pStartNode, state.pNode);
    EXPECT_EQ(state.bStopAtBlockers, 1);
    // The ride takes the object's orientation at the start as its base, and it must be the one set
    // at the top of this test.
    EXPECT_NEAR(D3DXQuaternionDot(&state.qBase, &turned.qRotation), 1.0f, 1e-5f);
    EXPECT_EQ(state.dwStartNodeArrivals, 1u); // the arrival step ran on the start node
    EBezierMovingParams read;
    EEngine::GetBezierMovingParams(h, &read);
    EXPECT_STREQ(read.szStartNode, "Track_Start");

    EEngine::SlowDownBezierMoving(h, 2.5);
    EXPECT_EQ(state.dwSpeedMode, BEZIER_SPEED_SLOWING_DOWN);
    EXPECT_EQ(state.dRampTime, 2.5);
    EEngine::SpeedUpBezierMoving(h, 1.0);
    EXPECT_EQ(state.dwSpeedMode, BEZIER_SPEED_SPEEDING_UP);
    // Running is the counterpart of stopping at blockers, so switching it on clears the flag that
    // the start had set.
    EEngine::SetBezierMovingRunning(h, true);
    EXPECT_EQ(state.bStopAtBlockers, 0);
    EEngine::StopBezierMoving(h);
    EXPECT_FALSE(EEngine::IsBezierMoving(h));
    // The node table is shared, so it is emptied to keep this track out of other tests.
    BezierMgr.Clear();
}

TEST_F(EngineTest, BlocksAreStoredWhileActiveAndReadBackAsDefaultsWhenAbsent) {
    HOBJECT mesh = Add(OT_MESH);

    EActionParams action;
    // With no block on the object the getter still fills the struct, with the defaults.
    EEngine::GetActionParams(mesh, &action);
    EXPECT_EQ(action.bEnabled, 0u);
    action.bEnabled = 1;
    std::strcpy(action.szRadio, "radio");
    EEngine::SetActionParams(mesh, &action);
    ASSERT_NE(mesh->pActionParams, nullptr);
    EActionParams actionRead;
    EEngine::GetActionParams(mesh, &actionRead);
    EXPECT_STREQ(actionRead.szRadio, "radio");
    // Disabled parameters are not stored: setting them frees the block with the rest of its
    // contents. The getter then writes an empty radio name over the "radio" still in actionRead.
    action.bEnabled = 0;
    EEngine::SetActionParams(mesh, &action);
    EXPECT_EQ(mesh->pActionParams, nullptr);
    EEngine::GetActionParams(mesh, &actionRead);
    EXPECT_STREQ(actionRead.szRadio, "");

    EDeathParams death;
    death.bActive = 1;
    // Active death parameters also set the record's hit points. The inactive ones below drop the
    // block but must not touch fHP, so it stays at 35 and does not become 5.
    death.fHP = 35.0f;
    EEngine::SetDeathParams(mesh, &death);
    EXPECT_EQ(mesh->fHP, 35.0f);
    death.bActive = 0;
    death.fHP = 5.0f;
    EEngine::SetDeathParams(mesh, &death);
    EXPECT_EQ(mesh->pDeathParams, nullptr);
    EXPECT_EQ(mesh->fHP, 35.0f);
    EDeathParams deathRead;
    // Set to 0 first, so that the 1 expected below is known to be the default written by the
    // getter.
    deathRead.fHP = 0.0f;
    EEngine::GetDeathParams(mesh, &deathRead);
    EXPECT_EQ(deathRead.fHP, 1.0f);

    ELightControlParams control;
    control.bForceLightControl = 1;
    // No light of this name is made here, and the name is stored all the same.
    std::strcpy(control.aszLightNames[0], "lamp");
    EEngine::SetLightControlParams(mesh, &control);
    ELightControlParams controlRead;
    EEngine::GetLightControlParams(mesh, &controlRead);
    EXPECT_STREQ(controlRead.aszLightNames[0], "lamp");
    HOBJECT light = Add(OT_LIGHT);
    EEngine::SetLightControlParams(light, &control);
    EXPECT_EQ(light->pLightControlParams, nullptr); // not for lights
}

TEST_F(EngineTest, RunActionOnFindsModelsAndLightsByName) {
    HOBJECT lever = Add(OT_MESH);
    EEngine::SetObjectName(lever, "Lever");
    EActionParams action;
    action.bEnabled = 1;
    action.bPlayerCanUse = 1;
    EEngine::SetActionParams(lever, &action);
    g_Settings.Debug = 1;
    TakeConsole();
    struct Case {
        const char* name;
        bool runs;
        // The text that the console output must begin with while debugging is on.
        const char* console;
    } cases[] = {
        {"LEVER", true, "EEngine: Odpalam akcje na LEVER\n"},
        {"ghost", false, "EEngine chce akcje, ale nie znaleziono obiektu ghost\n"},
        {"", false, ""},
        {nullptr, false, ""},
    };
    for (const Case& c : cases) {
        // Both flags are cleared before each case, as a run left over from the case before would
        // look like a run of this one.
        lever->bHasRun = lever->bInProgress = 0;
        EEngine::RunActionOn(c.name, false);
        EXPECT_EQ(lever->bHasRun, c.runs);
        // rfind from position 0 tests for a beginning, so lines that the action itself prints
        // after the message do not matter. The message quotes the name as the caller spelled it,
        // "LEVER" and not "Lever".
        EXPECT_EQ(TakeConsole().rfind(c.console, 0), 0u) << c.console;
    }
    g_Settings.Debug = 0;
    lever->bHasRun = lever->bInProgress = 0;
    // The same action started by handle instead of by name, so no lookup is involved.
    EEngine::RunObjectAction(lever, true);
    EXPECT_TRUE(lever->bHasRun);
}

TEST_F(EngineTest, EveryObjectCallAcceptsANullHandle) {
    // The result variables are filled with markers. The setters have to return without touching
    // the null record, and the getters have to leave 7, "x" and the yaw of 1 as they are.
    const D3DXVECTOR3 v(1.0f, 1.0f, 1.0f);
    const ERotation r;
    D3DXVECTOR3 outV(7.0f, 7.0f, 7.0f);
    ERotation outR = Yaw(1.0f);
    DWORD outD = 7;
    float outF = 7.0f;
    char outS[256] = "x";
    EEngine::SetObjectName(nullptr, "n");
    EEngine::SetObjectPosition(nullptr, &v, false);
    EEngine::SetObjectPositionRotation(nullptr, &v, &r, false);
    EEngine::SetObjectTransform(nullptr, &r);
    EEngine::GetObjectPosition(nullptr, &outV);
    EEngine::GetObjectTransform(nullptr, &outR);
    EEngine::SetObjectScale(nullptr, &v);
    EEngine::GetObjectScale(nullptr, &outV);
    EEngine::SetObjectFlags(nullptr, 1, 1);
    EEngine::GetObjectFlags(nullptr, &outD);
    EEngine::GetObjectFlag2(nullptr, &outD);
    EEngine::GetObjectFlag3(nullptr, &outD);
    EEngine::GetDisappearRange(nullptr, &outF);
    EEngine::SetLightRange(nullptr, 1.0f);
    EEngine::SetLightBlinkParams(nullptr, nullptr);
    EEngine::SetSpriteColorF(nullptr, 1, 1, 1, 1);
    EEngine::GetSpriteColor(nullptr, &outD);
    EEngine::SetObjectSound(nullptr, "a.wav", 1.0f, nullptr);
    EEngine::GetObjectSound(nullptr, outS, sizeof outS, &outF, outS, sizeof outS);
    EEngine::SetObjectFX(nullptr, "fx");
    EEngine::GetObjectFX(nullptr, outS, sizeof outS);
    EEngine::PutForceToObject(nullptr, &v, true);
    EEngine::StartBezierMoving(nullptr);
    EEngine::RunObjectAction(nullptr, false);
    // Without an object an animation cannot start and a ride is not under way, so both answer
    // false, whereas IsAnimFinished answers true for null.
    EXPECT_FALSE(EEngine::SetAnim(nullptr, "a", true, 0.0, 1.0));
    EXPECT_FALSE(EEngine::IsBezierMoving(nullptr));
    EXPECT_EQ(outV, D3DXVECTOR3(7.0f, 7.0f, 7.0f));
    EXPECT_TRUE(SameRotation(outR, Yaw(1.0f)));
    EXPECT_EQ(outD, 7u);
    EXPECT_EQ(outF, 7.0f);
    EXPECT_STREQ(outS, "x");
    EXPECT_TRUE(g_CallLog.empty());
}

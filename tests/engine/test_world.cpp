/*
 * Loads worlds from text and checks what the loader leaves behind: objects with their keys,
 * environment and settings values, blockers, Bezier nodes and console messages. Tests use the demo
 * data or write a short world with LoadText, then look objects up by name or pesel. Object keys go
 * to the object opened by the latest object line, so the order of lines in the sample texts
 * matters. Much of the result lands in globals, which is why some tests empty or reset them. Two
 * demo tests also run frames, to see the loaded actions and the mine's beam at work.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "app/Console.h"
#include "app/Settings.h"
#include "engine/ActionParams.h"
#include "engine/Camera.h"
#include "engine/DeathParams.h"
#include "engine/LightParams.h"
#include "engine/MeshPhysicsParams.h"
#include "mesh/Mesh.h"
#include "mesh/MeshSocketsMgr.h"
#include "mesh/SkinMesh.h"
#include "player/Player.h"
#include "render/LaserMgr.h"
#include "render/LensFlare.h"
#include "render/PostProcess.h"
#include "render/Projector.h"
#include "render/SkyProjector.h"
#include "support/MathExpect.h"

using qvtest::ExpectVec;
using qvtest::WithCrlf;
using qvtest::WorldTest;

namespace {

// The first of the two lines that a refused over-long value prints. The second is the name of the
// key, which the tests append.
constexpr const char* kTooLong = "ERROR: safe_string_copy() Source String Too Long!\n";



} // namespace

TEST_F(WorldTest, DemoWorldLoadsItsObjectsWorldKeysAndBezierFile) {
    CopyDemoWorld();
    ASSERT_TRUE(WorldMgr.LoadWorld("worlds\\test.w"));

    // Fifty-six world objects (ten of them the hero's obstacle course, seven the hero's
    // stations beside it, three the laser gate, two the sun terrace, two the
    // black-and-white corner, the pool, the lava strip, the relief wall, the checkpoint
    // and end-game zones, the hint trigger and the guard's dialogue zone), ten loose
    // props, the lawn, the window, the rain and the sky mesh; the blocker mesh became a
    // blocker and left. The puzzle corner adds 40: twelve owners, their 24 targets, the
    // range counter with its two targets and the heroes' talk zone. The item pick-ups add four: the pistol, its action's target and two
    // grenades (they become items only when the item manager enters the world); the
    // weapons' corner three: two crates and a wall; the characters six: the path
    // generator, the metal plate, the run order's zone and target, the civilian's
    // respawner and the security post.
    EXPECT_EQ(Engine.TotalObjects, 129u);
    HOBJECT guard = Named("guard_demo"); // the skinned guard, playing its idle clip
    ASSERT_NE(guard, nullptr);
    ASSERT_EQ(guard->dwType, OT_SKINMESH);
    EXPECT_EQ(static_cast<ESkinMesh*>(guard->Object)->m_iChannelMode[0], SKINMESH_MODE_PLAY);
    EXPECT_EQ(VisBlockers.m_iMaxBlockers, 1);
    // The lift waits at the start of its path, read from worlds\test.bzr.
    ASSERT_NE(BezierMgr.FindNode("lift_a"), nullptr);
    HOBJECT lift = Named("lift1");
    ASSERT_NE(lift, nullptr);
    // The lift gives its start node by name and the node itself comes from the path file, so equal
    // pointers show that the name was resolved during the load.
    EXPECT_EQ(lift->BezierMovingState.pNode, BezierMgr.FindNode("lift_a"));
    EXPECT_FALSE(EEngine::IsBezierMoving(lift));

    HOBJECT door = Named("door1");
    ASSERT_NE(door, nullptr);
    EXPECT_TRUE(door->bWorldObject);
    ASSERT_NE(door->pActionParams, nullptr);
    EXPECT_TRUE(door->pActionParams->bDoor);
    EXPECT_FLOAT_EQ(door->pActionParams->fDoorAutoCloseTime, 5.0f);
    EXPECT_STREQ(door->pActionParams->szSoundActivate, "sounds\\objects\\door_open.wav");
    // Action targets are held as object names, not pointers. The door test further down runs this
    // very link.
    EXPECT_STREQ(Named("door_switch")->pActionParams->szGiveActionToMesh, "door1");
    EXPECT_STREQ(Named("guard1")->pActionParams->szRespawnPhase0, "stoi");
    HOBJECT crate = Named("crate1");
    ASSERT_NE(crate->pDeathParams, nullptr);
    EXPECT_FLOAT_EQ(crate->fHP, 10.0f);
    EXPECT_STREQ(crate->pDeathParams->szSetWhenDead, "crate1_dead");
    ASSERT_NE(crate->pSound, nullptr);
    EXPECT_STREQ(crate->pSound->szFileName, "sounds\\ambient\\hum.wav");
    EXPECT_STREQ(Named("radio1")->pActionParams->szRadio, "demo_radio");
    strRigidBodyPhysicsParams physics;
    EEngine::GetRigidBodyParams(crate, &physics);
    EXPECT_EQ(physics.iBodyKind, 1);
    EXPECT_STREQ(Named("lift1")->BezierMovingParams.szStartNode, "lift_a");
    EXPECT_STREQ(Named("yard")->pLightControlParams->aszLightNames[1], "spot1");
    EXPECT_LT(Named("shadow_pocket")->fPower, 0.0f) << "a negative light";
    EXPECT_STREQ(guard->pLightControlParams->aszLightNames[0], "lamp1");
    EXPECT_NE(Named("lamp1")->pLightBlinkParams, nullptr);
    // A hero zone that runs once, a moving platform with its hum in sector 2, and a
    // crate riding on its socket.
    EXPECT_TRUE(Named("yard_zone")->pActionParams->bTriggerZone);
    HOBJECT platform = Named("platform1");
    EXPECT_FLOAT_EQ(platform->pActionParams->fMovingDistance, 120.0f);
    EXPECT_EQ(platform->iSectorIdx, 2);
    ASSERT_NE(platform->pSound, nullptr);
    EXPECT_STREQ(platform->pSound->szFileName, "sounds\\ambient\\hum.wav");
    ASSERT_NE(Named("crate2")->pPendingLinkParent, nullptr); // tied when the world is entered
    EXPECT_STREQ(Named("crate2")->pPendingLinkParent, "platform1");
    // A projector's own settings sit in the EProjector that Object points to, so this cast is
    // valid just for an object of that type.
    EXPECT_EQ(static_cast<EProjector*>(Named("spot1")->Object)->dwShadowMapSize, 256u);

    // World keys.
    EXPECT_EQ(Environment.dwFogColor[0], 8421504u);
    EXPECT_TRUE(Environment.bFog);
    EXPECT_EQ(Environment.dwAmbientColor[0], 3158064u);
    EXPECT_EQ(Environment.dwSkyLightColor[0], 16777215u);
    EXPECT_FLOAT_EQ(Environment.fSkyLightPower[0], 1.2f);
    EXPECT_EQ(SkyProjector.m_dwExtent[0], 2048u);
    EXPECT_FLOAT_EQ(Camera.fFarZ, 12000.0f);
    EXPECT_STREQ(LensFlare.m_szScriptPath, "scripts\\lensflare\\sun.txt");
    ASSERT_NE(Environment.hSkyMesh, nullptr);
    EXPECT_STREQ(Environment.hSkyMesh->szFileName, "models\\sky\\sky.x");
    EXPECT_EQ(g_PlayerState.m_bHero, 0);
    // The pitch is also readable as a console variable. Starting from 0 keeps a value that was not
    // written from passing as 50.
    float pitch = 0.0f;
    EXPECT_TRUE(Console.GetVariable("SkyLightPitch", &pitch));
    EXPECT_FLOAT_EQ(pitch, 50.0f);
}

// level_start -> door_switch -> (1.5 s) door1 -> guard1, which sends its guard in once.
// The gate's mine casts from its socket along its turned forward axis, across the
// doorway, to the east piece of the gate.
TEST_F(WorldTest, TheDemoGateMineLaysItsBeamAcrossTheDoorway) {
    tree.CopyFrom(QV_DATA_DIR);
    // The mine casts from a socket, so the socket data has to be there before its first update.
    ASSERT_GT(MeshSocketsMgr.Init(), 0u);
    ASSERT_TRUE(WorldMgr.LoadWorld("worlds\\test.w"));
    HOBJECT mine = Named("gate_mine");
    ASSERT_NE(mine, nullptr);
    Engine.fFrameTime = 0.02f;
    EngineObject.Update();
    // An index from NO_LASER up means that no beam was laid. The check is fatal because the index
    // is used to fetch the beam right after it.
    ASSERT_LT(mine->dwLaserBeam, CLaserMgr::NO_LASER);
    const strLaser& beam = LaserMgr.Laser(mine->dwLaserBeam);
    // The beam runs 130 units along x, from 542 to 672, at z -650. An end at 672 rather than
    // farther out means that the cast stopped at the gate.
    EXPECT_NEAR(beam.vStart.x, 542.0f, 0.5f);
    EXPECT_NEAR(beam.vEnd.x, 672.0f, 0.5f) << "the east piece's face";
    EXPECT_NEAR(beam.vEnd.z, -650.0f, 0.5f);
    // Both managers are global, so the beam is dropped and the socket file count put back to zero
    // for the tests that follow.
    LaserMgr.Clear();
    MeshSocketsMgr.dwNumFiles = 0;
}

TEST_F(WorldTest, DemoLevelStartOpensTheDoorWhichSendsTheGuardInOnce) {
    tree.CopyFrom(QV_DATA_DIR);
    tree.Write("projector_grid.tga", "texture");
    ASSERT_TRUE(WorldMgr.LoadWorld("worlds\\test.w"));
    // Puts the globals into the state of a running game, 300 frames into the level, before an
    // action is started. The flag is put back at the end because other tests share it.
    g_Settings.bGameInProgress = true;
    MainGame.dwLevelFrameCounter = 300;
    // One call is one engine update covering the given number of seconds, so a long wait needs
    // neither real time nor many frames.
    const auto frame = [](float seconds) {
        Engine.fFrameTime = seconds;
        EngineObject.Update();
    };
    const auto respawns = [] { return Named("guard1")->iRespawnsDone; };
    HOBJECT door = Named("door1");
    g_CallLog.clear();

    EngineObject.RunAction(Named("level_start"), false);
    frame(1.4f);
    EXPECT_FALSE(door->bInProgress);
    frame(0.2f);
    EXPECT_TRUE(door->bInProgress);
    EXPECT_EQ(respawns(), 1);

    while (door->bInProgress) frame(0.1f);
    // The loop above has waited for the opening to end, so this is a new run of the door and not a
    // call that falls into the first one.
    EngineObject.RunAction(door, false); // closing it again
    EXPECT_EQ(respawns(), 1);
    g_Settings.bGameInProgress = false;
}

// Reads the same fixture twice, once with each kind of line end. If lines were cut at the line
// feed alone, a string at the end of a CRLF line would carry a stray carriage return and fail the
// exact comparisons below.
TEST_F(WorldTest, ObjectKeysOfEveryTypeInLfAndCrlfFiles) {
    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CRLF" : "LF");
        const std::string text = Fixture("keys.w");
        ASSERT_TRUE(LoadText(crlf ? WithCrlf(text) : text));
        const std::string console = TakeConsole();
        EXPECT_EQ(Engine.TotalObjects, 4u);

        // Mixed-case object line and indented keys; the keys of a failed object line
        // (one-character file name) do not reach the mesh, but pesel still does.
        HOBJECT box = Named("Box One");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->PESEL[0], 5u);
        ExpectVec(box->vPos, {30.0f, 20.0f, -5.0f});
        ExpectVec(box->vInitialPos, {30.0f, 20.0f, -5.0f});
        D3DXVECTOR3 scale;
        EEngine::GetObjectScale(box, &scale);
        ExpectVec(scale, {2.0f, 3.0f, 4.0f});
        // Bit 31 is set in this value and the next, so both have to be read as unsigned; a signed
        // 32-bit read that clamps would give 0x7FFFFFFF.
        EXPECT_EQ(box->dwFlags, 0xFFFFFFFFu);
        EXPECT_EQ(box->dwFlag2, 0x80000000u);
        EXPECT_EQ(box->dwFlag3, OBJECT_FLAG3_INVISIBLE_IN_EDITOR);
        // A yaw of 90 degrees turns the forward axis from +z to +x and the pitch of 10 then tips
        // it down, which gives about (0.985, -0.174, 0). The mesh keeps the angles themselves in
        // degrees.
        ExpectVec(box->Rotation.vForward,
                  {1.0f * std::cos(10.0f * D3DX_PI / 180.0f), -std::sin(10.0f * D3DX_PI / 180.0f), 0.0f});
        EXPECT_TRUE(box->bUseSocketRotation);
        ExpectVec(static_cast<EMesh*>(box->Object)->vRotationAngles, {10.0f, 90.0f, 0.0f});
        ASSERT_NE(box->pSound, nullptr);
        EXPECT_STREQ(box->pSound->szFileName, "sounds\\hum.wav");
        EXPECT_STREQ(box->pSound->szVariable, "hum_on");
        EXPECT_EQ(box->iAmbientLightIdx, 3);
        EXPECT_EQ(box->iFogIdx, 2);
        EXPECT_EQ(box->iSectorIdx, 7);
        EXPECT_FLOAT_EQ(box->fDisappearRange, 900.0f);
        EXPECT_STREQ(box->pFXName, "smoke_small");
        // The link waits for world entry, where the parent is looked up.
        EXPECT_STREQ(box->pPendingLinkParent, "parent_obj");
        EXPECT_TRUE(box->bLandMine);
        // The scale is 2, 3, 4 and its largest part counts, so the range is 160.
        EXPECT_FLOAT_EQ(box->fRange, 40.0f * 4.0f); // the probe mesh's radius scaled; range is not a mesh key
        ASSERT_NE(box->pLightControlParams, nullptr);
        EXPECT_STREQ(box->pLightControlParams->aszLightNames[2], "kept_lamp");
        EXPECT_STREQ(box->pLightControlParams->aszLightNames[3], ""); // given before the switch
        // Body and path parameters are fetched into local structs through the engine, so these
        // checks do not depend on where a mesh keeps them.
        strRigidBodyPhysicsParams physics;
        EEngine::GetRigidBodyParams(box, &physics);
        EXPECT_EQ(physics.iBodyKind, 2);
        EXPECT_FLOAT_EQ(physics.fMass, 12.5f);
        EXPECT_EQ(physics.bCollideWithHero, 0);
        EXPECT_STREQ(physics.szJointToObject, "ceiling");
        EXPECT_STREQ(physics.aszDisableCollisionWith[3], "wall");
        PathGenerationParams path;
        EEngine::GetPathGenerationParams(box, &path);
        EXPECT_EQ(path.bEnabled, 1u);
        EXPECT_EQ(path.dwNodeLimit, 2000u);

        HOBJECT hero = Named("hero_model");
        ASSERT_NE(hero->pSound, nullptr);
        EXPECT_STREQ(hero->pSound->szVariable, "step_var");
        EXPECT_EQ(hero->dwFlags & OBJECT_FLAG_SHOWN, 0u);
        EXPECT_EQ(hero->dwFlag3, OBJECT_FLAG3_INVISIBLE_IN_GAME);
        EXPECT_STREQ(hero->pLightControlParams->aszLightNames[31], "last_slot");

        // The fog line closed the light: its name stays, pesel still applies.
        HOBJECT lamp = Named("lamp_a");
        ASSERT_NE(lamp, nullptr);
        EXPECT_EQ(Named("renamed"), nullptr);
        EXPECT_EQ(lamp->PESEL[2], 9u);
        EXPECT_FLOAT_EQ(lamp->fPower2, 3.5f);
        EXPECT_FLOAT_EQ(lamp->fRange, 450.0f);
        ExpectVec(lamp->vScale, {1.0f, 0.5f, 0.25f});
        EXPECT_TRUE(lamp->bLightLinearScatter);
        ASSERT_NE(lamp->pLightBlinkParams, nullptr);
        EXPECT_FLOAT_EQ(lamp->pLightBlinkParams->fIntervalRandom, 0.2f);
        // The colour goes to the entry picked by its index and leaves entry 0 at zero.
        EXPECT_EQ(Environment.dwSkyLightColor[2], 456u);
        EXPECT_EQ(Environment.dwSkyLightColor[0], 0u);
        EXPECT_EQ(Camera.dwBackgroundColor, 255u); // fog colour is the clear colour

        HOBJECT spot = Named("spot");
        const auto* projector = static_cast<EProjector*>(spot->Object);
        // The cone is held in radians: 60 degrees is about 1.047.
        EXPECT_FLOAT_EQ(spot->fCone, 60.0f * D3DX_PI / 180.0f);
        EXPECT_EQ(projector->dwShadowMapSize, 1024u);
        EXPECT_STREQ(projector->szTexture, "tex\\grid.tga");
        EXPECT_FLOAT_EQ(spot->fProjectorDirectionWidth, 256.0f);
        EXPECT_FLOAT_EQ(spot->fSurfaceDistance, 2.5f); // last line, no line end
        EXPECT_TRUE(spot->bIgnoreCalculatingPlayerVisibility);

        // Bad indices are reported while the load as a whole still succeeds. Both directions are
        // tried, one index too high and one below zero.
        EXPECT_NE(console.find("ERROR: blad w pliku *.w, zly numer swiatla na mesha...\n"),
                  std::string::npos);
        EXPECT_NE(console.find("ERROR in WorldMgr.cpp: index 25 out of range\n"), std::string::npos);
        EXPECT_NE(console.find("ERROR in WorldMgr.cpp: index -1 out of range\n"), std::string::npos);
        Environment.DeleteSkyMesh();
        // Empties the engine for the CRLF round; objects left from the first round would spoil its
        // count of 4 and could answer its lookups by name.
        Engine.Release();
    }
}

TEST_F(WorldTest, FilesWithoutObjectsAndFilesThatCannotBeOpened) {
    // The last line has no line end. The result tells that the file could be opened, not that it
    // held something, so the empty file below succeeds as well.
    EXPECT_TRUE(LoadText("fog0 65280 1000 100\nfarz 5000"));
    EXPECT_EQ(Engine.TotalObjects, 0u);
    EXPECT_EQ(Environment.dwFogColor[0], 65280u);
    EXPECT_TRUE(LoadText(""));

    // Drops the messages of the loads above, since the next check compares the whole console text
    // and not a part of it.
    TakeConsole();
    EXPECT_FALSE(WorldMgr.LoadWorld("worlds\\missing.w"));
    EXPECT_EQ(TakeConsole(), "ERROR in WorldMgr.cpp: cannot open world file worlds\\missing.w\n");
}

TEST_F(WorldTest, KeysBeforeAnyObjectAndAfterAFailedObjectLineAreIgnored) {
    // A failed object line leaves no current object, so ghost is dropped. The name and pesel given
    // before the first object are not saved up for the next mesh either. The two objects that
    // remain are the box and the light.
    ASSERT_TRUE(LoadText("name nobody\npesel 1 2 3\nmesh meshes\\missing.x\nname ghost\n"
                         "mesh meshes\\box.x\nname real\nlight\nxpos 5\n"));
    EXPECT_EQ(Engine.TotalObjects, 2u);
    EXPECT_EQ(Named("ghost"), nullptr);
    ASSERT_NE(Named("real"), nullptr);
    const DWORD pesel[3] = {1, 2, 3};
    EXPECT_EQ(Engine.FindObjectByPesel(pesel), nullptr);
}

TEST_F(WorldTest, OverLongValuesAreRefusedWithTheTwoErrorLines) {
    // The lengths sit on the limits. A name of 31 characters is kept, while one of 32 is refused
    // and leaves the name empty rather than cut. The effect name and the link's parent follow
    // another rule: they are cut, from 100 and 200 characters to 63. The two file names have 7 +
    // 120 = 127 characters and one more.
    const std::string name32(32, 'n');
    const std::string name31(31, 'k');
    const std::string fileName127 = "meshes\\" + std::string(120, 'f');
    const std::string fileName128 = fileName127 + "g";
    const std::string effect100(100, 'e');
    ASSERT_TRUE(LoadText("mesh meshes\\box.x\nname " + name31 + "\nmesh meshes\\box.x\npesel 2 2 2\nname " +
                         name32 + "\nset_fx " + effect100 + "\nmesh " + fileName128 + "\nmesh " +
                         fileName127 + "\nsounds_world_bank " + std::string(260, 's') +
                         "\nmesh meshes\\box.x\nname linked\nlink_by_socket 1 " + std::string(200, 'p') +
                         " socket\n"));
    const std::string console = TakeConsole();
    EXPECT_NE(Named(name31.c_str()), nullptr);
    const DWORD pesel[3] = {2, 2, 2};
    // With its name refused, the second box can be told apart only by its pesel.
    HOBJECT unnamed = Engine.FindObjectByPesel(pesel);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_STREQ(unnamed->szName, "");
    EXPECT_EQ(std::strlen(unnamed->pFXName), 63u); // cut to its field
    // The three boxes are each found in this test, so just one of the two long file names gave an
    // object.
    EXPECT_EQ(Engine.TotalObjects, 4u);
    EXPECT_EQ(std::strlen(Named("linked")->pPendingLinkParent), 63u); // cut to its block
    EXPECT_NE(console.find(std::string(kTooLong) + "name\n"), std::string::npos);
    EXPECT_NE(console.find(std::string(kTooLong) + "sounds_world_bank\n"), std::string::npos);
    EXPECT_NE(console.find("AddObject FileName>126\n"), std::string::npos);
    // The refusal is reported in two places, on the console and in a file of the tree, with the
    // same two lines.
    EXPECT_NE(tree.Read("!error.txt").find("ERROR: safe_string_copy() Source String Too Long!\nname\n"),
              std::string::npos);
}

TEST_F(WorldTest, LinesUpToTheLimitAreReadAndLongerOnesDoNotCorruptTheNext) {
    // The key and its index take 13 characters, so this line is LINE_CHARS + 513 long. What does
    // not fit must be skipped up to the line end, or the rest would be parsed as a line of its
    // own. The box stays the current object throughout, which is why the name after it still
    // arrives.
    const std::string longLine = "bush_sound 1 " + std::string(EWorldMgr::LINE_CHARS + 500, 'x');
    ASSERT_TRUE(LoadText("mesh meshes\\box.x\n" + longLine + "\nname after_long_line\nunknown " +
                         std::string(2900, 'u') + "\n"));
    EXPECT_NE(Named("after_long_line"), nullptr);
}

TEST_F(WorldTest, VisibilityBlockersInAnyFolderBecomeBlockersAndLeave) {
    // A folder, nested folders with capitals, and no folder at all: just the last part of the path
    // counts, whatever its case. Three meshes turn into blockers and the box alone stays an
    // object.
    ASSERT_TRUE(LoadText("mesh a\\visibility_blocker.x\nmesh b\\c\\VISIBILITY_BLOCKER.X\n"
                         "mesh visibility_blocker.x\nmesh meshes\\box.x\n"));
    EXPECT_EQ(Engine.TotalObjects, 1u);
    EXPECT_EQ(VisBlockers.m_iMaxBlockers, 3);
}

TEST_F(WorldTest, TheFiftyFirstBlockerFailsAndIsRemovedAllTheSame) {
    std::string text;
    // One mesh more than the 50 entries. The last one gets no entry but is deleted like the
    // others, which keeps the object count at 0.
    for (int i = 0; i < 51; ++i) text += "mesh blockers\\visibility_blocker.x\n";
    ASSERT_TRUE(LoadText(text));
    EXPECT_EQ(Engine.TotalObjects, 0u);
    EXPECT_NE(TakeConsole().find("* VisBlockers * AddBlocker() * MAX_VISIBILITY_BLOCKERS exceeded!\n"
                                 "visibility blocker FAILED...\n"),
              std::string::npos);
}

TEST_F(WorldTest, TheObjectTableCapacityLimitsTheObjectsAndTheirKeys) {
    std::string text;
    // Names run from l0 to l512, so the last belongs to the 513th light, which finds the table
    // full. Its name key has to be dropped: if the light before it were still current, that one
    // would be renamed and l512 would be found.
    for (int i = 0; i < 513; ++i) text += "light\nname l" + std::to_string(i) + "\n";
    ASSERT_TRUE(LoadText(text));
    EXPECT_EQ(Engine.TotalObjects, 512u);
    EXPECT_EQ(Named("l512"), nullptr);
    EXPECT_NE(TakeConsole().find("*** Over Objects Limit!"), std::string::npos);
}

TEST_F(WorldTest, BezierFileNameReplacesTheLastComponentsExtension) {
    // The extension starts at the last dot behind the last backslash. So a.b.w keeps its a.b, and
    // the dot in the folder worlds.d is not taken for one, which is why plain simply gains .bzr.
    const struct {
        const char* world;
        const char* paths;
    } cases[] = {
        {"worlds\\intro.w", "worlds\\intro.bzr"},
        {"worlds\\a.b.w", "worlds\\a.b.bzr"},
        {"worlds.d\\plain", "worlds.d\\plain.bzr"},
        {"plain", "plain.bzr"},
    };
    for (const auto& c : cases) {
        std::string paths(c.paths);
        // The tree gets the path with forward slashes, while the loader is still given the
        // backslashes of a world path.
        for (char& ch : paths)
            if (ch == '\\') ch = '/';
        // The file holds one node named after its world, so finding that node later proves that
        // this very file was read.
        tree.Write(paths, std::string("bezier_node from_") + c.world + "\n");
        BezierMgr.Clear();
        ASSERT_TRUE(LoadText("farz 100\n", c.world));
        EXPECT_NE(BezierMgr.FindNode((std::string("from_") + c.world).c_str()), nullptr) << c.world;
    }
}

TEST_F(WorldTest, WorldKeysReachTheEnvironmentAndSettings) {
    // An index is either part of the key, as in fog1, or the first number after it. The fog line
    // gives the colour 0xFF0000 and then two distances, of which the second, 90, is the near one.
    // The projector line fills entry 1 and ends with the epsilon, 4.5.
    ASSERT_TRUE(
        LoadText("fog1 16711680 900 90\nglobal_ambient_light2 4278190080\nfog_in_game 1\n"
                 "background_color 4294967295\nskylight_use 1 1\nskylight_power 2 0.75\n"
                 "skylight_projector 1 1 2 3 4.5\nskylight_direction 1 0 90\nsky_light_direction 0 0\n"
                 "lens_flare_direction 0 180\nuse_sky_light 0\nskinmesh_skylight_coef 0.5\n"
                 "skinmesh_ambient_coef 0.25\nambient_occlusion_depth 3\nambient_occlusion_intensity 1.5\n"
                 "bloom_params 0.5 2\n"
                 "player_data_main_hero 7\n"));
    EXPECT_EQ(Environment.dwFogColor[1], 16711680u);
    EXPECT_FLOAT_EQ(Environment.fFogNear[1], 90.0f);
    EXPECT_EQ(Environment.dwAmbientColor[2], 0xFF000000u);
    EXPECT_TRUE(Environment.bFog);
    EXPECT_EQ(Camera.dwBackgroundColor, 0xFFFFFFFFu);
    EXPECT_TRUE(Environment.bSkyLightUse[1]);
    EXPECT_FLOAT_EQ(Environment.fSkyLightPower[2], 0.75f);
    EXPECT_FLOAT_EQ(SkyProjector.m_fEpsilon[1], 4.5f);
    // Directions are given as pitch and yaw in degrees: 0 and 90 point along +x, 0 and 0 along +z.
    // The spelling sky_light_direction carries no index here and fills entry 0.
    ExpectVec(Environment.vSkyLightDirection[1], {1.0f, 0.0f, 0.0f});
    ExpectVec(Environment.vSkyLightDirection[0], {0.0f, 0.0f, 1.0f});
    // A yaw of 180 turns +z into -z; the tolerance allows for float rounding.
    EXPECT_NEAR(Environment.vLensFlareDirection.z, -1.0f, 1e-6f);
    EXPECT_FALSE(g_Settings.UseSkyLight);
    EXPECT_FLOAT_EQ(g_Settings.SkinmeshLightCoef, 0.5f);
    EXPECT_FLOAT_EQ(g_Settings.fSkinmeshAmbientCoef, 0.25f);
    // The flag is not a copy of the number in the file: 7 is stored as 1.
    EXPECT_EQ(g_PlayerState.m_bHero, 1);
    EXPECT_FLOAT_EQ(PostProcess.m_fAODepth, 3.0f);
    EXPECT_FLOAT_EQ(PostProcess.m_fAOIntensity, 1500.0f); // kept times 1000
    EXPECT_FLOAT_EQ(PostProcess.m_fBloomCone, 0.5f);
    EXPECT_FLOAT_EQ(PostProcess.m_fBloomPower, 2.0f);
    float value = 0.0f;
    EXPECT_FALSE(Console.GetVariable("FogG", &value)); // from fog colour 0 only
    EXPECT_TRUE(Console.GetVariable("LensFlareRotation", &value));
    EXPECT_FLOAT_EQ(value, 180.0f);
}

TEST_F(WorldTest, ParseHelpersSplitOnBlanksAndFoldTheKeywordsCase) {
    // Blanks before the keyword and its case are ignored, but the whole word has to match, so
    // meshes is not taken for mesh.
    EXPECT_TRUE(WorldMgr.IsKeyword("   MeSh a.x", "mesh"));
    EXPECT_FALSE(WorldMgr.IsKeyword("meshes a.x", "mesh"));
    // The parameter is all that follows the first word, trimmed at its end but with the blanks
    // inside it kept.
    EXPECT_STREQ(WorldMgr.GetParam("  name   two  words  "), "two  words");
    EXPECT_STREQ(WorldMgr.GetParam(""), "");
    // Words are counted from 0, so index 1 of a, b, c is b. An index past the last word gives an
    // empty string, not null.
    EXPECT_STREQ(WorldMgr.GetWord("  a   b c  ", 1), "b");
    EXPECT_STREQ(WorldMgr.GetWord("  a   b c  ", 2), "c");
    EXPECT_STREQ(WorldMgr.GetWord("  a   b c  ", 3), "");
    // Longer than any line of a file: cut, never read past.
    const std::string huge = "set_fx" + std::string(5000, ' ') + "x";
    HOBJECT h = Add(OT_MESH);
    // The value starts 5006 characters in, beyond what is kept of a line, and in the next call the
    // keyword alone fills 4000. Both read as a key without a value, and then no effect name is
    // stored.
    WorldMgr.ParseSetFx(huge.c_str(), h);
    WorldMgr.ParseSetFx((std::string(4000, 'k') + " v").c_str(), h);
    EXPECT_EQ(h->pFXName, nullptr);
}

// The engine's section of saved games over the demo world: saved in the save manager's
// order of the engine-side sections and loaded into a freshly loaded world.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <vector>
#include <string>

#include "WorldFixture.h"
#include "app/Console.h"
#include "app/SaveStream.h"
#include "engine/ActionParams.h"
#include "engine/BlockKeys.h"
#include "engine/Camera.h"
#include "engine/DeathParams.h"
#include "engine/GameAI.h"
#include "physics/IntersectSegment.h"
#include "physics/RigidBodySimulation.h"
#include "support/MathExpect.h"

using namespace qvtest;

namespace {

// Saves a changed world, starts the world file afresh, reads the save back over it and checks that
// the changes return. Because LoadGame restarts the world first, a state that differs from the
// world file has to come from the save. Handles taken before a load belong to the replaced world,
// so tests look their objects up again by name. SaveGame and LoadGame must go through the sections
// in the same order, with the engine's first, since the camera's shake refers to an engine object.
// Other tests cut or alter the saved bytes and check what is reported.
const char* kWorld = "worlds\\test.w";
const char* kSave = "game.sav";

// Starts the demo world for each test and holds the helpers of a save and load round trip. The
// world comes from a file in the test's own tree, so a test may rewrite that file and start it
// again.
class EngineSaveTest : public DemoWorldTest {
protected:
    void SetUp() override {
        DemoWorldTest::SetUp();
        ASSERT_TRUE(Engine.ProcessStartWorld(kWorld));
    }
    void TearDown() override {
        // A shake holds the handle of an object, so it is stopped before the base fixture's
        // teardown runs.
        Camera.StopShakes();
        DemoWorldTest::TearDown();
    }

    // The engine's sections in the order the saved game holds them.
    static void SaveGame(bool engineOnly = false) {
        FILE* file = qvplat::FileOpen(kSave, "wb");
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(Engine.Save(file));
        // With engineOnly the file ends with the engine's section, so a test can reach that
        // section's last bytes by counting back from the end.
        if (!engineOnly) {
            EngineObject.Save(file);
            Camera.Save(file);
            GameAI.Save(file);
            Environment.Save(file);
        }
        std::fclose(file);
    }

    // The world loaded afresh, then the sections read back; true when the engine's
    // section loaded and every section read exactly what was written.
    bool LoadGame(bool engineOnly = false) {
        EXPECT_TRUE(Engine.ProcessStartWorld(kWorld));
        // Drops the lines printed so far, so that the next TakeConsole gives only what the reads
        // below printed.
        TakeConsole();
        FILE* file = qvplat::FileOpen(kSave, "rb");
        // The flag is global, so it is cleared here to tell of this load alone.
        g_bSaveReadError = false;
        bool loaded = Engine.Load(file);
        if (!engineOnly) {
            EngineObject.Load(file);
            Camera.Load(file);
            GameAI.Load(file);
            Environment.Load(file);
        }
        // One more read must give EOF. A section that reads less than was written leaves bytes
        // behind, and one that reads more takes those of the next section or runs out of file.
        loaded = loaded && std::fgetc(file) == EOF && !g_bSaveReadError;
        std::fclose(file);
        return loaded;
    }

    // Frames of 1/20 s for riders and moving objects.
    static void Frames(double seconds, HOBJECT mover = nullptr) {
        // Both managers hold a frame time of their own, so both get the step.
        Engine.fFrameTime = EngineObject.fFrameTime = 0.05f;
        // Half a frame is added before the cut to int, so that a quotient just below a whole
        // number does not lose a frame: 0.5 s gives 10 frames and 9.0 s gives 180.
        for (int frames = int(seconds / 0.05 + 0.5); frames > 0; --frames) {
            BezierMgr.StartObjectOnPath();
            if (mover) EngineObject.UpdateMovingObject(mover);
        }
    }

    static D3DXVECTOR3 Forward(HOBJECT h) { return h->Rotation.vForward; }
};

} // namespace

TEST_F(EngineSaveTest, DestroyedObjectsStayGoneDoorsKeepTheirAngleRidersTheirNode) {
    const D3DXVECTOR3 closedDoor = Forward(Named("door1"));
    Engine.DeleteObject(Named("crate1"));
    HOBJECT door = Named("door1");
    EngineObject.RunAction(door, true);
    // Half a second leaves the door part of the way open and still in progress, so the save has to
    // hold an unfinished motion.
    Frames(0.5, door);
    ASSERT_GT(door->fDoorAngle, 1.0f);
    ASSERT_TRUE(door->bInProgress);
    const float angle = door->fDoorAngle;
    const D3DXVECTOR3 openDoor = Forward(door);
    const D3DXVECTOR3 turned = openDoor - closedDoor;
    // Makes sure that the door has really turned. Otherwise the comparison with openDoor after the
    // load would also pass for a shut door.
    ASSERT_GT(D3DXVec3Length(&turned), 0.01f);
    HOBJECT lift = Named("lift1");
    EEngine::StartBezierMoving(lift);
    Frames(9.0); // up, the pause at the top, a second on the way down
    ASSERT_NEAR(lift->vPos.y, 180.0f, 1.0f);
    // The target is given by name. After the load the handle must point to the door's record in
    // the new world.
    EngineObject.SetDirectionPointer("door1");
    // The loose props have their bodies (and construction objects), as first updates give them.
    for (int i = 0; i < MAX_OBJECTS; ++i) {
        HOBJECT h = Engine.Slot(i);
        if (h->bUsed && h->dwType == OT_MESH && !h->pRigidBody) h->pRigidBody = RigidBodySimulation.AddPhysics(h);
    }
    // Counted after the bodies are added, so that objects made along with them are in the number.
    // A load that made one twice or lost one would change it.
    const DWORD objects = Engine.TotalObjects;
    SaveGame();

    ASSERT_TRUE(LoadGame());
    EXPECT_EQ(Named("crate1"), nullptr);
    const DWORD cratePesel[3] = {1, 0, 6};
    // The search by pesel would find the crate even if it had come back without its name.
    EXPECT_EQ(Engine.FindObjectByPesel(cratePesel), nullptr);
    EXPECT_EQ(Engine.TotalObjects, objects);
    door = Named("door1");
    EXPECT_FLOAT_EQ(door->fDoorAngle, angle);
    EXPECT_TRUE(door->bInProgress);
    ExpectVec(Forward(door), openDoor, 1e-4f);
    lift = Named("lift1");
    // The node is looked up in the new world, so the lift must have been tied to its path again
    // and not left with an old pointer.
    EXPECT_EQ(lift->BezierMovingState.pNode, BezierMgr.FindNode("lift_b"));
    EXPECT_NEAR(lift->vPos.y, 180.0f, 1.0f);
    // One second is 20 frames and takes the lift from 180 to 120, at 60 units per second. A ride
    // begun again from the start of the path would end elsewhere.
    Frames(1.0);
    EXPECT_NEAR(lift->vPos.y, 120.0f, 1.0f); // rides on down from where it was
    EXPECT_EQ(EngineObject.hDirectionTarget, Named("door1"));
    // The segment queries find the loaded objects where they now are.
    const D3DXVECTOR3 above = lift->vPos + D3DXVECTOR3(5.0f, 500.0f, 3.0f);
    const D3DXVECTOR3 below = lift->vPos + D3DXVECTOR3(5.0f, -500.0f, 3.0f);
    SegmentQuery query;
    // The query keeps pointers and not copies, so both points must live until Intersect has
    // returned.
    query.pStart = &above;
    query.pEnd = &below;
    SegmentHit hit;
    ASSERT_TRUE(IntersectSegment.Intersect(&query, &hit));
    EXPECT_EQ(hit.hObject, lift);
}

// The record's run-time values that a save keeps come back member by member.
TEST_F(EngineSaveTest, TheRecordsRunTimeValuesComeBackMemberByMember) {
    // Pointers to members let one loop fill these fields and another check them. A new row is
    // enough to cover one more field, and the name is there for the failure message.
    const struct {
        const char* name;
        float EObjectRecord::*member;
    } floats[] = {{"fMotionTime", &EObjectRecord::fMotionTime},
                  {"fMotionDistance", &EObjectRecord::fMotionDistance},
                  {"fDoorTargetAngle", &EObjectRecord::fDoorTargetAngle},
                  {"fKnobAngle", &EObjectRecord::fKnobAngle},
                  {"fDoorOpenTime", &EObjectRecord::fDoorOpenTime},
                  {"fGiveActionTimer", &EObjectRecord::fGiveActionTimer},
                  {"fTurretTimer", &EObjectRecord::fTurretTimer},
                  {"fRespawnTimer", &EObjectRecord::fRespawnTimer},
                  {"fCone", &EObjectRecord::fCone},
                  {"fSurfaceDistance", &EObjectRecord::fSurfaceDistance},
                  {"fLightState", &EObjectRecord::fLightState},
                  {"fCopyState1", &EObjectRecord::fCopyState1},
                  {"fCopyState2", &EObjectRecord::fCopyState2},
                  {"fDisappearRange", &EObjectRecord::fDisappearRange},
                  {"fDeathCountdown", &EObjectRecord::fDeathCountdown},
                  {"fDeadState1", &EObjectRecord::fDeadState1},
                  {"fDeadState2", &EObjectRecord::fDeadState2}};
    const struct {
        const char* name;
        INT EObjectRecord::*member;
    } ints[] = {{"iShotsFired", &EObjectRecord::iShotsFired},
                {"iShotsToFire", &EObjectRecord::iShotsToFire},
                {"iRespawnsDone", &EObjectRecord::iRespawnsDone}};
    HOBJECT zone = Named("yard_zone");
    ASSERT_NE(zone, nullptr);
    // Each field gets a value of its own, from 1.5 for fMotionTime to 17.5 for fDeadState2, and
    // the whole numbers get 7, 8 and 9. Two fields swapped between saving and loading would
    // therefore show.
    for (size_t i = 0; i < std::size(floats); ++i) zone->*floats[i].member = 1.5f + float(i);
    for (size_t i = 0; i < std::size(ints); ++i) zone->*ints[i].member = INT(7 + i);
    SaveGame(true);

    ASSERT_TRUE(LoadGame(true));
    zone = Named("yard_zone");
    // The comparison can be exact: no frame runs between the save and this check, so no timer
    // moves on, and halves of this size are held exactly in a float.
    for (size_t i = 0; i < std::size(floats); ++i)
        EXPECT_EQ(zone->*floats[i].member, 1.5f + float(i)) << floats[i].name;
    for (size_t i = 0; i < std::size(ints); ++i) EXPECT_EQ(zone->*ints[i].member, INT(7 + i)) << ints[i].name;
}

TEST_F(EngineSaveTest, SegmentQueriesHitTheSameAfterALoad) {
    // A fan of segments from above the yard down and across it, by name and values.
    const auto cast = [] {
        std::string out;
        // Each step turns by 0.39 radians and goes 40 units further out, so the 64 starts wind
        // almost four times round to a radius of 2520. The end lies on the opposite side at half
        // the distance, moved 100 along z: step 0 runs from (0, 300, 0) to (0, -200, 100).
        for (int i = 0; i < 64; ++i) {
            const float a = float(i) * 0.39f;
            const D3DXVECTOR3 from(std::cos(a) * float(40 * i), 300.0f, std::sin(a) * float(40 * i));
            const D3DXVECTOR3 to(-from.x * 0.5f, -200.0f, -from.z * 0.5f + 100.0f);
            SegmentQuery query;
            query.pStart = &from;
            query.pEnd = &to;
            SegmentHit hit;
            char line[256];
            // A hit is written with the object's name and not its handle, since an object may get
            // another record in the new world. Three decimals leave out the smallest float
            // differences.
            if (IntersectSegment.Intersect(&query, &hit))
                std::snprintf(line, sizeof line, "%s %.3f %.3f %.3f %.3f %.3f %.3f %u %u\n", hit.hObject->szName,
                              double(hit.vPoint.x), double(hit.vPoint.y), double(hit.vPoint.z), double(hit.vNormal.x),
                              double(hit.vNormal.y), double(hit.fDistance), hit.dwFace, hit.dwMaterial);
            else
                std::snprintf(line, sizeof line, "-\n");
            out += line;
        }
        return out;
    };
    const std::string before = cast();
    // A miss writes a dash without a space, so a space proves at least one hit. Without this check
    // two fans of nothing but misses would count as equal.
    EXPECT_NE(before.find(' '), std::string::npos) << "something is hit";
    SaveGame();
    ASSERT_TRUE(LoadGame());
    EXPECT_EQ(cast(), before);
}

TEST_F(EngineSaveTest, RunTimeObjectsComeBackWithPeselDamageAnimationAndTheCameraShake) {
    HOBJECT debris = Engine.AddMeshObject(OT_MESH, kMeshFile, OBJECT_FLAGS_DEFAULT, 0, nullptr, nullptr);
    debris->bWorldObject = 1;
    EEngine::SetObjectName(debris, "debris");
    EDeathParams death;
    death.bActive = 1;
    death.fHP = 10.0f;
    EEngine::SetDeathParams(debris, &death);
    // Set after the death block with its 10 points, so finding 4 after the load shows that the
    // current health was kept and not taken from the block again.
    debris->fHP = 4.0f;
    DWORD pesel[3];
    // Copied out, because debris points into the world that the load replaces.
    std::memcpy(pesel, debris->PESEL, sizeof pesel);
    EObjectShakeParams shake;
    // Ties the shake to a run-time object, which the world file does not have. The load must make
    // the object before the camera's section can refer to it.
    Camera.StartObjectShake(&shake, debris);
    const D3DXVECTOR3 there(50.0f, 0.0f, 70.0f);
    HOBJECT guard = Engine.AddMeshObject(OT_SKINMESH, kSkinFile, OBJECT_FLAGS_DEFAULT, 0, &there, nullptr);
    guard->bWorldObject = 1;
    EEngine::SetObjectName(guard, "guard_model");
    EEngine::SetAnim(guard, "idle", true, 0.0, 1.0);
    SaveGame();

    ASSERT_TRUE(LoadGame());
    debris = Named("debris");
    ASSERT_NE(debris, nullptr);
    EXPECT_EQ(Engine.FindObjectByPesel(pesel), debris);
    EXPECT_TRUE(debris->bWorldObject);
    EXPECT_FLOAT_EQ(debris->fHP, 4.0f);
    guard = Named("guard_model");
    ASSERT_NE(guard, nullptr);
    EXPECT_STREQ(guard->szAnimName, "idle");
    D3DXVECTOR3 position;
    EEngine::GetObjectPosition(guard, &position);
    EXPECT_EQ(position, there);
    // The shake must hold the new record of the debris, the one just found by name.
    EXPECT_EQ(Camera.ShakeState.hObject, debris);
    EXPECT_EQ(Camera.ShakeState.bObjectOn, 1);
    // Nothing is compared here. The frames run the restored shake, which reads its object through
    // the new handle.
    for (int frame = 0; frame < 3; ++frame) Camera.Update();
}

TEST_F(EngineSaveTest, ASoundAndAnEffectRemovedBeforeSavingStayRemoved) {
    std::string world = tree.Read("worlds/test.w");
    // The two lines go in just before the door's name, so the world file itself gives the door a
    // sound and an effect. Each fresh start brings them back, and the load has to take them away
    // again.
    world.insert(world.find("name door1\n"), "sound_for_mesh 300 sounds\\hum.wav\nset_fx torch\n");
    tree.Write("worlds/test.w", world);
    ASSERT_TRUE(Engine.ProcessStartWorld(kWorld));
    HOBJECT door = Named("door1");
    ASSERT_TRUE(door->pSound && door->pFXName);
    EEngine::SetObjectSound(door, nullptr, 0.0f, nullptr);
    EEngine::SetObjectFX(door, nullptr);
    // The opposite case: a sound given at run time has to come back with its range and its
    // variable.
    EEngine::SetObjectSound(Named("lift1"), "sounds\\lift.wav", 500.0f, "lift_up");
    SaveGame();

    ASSERT_TRUE(LoadGame());
    door = Named("door1");
    EXPECT_EQ(door->pSound, nullptr);
    EXPECT_EQ(door->pFXName, nullptr);
    char sound[256];
    char variable[64];
    float range = 0.0f;
    EEngine::GetObjectSound(Named("lift1"), sound, sizeof sound, &range, variable, sizeof variable);
    EXPECT_STREQ(sound, "sounds\\lift.wav");
    EXPECT_FLOAT_EQ(range, 500.0f);
    EXPECT_STREQ(variable, "lift_up");
}

TEST_F(EngineSaveTest, AnObjectThatCannotBeMadeAgainIsPassedOverAndTheRestLoads) {
    HOBJECT lost = Engine.AddMeshObject(OT_MESH, kMeshFile, OBJECT_FLAGS_DEFAULT, 0, nullptr, nullptr);
    lost->bWorldObject = 1;
    EEngine::CreatePhysics(lost, true); // a body: its state is in the entry too
    ASSERT_NE(lost->pRigidBody, nullptr);
    EActionParams action;
    action.bEnabled = 1;
    // The action block makes the entry longer. The load has to get past the body's state and this
    // block with no object to give them to, or it would misread what follows.
    EEngine::SetActionParams(lost, &action);
    Named("lamp1")->fPower = 7.0f; // a later entry
    EngineObject.SetDirectionPointer("spot1");
    SaveGame();
    // Loaded meshes stay shared until the next world, so the saved entry is made to
    // name a file that was never loaded and does not exist.
    std::string save = tree.Read(kSave);
    // Both names have 12 characters, so the lengths and positions stored in the save stay true.
    // The loop ends because a replaced name no longer matches.
    for (size_t at = save.find("meshes\\box.x"); at != std::string::npos; at = save.find("meshes\\box.x", at))
        save.replace(at, 12, "meshes\\bo_.x");
    tree.Write(kSave, save);

    ASSERT_TRUE(LoadGame());
    EXPECT_NE(TakeConsole().find("Load: Nie powiodlo sie dodanie obiektu meshes\\bo_.x"), std::string::npos);
    EXPECT_FLOAT_EQ(Named("lamp1")->fPower, 7.0f);
    // This name is stored at the end of the engine's section, so finding the right target shows
    // that the reading stayed in step after the lost object.
    EXPECT_EQ(EngineObject.hDirectionTarget, Named("spot1"));
}

TEST_F(EngineSaveTest, ADamagedSectionIsReportedAndChangesNothing) {
    // The crate is deleted and the door opened, so that even a partly applied save would show: the
    // crate would be gone or the door's angle would not be 0.
    Engine.DeleteObject(Named("crate1"));
    HOBJECT door = Named("door1");
    EngineObject.RunAction(door, true);
    Frames(0.5, door);
    SaveGame(true);
    const std::string whole = tree.Read(kSave);
    std::string hugeName = whole;
    const std::int32_t huge = 0x7FFFFFFF;
    // The section ends with the direction target's name, and the four bytes before it hold its
    // length. With a name of 5 characters in a file of 100 bytes, the length starts at 100 - 4 - 5
    // = 91. The huge value announces far more text than the file has.
    std::memcpy(&hugeName[whole.size() - 4 - std::strlen(EngineObject.szDirectionTarget)], &huge, 4);
    // The cuts go from a single byte kept to a single byte lost. The last one matters most: a load
    // that applied entries while still reading would have changed the world before it found the
    // end missing.
    const std::string damaged[] = {whole.substr(0, 1), whole.substr(0, 3000),
                                   whole.substr(0, whole.size() / 2), whole.substr(0, whole.size() - 1),
                                   hugeName};
    for (const std::string& content : damaged) {
        SCOPED_TRACE(content.size());
        tree.Write(kSave, content);
        EXPECT_FALSE(LoadGame(true));
        EXPECT_TRUE(g_bSaveReadError);
        EXPECT_NE(TakeConsole().find("ERROR in EngineSave.cpp: "), std::string::npos);
        // The world just started must stand as its file describes it, with the crate present and
        // the door shut.
        EXPECT_NE(Named("crate1"), nullptr);
        EXPECT_EQ(Named("door1")->fDoorAngle, 0.0f);
    }
}

// A save cut inside a later section names that section, and only that one.
TEST_F(EngineSaveTest, ASectionAfterTheEnginesCutShortIsNamed) {
    FILE* file = qvplat::FileOpen(kSave, "wb");
    ASSERT_NE(file, nullptr);
    // The engine's section stays whole in each of the cut files, so the error has to come from a
    // later one.
    Engine.Save(file);
    const struct {
        std::function<void(FILE*)> save;
        const char* line;
    } sections[] = {
        {[](FILE* f) { EngineObject.Save(f); }, "ERROR in EngineObject.cpp: the saved game's ambient sound section"},
        {[](FILE* f) { Camera.Save(f); }, "ERROR in Camera.cpp: the saved game's camera section is damaged"},
        {[](FILE* f) { GameAI.Save(f); }, "ERROR in GameAI.cpp: the saved game's script variables section"},
        {[](FILE* f) { Environment.Save(f); }, "ERROR in Env.cpp: the saved game's environment section"},
    };
    // Holds the offset where each section starts and, as its last entry, the end of the file.
    // Section n thus runs from starts[n] to starts[n + 1], which is why the loops stop one short
    // of the size.
    std::vector<long> starts;
    for (const auto& section : sections) {
        starts.push_back(std::ftell(file));
        section.save(file);
    }
    starts.push_back(std::ftell(file));
    std::fclose(file);
    const std::string whole = tree.Read(kSave);
    for (size_t cut = 0; cut + 1 < starts.size(); ++cut) {
        SCOPED_TRACE(sections[cut].line);
        // Cuts in the middle of the section: with starts of 100 and 140, the first 120 bytes are
        // kept.
        tree.Write(kSave, whole.substr(0, size_t(starts[cut] + starts[cut + 1]) / 2));
        EXPECT_FALSE(LoadGame());
        const std::string lines = TakeConsole();
        // The sections after the cut find no bytes at all, yet they must print nothing, so that
        // the console names the one place where the save broke off.
        for (size_t other = 0; other + 1 < starts.size(); ++other)
            EXPECT_EQ(lines.find(sections[other].line) != std::string::npos, other == cut) << lines;
    }
}

TEST(SavedBlocks, TextsOfRawBlocksEndInsideTheirFields) {
    EActionParams action;
    // The fill leaves no zero byte in the block, as a raw block from a file might, so strlen would
    // run on past a field that had not been ended.
    std::memset(static_cast<void*>(&action), 'x', sizeof action);
    TerminateBlockTexts(ActionBlockKeys(), reinterpret_cast<BYTE*>(&action));
    // The closing zero takes the field's last byte, so a field of 64 bytes, for example, would
    // keep 63 characters.
    EXPECT_EQ(std::strlen(action.szActionIf), sizeof action.szActionIf - 1);
    EXPECT_EQ(std::strlen(action.szRespawnForceSkinmesh), sizeof action.szRespawnForceSkinmesh - 1);
    EDeathParams death;
    std::memset(static_cast<void*>(&death), 'x', sizeof death);
    TerminateBlockTexts(DeathBlockKeys(), reinterpret_cast<BYTE*>(&death));
    EXPECT_EQ(std::strlen(death.szHandleDeathIf), sizeof death.szHandleDeathIf - 1);
    // The keys reach texts held in an array as well, here the entry at index 9, which must end
    // inside its own space.
    EXPECT_EQ(std::strlen(death.aszTeleportObjectsHere[9]), sizeof death.aszTeleportObjectsHere[9] - 1);
}

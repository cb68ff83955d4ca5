// The camera: gamma limits and ramp, shakes, the field-of-view blend, scripted modes
// and the saved-game section.
#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "app/SaveStream.h"
#include "app/Settings.h"
#include "characters/PostacMgr.h"
#include "engine/Camera.h"
#include "mesh/MeshSocketsMgr.h"
#include "support/MathExpect.h"
#include "platform/win/paths.h"
#include "EngineFixture.h"

namespace {

// Camera is one global object, so it is put back to its default state before and after a test, and
// nothing set in one test reaches the next.
class CameraTest : public qvtest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Camera = ECamera();
    }
    void TearDown() override {
        // Drops what the test set in the camera before the base class does its own tear-down.
        Camera = ECamera();
        EngineTest::TearDown();
    }

    // Runs the per-frame shake and blend steps with a fixed frame time.
    static void Frames(int n, float frameTime) {
        Engine.fFrameTime = frameTime;
        for (int i = 0; i < n; ++i) Camera.Update();
        // Back to 0, so that an update run outside this helper does not advance by a stale frame
        // time.
        Engine.fFrameTime = 0.0f;
    }

    // Adds the sizes of the outputs of both shakes on three axes. Absolute values cannot cancel
    // out, so a sum of 0 means that the six outputs are 0.
    static float ShakeOutput() {
        float sum = 0.0f;
        for (int i = 0; i < 3; ++i)
            sum += std::fabs(Camera.ShakeState.ScreenAxes.afOutput[i]) +
                   std::fabs(Camera.ShakeState.ObjectAxes.afOutput[i]);
        return sum;
    }
};

TEST_F(CameraTest, GammaIsClampedIntoAllFourValues) {
    // Values are held between 0.5 and 3, and the two limits themselves pass unchanged.
    struct Case {
        float in, stored;
    } cases[] = {{5.0f, 3.0f}, {0.1f, 0.5f}, {0.5f, 0.5f}, {3.0f, 3.0f}, {1.7f, 1.7f}};
    for (const Case& c : cases) {
        Camera.SetGamma(c.in);
        float g = 0.0f;
        Camera.GetGamma(&g);
        EXPECT_FLOAT_EQ(g, c.stored) << c.in;
        EXPECT_FLOAT_EQ(Camera.fGammaR, c.stored);
        EXPECT_FLOAT_EQ(Camera.fGammaG, c.stored);
        EXPECT_FLOAT_EQ(Camera.fGammaB, c.stored);
    }
}

TEST_F(CameraTest, GammaRampFollowsEachChannel) {
    // A channel's entry i is (i / 255) to the power 1 / gamma, times 65535. Green at gamma 1 is
    // linear; red at gamma 2 gives sqrt(64 / 255) x 65535, about 32832; blue at 0.01 gives 0.502
    // to the power 100, which ends up as 0. The channel setters are not held to the lower limit of
    // 0.5 that SetGamma applies.
    Camera.SetGamma(1.0f);
    Camera.SetGammaR(2.0f);
    Camera.SetGammaB(0.0f); // below 0.01 counts as 0.01
    D3DGAMMARAMP ramp;
    Camera.BuildGammaRamp(&ramp);
    EXPECT_EQ(ramp.green[0], 0);
    EXPECT_EQ(ramp.green[255], 65535);
    EXPECT_NEAR(ramp.green[128], 128.0 / 255.0 * 65535.0, 1.0);
    EXPECT_NEAR(ramp.red[64], std::pow(64.0 / 255.0, 0.5) * 65535.0, 2.0);
    EXPECT_EQ(ramp.blue[128], 0);
    EXPECT_EQ(ramp.blue[255], 65535);
}

TEST_F(CameraTest, ShakeWithZeroAmplitudesOrDurationStaysOff) {
    // The shake starts at the camera itself, so distance cannot be the reason that nothing
    // happens.
    D3DXVECTOR3 origin = Camera.vPos;
    EShakeParams flat;
    flat.fAmplitude0 = flat.fAmplitude1 = flat.fAmplitude2 = 0.0f;
    Camera.StartShake(&flat, &origin);
    EXPECT_EQ(Camera.ShakeState.bScreenOn, 0);
    EShakeParams instant;
    instant.fDuration = 0.0f;
    Camera.StartShake(&instant, &origin);
    EXPECT_EQ(Camera.ShakeState.bScreenOn, 0);
    // Null parameters are accepted and start nothing.
    Camera.StartShake(nullptr, &origin);
    Frames(10, 0.05f);
    EXPECT_EQ(ShakeOutput(), 0.0f);
}

TEST_F(CameraTest, ScreenShakeRunsForItsDurationAndNotAtItsRange) {
    EShakeParams params; // range 640, duration 4
    D3DXVECTOR3 near = Camera.vPos;
    Camera.StartShake(&params, &near);
    // 20 frames are 1 s, well inside the duration of 4 s; the 80 after them make 5 s, past its
    // end.
    Frames(20, 0.05f);
    EXPECT_GT(ShakeOutput(), 0.0f);
    Frames(80, 0.05f);
    EXPECT_EQ(Camera.ShakeState.bScreenOn, 0);

    // At the full range the strength has dropped to 0, but the shake still counts as running.
    D3DXVECTOR3 atRange = Camera.vPos + D3DXVECTOR3(640.0f, 0.0f, 0.0f);
    Camera.StartShake(&params, &atRange);
    Frames(20, 0.05f);
    EXPECT_EQ(Camera.ShakeState.bScreenOn, 1);
    EXPECT_EQ(ShakeOutput(), 0.0f);
}

TEST_F(CameraTest, ObjectShakeWithZeroAmplitudesEasesBackAndKeepsRunning) {
    HOBJECT shaker = Add(OT_MESH);
    EObjectShakeParams params;
    params.fAmplitude0 = params.fAmplitude1 = params.fAmplitude2 = 20.0f;
    Camera.StartObjectShake(&params, shaker);
    Frames(30, 0.05f);
    // Zero amplitudes are not refused here, as they are for the screen shake: the shake keeps
    // running and its outputs ease back to rest.
    EObjectShakeParams still;
    still.fAmplitude0 = still.fAmplitude1 = still.fAmplitude2 = 0.0f;
    // Set by hand to give the next step a known start: 0.3 less 0.2 x 0.5 leaves 0.2.
    Camera.ShakeState.ObjectAxes.afOutput[0] = 0.3f;
    Camera.StartObjectShake(&still, shaker);
    EXPECT_EQ(Camera.ShakeState.bObjectOn, 1);
    Frames(1, 0.5f);
    EXPECT_NEAR(Camera.ShakeState.ObjectAxes.afOutput[0], 0.2f, 1e-5f); // 0.2 rad/s for 0.5 s
    // These 20 s are far more than the outputs need at that rate, so this also shows that they
    // stop at 0 and do not swing past it. The shake stays on until the world is left.
    Frames(40, 0.5f);
    EXPECT_EQ(ShakeOutput(), 0.0f);
    EXPECT_EQ(Camera.ShakeState.bObjectOn, 1);
    Camera.OnExitWorld();
    EXPECT_EQ(Camera.ShakeState.bObjectOn, 0);
}

TEST_F(CameraTest, BlendRaisesTheFieldOfViewWhileAskedFor) {
    g_Settings.fCurrentFOV = 1.0f;
    for (int i = 0; i < 20; ++i) {
        // A request lasts for one frame, since Update clears bBlendIn, so it is repeated before
        // each step. The 2 s of requests fill the blend to 1, which widens the field of view by a
        // quarter.
        Camera.StartBlendIn();
        Frames(1, 0.1f);
    }
    EXPECT_FLOAT_EQ(Camera.fBlend, 1.0f);
    EXPECT_FLOAT_EQ(Camera.fFovFactor, 1.25f);
    // One frame of 0.1 s without a request takes 0.2 off the blend, a rate of 2 a second.
    Frames(1, 0.1f);
    EXPECT_NEAR(Camera.fBlend, 0.8f, 1e-6f);
    EXPECT_EQ(Camera.bBlendIn, 0);
}

TEST_F(CameraTest, LookAtTimeIsCappedAt88AndNeedsAnObject) {
    HOBJECT target = Add(OT_MESH);
    Engine.SetObjectName(target, "lamp");
    // The order of the cases matters: the missing and the empty name come after successful calls,
    // so they also show that a failed call switches off the look already in progress.
    struct Case {
        const char* name;
        float seconds;
        BYTE on;
        float stored;
    } cases[] = {
        {"lamp", 100.0f, 1, 88.0f}, {"lamp", 5.0f, 1, 5.0f}, {"missing", 5.0f, 0, 5.0f}, {"", 5.0f, 0, 5.0f}};
    for (const Case& c : cases) {
        Camera.SetObjectToLookAt(c.name, c.seconds);
        EXPECT_EQ(Camera.bLookAt, c.on) << c.name;
        if (c.on) {
            EXPECT_FLOAT_EQ(Camera.fLookAtTime, c.stored);
        }
    }
}

TEST_F(CameraTest, ScriptedModesRefuseBadArguments) {
    HOBJECT target = Add(OT_MESH);
    Engine.SetObjectName(target, "door");
    Camera.LookFromObject("nobody", "eye", 2.0f, false);
    Camera.LookFromObject("door", "eye", 2.0f, false); // no sockets on this mesh
    EXPECT_EQ(Camera.bLookFrom, 0);
    std::string console = TakeConsole();
    EXPECT_NE(console.find("No object to look from: nobody"), std::string::npos);
    EXPECT_NE(console.find("Socket to look from read failed: eye"), std::string::npos);

    // A time of 0 is refused: the move spreads its distance over the time given.
    Camera.MoveToObject("door", 0.0f);
    EXPECT_EQ(Camera.bMoveTo, 0);
}

TEST_F(CameraTest, MoveToReachesTheObjectInItsTime) {
    HOBJECT target = Add(OT_MESH);
    Engine.SetObjectName(target, "goal");
    D3DXVECTOR3 goal(100.0f, 0.0f, 0.0f);
    Engine.SetObjectPosition(target, &goal, false);
    D3DXVECTOR3 start(0.0f, 0.0f, 0.0f);
    Camera.SetPosition(&start);
    Camera.MoveToObject("goal", 2.0f);
    ASSERT_EQ(Camera.bMoveTo, 1);
    // The step is called directly and uses the camera's own frame time. 1 s of 2 s covers half of
    // the 100 units; the second call arrives and ends the mode.
    Camera.fFrameTime = 1.0f;
    Camera.UpdateMoveToObject();
    EXPECT_NEAR(Camera.vPos.x, 50.0f, 1e-3f);
    Camera.UpdateMoveToObject();
    EXPECT_NEAR(Camera.vPos.x, 100.0f, 1e-3f);
    EXPECT_EQ(Camera.bMoveTo, 0);
}

TEST_F(CameraTest, ProjectionHasNoFarPlaneAndFarCornersAtFarZ) {
    g_Settings.screenwidth = 1024;
    g_Settings.screenheight = 768;
    g_Settings.fCameraFactor = 1.0f;
    Camera.fFovFactor = 1.0f;
    Camera.SetFarZ(1000.0f);
    // With these entries the depth is (z - 1) / z: 0 at z = 1, 0.999 at z = 1000 and below 1
    // however far away. The far distance therefore does not clip through this matrix; it sets
    // where the far corners lie.
    EXPECT_FLOAT_EQ(Camera.matProj._33, 1.0f);
    EXPECT_FLOAT_EQ(Camera.matProj._43, -1.0f);
    EXPECT_FLOAT_EQ(Camera.matProj._34, 1.0f);
    EXPECT_FLOAT_EQ(Camera.vFarCorners[0].z, 1000.0f);
    // The vertical angle is 45 degrees, so the half height is tan(22.5 degrees) x 1000 = 414.2,
    // and the half width is that times 1024 / 768, or 552.3.
    float h = std::tan(D3DX_PI / 8.0f) * 1000.0f;
    EXPECT_NEAR(Camera.vFarCorners[0].y, h, 1e-2f);
    EXPECT_NEAR(Camera.vFarCorners[1].x, h * 1024.0f / 768.0f, 1e-2f);
}

TEST_F(CameraTest, SaveSectionRoundTripFindsTheShakenObjectByPesel) {
    HOBJECT shaker = Add(OT_MESH);
    Engine.SetObjectName(shaker, "engine_room");
    EObjectShakeParams params;
    Camera.StartObjectShake(&params, shaker);
    D3DXVECTOR3 pos(5.0f, 6.0f, 7.0f);
    Camera.SetPosition(&pos);
    Camera.SetFarZ(5000.0f);
    Camera.SetBackgroundColor(0x123456);
    // A few frames move the shake's phases on before they are saved.
    Frames(3, 0.05f);

    FILE* file = qvplat::FileOpen("camera.sav", "wb");
    // The byte counters are global running totals, so they are set to 0 before the call that is
    // measured.
    g_dwSaveBytesWritten = 0;
    Camera.Save(file);
    std::fclose(file);
    DWORD written = g_dwSaveBytesWritten;

    ECameraShakeState saved = Camera.ShakeState;
    // A fresh camera, so that the values checked below have to come from the file.
    Camera = ECamera();
    file = qvplat::FileOpen("camera.sav", "rb");
    g_bSaveReadError = false;
    g_dwSaveBytesRead = 0;
    Camera.Load(file);
    std::fclose(file);
    EXPECT_FALSE(g_bSaveReadError);
    // Load must use up exactly as many bytes as Save wrote; a difference would shift whatever is
    // read next from the same file.
    EXPECT_EQ(g_dwSaveBytesRead, written);
    EXPECT_EQ(Camera.ShakeState.hObject, shaker);
    EXPECT_EQ(Camera.ShakeState.bObjectOn, 1);
    EXPECT_FLOAT_EQ(Camera.ShakeState.ObjectAxes.afPhase[1], saved.ObjectAxes.afPhase[1]);
    EXPECT_FLOAT_EQ(Camera.vPos.y, 6.0f);
    EXPECT_FLOAT_EQ(Camera.fFarZ, 5000.0f);
    EXPECT_EQ(Camera.dwBackgroundColor, 0x123456u);

    // Loaded where the object no longer exists: the shake stops, nothing dangles.
    Engine.DeleteObject(shaker);
    file = qvplat::FileOpen("camera.sav", "rb");
    Camera.Load(file);
    std::fclose(file);
    EXPECT_EQ(Camera.ShakeState.hObject, nullptr);
    EXPECT_EQ(Camera.ShakeState.bObjectOn, 0);
    // Updating after the object is gone must not follow an old pointer.
    Frames(3, 0.05f);
}

TEST_F(CameraTest, DeletingTheShakenObjectStopsTheShake) {
    HOBJECT shaker = Add(OT_MESH);
    EObjectShakeParams params;
    Camera.StartObjectShake(&params, shaker);
    // The deletion itself clears the handle and the switch: no frame runs before the checks.
    Engine.DeleteObject(shaker);
    EXPECT_EQ(Camera.ShakeState.hObject, nullptr);
    EXPECT_EQ(Camera.ShakeState.bObjectOn, 0);
}

} // namespace

// A scripted view's roll turns the camera about its direction; without one the
// orientation is taken as given.
TEST_F(CameraTest, ScriptedRollTurnsTheViewAboutItsDirection) {
    D3DXVECTOR3 direction(1.0f, 0.0f, 1.0f);
    ERotation view;
    view.SetFromDirection(&direction);
    for (float roll : {0.0f, 0.5f, -1.2f}) {
        // SetTransform takes the roll from EngineObject, so it has to be set before the call.
        EngineObject.fCameraRoll = roll;
        Camera.SetTransform(&view);
        ERotation result;
        Camera.GetTransform(&result);
        EXPECT_NEAR(D3DXVec3Dot(&result.vForward, &view.vForward), 1.0f, 1e-5f) << roll;
        // Turning about the forward axis leaves that axis in place and swings the up axis by the
        // roll, so the dot product is the cosine: 0.878 for 0.5. A cosine does not show which way
        // the view rolled.
        EXPECT_NEAR(D3DXVec3Dot(&result.vUp, &view.vUp), std::cos(roll), 1e-5f) << roll;
        EXPECT_NEAR(D3DXVec3Dot(&Camera.vDir, &view.vForward), 1.0f, 1e-5f) << roll;
    }
    EngineObject.fCameraRoll = 0.0f;
}

// With the character flag the camera looks from the named character's model; the
// display's effects are reset when the mode starts.
TEST_F(CameraTest, LookFromACharacterUsesItsModel) {
    HOBJECT model = Add(OT_MESH);
    // Gives the mesh file a socket named "eye"; on a mesh without one LookFromObject is refused.
    AddSocketFile(qvtest::kMeshFile, "eye", D3DXVECTOR3(0.0f, 60.0f, 0.0f));
    strPostac& guard = PostacMgr.m_Postacie[5];
    guard = strPostac{};
    guard.bUsed = 1;
    std::snprintf(guard.szName, sizeof guard.szName, "guard");
    guard.pModel = model;

    Camera.LookFromObject("ghost", "eye", 2.0f, true);
    EXPECT_EQ(Camera.bLookFrom, 0);
    EXPECT_NE(TakeConsole().find("Character ghost not found!"), std::string::npos);

    // Character names are matched without regard to case.
    Camera.LookFromObject("GUARD", "eye", 2.0f, true);
    EXPECT_EQ(Camera.bLookFrom, 1);
    EXPECT_EQ(Camera.hLookFrom, model);
    EXPECT_TRUE(Called("CPanel::ResetEffects"));

    // Both tables are global: the guard's entry would go on pointing at the model of a finished
    // test, and the socket file would stay known.
    guard = strPostac{};
    MeshSocketsMgr.dwNumFiles = 0;
}

// A forced view hides the object it looks from and puts the eye there with the default
// field of view; ending it gives the object its flags back and resets the display.
TEST_F(CameraTest, ForcedViewHidesItsEyeObjectUntilItEnds) {
    // The forced view changes the current field of view, so the settings are copied here and put
    // back at the end.
    const GameSettings saved = g_Settings;
    HOBJECT from = Add(OT_MESH);
    HOBJECT at = Add(OT_MESH);
    // A distinct flag value, so that getting the old flags back can be told from getting some
    // default.
    Engine.SetObjectFlags(from, 13, 0xFFFFFFFF);
    ASSERT_TRUE(from->bShown);
    from->vPos = D3DXVECTOR3(10.0f, 20.0f, 30.0f);
    g_Settings.FOV = 1.2f;
    g_Settings.fCurrentFOV = 2.0f;

    Engine.ForceCameraToLook(from, at);
    EXPECT_EQ(from->dwFlags, 128u);
    EXPECT_FALSE(from->bShown); // the eye object is not drawn over the forced view
    EXPECT_FLOAT_EQ(g_Settings.fCurrentFOV, 1.2f);
    qvtest::ExpectVec(Camera.vPos, from->vPos);
    EXPECT_TRUE(Called("CBronie::PlayIdleAnim"));
    EXPECT_FALSE(Called("CPanel::ResetEffects"));

    // Two null objects end the forced view.
    Engine.ForceCameraToLook(nullptr, nullptr);
    EXPECT_EQ(from->dwFlags, 13u);
    EXPECT_TRUE(from->bShown);
    EXPECT_EQ(Engine.hForceLookFrom, nullptr);
    EXPECT_TRUE(Called("CPanel::ResetEffects"));
    g_Settings = saved;
}

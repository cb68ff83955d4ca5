/*
 * Keeps the game's view: a position and a rotation, with the projection, shakes, gamma ramp and
 * sound listener that go with them. Update stores the frame time that the shakes, the blend and
 * both scripted modes count with, and leaves the shake angles in ShakeState. SetPosition and
 * SetTransform then fold those angles into the view matrix, while Rotation, Transform and the
 * direction vectors stay unshaken. MoveToObject and LookFromObject exclude each other and are
 * stepped by their own update methods. Save and Load go through the same fields in the same order.
 */
#include "engine/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Helpers.h"
#include "app/Mouse.h"
#include "app/SaveStream.h"
#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "characters/PostacMgr.h"
#include "game/Panel.h"
#include "player/Player.h"
#include "platform/win/random.h"

ECamera Camera;

namespace {

constexpr float TWO_PI = 6.2831855f;
constexpr float CAMERA_DEG_TO_RAD = 0.0174533f; // the camera's own rounding of pi / 180
constexpr float OBJECT_SHAKE_EASE = 0.2f; // radians per second back to the amplitude
constexpr float LISTENER_PERIOD = 0.25f;
constexpr float MOUSE_PITCH_SYNC_LIMIT = 0.9424778f;

// A full turn with no amplitude makes the first step pass 2 pi and draw a random amplitude and
// period at once. afOutput is left alone, so an object shake goes on from the angle it had.
void StartAxes(ECameraShakeAxes* axes) {
    for (int i = 0; i < 3; ++i) {
        axes->afPhase[i] = TWO_PI;
        axes->afAmplitude[i] = 0.0f;
        axes->afPeriod[i] = 1.0f;
    }
}

void PrintJoined(const char* a, const char* b, const char* c) {
    char line[256];
    std::snprintf(line, sizeof line, "%s%s%s", a, b, c);
    Console.Print(line);
}

void PrintWithFloat(const char* text, float value) {
    char line[256];
    std::snprintf(line, sizeof line, "%s%f", text, static_cast<double>(value));
    Console.Print(line);
}

bool AllZero(float a0, float a1, float a2) {
    return a0 == 0.0f && a1 == 0.0f && a2 == 0.0f;
}

// Pitch in -pi..pi from an angle in 0..2 pi.
float SignedAngle(float angle) {
    return angle > D3DX_PI ? angle - TWO_PI : angle;
}

bool WriteAxes(FILE* file, const ECameraShakeAxes& axes) {
    bool ok = true;
    for (const float* values : {axes.afPhase, axes.afAmplitude, axes.afPeriod, axes.afOutput})
        for (int i = 0; i < 3; ++i) ok &= WriteFloat(file, values[i]);
    return ok;
}

void ReadAxes(FILE* file, ECameraShakeAxes* axes) {
    for (float* values : {axes->afPhase, axes->afAmplitude, axes->afPeriod, axes->afOutput})
        for (int i = 0; i < 3; ++i) ReadFloat(file, &values[i]);
}

// Reserved and alignment bytes of the shake state: zeros, at most 16.
void WritePadding(FILE* file, DWORD n) {
    const BYTE zeros[16] = {};
    WriteBytes(file, zeros, n);
}

// An object reference in the camera section: a bool, and the name when there is one.
void WriteNamedObject(FILE* file, HOBJECT h) {
    WriteBool(file, h != nullptr);
    if (h) WriteString(file, h->szName);
}

void ReadNamedObject(FILE* file, HOBJECT* h) {
    bool present = false;
    ReadBool(file, &present);
    if (!present) return;
    char name[OBJECT_NAME_SIZE] = "";
    ReadString(file, name);
    *h = Engine.FindObject(name, false);
}

} // namespace

ECamera::ECamera() {
    std::memset(static_cast<void*>(&ShakeState), 0, sizeof ShakeState); // padding too: the block is saved
    ShakeState.Screen = EShakeParams();
    ShakeState.Object = EObjectShakeParams();
    bBlendIn = 0;
    fBlend = 0.0f;
    fFovFactor = 1.0f;
    Rotation = ERotation(-D3DX_PI, 0.0f, 0.0f);
    Transform = Rotation;
    fListenerTimer = 0.0f;
    fGamma = fGammaR = fGammaG = fGammaB = 1.0f;
    vWorldUp = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    bOrtho = 0;
    fOrthoSize = 0.0f;
    bSavedOnly1 = 1;
    vSavedOnly = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    fSavedOnly1 = fSavedOnly2 = 0.0f;
    fFrameTime = 0.0f;
    SavedRotation = Rotation;
    SavedTransform = Transform;
    bMoveTo = 0;
    vMoveFrom = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    fMoveTime = fMoveElapsed = 0.0f;
    hMoveTo = nullptr;
    bLookFrom = 0;
    hLookFrom = nullptr;
    std::memset(szLookFromSocket, 0, sizeof szLookFromSocket);
    fLookFromTime = 0.0f;
    D3DXMatrixIdentity(&matProj);
    D3DXMatrixIdentity(&matView);
    D3DXMatrixIdentity(&matWorld);
    dwBackgroundColor = 0;
    vPos = D3DXVECTOR3(1.0f, 1600.0f, -128.0f);
    vDir = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    vRight = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
    vUp = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    vAt = vPos + vDir;
    fSavedOnly3 = fSavedOnly4 = 0.0f;
    bSavedOnly2 = 0;
    fFarZ = 10240.0f;
    bLookAt = 0;
    std::memset(szLookAtObject, 0, sizeof szLookAtObject);
    fLookAtTime = 0.0f;
    for (D3DXVECTOR3& corner : vFarCorners) corner = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

// The frame time comes first, because the shakes and the blend step by it, and the blend comes
// before SetupCamera, which turns fFovFactor into the projection. The view matrix is not rebuilt
// here: new shake angles show with the next SetPosition or SetTransform.
void ECamera::Update() {
    fFrameTime = Engine.fFrameTime;
    UpdateShakes();
    UpdateBlend();
    SetupCamera();
    SoundMgr.SetListenerPosition(&vPos);
    SoundMgr.SetListenerOrientation(&vDir, &vUp);
}

void ECamera::SetupCamera() {
    if (bOrtho) {
        // The width is 4/3 of the height whatever the screen: an fOrthoSize of 600 shows 800 by
        // 600 units.
        D3DXMatrixOrthoLH(&matProj, fOrthoSize * 4.0f / 3.0f, fOrthoSize, 1.0f, fFarZ);
    } else {
        float aspect = g_Settings.screenheight > 0 ? static_cast<float>(g_Settings.screenwidth) /
                                                         static_cast<float>(g_Settings.screenheight)
                                                   : 4.0f / 3.0f;
        // With both factors at 1 this is 45 degrees; at 4:3 the horizontal angle in _11 is then 60
        // degrees.
        float fovY = fFovFactor * g_Settings.fCameraFactor * D3DX_PI / 4.0f;
        matProj = D3DXMATRIX();
        matProj._11 = 1.0f / std::tan(fovY * aspect / 2.0f);
        matProj._22 = 1.0f / std::tan(fovY / 2.0f);
        // Depth comes out as (z - 1) / z: 0 at z = 1, 0.5 at z = 2, nearing 1 with distance. fFarZ
        // therefore has no part in this matrix and sets only the corners below.
        matProj._33 = 1.0f;
        matProj._34 = 1.0f;
        matProj._43 = -1.0f;
        float h = std::tan(fovY / 2.0f) * fFarZ;
        float w = h * aspect;
        vFarCorners[0] = D3DXVECTOR3(-w, h, fFarZ);
        vFarCorners[1] = D3DXVECTOR3(w, h, fFarZ);
        vFarCorners[2] = D3DXVECTOR3(w, -h, fFarZ);
        vFarCorners[3] = D3DXVECTOR3(-w, -h, fFarZ);
    }
    if (g_pD3DInterface) g_pD3DInterface->SetTransform(D3DTS_PROJECTION, &matProj);
}

// Works on a copy of Transform, so shake angles do not build up from call to call. If either shake
// is on, the outputs of both are added per axis and turned about right, up and forward in that
// order, each axis taken from the result of the turn before.
void ECamera::BuildViewMatrix() {
    ERotation shaken = Transform;
    if (ShakeState.bScreenOn || ShakeState.bObjectOn) {
        float angle[3];
        for (int i = 0; i < 3; ++i)
            angle[i] = ShakeState.ScreenAxes.afOutput[i] + ShakeState.ObjectAxes.afOutput[i];
        D3DXVECTOR3 axis = shaken.vRight;
        shaken.RotateAxisAngle(&axis, angle[0]);
        axis = shaken.vUp;
        shaken.RotateAxisAngle(&axis, angle[1]);
        axis = shaken.vForward;
        shaken.RotateAxisAngle(&axis, angle[2]);
    }
    vAt = vPos + shaken.vForward;
    D3DXMatrixLookAtLH(&matView, &vPos, &vAt, &shaken.vUp);
    if (g_pD3DInterface) g_pD3DInterface->SetTransform(D3DTS_VIEW, &matView);
    D3DXMatrixTransformation(&matWorld, nullptr, nullptr, nullptr, nullptr, &shaken.qRotation, &vPos);
}

void ECamera::SetPosition(const D3DXVECTOR3* point) {
    if (!point) return;
    vPos = *point;
    BuildViewMatrix();
}

// The view matrix is built last, since it starts from Transform, which in turn takes Rotation with
// any scripted roll already in it.
void ECamera::SetTransform(const ERotation* rotation) {
    if (!rotation) return;
    Rotation = *rotation;
    // A scripted view may roll the camera about its direction.
    if (EngineObject.fCameraRoll != 0.0f) {
        const D3DXVECTOR3 axis = Rotation.vForward;
        Rotation.RotateAxisAngle(&axis, EngineObject.fCameraRoll);
    }
    Transform = Rotation;
    vDir = Transform.vForward;
    vRight = Transform.vRight;
    vUp = Transform.vUp;
    BuildViewMatrix();
}

void ECamera::GetTransform(ERotation* out) const {
    if (out) *out = Transform;
}
void ECamera::GetPosition(D3DXVECTOR3* out) const {
    if (out) *out = vPos;
}
void ECamera::GetDirection(D3DXVECTOR3* out) const {
    if (out) *out = vDir;
}
void ECamera::GetRight(D3DXVECTOR3* out) const {
    if (out) *out = vRight;
}
void ECamera::GetUp(D3DXVECTOR3* out) const {
    if (out) *out = vUp;
}

void ECamera::SetFarZ(float farZ) {
    fFarZ = farZ;
    SetupCamera();
}

// Sets all three channels too, so it undoes what the channel setters did. Those take their value
// unclamped and leave fGamma, which GetGamma returns, as it is.
void ECamera::SetGamma(float gamma) {
    fGamma = fGammaR = fGammaG = fGammaB = std::clamp(gamma, GAMMA_MIN, GAMMA_MAX);
    ApplyGammaRamp();
}

void ECamera::SetGammaR(float gamma) {
    fGammaR = gamma;
    ApplyGammaRamp();
}

void ECamera::SetGammaG(float gamma) {
    fGammaG = gamma;
    ApplyGammaRamp();
}

void ECamera::SetGammaB(float gamma) {
    fGammaB = gamma;
    ApplyGammaRamp();
}

void ECamera::GetGamma(float* out) const {
    if (out) *out = fGamma;
}

// Turns each of the 256 steps into a 16-bit level by the power 1 / gamma. Gamma 1 gives a straight
// line, 128 becoming about 32896; gamma 2 lifts the middle, where 64 already gives about 32832.
void ECamera::BuildGammaRamp(D3DGAMMARAMP* ramp) const {
    auto fill = [](WORD* channel, float gamma) {
        const float g = gamma > 0.01f ? gamma : 0.01f; // NaN too
        for (int i = 0; i < 256; ++i) {
            float value = std::pow(static_cast<float>(i) / 255.0f, 1.0f / g) * 65535.0f;
            channel[i] = static_cast<WORD>(std::min(value, 65535.0f));
        }
    };
    fill(ramp->red, fGammaR);
    fill(ramp->green, fGammaG);
    fill(ramp->blue, fGammaB);
}

void ECamera::ApplyGammaRamp() {
    if (!g_pD3DInterface) return;
    D3DGAMMARAMP ramp;
    BuildGammaRamp(&ramp);
    g_pD3DInterface->SetGammaRamp(0, D3DSGR_CALIBRATE, &ramp);
}

// bBlendIn is a request for one frame: it is cleared at the end and must be set again before the
// next Update for the blend to keep rising. Rising fully takes one second, falling back half a
// second. A full blend adds 0.25, so a setting of 1.0 becomes 1.25.
void ECamera::UpdateBlend() {
    fFovFactor = g_Settings.fCurrentFOV;
    if (bBlendIn)
        fBlend += fFrameTime;
    else
        fBlend -= 2.0f * fFrameTime;
    fBlend = std::clamp(fBlend, 0.0f, 1.0f);
    fFovFactor += fBlend * 0.25f;
    bBlendIn = 0;
}

// Zero amplitudes or no duration switch a running screen shake off; the duration must be positive
// because UpdateShakeAxes divides by it. The random sign holds for all three axes until the next
// start.
void ECamera::StartShake(const EShakeParams* params, const D3DXVECTOR3* origin) {
    if (!params || !origin) return;
    ShakeState.Screen = *params;
    if (AllZero(params->fAmplitude0, params->fAmplitude1, params->fAmplitude2) || params->fDuration <= 0.0f) {
        ShakeState.bScreenOn = 0;
        return;
    }
    ShakeState.bScreenOn = 1;
    ShakeState.vOrigin = *origin;
    StartAxes(&ShakeState.ScreenAxes);
    ShakeState.fTimeLeft = params->fDuration;
    ShakeState.fSign = (qvplat::Rand() & 1) ? 1.0f : -1.0f;
}

// The parameters are stored before the amplitude test, so all-zero amplitudes do not cut a running
// shake off: it eases back to rest in UpdateShakeAxes, still tied to its old object.
void ECamera::StartObjectShake(const EObjectShakeParams* params, HOBJECT object) {
    if (!params || !object) return;
    ShakeState.Object = *params;
    if (AllZero(params->fAmplitude0, params->fAmplitude1, params->fAmplitude2)) return;
    ShakeState.hObject = object;
    ShakeState.bObjectOn = 1;
    StartAxes(&ShakeState.ObjectAxes);
}

// Falls evenly from 1 at the origin to 0 at range: with range 1000, a camera 250 away gets 0.75.
// The caller makes sure that range is above 0.
float ECamera::ShakeDistanceFactor(float range, const D3DXVECTOR3& origin, bool screen) const {
    D3DXVECTOR3 d = vPos - origin;
    float distance = D3DXVec3Length(&d);
    float factor = distance >= range ? 0.0f : 1.0f - distance / range;
    if (g_Settings.PrintShakeScreenDistance && (factor > 0.0f || screen))
        PrintWithFloat("ConstantShakeScreen distance coefficient == ", factor);
    return factor;
}

// Each axis is a sine whose amplitude and period are drawn anew once per turn. Amplitudes come in
// degrees, outputs are radians.
void ECamera::UpdateShakeAxes(ECameraShakeAxes* axes, const float* amplitudes, const float* periods,
                              float range, const D3DXVECTOR3& origin, bool objectShake) {
    for (int i = 0; i < 3; ++i) {
        float& output = axes->afOutput[i];
        if (axes->afPeriod[i] == 0.0f) {
            output = 0.0f;
            continue;
        }
        // After the parameters were lowered, the old angle may lie beyond the new amplitude. It
        // then moves back at 0.2 radians per second while the sine waits: from 0.05 to rest takes
        // a quarter of a second.
        if (objectShake) {
            float a = amplitudes[i] * D3DX_PI / 180.0f;
            if (output > a) {
                output = std::max(output - OBJECT_SHAKE_EASE * fFrameTime, 0.0f);
                continue;
            }
            if (output < -a) {
                output = std::min(output + OBJECT_SHAKE_EASE * fFrameTime, 0.0f);
                continue;
            }
            // Without this an axis back at rest would swing again with the amplitude it drew
            // before the parameters went to 0.
            if (amplitudes[i] == 0.0f && output == 0.0f) continue;
        }
        axes->afPhase[i] += fFrameTime * TWO_PI / axes->afPeriod[i];
        // New values are drawn just after a full turn, where the sine is near zero, so the change
        // of amplitude hardly shows.
        if (axes->afPhase[i] > TWO_PI) {
            axes->afPhase[i] -= TWO_PI;
            axes->afAmplitude[i] = (amplitudes[i] / 2.0f + RandomFloat(amplitudes[i] / 2.0f)) * CAMERA_DEG_TO_RAD;
            axes->afPeriod[i] = periods[i] / 2.0f + RandomFloat(periods[i] / 2.0f);
        }
        output = std::sin(axes->afPhase[i]) * axes->afAmplitude[i];
        if (range > 0.0f) output *= ShakeDistanceFactor(range, origin, !objectShake);
        // The screen shake fades evenly: with 0.5 of 2 seconds left, a quarter of the swing
        // remains.
        if (!objectShake)
            output = output * ShakeState.fTimeLeft / ShakeState.Screen.fDuration * ShakeState.fSign;
    }
}

// The object's position is read on each call, so the strength follows a moving object, while the
// screen shake keeps its starting origin. Time is taken off after the axes are stepped, so the
// first step is not faded.
void ECamera::UpdateShakes() {
    ECameraShakeState& s = ShakeState;
    if (s.bObjectOn) {
        const EObjectShakeParams& p = s.Object;
        const float amplitudes[3] = {p.fAmplitude0, p.fAmplitude1, p.fAmplitude2};
        const float periods[3] = {p.fPeriod0, p.fPeriod1, p.fPeriod2};
        D3DXVECTOR3 origin = s.hObject ? s.hObject->vPos : vPos;
        UpdateShakeAxes(&s.ObjectAxes, amplitudes, periods, p.fRange, origin, true);
    }
    if (s.bScreenOn) {
        const EShakeParams& p = s.Screen;
        const float amplitudes[3] = {p.fAmplitude0, p.fAmplitude1, p.fAmplitude2};
        const float periods[3] = {p.fPeriod0, p.fPeriod1, p.fPeriod2};
        UpdateShakeAxes(&s.ScreenAxes, amplitudes, periods, p.fRange, s.vOrigin, false);
        s.fTimeLeft -= fFrameTime;
        if (s.fTimeLeft < 0.0f) {
            s.fTimeLeft = 0.0f;
            s.bScreenOn = 0;
        }
    }
}

// The outputs are cleared too, because BuildViewMatrix adds both sets as soon as one shake is on.
void ECamera::StopShakes() {
    ShakeState.bScreenOn = 0;
    ShakeState.bObjectOn = 0;
    ShakeState.hObject = nullptr;
    std::memset(ShakeState.ScreenAxes.afOutput, 0, sizeof ShakeState.ScreenAxes.afOutput);
    std::memset(ShakeState.ObjectAxes.afOutput, 0, sizeof ShakeState.ObjectAxes.afOutput);
}

// There is room for one pair: a second push overwrites the first.
void ECamera::PushMatrices() {
    SavedRotation = Rotation;
    SavedTransform = Transform;
}

// Brings back the two rotations alone; the direction vectors and the view matrix wait for the next
// SetTransform.
void ECamera::PopMatrices() {
    Rotation = SavedRotation;
    Transform = SavedTransform;
}

// Ends both modes together, so that starting one leaves no trace of the other. The look-at of
// SetObjectToLookAt is separate and goes on.
void ECamera::StopScriptedModes() {
    bMoveTo = 0;
    hMoveTo = nullptr;
    bLookFrom = 0;
    hLookFrom = nullptr;
}

// A running scripted mode ends even if the new move is then refused. The time must be above 0, as
// each step divides by it.
void ECamera::MoveToObject(const char* name, float seconds) {
    StopScriptedModes();
    HOBJECT h = Engine.FindObject(name, false);
    if (!h || !h->bUsed || seconds <= 0.0f) return;
    fMoveElapsed = 0.0f;
    fMoveTime = seconds;
    vMoveFrom = vPos;
    MoveFromRotation = Rotation;
    hMoveTo = h;
    bMoveTo = 1;
}

// Steps along the line from the stored start to the target's present position, so a moving target
// is still met. After 0.5 of 2 seconds t is 0.25; the cap on the elapsed time makes the last t
// exactly 1.
void ECamera::UpdateMoveToObject() {
    if (!bMoveTo || !hMoveTo) {
        bMoveTo = 0;
        return;
    }
    fMoveElapsed = std::min(fMoveElapsed + fFrameTime, fMoveTime);
    float t = fMoveElapsed / fMoveTime;
    vPos = vMoveFrom + (hMoveTo->vPos - vMoveFrom) * t;
    ERotation rotation = MoveFromRotation;
    rotation.Slerp(&hMoveTo->Rotation, t);
    SetTransform(&rotation);
    if (fMoveElapsed >= fMoveTime) StopScriptedModes();
}

// The model of the character of that name; null when there is none.
static HOBJECT CharacterModel(const char* name) {
    strPostac* character = PostacMgr.FindCharacterByName(name, false);
    return character ? character->pModel : nullptr;
}

// A refused request prints its reason, with the earlier scripted mode already ended. The socket is
// read here just to test that it can be; the camera first moves in UpdateLookFromObject, which
// reads it again on each call.
void ECamera::LookFromObject(const char* name, const char* socket, float seconds, bool character) {
    StopScriptedModes();
    const char* shown = name ? name : "";
    HOBJECT h = character ? CharacterModel(name) : Engine.FindObject(name, false);
    if (!h) {
        PrintJoined(character ? "Character " : "No object to look from: ", shown,
                    character ? " not found!" : "");
        return;
    }
    if (!h->bUsed) {
        PrintJoined(shown, " not used!", "");
        return;
    }
    D3DXVECTOR3 position;
    if (!EEngine::GetSocketVector(h, socket, &position, nullptr)) {
        PrintJoined("Socket to look from read failed: ", socket ? socket : "", "");
        return;
    }
    if (seconds <= 0.0f) {
        PrintWithFloat("fTime == ", seconds);
        return;
    }
    Panel.ResetEffects();
    bLookFrom = 1;
    hLookFrom = h;
    CopyStr(szLookFromSocket, sizeof szLookFromSocket, socket);
    fLookFromTime = seconds;
}

// Ends when the time is up, the object falls out of use or its socket cannot be read. Call it only
// while bLookFrom is set: with no object it reaches StopScriptedModes, which would end a running
// move as well.
void ECamera::UpdateLookFromObject() {
    fLookFromTime -= fFrameTime;
    D3DXVECTOR3 position;
    ERotation rotation;
    if (fLookFromTime <= 0.0f || !hLookFrom || !hLookFrom->bUsed ||
        !EEngine::GetSocketVector(hLookFrom, szLookFromSocket, &position, &rotation)) {
        StopScriptedModes();
        return;
    }
    SetPosition(&position);
    SetTransform(&rotation);
}

// Keeps the object's name, not its handle, so ForgetObject has nothing to clear for it. A null,
// empty or unknown name ends the look-at and gives the mouse the current view.
void ECamera::SetObjectToLookAt(const char* name, float seconds) {
    if (name && *name && Engine.FindObject(name, false)) {
        bLookAt = 1;
        CopyStr(szLookAtObject, sizeof szLookAtObject, name);
        fLookAtTime = std::min(seconds, LOOK_AT_TIME_MAX);
        Player.m_LookAtRot = Rotation; // the hero's view turns from where it looks now
        Mouse.m_State.dYaw = 0.0;
        Mouse.m_State.dPitch = 0.0;
        return;
    }
    bLookAt = 0;
    SyncMouseLook();
}

// Pitch is made signed before the test: 6.0 becomes about -0.283 and passes, where the raw value
// would not. Beyond the limit of 54 degrees either way it becomes 0, not the limit.
void ECamera::SyncMouseLook() {
    float pitch = 0.0f, yaw = 0.0f, roll = 0.0f;
    Rotation.GetYawPitchRoll(&pitch, &yaw, &roll);
    pitch = SignedAngle(pitch);
    if (pitch < -MOUSE_PITCH_SYNC_LIMIT || pitch > MOUSE_PITCH_SYNC_LIMIT) pitch = 0.0f;
    Mouse.m_State.dYaw = yaw;
    Mouse.m_State.dPitch = pitch;
}

// Acts about four times a second: with frames of 0.1 seconds, on every third one.
void ECamera::UpdateListener() {
    if (!g_Settings.sound) return;
    fListenerTimer -= Engine.fFrameTime;
    if (fListenerTimer > 0.0f) return;
    fListenerTimer = LISTENER_PERIOD;
    SoundMgr.SetListenerPosition(&vPos);
    SoundMgr.SetListenerOrientation(&vDir, &vWorldUp);
    SoundMgr.CommitDeferredSettings();
}

// Has to be called before an object goes away, since the steps read through these handles. Each
// flag is cleared with its handle, so that no mode stays on without an object.
void ECamera::ForgetObject(HOBJECT h) {
    if (ShakeState.hObject == h) {
        ShakeState.hObject = nullptr;
        ShakeState.bObjectOn = 0;
    }
    if (hMoveTo == h) {
        hMoveTo = nullptr;
        bMoveTo = 0;
    }
    if (hLookFrom == h) {
        hLookFrom = nullptr;
        bLookFrom = 0;
    }
}

// ReadShakeState takes the same fields in the same order and sizes, so a change here needs its
// match there. Both parameter structs go out as raw bytes, which ties the format to their layout.
void ECamera::WriteShakeState(FILE* file) const {
    const ECameraShakeState& s = ShakeState;
    WriteBytes(file, &s.Screen, sizeof s.Screen);
    WriteVector(file, &s.vOrigin);
    WriteBytes(file, &s.bScreenOn, 1);
    WritePadding(file, 3);
    WriteAxes(file, s.ScreenAxes);
    WriteFloat(file, s.fTimeLeft);
    WriteFloat(file, s.fSign);
    WriteBytes(file, &s.Object, sizeof s.Object);
    WriteBytes(file, &s.bObjectOn, 1);
    WritePadding(file, 12 + 3);
    WriteAxes(file, s.ObjectAxes);
    WriteObjectRef(file, s.hObject);
}

void ECamera::ReadShakeState(FILE* file) {
    ECameraShakeState& s = ShakeState;
    ReadBytes(file, &s.Screen, sizeof s.Screen);
    ReadVector(file, &s.vOrigin);
    ReadBytes(file, &s.bScreenOn, 1);
    SkipBytes(file, 3);
    ReadAxes(file, &s.ScreenAxes);
    ReadFloat(file, &s.fTimeLeft);
    ReadFloat(file, &s.fSign);
    ReadBytes(file, &s.Object, sizeof s.Object);
    ReadBytes(file, &s.bObjectOn, 1);
    SkipBytes(file, 12 + 3);
    ReadAxes(file, &s.ObjectAxes);
    ReadObjectRef(file, &s.hObject);
    // An object shake whose object is gone stops rather than following nothing.
    if (!s.hObject) s.bObjectOn = 0;
    // A shake without a duration would divide by zero in UpdateShakeAxes.
    if (s.bScreenOn && s.Screen.fDuration <= 0.0f) s.bScreenOn = 0;
}

void ECamera::Save(FILE* file) {
    if (!file) return;
    WriteShakeState(file);
    WriteBool(file, bBlendIn);
    WriteFloat(file, fBlend);
    WriteFloat(file, fFovFactor);
    WriteBool(file, bMoveTo);
    WriteVector(file, &vMoveFrom);
    WriteTransform(file, &MoveFromRotation);
    WriteFloat(file, fMoveTime);
    WriteFloat(file, fMoveElapsed);
    WriteNamedObject(file, hMoveTo);
    WriteBool(file, bLookFrom);
    WriteNamedObject(file, hLookFrom);
    WriteString(file, szLookFromSocket);
    WriteFloat(file, fLookFromTime);
    WriteBool(file, bSavedOnly2);
    WriteBool(file, bLookAt);
    WriteString(file, szLookAtObject);
    WriteFloat(file, fLookAtTime);
    WriteBool(file, bSavedOnly1);
    WriteBool(file, bOrtho);
    WriteDword(file, dwBackgroundColor);
    WriteFloat(file, fSavedOnly4);
    WriteFloat(file, fFarZ);
    WriteFloat(file, fSavedOnly3);
    WriteFloat(file, fOrthoSize);
    // SavedTransform stands in the list twice, and Load has the same list, so five rotations are
    // written and five read.
    for (const ERotation* r : {&Transform, &SavedTransform, &SavedTransform, &Rotation, &SavedRotation})
        WriteTransform(file, r);
    for (const D3DXVECTOR3* v : {&vDir, &vAt, &vSavedOnly, &vPos, &vRight, &vUp}) WriteVector(file, v);
}

// The matrices are not in the section: the next Update rebuilds the projection, and the next
// SetPosition or SetTransform the view. Until then both are those from before the load.
void ECamera::Load(FILE* file) {
    if (!file) return;
    const SaveSectionCheck check("Camera.cpp", "camera");
    auto readBool = [file](BYTE* out) {
        bool value = false;
        ReadBool(file, &value);
        *out = value ? 1 : 0;
    };
    ReadShakeState(file);
    readBool(&bBlendIn);
    ReadFloat(file, &fBlend);
    ReadFloat(file, &fFovFactor);
    readBool(&bMoveTo);
    ReadVector(file, &vMoveFrom);
    ReadTransform(file, &MoveFromRotation);
    ReadFloat(file, &fMoveTime);
    ReadFloat(file, &fMoveElapsed);
    ReadNamedObject(file, &hMoveTo);
    readBool(&bLookFrom);
    ReadNamedObject(file, &hLookFrom);
    ReadString(file, szLookFromSocket);
    ReadFloat(file, &fLookFromTime);
    readBool(&bSavedOnly2);
    readBool(&bLookAt);
    ReadString(file, szLookAtObject);
    ReadFloat(file, &fLookAtTime);
    readBool(&bSavedOnly1);
    readBool(&bOrtho);
    ReadDword(file, &dwBackgroundColor);
    ReadFloat(file, &fSavedOnly4);
    ReadFloat(file, &fFarZ);
    ReadFloat(file, &fSavedOnly3);
    ReadFloat(file, &fOrthoSize);
    for (ERotation* r : {&Transform, &SavedTransform, &SavedTransform, &Rotation, &SavedRotation})
        ReadTransform(file, r);
    for (D3DXVECTOR3* v : {&vDir, &vAt, &vSavedOnly, &vPos, &vRight, &vUp}) ReadVector(file, v);
    // A move whose target is gone ends instead of travelling towards nothing.
    if (!hMoveTo) bMoveTo = 0;
    if (!hLookFrom) bLookFrom = 0;
    // Replaces the saved pair just read, so a PopMatrices after loading returns to the loaded
    // view.
    PushMatrices();
    check.Report();
}

// The camera: eye position, view orientation, projection, the gamma ramp of the screen,
// screen and object shakes, the field-of-view blend and three scripted modes (move to
// an object, look from an object's socket, look at an object). The game controller and
// the hero drive it each frame; the engine's Prerender applies the scripted modes and
// builds the view before the scene is drawn.
#pragma once

#include <cstdio>

#include "app/Rotation.h"
#include "engine/ObjectRecord.h"
#include "engine/ShakeParams.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

// One running shake's per-axis state.
struct ECameraShakeAxes {
    float afPhase[3];
    float afAmplitude[3]; // radians
    float afPeriod[3];
    float afOutput[3]; // radians
};

struct ECameraShakeState {
    EShakeParams Screen;
    D3DXVECTOR3 vOrigin;
    BYTE bScreenOn;
    ECameraShakeAxes ScreenAxes;
    float fTimeLeft;
    float fSign; // +1 or -1
    EObjectShakeParams Object;
    BYTE bObjectOn;
    ECameraShakeAxes ObjectAxes;
    HOBJECT hObject; // the object the object shake follows
};

// Bytes of the shake state in saved games: the followed object as its PESEL.
constexpr DWORD CAMERA_SHAKE_SAVED_SIZE = 216;

class ECamera {
public:
    static constexpr float GAMMA_MIN = 0.5f;
    static constexpr float GAMMA_MAX = 3.0f;
    static constexpr float LOOK_AT_TIME_MAX = 88.0f;

    ECamera();
    virtual ~ECamera() = default;

    void Update();
    // Builds and sets the projection.
    void SetupCamera();
    void BuildViewMatrix();
    void SetPosition(const D3DXVECTOR3* point);
    void SetTransform(const ERotation* rotation);
    void GetTransform(ERotation* out) const;
    void GetPosition(D3DXVECTOR3* out) const;
    void GetDirection(D3DXVECTOR3* out) const;
    void GetRight(D3DXVECTOR3* out) const;
    void GetUp(D3DXVECTOR3* out) const;
    void SetFarZ(float farZ);
    float GetFarZ() const { return fFarZ; }
    void ReapplyFarZ() { SetFarZ(fFarZ); }
    void SetBackgroundColor(DWORD color) { dwBackgroundColor = color; }

    // Clamped to 0.5 .. 3.0 into the overall and the three channel values.
    void SetGamma(float gamma);
    void SetGammaR(float gamma);
    void SetGammaG(float gamma);
    void SetGammaB(float gamma);
    void GetGamma(float* out) const;
    // The ramp of the current gamma values; set on the device when there is one.
    void BuildGammaRamp(D3DGAMMARAMP* ramp) const;

    void StartBlendIn() { bBlendIn = 1; }
    void UpdateBlend();
    void StartShake(const EShakeParams* params, const D3DXVECTOR3* origin);
    void StartObjectShake(const EObjectShakeParams* params, HOBJECT object);
    void UpdateShakes();
    void StopShakes();
    void OnEnterWorld() { StopShakes(); }
    void OnExitWorld() { StopShakes(); }
    void PushMatrices();
    void PopMatrices();

    void MoveToObject(const char* name, float seconds);
    void UpdateMoveToObject();
    void LookFromObject(const char* name, const char* socket, float seconds, bool character);
    void UpdateLookFromObject();
    void SetObjectToLookAt(const char* name, float seconds);
    void SyncMouseLook();
    void UpdateListener();
    // Drops the handles of a record that is being deleted.
    void ForgetObject(HOBJECT h);

    void Save(FILE* file);
    void Load(FILE* file);

    ECameraShakeState ShakeState;
    BYTE bBlendIn;
    float fBlend;
    float fFovFactor;
    ERotation Rotation;
    ERotation Transform;
    float fListenerTimer;
    float fGamma, fGammaR, fGammaG, fGammaB;
    D3DXVECTOR3 vWorldUp;
    BYTE bOrtho;
    float fOrthoSize;
    BYTE bSavedOnly1;
    D3DXVECTOR3 vSavedOnly;
    float fSavedOnly1, fSavedOnly2;
    float fFrameTime;
    ERotation SavedRotation, SavedTransform;
    BYTE bMoveTo;
    D3DXVECTOR3 vMoveFrom;
    ERotation MoveFromRotation;
    float fMoveTime, fMoveElapsed;
    HOBJECT hMoveTo;
    BYTE bLookFrom;
    HOBJECT hLookFrom;
    char szLookFromSocket[64];
    float fLookFromTime;
    D3DXMATRIX matProj;
    D3DXMATRIX matView;
    D3DXMATRIX matWorld;
    DWORD dwBackgroundColor;
    D3DXVECTOR3 vPos, vDir, vRight, vUp, vAt;
    float fSavedOnly3, fSavedOnly4;
    BYTE bSavedOnly2;
    float fFarZ;
    BYTE bLookAt;
    char szLookAtObject[64];
    float fLookAtTime;
    D3DXVECTOR3 vFarCorners[4];

private:
    void ApplyGammaRamp();
    void StopScriptedModes();
    void UpdateShakeAxes(ECameraShakeAxes* axes, const float* amplitudes, const float* periods, float range,
                         const D3DXVECTOR3& origin, bool objectShake);
    float ShakeDistanceFactor(float range, const D3DXVECTOR3& origin, bool screen) const;
    void WriteShakeState(FILE* file) const;
    void ReadShakeState(FILE* file);
};

extern ECamera Camera;

// Cover mode: at a cover marker the first-person hero hides and a skinned body of the
// active hero takes his place behind the marker, seen over its shoulder. The body walks
// along the marker, crouches, leans out at open ends, peeks and aims around a corner,
// rises to shoot over low cover, reloads, changes weapons and grimaces at near misses.
// While m_bOn is set the hero controller runs Update instead of its own movement.
#pragma once

#include "app/Rotation.h"
#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

struct dsc;
struct SegmentHit;
class ESkinMesh;

// Body states (m_dwState).
enum : DWORD {
    STICK_ENTERING = 0,
    STICK_STANDING = 1,
    STICK_WALK_LEFT = 2,
    STICK_WALK_RIGHT = 3,
    STICK_RISE_LEFT = 4,
    STICK_RISE_RIGHT = 5,
    STICK_SHOOT_OVER_LEFT = 6,
    STICK_SHOOT_OVER_RIGHT = 7,
    STICK_AIM_LEFT = 8,
    STICK_AIM_RIGHT = 9,
    STICK_STEP_OUT_LEFT = 10,
    STICK_STEP_OUT_RIGHT = 11,
    STICK_RELOAD = 12,
    STICK_CHANGE_LOWER = 13,
    STICK_CHANGE_RAISE = 14,
};

class CStick {
public:
    static constexpr DWORD MARKER_FLAG = 0x2000;
    static constexpr float BODY_DEPTH = 12.0f;  // body distance from the marker centre
    static constexpr float END_MARGIN = 18.0f;  // travel = half width - this
    static constexpr float WALK_STANDING = 128.0f;
    static constexpr float WALK_CROUCHED = 86.0f;
    static constexpr float LEAVE_DISTANCE = 24.0f; // the hero steps back this far on leaving
    static constexpr float SCOPE_FOV_SUPER = 0.24f;
    static constexpr float SCOPE_FOV_XM8 = 0.65f;
    static constexpr float SCOPE_FOV = 0.45f;

    CStick() = default;
    ~CStick() = default;

    // --- Lifecycle (the hero controller and the game controller) ---
    void OnEnterWorld();
    void Unload();
    void SwitchCharacterTo();
    void On(HOBJECT marker);
    void Off();
    void Update();
    void RenderHint();
    void ReadGunSocket();
    bool IsCrosshairVisible() const;

    // --- Events ---
    void ReactToBulletImpact(const D3DXVECTOR3* impact);
    void ReactToShot(const D3DXVECTOR3* origin);
    void OnHit(const dsc* weapon, const SegmentHit* hit, HOBJECT shooter);
    void StartDeathPhysics();
    void DeathCamera();
    void PlayReload();
    void PlayWeaponChange1();
    void PlayWeaponChange2();
    void SetRecoilStrong() { m_fRecoil = 0.2f; }
    void SetRecoilWeak() { m_fRecoil = 0.1f; }

    // --- Steps of the update (public for tests) ---
    void ProbeOpenings();
    bool ProbeCover(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c);
    void HandleInput();
    void UpdateShootingPose();
    void UpdateStates();
    void UpdatePeekBlend();
    void UpdateAimLift();
    void UpdateSpine();
    void ResetPose();
    void UpdateCameraOffsets();
    void UpdateCamera();
    D3DXVECTOR3 ClampToCameraDistance(const D3DXVECTOR3& position) const;
    D3DXVECTOR3 CameraCollision(const D3DXVECTOR3& position);
    void UpdateZoom();
    void ReadWeaponSocket();
    void UpdateActionDetection();
    void SetAnimation(const char* base, bool loop, float blend);
    // The body's full clip name for a base name at the current height, side and weapon.
    void AnimationName(const char* base, char* out, size_t size) const;
    void RandomGrimace();
    void SetFaceNotTalking();
    void SetFace(const char* name, bool loop);
    ESkinMesh* BodySkin() const;

    // --- Fields ---
    BYTE m_bOn = 0; // cover mode on
    BYTE m_bTargetKey = 0, m_bCheckpointKey = 0;
    BYTE m_bShowHint = 0;
    float m_fRecoil = 0.0f;
    float m_fFaceTime = 0.0f;
    float m_fSinceGrimace = 0.0f;
    BYTE m_bGrimacing = 0;
    float m_fAimLift = 0.0f;
    BYTE m_bLookLeft = 0, m_bLookRight = 0;
    float m_fLookLeft = 0.0f, m_fLookRight = 0.0f;
    float m_fAimRise = 0.0f;
    float m_fCameraLiftTarget = 0.0f, m_fCameraLift = 0.0f;
    ERotation m_SavedCamera;
    double m_dSavedYaw = 0.0, m_dSavedPitch = 0.0, m_dSavedRoll = 0.0;
    BYTE m_bWalkLeft = 0, m_bWalkRight = 0;
    BYTE m_bOpenLeftHigh = 0, m_bOpenRightHigh = 0, m_bOpenLeftLow = 0, m_bOpenRightLow = 0;
    BYTE m_bTallCover = 0;
    BYTE m_bLowCover = 0;
    char m_szAnim[64] = {};
    BYTE m_bAnimLoop = 0;
    HOBJECT m_hMarker = nullptr;
    D3DXVECTOR3 m_vUp{0, 1, 0};
    D3DXVECTOR3 m_vOut{0, 0, 1};
    D3DXVECTOR3 m_vSide{1, 0, 0};
    D3DXVECTOR3 m_vFacing{0, 0, -1};
    HOBJECT m_hCameraBox = nullptr;
    D3DXVECTOR3 m_vBase{0, 0, 0};
    float m_fDepth = BODY_DEPTH;
    float m_fHalfWidth = 0.0f, m_fHalfDepth = 0.0f, m_fHalfHeight = 0.0f;
    float m_fTravel = 0.0f;
    float m_fOffset = 0.0f;
    float m_fPeek = 0.0f;
    ERotation m_BodyRot;
    D3DXVECTOR3 m_vCameraPos{0, 0, 0};
    float m_fCameraDist = 0.0f;
    float m_fCollisionDist = 0.0f;
    float m_fFrameTime = 0.0f;
    float m_fCrossX = 0.0f, m_fCrossY = 0.0f;
    BYTE m_bChangeDone = 0;
    BYTE m_bPeekZoom = 0;
    float m_fPeekZoom = 0.0f;
    HOBJECT m_hBody = nullptr;
    BYTE m_bLeftSide = 0;
    BYTE m_bScoped = 0;
    D3DXVECTOR3 m_vEye{0, 0, 0};
    D3DXVECTOR3 m_vGunPos{0, 0, 0};
    D3DXVECTOR3 m_vMuzzle{0, 0, 0};
    D3DXVECTOR3 m_vAimPoint{0, 0, 0};
    DWORD m_dwState = STICK_ENTERING;
    D3DXVECTOR3 m_vPose{0, 0, 0};
    D3DXVECTOR3 m_vPivot{0, 0, 0};
    BYTE m_bSniper = 0;
    BYTE m_bCrouched = 0;
    D3DXVECTOR3 m_vLeftEnd{0, 0, 0}, m_vRightEnd{0, 0, 0};
    D3DXVECTOR3 m_vLeftOuter{0, 0, 0}, m_vRightOuter{0, 0, 0};
    float m_fTime = 0.0f;
    D3DXVECTOR3 m_vHead{0, 0, 0};
    BYTE m_bHeadSocketReported = 0; // a body without its head socket is reported once per cover
    BYTE m_bCanPeekRight = 0, m_bCanPeekLeft = 0, m_bCanShootOver = 0;
    double m_dYaw = 0.0, m_dPitch = 0.0, m_dRoll = 0.0; // look angles copied for the spine

private:
    void CreateBody();
    void DeleteBody();
    void Crouch(bool toggle);
    void StandUp();
    void RestartAnimation();
    void WalkTowards(bool left);
    void PlaceAtMarker(HOBJECT marker);
    void ApplyLookLimits();
    void UpdateCameraLift(D3DXVECTOR3* pivot);
    void SpineFollowsAim();
    void SetState(const char* base, bool loop, float blend, DWORD state);
};

extern CStick Stick;

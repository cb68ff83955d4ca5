// The first-person hero: his two collision bodies, position, velocity, view and timers,
// and each frame the one control mode that runs (ladder, free flight, kill camera, cover
// mode or walking). Beside it the shared block PlayerState with the hero flags,
// health, aim energy and play statistics that the whole game reads.
#pragma once

#include <cstddef>
#include <cstdio>

#include "app/Rotation.h"
#include "engine/ObjectRecord.h"
#include "engine/SegmentQuery.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

struct dsc;
struct strSound;

// The active hero, health, permissions and statistics. Saved games carry it as its 80
// bytes, field by field, so its layout is a file format.
struct PlayerState {
    BYTE m_bHero = 1; // active hero, 0 or 1
    BYTE m_bCombatMode = 0;
    BYTE m_bSprintAllowed = 1;
    BYTE m_bJumpAllowed = 1;
    BYTE m_bHighJump = 0;
    BYTE m_bStickAllowed = 1;
    BYTE m_bDead = 0;
    BYTE m_bGameOver = 0; // the mission failed without death
    DWORD m_dwGameOverReason = 0;
    float m_fHealth = 100.0f;
    float m_fMaxHealth = 100.0f;
    float m_fAimEnergy = 1.0f; // 0..1, the weapon-aim target mode
    DWORD m_dwUnused[3] = {};
    float m_fLevelTime = 0.0f;
    DWORD m_dwShotsLevel = 0;
    DWORD m_dwShotsTotal = 0;
    DWORD m_dwHitsLevel = 0;
    DWORD m_dwHitsTotal = 0;
    DWORD m_dwGunKillsLevel = 0;
    DWORD m_dwGunKillsTotal = 0;
    DWORD m_dwKillsLevel = 0;
    DWORD m_dwKillsTotal = 0;
    DWORD m_dwHeadHitsLevel = 0;
    DWORD m_dwHeadHitsTotal = 0;
};
static_assert(sizeof(PlayerState) == 80);
static_assert(offsetof(PlayerState, m_bCombatMode) == 1 && offsetof(PlayerState, m_bDead) == 6 &&
              offsetof(PlayerState, m_bGameOver) == 7 && offsetof(PlayerState, m_dwGameOverReason) == 8);
static_assert(offsetof(PlayerState, m_fHealth) == 12 && offsetof(PlayerState, m_fMaxHealth) == 16 &&
              offsetof(PlayerState, m_fAimEnergy) == 20 && offsetof(PlayerState, m_dwUnused) == 24);
static_assert(offsetof(PlayerState, m_fLevelTime) == 36 && offsetof(PlayerState, m_dwShotsLevel) == 40 &&
              offsetof(PlayerState, m_dwHitsLevel) == 48 && offsetof(PlayerState, m_dwGunKillsLevel) == 56 &&
              offsetof(PlayerState, m_dwKillsLevel) == 64 && offsetof(PlayerState, m_dwHeadHitsLevel) == 72 &&
              offsetof(PlayerState, m_dwHeadHitsTotal) == 76);

extern constinit PlayerState g_PlayerState;


// Writes and reads PlayerState field by field (80 bytes).
bool WritePlayerState(FILE* file, const PlayerState& state);
bool ReadPlayerState(FILE* file, PlayerState* state);

class CPlayer {
public:
    // Speeds, units per second.
    static constexpr float WALK_SPEED = 160.0f;
    static constexpr float RUN_SPEED = 280.0f;
    static constexpr float RUN_SPEED_COMBAT = 380.0f; // hero 1 in combat mode
    static constexpr float CROUCH_SPEED = 120.0f;
    static constexpr float CROUCH_SPEED_HERO0 = 90.0f;
    static constexpr float JUMP_SPEED = 230.0f;
    static constexpr float HIGH_JUMP_SPEED = 460.0f;
    static constexpr float BEZIER_WALK_SPEED = 110.0f;
    static constexpr float BEZIER_RUN_SPEED = 240.0f;
    static constexpr float GRAVITY = 640.0f;
    static constexpr float MAX_FALL_SPEED = 6400.0f;
    static constexpr float SAFE_FALL = 256.0f;    // a fall this high costs nothing
    static constexpr float FALL_DAMAGE = 0.65f;   // per unit beyond
    static constexpr float NO_FALL = -100000000.0f; // fall start after a jump or a teleport
    static constexpr float EYE_STANDING = 46.0f;
    static constexpr float EYE_CROUCHED = 20.0f;
    static constexpr float USE_DISTANCE = 128.0f;
    static constexpr float LADDER_CLIMB_SPEED = 32.0f;
    static constexpr float LADDER_SLIDE_SPEED = 256.0f;
    static constexpr DWORD FRAME_HERO = 150; // the hero acts from this world frame

    CPlayer();
    virtual ~CPlayer() = default;

    // --- Lifecycle (the game controller) ---
    void OnEnterWorld();
    void OnExitWorld();
    void Update();
    void Render() {}
    void SwitchCharacterTo();
    bool Save(FILE* file);
    // Reads the block into a copy; a damaged block says so and changes nothing.
    bool Load(FILE* file);
    void PlaceAtStart();
    void TeleportTo(const D3DXVECTOR3* position);
    void RestartWorld();
    void SetCombatMode(bool on);
    bool IsHeroObject(HOBJECT h) const;

    // --- Script actions ---
    void SetMouseInertia(float inertia) { m_fMouseInertia = inertia; }
    void SetMovementRadius(float radius);
    void ClearMovementRadius() { m_bMovementRadius = 0; }
    void StartBezierWalk(const char* name, bool running);
    void StopBezierWalk();
    void StartCountdown(HOBJECT action);
    void ClearCountdown();
    void UpdateCountdown();

    // --- Movement and input ---
    void HandleInput();
    void HandleInputKeys();
    // The developer switches and the hint and objective keys (cover mode uses them too).
    void HandleDeveloperKeys();
    void UpdateMovement();
    void PhysicsUpdate();
    void SetCrouch(bool crouch);
    bool CanStandUp();
    void TriggerFloorAction();
    void DetectFloorMaterial();
    void ApplyMovementRadius(D3DXVECTOR3* target);
    void BezierWalk();
    void FlyModeUpdate();
    void FlyModeCamera();
    void PlayFootstep();
    void UpdateStamina();
    // The footstep file for a floor material, foot and index 1..5.
    static void FootstepFile(DWORD material, bool left, int index, char* out, size_t size);

    // --- View ---
    void UpdateMouseLook();
    void MouseLook();
    void AdjustCamera();
    void UpdateSprintSway();
    // The sprint sway between key `key` (taken modulo the 25 keys) and the next, at
    // f = 0..1 of the way.
    struct SwayPose {
        D3DXVECTOR3 offset;
        float pitch, yaw, roll;
    };
    static SwayPose SprintSwayKey(DWORD key, float f);

    // --- Health, damage and death ---
    void HandleHealth(float delta, int unused1 = 0, int unused2 = 0);
    void Hit(const D3DXVECTOR3* from, float damage);
    bool BulletHit(const dsc* weapon, const SegmentHit* hit, HOBJECT shooter);
    void ExplosionDamage(const D3DXVECTOR3* position, float power);
    void HandleDeath(int unused1 = 0, int unused2 = 0);
    void UpdateDeath();
    // Ends a running kill camera and puts the camera back at the hero's eye (death, load).
    void EndKillCamera();
    void DeathCamera();
    void PlayJumpVoice();
    void PlayFallVoice();
    void PlayBreathVoice(DWORD k);
    void PlayOuchVoice();
    // The voice file of a hero: kind "jump", "fall", "breath" or "ouch".
    static void VoiceFile(int hero, const char* kind, int index, char* out, size_t size);

    // --- View targets ---
    void UpdateActionDetection();
    void UpdatePickupDetection();
    void UpdateStickDetection();

    // --- Light exposure, noise, aim energy, laser sight ---
    void UpdateExposure();
    float ComputeLightLevel(const D3DXVECTOR3* point);
    void ComputeAmbient(const D3DXVECTOR3* point);
    float ComputeSkyLight(const D3DXVECTOR3* point, DWORD index);
    float ComputePointLight(const D3DXVECTOR3* point, HOBJECT light);
    float ComputeProjectorLight(const D3DXVECTOR3* point, HOBJECT projector);
    void UpdateAimEnergy();
    void UpdateLaserSight();

    // --- Ladders ---
    void DrabinaStart(HOBJECT ladder);
    void DrabinaHandleInput();
    void DrabinaUpdate();
    void DrabinaAdjustCamera();
    void DrabinaGetOn();
    void DrabinaGetOff();
    void DrabinaBeginGetOff();
    void PlayLadderStep();
    void PlayLadderSlide(bool on);

    // --- Fields, in the order the saved block and the readers know them ---
    DWORD m_dwSwayKey = 0;
    float m_fSwayKeyTime = 0.0f;
    D3DXVECTOR3 m_vSwayOffset{0, 0, 0};
    float m_fSwayPitch = 0.0f, m_fSwayYaw = 0.0f, m_fSwayRoll = 0.0f;
    float m_fSwayWeight = 0.0f;
    float m_fLadderStepTime = 0.0f;
    BYTE m_bLadderLeftStep = 0;
    strSound* m_pLadderSlideSound = nullptr; // the looping slide sound or null
    float m_fHeartbeatTime = 0.0f;
    BYTE m_bQuickSaveKey = 0, m_bCheckpointKey = 0;
    HOBJECT m_hLaserDot = nullptr;
    float m_fScopeSteadyTime = 0.0f;
    HOBJECT m_hVisibilityTestMarker = nullptr;
    float m_fExposure = 0.0f; // 0..1, how visible the hero is
    float m_fNoise = 0.0f;    // 0..1, noise the hero makes
    HOBJECT m_hLights[32] = {};
    DWORD m_dwNumLights = 0;
    BYTE m_bSkyLit = 0;
    DWORD m_dwAmbient = 0; // ARGB ambient colour of the floor object
    D3DXVECTOR3 m_vFloorHit{0, 0, 0};
    D3DXVECTOR3 m_vDeathCameraPos{0, 0, 0};
    ERotation m_DeathCameraRot;
    float m_fClimbPhase = 0.0f;
    BYTE m_bJumpKey = 0, m_bLightKey = 0;
    float m_fSpare = 0.0f;
    BYTE m_bSlotKey = 0, m_bZoomKey = 0;
    double m_dFrameTime = 0.0;
    float m_fFrameTime = 0.0f;
    double m_dTotalTime = 0.0;
    HOBJECT m_hActionObject = nullptr;
    HOBJECT m_hPickupObject = nullptr;
    HOBJECT m_hStickMarker = nullptr;
    // Set by the engine when the floor object or something moving near the hero changes;
    // kept in saved games, read by nobody.
    BYTE m_bSpare1 = 0;
    BYTE m_bSpare2 = 0;
    BYTE m_bJumping = 0;
    BYTE m_bMoveKey = 0;
    BYTE m_bResync = 0; // the next physics step only places the body
    float m_fJumpSoundTime = 0.0f;
    float m_fFootstepTime = 0.0f;
    BYTE m_bLeftFoot = 0;
    float m_fMaxSpeed = 0.0f;
    D3DXVECTOR3 m_vFloorObjectPos{0, 0, 0}, m_vFloorMove{0, 0, 0};
    DWORD m_dwFloorMaterial = 0;
    BYTE m_bSnap = 0;           // the body was placed, not moved
    DWORD m_dwForcedCrouch = 0; // frames the hero is made to crouch
    float m_fStrafeRoll = 0.0f;
    float m_fBobPhase = 0.0f;
    float m_fStamina = 1.0f;
    BYTE m_bExhausted = 0;
    BYTE m_bGroundContact[3] = {};
    DWORD m_dwContactIndex = 0;
    float m_fMovementRadius = 0.0f;
    D3DXVECTOR3 m_vMovementCentre{0, 0, 0};
    DWORD m_dwBezierPhase = 0; // 0 going to the path start, 1 on the path
    char m_szBezierPath[64] = {};
    double m_dBezierDistance = 0.0, m_dBezierLength = 0.0;
    D3DXVECTOR3 m_vBezierTarget{0, 0, 0};
    float m_fMouseInertia = 0.0f;
    float m_fOuchTime = 0.0f, m_fBreathTime = 0.0f;
    HOBJECT m_hCountdownTarget = nullptr;
    BYTE m_bMovementRadius = 0, m_bBezierWalk = 0, m_bBezierRun = 0;
    HOBJECT m_hHeroStanding = nullptr; // collision body prefabs\special\hero.x
    HOBJECT m_hHeroCrouched = nullptr; // collision body prefabs\special\hero_kuca.x
    BYTE m_bCrouching = 0;
    BYTE m_bOnGround = 1, m_bWasOnGround = 0;
    BYTE m_bRunning = 0, m_bMoving = 0, m_bMovingBack = 0, m_bStrafeLeft = 0, m_bStrafeRight = 0;
    float m_fEyeHeight = 0.0f;
    BYTE m_bSpare3 = 0;
    BYTE m_bDevKey1 = 0, m_bDevKey2 = 0, m_bDevKey3 = 0;
    float m_fFloorLevel = 0.0f;
    HOBJECT m_hHero = nullptr;        // the active body
    HOBJECT m_hFloorObject = nullptr; // the mesh or skinned object under the hero
    D3DXVECTOR3 m_vPos{0, 0, 0}, m_vPrevPos{0, 0, 0};
    D3DXVECTOR3 m_vVelocity{0, 0, 0};
    D3DXVECTOR3 m_vBoxHalfSize{16, 59, 16};
    ERotation m_ViewRot;
    D3DXVECTOR3 m_vForward{0, 0, 1}, m_vRight{1, 0, 0};
    BYTE m_bOnLadder = 0;
    D3DXVECTOR3 m_vLadderLine{0, 0, 0};
    float m_fLadderTop = 0.0f, m_fLadderBottom = 0.0f, m_fLadderTargetY = 0.0f;
    INT m_iLadderPhase = 0; // -1 getting on, 0 climbing, 1 getting off
    float m_fLadderLowered = 0.0f;
    ERotation m_LadderViewRot, m_LadderRot;
    D3DXVECTOR3 m_vLadderExit{0, 0, 0};
    BYTE m_bFirstUpdateDone = 0;
    ERotation m_LookAtRot;
    float m_fAimDistance = 0.0f;
    D3DXVECTOR3 m_vAimPoint{0, 0, 0};
    float m_fTimeSinceHit = 1.0f;
    float m_fTimeSinceExplosion = 5.0f;
    float m_fDeadTime = 0.0f;
    float m_fFallStartY = NO_FALL;
    BYTE m_bUseKey = 0, m_bStickKey = 0, m_bCrouchKey = 0;
    BYTE m_bCrouchToggle = 0;
    BYTE m_bCountdown = 0;
    float m_fCountdown = 0.0f;

private:
    void FirstUpdate();
    void UpdateAlive();
    void UpdateDead();
    void UpdateOnLadder();
    void UpdateNormalPlay();
    void LoadHeroMeshes();
    void CreateMarkerAndLaserDot();
    void DeleteWorldObjects();
    void MakeActiveBody(bool crouched);
    void PlaceBody(const D3DXVECTOR3& position);
    ERotation LookTarget(float dt);
    void KickWeapon(ERotation* weapon) const;
    void UpdateStrafeRoll(float dt);
    D3DXVECTOR3 HeadBob(const ERotation& view, float dt, float* bobX, float* bobY);
    void Land(float y);
    bool ChooseSpeed(float* speed);
    void ReadMovementKeys(float speed, bool onGround);
    // Use and cover keys; true when the hero went into cover.
    bool UseKeys();
    void WriteBlock(FILE* file) const;
    void ReadBlock(FILE* file, PlayerState* state, char* countdownTarget, size_t size);
    void RestoreBodiesAfterLoad(const char* countdownTarget);
};

extern CPlayer Player;

// True while a scripted view drives the camera (a forced look or a camera mode).
bool ScriptedCameraDrives();
// True while the cinematic bars are on.
bool CinematicBarsOn();
// The first hit of the segment through the segment-query manager; with stickMarkers
// only the cover markers' table is searched.
bool HeroSegmentHit(const D3DXVECTOR3& from, const D3DXVECTOR3& to, HitFilter filter, HOBJECT argument,
                    SegmentHit* hit, bool stickMarkers = false);

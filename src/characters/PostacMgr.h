// The character manager: character descriptions and their phases (scripts\postacie.txt
// and scripts\postacie\*.txt), the hat table (scripts\character_hats.txt), the alarm
// stimuli and the 256 live characters of a world, with the per-frame update, creation,
// deletion, voices and the characters' section of saved games.
//
// Description and phase fields are named after the keywords that fill them. Main thread only.
#pragma once

#include <cstdio>
#include <string>

#include "app/Rotation.h"
#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"
#include "player/ItemMgr.h"

struct SegmentHit;
struct SkinMeshHit;
struct EActionParams;
struct strSound;
struct strFXInstance;
struct strPath;
struct strPlace;
class IDirect3DVertexBuffer9;
class ESkinMesh;

// Table sizes and limits.
constexpr int MAX_POSTACIE = 256;          // live characters
constexpr int MAX_POSTAC_DSC = 128;        // character descriptions
constexpr int MAX_ALARM_EVENTS = 36;       // alarm stimuli
constexpr int MAX_HAT_MODELS = 8;          // hat table entries
constexpr int MAX_HATS = 8;                // hats of one entry
constexpr int MAX_PRELOADED_MODELS = 8;    // models kept loaded for later respawns
constexpr int MAX_POSTAC_NAME = 64;        // description, phase and character names (63 and the terminator)
constexpr int MAX_DSC_MODELS = 8;          // `model` lines of a description
constexpr int MAX_ANIM_SPEEDS = 64;        // `anim_speed` lines of a description
constexpr int MAX_HEALTH_PHASES = 8;       // `health_detect_faza` lines of a description
constexpr int MAX_FAZA_ANIMS = 8;          // `animacja` lines of a phase
constexpr int MAX_FAZA_LIST = 8;           // entries of one follow-up list of a phase
constexpr int MAX_ON_POSTRZAL = 6;         // on_postrzal0 .. on_postrzal5
constexpr int MAX_PATH_NODES = 128;        // node chain of a character's path
constexpr int MAX_PATH_POINTS = 388;       // points of a character's path
constexpr DWORD SUSPEND_DISTANCE = 36000;  // farther from the alarm point counts towards suspension
constexpr DWORD SUSPEND_COUNT = 3;         // more counted updates than this suspend a character
constexpr DWORD VIEW_LINES_FVF = 66;       // position and diffuse colour
constexpr DWORD LASER_RED = 0x400000;      // beam colour of `laser`
constexpr DWORD LASER_GREEN = 0x4000;      // beam colour of `laser_green`

// A follow-up list of a phase: up to eight phase names.
struct strFazaList {
    char szFaza[MAX_FAZA_LIST][MAX_POSTAC_NAME];
    DWORD dwCount;
};

// One phase of a description: a scripted state with what it does on entry and what
// follows it. Allocated on the heap, linked newest first.
struct strFaza {
    DWORD dwIndex; // order of creation within the description
    char szName[MAX_POSTAC_NAME];
    DWORD dwAnimacjaCount;
    char szAnimacja[MAX_FAZA_ANIMS][MAX_POSTAC_NAME];
    char szAnimacjaDn[MAX_POSTAC_NAME], szAnimacjaUp[MAX_POSTAC_NAME];
    char szAnimOnDeath[MAX_POSTAC_NAME], szAnimacjaFace[MAX_POSTAC_NAME];
    BYTE bBoss1Teleport, bBoss1Blink, bNiePrzerywaj, bLoop, bStatic, bShowWeapon, bObrotDoGracza;
    BYTE bNaPewnoTaAnimacja, bEstimateDokladnieDoMesha, bIgnorePartner, bEnemiesIgnoreMe;
    BYTE bRownajDoPodloza, bShutUp, bPartnerDeathIgnored, bFazaEstimate, bNoticePlayer, bRedAlert;
    BYTE bYellowAlert, bWymusStrzal, bHideWeapon, bDontLoseWeapon, bWylaczPostrzal, bBoss1Kula;
    BYTE bIgnoreGun, bIgnorePlayer, bBoss2NastepnaFaza, bBoss2Atak, bDontAlert, bCivilianOff;
    BYTE bZizCaptured, bNotSolid, bIgnoreGlowaGada, bPreserveSound, bSecurityReturn;
    BYTE bSecurityReturnStoi, bGameOverZizKilled, bGameOverCivilianKilled, bFixedRotation, bAlarm;
    float fVel;
    char szObrotDoMesha[MAX_POSTAC_NAME], szObrotDoPostaci[MAX_POSTAC_NAME];
    BYTE bResetSciezki;
    float fCzasTrwania;
    BYTE bBot, bFast;
    char szGoToSocket[MAX_POSTAC_NAME];
    BYTE bGoToCenter;
    char szDisableTexture[128];
    BYTE bNieSprawdzajPrzejechania;
    char szJedzieNa[MAX_POSTAC_NAME], szJedzieNaSocket[MAX_POSTAC_NAME];
    char szBezier[MAX_POSTAC_NAME]; // `bezier` or `bezier_once`
    BYTE bBezierContinue, bBezierOnce, bBezierFlight;
    BYTE bGhost, bNoInterpolation, bForceDisplay, bNoShadow;
    char szAttachSocket[MAX_POSTAC_NAME], szAttach[256];
    BYTE bPostrzal;
    char szSet[MAX_POSTAC_NAME], szUnset[MAX_POSTAC_NAME], szAction[MAX_POSTAC_NAME];
    char szSetFaza0[MAX_POSTAC_NAME], szSetFaza0Postac[MAX_POSTAC_NAME];
    char szSetFaza1[MAX_POSTAC_NAME], szSetFaza1Postac[MAX_POSTAC_NAME];
    char szStrzal[MAX_POSTAC_NAME];     // character to shoot at
    char szStrzalMesh[MAX_POSTAC_NAME]; // object of `strzal_mesh` or `strzal_raz_mesh`
    char szRakietaSocket[MAX_POSTAC_NAME], szRakieta[MAX_POSTAC_NAME];
    BYTE bSelfDelete, bStrzalRaz, bZabij, bOdepchnijGracza, bPatrol, bEstimateDoGracza;
    BYTE bEstimateKryjowka, bEstimateOdGracza, bEstimateDoStrzalu, bEstimateKluczy, bEstimateBok;
    BYTE bEstimateRight, bEstimateLeft;
    char szEstimateDoMesha[MAX_POSTAC_NAME]; // also `estimate_dokladnie_do_mesha`
    char szEstimateDoPostaci[MAX_POSTAC_NAME], szEstimateDoSticka[MAX_POSTAC_NAME];
    float fEstimatePrzod;
    BYTE bPoziomySkretDoGracza, bPionowySkretDoGracza, bMozeStrzelacWWezle, bGryzie, bGunDoGracza;
    BYTE bStrzalSlepy, bExplode, bImmortal;
    float fForceSpeed, fModObrotu, fModY, fModKier, fModRot;
    float fStrzal; // shooting value of `strzal` or `strzal_mesh`
    float fObrot;
    char szObrotPionDoGracza[MAX_POSTAC_NAME];
    strFazaList OnKontakt, OnCameraCloser, OnKoniec, OnKoniecWidzi, OnShooting, OnCloser, OnCloserWidzi;
    char szRunToTarget[MAX_POSTAC_NAME], szRunToBezier[MAX_POSTAC_NAME];
    char szRunToAnim[MAX_POSTAC_NAME], szRunToFaza[MAX_POSTAC_NAME];
    float fDoGracza;
    char szOnReload[MAX_POSTAC_NAME];
    char szOnPostrzal[MAX_ON_POSTRZAL][MAX_POSTAC_NAME];
    float fPostrzalTime; // 0.25 unless an on_postrzalN line gives a positive time
    char szOnFreeLeft[MAX_POSTAC_NAME];
    float fOnFreeLeft; // chance, 0.25 unless given
    char szOnFreeRight[MAX_POSTAC_NAME];
    float fOnFreeRight;
    char szOnAnyHit[MAX_POSTAC_NAME];
    char szOnBrakJedzie[MAX_POSTAC_NAME];
    float fOnGraczBlizejNiz;
    char szOnGraczBlizejNiz[MAX_POSTAC_NAME];
    char szOnDeathActivate[MAX_POSTAC_NAME], szOnDeathDestroy[MAX_POSTAC_NAME];
    char szOnKoniecBezier[MAX_POSTAC_NAME];
    char szGlosButa0[128], szGlosButa1[128];
    float fOdstepGlosowButa, fZasiegGlosowButa;
    char szSound[128];
    float fSoundRadius;
    char szSound2D[128];
    char szPrint[128];
    char szSubtitle0[128], szSubtitle1[128];
    char szFX[MAX_POSTAC_NAME], szFXSocket[MAX_POSTAC_NAME];
    char szSay[MAX_POSTAC_NAME]; // `say` or `say_s`
    BYTE bSayS;
    char szDialogue[MAX_POSTAC_NAME], szDialogueActor1[MAX_POSTAC_NAME], szDialogueActor2[MAX_POSTAC_NAME];
    char szHeroDialogue[MAX_POSTAC_NAME];
    BYTE bStopDialogue;
    strFaza* pPrev; // towards the head of the list
    strFaza* pNext;
};

// A character description: one `postac` block.
struct strPostacDsc {
    char szAnimSpeedName[MAX_ANIM_SPEEDS][MAX_POSTAC_NAME];
    float fAnimSpeed[MAX_ANIM_SPEEDS];
    DWORD dwAnimSpeedCount;
    BYTE bUsed;
    char szName[MAX_POSTAC_NAME];
    BYTE bDebugPosition, bNoHud, bPartner, bFriend, bWeak, bZbrojny, bSilent, bBurst, bCivilian;
    BYTE bCamera, bBoss1, bGlobalIgnoreGun, bBoss2, bHero0, bHero1, bSecurity;
    BYTE bPreloaded; // its models and sounds went to the caches for later respawns
    BYTE bBlind;
    float fHeadShotMultiplier;
    INT iSoundCategory;
    char szModel[MAX_DSC_MODELS][256];
    DWORD dwModelCount;
    char szGlobalOnDeathDestroy[MAX_POSTAC_NAME], szGlobalOnDeathActivate[MAX_POSTAC_NAME];
    char szGlobalOnGraczDalejNizFaza[MAX_POSTAC_NAME];
    float fGlobalOnGraczDalejNiz;
    float fCorpseDisappearTime;
    BYTE bNieWyrzucajApteczki;
    char szWeapon[128];
    char szDisableTextureOnDeath[128];
    char szSocketBreath[MAX_POSTAC_NAME], szSocketEyes[MAX_POSTAC_NAME];
    char szAnimOnAlarm[MAX_POSTAC_NAME];
    char szSmiercGracza[MAX_POSTAC_NAME]; // `smierc_gracza` or `win`
    char szHealthDetectFaza[MAX_HEALTH_PHASES][MAX_POSTAC_NAME];
    float fHealthDetect[MAX_HEALTH_PHASES];
    DWORD dwHealthDetectCount;
    char szDefaultFaza[MAX_POSTAC_NAME];
    strFaza* pFazy; // newest phase first
    DWORD dwFazaCount;
    BYTE bForceFullDeathPhysics;
    float fDeadSoundRadius, fDeadVisRadius;
    char szSocketPapieros[MAX_POSTAC_NAME], szSocketWeapon[MAX_POSTAC_NAME], szSocketBlik[MAX_POSTAC_NAME];
    char szLaserSocket[MAX_POSTAC_NAME];
    DWORD dwLaserColor;
    float fHP;
    float fOdlegloscKontaktu;
    float fKatKontaktu; // radians
    BYTE bDeaf, bNiePatrzNaGracza, bNieKrwaw, bNieWspinaj, bNieZostawiajGana, bPlamaKrwi;
    BYTE bGrajDzwiekSmierci, bWeryfikujPoSejwie, bSmokeOnHit, bExplosionOnDeath, bKickSpineOnDeath;
    BYTE bNieRozsuwaj, bDestroyOnDeath;
};

// The hats that may go on one body model.
struct strHatModel {
    char szModel[256];
    char szSocket[MAX_POSTAC_NAME];
    char szHats[MAX_HATS][256];
    DWORD dwHatCount;
};

// One sound or sight stimulus of the alarm system.
struct strAlarmEvent {
    BYTE bUsed;
    D3DXVECTOR3 vPos;
    float fHearRadius;  // heard through walls within it
    float fLineRadius;  // heard within it when the segment to the listener is free
    float fSightRadius; // seen within it in front of the character when the segment is free
    BYTE bKind;         // 1 for hits, deaths and the call for guards
    BYTE bHeard;
    BYTE bAlarming;
    DWORD dwUpdatesLeft;
};

// One character slot; all fields start at zero when the slot is taken.
struct strPostac {
    // Identity and links.
    INT iSlot;
    BYTE bUsed;
    strPostacDsc* pDsc;
    BYTE bFakeHero; // the "_fake_hero" marker that stands at the camera
    strSound* pSound; // own positional sound
    float fSoundRadius;
    BYTE bFriend, bPartner, bWeak;
    BYTE bCivilian, bCamera, bSecurity;
    BYTE bHero0Char, bHero1Char; // stands for hero 0 or hero 1 in scripted scenes
    BYTE bBoss1, bBoss2;
    HOBJECT pSocketObject; // the hat, on the body socket below
    char szSocketObjectSocket[MAX_POSTAC_NAME];
    BYTE bInitialized;
    BYTE bModelCreated;
    BYTE bFixedModel; // respawn: the description's first model only
    char szWeaponOverride[MAX_POSTAC_NAME];
    BYTE bNoHat;
    BYTE bDeleteMe; // deleted at the end of the manager's update
    char szName[MAX_POSTAC_NAME];
    HOBJECT pModel;
    HOBJECT pHeldObject; // carried because of the phase's `attach`
    strItem* pWeapon;    // the held weapon item
    char szAttachedName[256];

    // Phase state.
    BYTE bEstimated;
    BYTE bFarPhaseDone;
    char szControlReturnFaza[MAX_POSTAC_NAME];
    D3DXVECTOR3 vControlSavedLook;
    BYTE bControl;
    BYTE bAlarmMode;
    HOBJECT hReturnMesh; // a security guard's post
    BYTE bPostAlerted;
    BYTE bEstimateDone;
    BYTE bAnimEndHandled;
    BYTE bNoRunAnim;
    float fAnimEndWait;
    strFaza* pActFaza;
    float fFazaTime;
    BYTE bPrevBotPhase, bPrevLoopPhase;
    BYTE bNoAnimation;

    // Suspension.
    DWORD dwFarUpdates;
    DWORD dwLaunchFailedFrame; // the manager's frame of the last failed goal search, 0 for none
    BYTE bSuspended;
    char szSuspendedFaza[MAX_POSTAC_NAME];
    float fWakeTimer;

    // Perception and alarm.
    BYTE bVisionDebug;
    float fTargetVisible;
    float fContactDistance;
    BYTE bLookingAround;
    float fAlarmSee;
    D3DXVECTOR3 vLastSeen;
    BYTE bAlarmed;
    DWORD dwActiveAlarm;
    DWORD dwAlarmLevel;
    float fAlarmTimer;
    float fAlarmHoldTimer;
    float fSeeTime;
    HOBJECT pTarget; // the hero's object, its cover body or another character's body
    D3DXVECTOR3 vTargetPoint;
    BYTE bTargetVisible;
    BYTE bSeesTarget;
    float fHeroSeenClock;
    D3DXVECTOR3 vAimPoint;
    D3DXVECTOR3 vAlarmPoint;
    float fRetargetTimer;
    D3DXVECTOR3 vEyePos, vEyeDir;
    float fDistToTarget;
    float fDistToHero;
    float fDistToCamera;
    BYTE bTargetInFront;
    BYTE bOnKontakt; // the contact test fired

    // Movement and paths.
    float fPathClock;
    D3DXVECTOR3 vBotHeading; // direction of a bot phase's last path movement
    BYTE bFleeing;
    D3DXVECTOR3 vPos;
    ERotation rotView, rot;
    D3DXVECTOR3 vMoveDir;
    D3DXVECTOR3 vLookDir;
    float fLastStep;
    BYTE bRiding;
    BYTE bOnPath;
    float fPathTime;
    float fPathWalked, fSpeed;
    BYTE bOnBezier;
    char szBezier[MAX_POSTAC_NAME];
    double dBezierPos, dBezierLength;
    strPath* pPathGraph;
    strPlace* pActPlace;
    DWORD dwPathNodes;
    strPlace* pPathNodes[MAX_PATH_NODES];
    DWORD dwPathPoints;
    D3DXVECTOR3 vPathPoint[MAX_PATH_POINTS];
    float fPointFactor[MAX_PATH_POINTS];
    DWORD dwActPoint;
    float fSegmentLength, fSegmentDone;
    strPlace* pTargetPlace;
    D3DXVECTOR3 vFinalPoint;
    D3DXVECTOR3 vTurnPoint;
    DWORD dwFloorSurface;
    char szFloorObject[MAX_POSTAC_NAME];
    BYTE bAimFlag;
    D3DXVECTOR3 vPrevFacing;
    BYTE bTurning;
    float fSpineYaw;
    D3DXVECTOR3 vLastWrittenPos, vLastWrittenDir;
    float fStride;
    // Run orders: the partner's and a character's.
    BYTE bPartnerRunning;
    BYTE bPartnerDoor;
    float fPartnerDoorTime;
    char szPartnerTarget[MAX_POSTAC_NAME], szPartnerBezier[MAX_POSTAC_NAME], szPartnerFaza[MAX_POSTAC_NAME];
    double dPartnerBezierLength;
    DWORD dwPartnerStage;
    BYTE bRunningToMesh;
    BYTE bRunToDoor;
    float fRunToDoorTime;
    char szRunToMesh[MAX_POSTAC_NAME], szRunToBezier[MAX_POSTAC_NAME];
    char szRunToFaza[MAX_POSTAC_NAME], szRunToAnim[MAX_POSTAC_NAME];
    double dRunToBezierLength;
    DWORD dwRunToStage;

    // Shooting.
    BYTE bReloading;
    BYTE bFiredThisFrame;
    BYTE bDisarmed; // a shot knocked the weapon out of the hands
    BYTE bDrawingShortWeapon;
    INT iDrawStage;
    float fRecoil;
    DWORD dwBlockedShots;
    BYTE bBotMayShoot;
    float fShotTimer;
    BYTE bLaserOn;
    INT iLaserBeam;
    D3DXVECTOR3 vWeaponPos;
    ERotation rWeaponRot;
    BYTE bWeaponPlaced;
    BYTE bPhaseShoots;
    float fAimSwayPhase, fAimKick;
    BYTE bAttackToken;
    INT iBurstShots;
    float fBurstWait;

    // Animation.
    char szAnim[MAX_POSTAC_NAME], szAnimUp[MAX_POSTAC_NAME], szAnimDn[MAX_POSTAC_NAME];
    BYTE bAnimLoop;
    BYTE bHiding;
    BYTE bStopped;
    strSound* pVoiceSound;
    float fAnimSpeedFactor;
    BYTE bWoundPlaying;
    float fWoundTimer;
    BYTE bLookAt;
    D3DXVECTOR3 vLookAtPoint;
    BYTE bTalking, bTalking2;
    D3DXVECTOR3 vPrevLeftFoot, vPrevRightFoot;
    float fAnimTimeLeft;
    float fTimeSinceTeleport;
    char szLastBodyAnim[MAX_POSTAC_NAME], szLastDnAnim[MAX_POSTAC_NAME], szLastUpAnim[MAX_POSTAC_NAME];
    INT iStepState;
    float fMoveSpeed;
    BYTE bRunBlocked; // a run order's way is blocked by another character
    char szUpperPose[MAX_POSTAC_NAME];
    INT iMoveAnim;
    INT dwRunAnimMode;
    float fRunModeTimer;
    float fLicznikZmianyAnimacjiGory;
    float fTimeSinceSpawn;
    BYTE iFootPlanted;

    // Health and death.
    BYTE bCorpseChecked;
    BYTE bDiedByAnim;
    float fOuchVoiceTimer, fRageVoiceTimer;
    BYTE bAlwaysRagdoll;
    BYTE bRagdoll;
    HOBJECT pProp; // a second attached object (the grenade in the hand), removed at death
    BYTE bDead, bGhost;
    float fTimeSinceDeath;
    float fHealth;

    // Stick (cover) mode.
    BYTE bCanThrowGrenade;
    INT iThrowStage, iThrowSide;
    float fThrowClock, fGrenadeTimer;
    INT iAggressionMode;
    BYTE bStickMode;
    HOBJECT pStickMarker, pPrevStickMarker;
    BYTE bGoingToStickMarker;
    DWORD dwStickState; // 13 while throwing a grenade
    BYTE bKneel, bLeftSide;
    BYTE bStickGraczZeZlejStrony;
    float fStanceTimer, fStickClock;
    float fStickTime;
    BYTE bForceOverTop;
    float fStickRadius;
    D3DXVECTOR3 vStickAnchor, vStickSide;
    BYTE bStickMozeStac;
    // The marker's geometry measured when it was chosen.
    float fStickHalfWidth, fStickStandOffset, fStickHalfDepth, fStickHalfHeight;
    D3DXVECTOR3 vStickBase, vStickRight, vStickForward;
    BYTE bStickLeftLow, bStickLeftHigh, bStickRightLow, bStickRightHigh;
    BYTE bStickOverTop;
    INT iStickGoalSide; // 0 the stand point on +right, 1 on -right

    // Bosses.
    INT iBoss2Stage;
    INT iBoss2Target; // the stage whose statue targets exist; -1 at creation
    BYTE bBoss2TargetsMade; // this run made them (a loaded boss has not: not saved)
    INT iBoss2Steps;
    HOBJECT pBoss2Target, pBoss2Target4;
    BYTE bBoss2Attack;
    INT iBoss2AttackKind;
    BYTE bBoss2AttackDone;
    BYTE bBossVulnerable;
    HOBJECT pBossAnchor;
    strFXInstance* pBall;
    D3DXVECTOR3 vBallTarget;
    float fSmokeTimer, fEyeGlowTimer;
    strSound* pTranceVoice;
    float fTranceGap;

    // Respawn.
    char szRespawnMarker[MAX_POSTAC_NAME];
    strPostacDsc* pSecurityDsc;
    HOBJECT hSecurityPlace;
    INT iSecurityCount;
    BYTE bKillCamera;       // `action_respawn_obe_after_death`: the kill camera follows its death
    BYTE bShootsOnlyAbove;  // `action_respawn_shoots_only_above`

    // Clocks of the dispatcher.
    float fTimeAlive;
    float fStepClock;
};

class CPostacMgr {
public:
    // --- Lifecycle and per-frame dispatch ---
    void OnEnterWorld();
    void OnExitWorld();
    void Update();
    // Debug drawing: character paths ("DrawCharacterPaths") and texts ("DebugCharacters").
    void Render();
    // The first used slot named name (A-Z folded), skipping dead ones with livingOnly.
    strPostac* FindCharacterByName(const char* name, bool livingOnly);
    // The character whose model is the object, or null.
    strPostac* FindCharacterByObject(HOBJECT h);
    // Deletes every dead character.
    void RemoveDeadCharacters();
    // Refreshes the hit zones of a shown body.
    void UpdateSkeleton(strPostac* character, bool force);
    void StartSuspended(strPostac* character);
    void StopSuspended(strPostac* character);
    void WakeFromSuspended(strPostac* character);
    void UpdatePostac(strPostac* character);
    void BotUpdate(strPostac* character);
    void UpdateDrawWeapon(strPostac* character);
    void UpdateEstimateOnly(strPostac* character);
    void DrawPathPoints(strPostac* character);
    void DrawDebugInfo(strPostac* character);
    // One used character's part of Update, and the one update function its state picks.
    void UpdateSlot(strPostac& character);
    void DispatchUpdate(strPostac& character);
    // The end of an ordinary update that stops early: hit zones, weapon objects, laser.
    void FinishUpdate(strPostac* character);
    // Turns the character and writes its body's position (not while riding or on a bezier).
    void PlaceBody(strPostac* character);
    // Counts a far update; true when the character is to be suspended now.
    bool CountTowardsSuspension(strPostac* character, bool maySuspend);

    // --- Descriptions and hats ---
    // Reads scripts\postacie.txt, makes the "_fake_hero" description, then reads every
    // scripts\postacie\*.txt in name order.
    void LoadDescriptions();
    // Reads one description file; a missing file reads nothing.
    void ParseDescriptionFile(const char* path);
    strPostacDsc* AllocDescription();
    strPostacDsc* FindDescription(const char* name);
    strFaza* AddFaza(strPostacDsc* description);
    strFaza* FindFaza(strPostacDsc* description, const char* name);
    // Frees every phase and every description slot.
    void FreeDescriptions();
    void LoadHats();
    void ClearHats();
    void ApplyHat(strPostac* character);
    // The hat table's entry of a body model, or null.
    const strHatModel* HatEntryFor(const char* bodyFile) const;
    // The hat model on the entry's socket of the character's body.
    void PutOnHat(strPostac* character, const strHatModel& entry, const char* hat);

    // --- Phases ---
    // Switches the character to the named phase of its description.
    void SetFaza(strPostac* character, const char* phase);
    void SetFazaByName(const char* name, const char* phase);
    void SetFazaBot(strPostac* character, strFaza* phase);
    void EndPhase(strPostac* character);
    void CheckAnimationEnd(strPostac* character);
    const char* RandomOnKoniec(strPostac* character);
    const char* RandomOnKoniecWidzi(strPostac* character);
    const char* RandomOnCloser(strPostac* character);
    const char* RandomOnCloserWidzi(strPostac* character);
    bool HasOnKontakt(const strPostac* character) const;
    void ControlOn(strPostac* character);
    void ControlOff(strPostac* character);
    bool SetBotStoi(strPostac* character);
    // One pass of SetFaza; true when a `patrol` phase found no path and the default
    // phase is to be entered instead.
    bool EnterFaza(strPostac* character, const char* phase);
    bool RefusedByAlarm(strPostac* character);
    void ApplyEntryMarks(strPostac* character, strFaza* phase);
    void PrepareEntry(strPostac* character, strFaza* phase);
    // go_to_center and go_to_socket: the character stands at the point, off its path.
    void MoveToPhasePoint(strPostac* character, const D3DXVECTOR3& point);
    // Placement, animation, ghost, weapon, carried object, shots and effect of the phase;
    // false when the phase made the character a ghost.
    bool PlaceForPhase(strPostac* character, strFaza* phase);
    void AttachPhaseObject(strPostac* character, const strFaza* phase);
    // The held weapon is shown unless the phase has `hide_weapon`.
    void ShowWeaponForPhase(strPostac* character, const strFaza* phase);
    void StartPhaseFX(strPostac* character, const strFaza* phase);
    // Variables, actions, sounds, voices and dialogues of phase entry (not while loading).
    void RunPhaseScript(strPostac* character, const strFaza* phase);
    void RunPhaseEndings(strPostac* character, const strFaza* phase);
    void RaiseAlert(strPostac* character, const char* text, DWORD level);
    void ChooseStickGoal(strPostac* character, strFaza* phase);
    // The partner's following part of a bot phase; true when it decided the movement.
    bool PartnerFollows(strPostac* character);
    void PartnerWait(strPostac* character);
    // The current phase is over by its duration, its wait or its animation.
    bool PhaseOver(strPostac* character, const strFaza* phase);

    // --- Scripted movement: run orders, beziers, riding ---
    void TeleportCharacter(const char* name, const D3DXVECTOR3* position);
    void RunTo(const char* name, const char* target, const char* bezier, const char* phase, const char* anim);
    void PostacRunTo(strPostac* character, const char* target, const char* bezier, const char* phase,
                     const char* anim);
    void PartnerRunTo(const char* target, const char* bezier, const char* phase);
    void PartnerUpdateRunTo(strPostac* character);
    void UpdateRunTo(strPostac* character);
    void StartBezier(strPostac* character);
    void UpdateBezier(strPostac* character);
    void EndBezier(strPostac* character);
    void UpdateJazde(strPostac* character);
    // Puts the character on its path points; with botCheck a bot phase that walked the
    // other way less than 3 s ago stops instead.
    void StartPath(strPostac* character, bool botCheck);
    // A run order of the character or, with partner, the partner's.
    void GiveRunOrder(strPostac* character, bool partner, const char* target, const char* bezier,
                      const char* phase, const char* anim);
    // Searches the path to the goal for a run order and appends the goal.
    void PlanRunPath(strPostac* character, bool partner, const D3DXVECTOR3& goal);
    // Starts the run order's walk along its points, also where the search gave no path.
    void StartRunPath(strPostac* character);
    void UpdateRunOrder(strPostac* character, bool partner);
    void RunPathLeg(strPostac* character, bool partner);
    void RunBezierLeg(strPostac* character, bool partner);

    // --- Path following, turning and positioning ---
    void FollowPath(strPostac* character);
    // The break-off tests of a passed path point: true when the walk should end there.
    bool PathBreakOff(strPostac* character);
    void UpdateRotation(strPostac* character);
    void ComputeTurn(strPostac* character);
    void TurnTowards(strPostac* character);
    bool StartTurnAround(strPostac* character);
    // Writes position and orientation to the body, each only when it changed.
    void SetPosition(strPostac* character, const D3DXVECTOR3* position, const ERotation* orientation);
    // True when a resting door lies on the segment; it is opened for the partner side or
    // when enemies may open it.
    bool TestDoorAhead(const D3DXVECTOR3* from, const D3DXVECTOR3* to, bool partnerSide);
    // Moves the point onto the floor below it; the floor's surface material, 0 without.
    DWORD ProbeFloor(strPostac* character, D3DXVECTOR3* point);
    void ResetPath(strPostac* character);
    void ResetStride(strPostac* character) { character->fStride = 0.0f; }
    float DistancePlayerToObject(const char* name);

    // --- Animation, look control and foot steps ---
    // The animation the body has for the name: with the held weapon's suffix, else the
    // first item suffix the body has, else the name. A buffer of the manager, valid
    // until the next call.
    const char* FindAnimation(strPostac* character, const char* name);
    void MakeAnimationName(strPostac* character, char* out, size_t size, const char* name);
    // Plays the body animation the name finds once, recorded as the current one, with the
    // head refreshed; false (and nothing plays) when the body lacks it.
    bool PlayBodyAnimOnce(strPostac* character, const char* name, double blend);
    // The same for a name FindAnimation already gave.
    void StartBodyAnimOnce(strPostac* character, const char* found, double blend);
    void SetAnimSpeed(strPostac* character, const char* name);
    // Starts the current phase's animations; with keep a playing namesake is kept.
    void SetAnimation(strPostac* character, bool keep);
    void SetUpperBodyAnim(strPostac* character, float waitSeeing, float waitNotSeeing);
    void ChooseMoveAnimation(strPostac* character, bool force);
    // True when the caller should not move the character this frame. The last argument
    // is passed by the callers and not used.
    bool UpdateRunAnimation(strPostac* character, bool force, bool slow, bool unused = false);
    void BotStand(strPostac* character);
    void UpdateWalkAnimAndSteps(strPostac* character);
    // The distance the character moves this frame.
    float UpdateFootsteps(strPostac* character);
    // The horizontal movement of the planted foot in body space; a metal floor rings.
    float FootDrivenStep(strPostac* character);
    void SetHeadAnimation(strPostac* character);
    void SetHeadSilent(strPostac* character);
    void LookAtPoint(strPostac* character, const D3DXVECTOR3* point);
    void UpdateLookAt(strPostac* character);
    void UpdatePozycjeGanow(strPostac* character);
    void GetShortGunSocket(strPostac* character, D3DXVECTOR3* position, ERotation* orientation);
    void UpdateAttachedObject(strPostac* character);
    void HideCrouching(strPostac* character);
    bool IsAnimationFinished(strPostac* character);
    void UpdateSolidity(strPostac* character);
    char m_szFoundAnim[MAX_POSTAC_NAME] = {};

    // --- Creation, deletion, respawn, preloading, voices ---
    strPostac* AllocCharacter(strPostacDsc* description);
    strPostac* AllocCharacterByName(const char* description);
    strPostac* CreateCharacter(const char* description, const D3DXVECTOR3* position, const ERotation* rotation);
    void CreateFakeHero();
    void InitCharacter(strPostac* character, const char* modelFile);
    void CreateCharacterModel(strPostac* character, const char* modelFile);
    // The item manager makes the weapon item, held by the character.
    void GiveWeapon(strPostac* character, const char* item);
    // The skinned body at the character's position, named after it.
    void CreateBody(strPostac* character, const char* file);
    // Body placement and laser of a character made by a respawn object.
    void PlaceRespawned(strPostac* character, const ERotation* rotation);
    void StartLaser(strPostac* character);
    void SetSecurityRespawn(strPostac* character, const EActionParams& params, const char* respawner);
    // The character speaks the file: its dialogue and voice stop, the new voice plays at
    // its head and the head talks.
    void Speak(strPostac* character, const char* file);
    void PreloadDescription(const char* description);
    void PreloadModel(const char* file);
    void ReleasePreloadedModels();
    void DeleteCharacter(strPostac* character);
    void DeleteAllCharacters();
    // Creates a character of the description at the respawner; it takes the
    // respawner's instance name.
    void RespawnCharacter(const char* description, const D3DXVECTOR3* position, const ERotation* rotation,
                          const char* phase, HOBJECT respawner);
    void PreloadEnemySounds();
    void PlayCharacterSound(strPostac* character, const char* file, float radius);
    void UpdateCharacterSoundVolume(strPostac* character);
    // The voice file of a line: voices\Rovu\, voices\Dazar\ or voices\Other\, the first
    // that has it; empty when none has. With variants a character keeps one of up to
    // three takes ("<label>.wav", "<label>a.wav", "<label>b.wav") by its slot.
    std::string FindVoiceFile(const strPostac* character, const char* label, bool useVariants) const;
    void SayLabel(strPostac* character, const char* label, bool subtitles, bool speaker);
    void SayByNearestCharacter(int hero, const char* file, const char* key);

    // --- Saved games ---
    // The characters' section: true when every byte was written.
    bool Save(FILE* file);
    // Re-creates the saved characters in the loaded world; false when the section is damaged.
    bool Load(FILE* file);

    // --- Hits, wounds and deaths ---
    // The hit operations are true when a character took the hit.
    bool BulletHit(const dsc* weapon, const SegmentHit* hit, HOBJECT shooter, DWORD unused, BYTE noAlarm);
    void BulletHitBoss(const dsc* weapon, const SegmentHit* hit, HOBJECT shooter, DWORD unused);
    bool BloodHit(const dsc* weapon, const SegmentHit* hit, HOBJECT shooter);
    // A knife stab kills the character (bosses and immortal phases excepted).
    void KnifeHit(strPostac* character);
    // Damage to every character within power x 1240 of the centre.
    void Explosion(const D3DXVECTOR3* centre, float power);
    // The death: source is where it came from, hitPoint and hitRecord where the body was
    // hit (each may be null); special is the taser's death.
    void KillCharacter(strPostac* character, const D3DXVECTOR3* source, const D3DXVECTOR3* hitPoint = nullptr,
                       const SkinMeshHit* hitRecord = nullptr, bool special = false, bool headShot = false,
                       bool knife = false);
    // A shot knocks the weapon out of the hands: health 1, the short weapon is drawn.
    void PlayWeaponHitAnim(strPostac* character);
    bool PlayWoundAnim(strPostac* character, DWORD bodyPart);
    void PlayOuchSound(strPostac* character, bool force);
    void PlayRageSound(strPostac* character);
    void RegenerateHealth(strPostac* character);
    // The death animations; false when the body lacks the one chosen.
    bool ChooseDeathAnimation(strPostac* character, bool headShot, bool curled);
    bool ChooseDeathAnimSpecial(strPostac* character, bool blocked);
    bool IsDeathSpaceBlocked(strPostac* character);
    bool IsFrontSpaceBlocked(strPostac* character);
    // Per-frame care of a dead body: corpses on top of each other and old ones go.
    void UpdateCorpse(strPostac* character);

    // --- Shooting ---
    void UpdateStrzal(strPostac* character);
    void StrzalWlasciwy(strPostac* character);
    void ResetBurst(strPostac* character);
    void UpdateAttackToken(strPostac* character);
    void UpdateAimSway(strPostac* character);
    void StartReload(strPostac* character);
    void UpdateLaserSight(strPostac* character);
    void FireRocket(strPostac* character, const char* socket, const char* target);
    // A phase's blow: the hero takes 40.
    void HitPlayer(strPostac* character);
    void UpdateRecoil(strPostac* character);

    // --- Looking at each other in a dialogue ---
    // The listener turns its head to the speaker; StopLookAt turns it back.
    void LookAtCharacter(strPostac* listener, strPostac* speaker);
    void StopLookAt(strPostac* character);

    // --- Senses, alarm and goals ---
    // A stimulus in the first free of the 36 slots (dropped silently when none is free);
    // it lives lifetime + 1 manager updates.
    void AddAlarmEvent(const D3DXVECTOR3* position, float hearRadius, float lineRadius, DWORD kind,
                       float sightRadius, DWORD lifetime, BYTE heard, BYTE alarming);
    void ClearAlarmEvents();
    // Once per manager update, after every character: frees the stimuli whose time ran out.
    void AgeAlarmEvents();
    // The target: the hero (or the cover body) or the nearest character of the other side.
    void ChooseTarget(strPostac* character);
    void TargetPlayer(strPostac* character);
    // Eyes, target point and line of sight, then the detected alarm level of this frame.
    void CheckVision(strPostac* character, bool justChosen);
    void UpdateTargetPoint(strPostac* character);
    void UpdateAimPoint(strPostac* character);
    bool CanSeePoint(strPostac* character, const D3DXVECTOR3* point, HOBJECT target, const D3DXVECTOR3* from);
    void HearAlarmEvents(strPostac* character);
    bool SeeAlarmEvents(strPostac* character, bool alarmingOnly);
    // The alarm states 0 (calm), 1 (looking around) and 3 (alarmed); true on a change.
    bool CheckZizSeeing(strPostac* character);
    bool UpdateZizSeeingAlarm(strPostac* character);
    void ZizSeeingCallGuards(strPostac* character);
    void SetAlarm0(strPostac* character);
    void SetAlarm1(strPostac* character);
    void UpdateZizSeeingZmienNa3(strPostac* character);
    // The update of a character driven by its alarm state.
    void UpdatePostacZizSeeing(strPostac* character);
    // True when the character came close to what it is after and switched phase.
    bool UpdateKontakt(strPostac* character);
    bool IsBackToPlayer(const strPostac* character) const;
    bool IsPointBehindEyes(const strPostac* character, const D3DXVECTOR3* point) const;
    float DistanceToTarget(const strPostac* character) const;
    float AngleToGoal(const strPostac* character) const;
    // Runs the phase's goal finder and starts the path, with fall-backs.
    void LaunchEstimated(strPostac* character);
    void EstimatePrzod(strPostac* character);
    void EstimateDoMesha(strPostac* character);
    void PathToMesh(strPostac* character, const D3DXVECTOR3* goal);
    void EstimateDoPostaci(strPostac* character);
    void EstimateDoGracza(strPostac* character);
    void EstimateDoGraczaBot(strPostac* character);
    void EstimateOdGracza(strPostac* character);
    void EstimateKryjowka(strPostac* character);
    void EstimateDoStrzaluSciezkami(strPostac* character);
    void EstimateDoStrzalu(strPostac* character);
    bool EstimateKluczy(strPostac* character);
    void EstimateBok(strPostac* character, DWORD maxNodes);
    void EstimateKroczek(strPostac* character, int side);
    void EstimateLeft(strPostac* character) { EstimateKroczek(character, -1); }
    void EstimateRight(strPostac* character) { EstimateKroczek(character, 1); }
    // One random step along the graph (phase keyword `patrol`).
    void StartPatrol(strPostac* character);
    bool HasFreeSide(const strPostac* character, int side) const;
    bool IsFreeLeft(const strPostac* character) const;
    bool IsFreeRight(const strPostac* character) const;
    // The segment from the point to the goal (raised by 96 unless the target is the hero
    // object) hits a static mesh other than the target; true without a target.
    bool IsLineBlocked(const D3DXVECTOR3* point, HOBJECT target, const D3DXVECTOR3* goal) const;
    bool IsSegmentBlocked(const D3DXVECTOR3* from, const D3DXVECTOR3* to) const;
    // The path to a stick marker's nearer stand point, with the marker's geometry kept
    // for stick mode; the run starts when a path was found.
    void EstimateDoStickMarker(strPostac* character, HOBJECT marker);
    void MeasureStickMarker(strPostac* character, HOBJECT marker) const;

    // --- Stick (cover) mode ---
    // Picks one of the three nearest usable markers of the character's graph (not the
    // excluded one) and starts the run to it.
    void ChooseStickMarker(strPostac* character, HOBJECT excluded);
    // Keeps the three nearest usable markers facing the alarm point in best and dist;
    // mode above 0 takes only markers nearer to the hero than the character, below 0
    // only farther ones. True when one was kept.
    bool FindBestStickMarker(strPostac* character, const strPath* path, int mode, HOBJECT best[3], float dist[3],
                             HOBJECT excluded);
    void EnterStickMode(strPostac* character);
    // Leaves the marker for another one, or stands up ("bot_stoi") or dodges ("bot_kluczy").
    void LeaveStickMode(strPostac* character, bool standUp);
    // Only the leaving itself: out of stick mode, the marker remembered as the last one
    // held, the path forgotten. A dying character leaves this way.
    void ClearStickMode(strPostac* character);
    void StickUpdatePostac(strPostac* character);
    // The stance machine: idle, peeks, aimed or blind fire at the side or over the top,
    // searching, grenades.
    void StickUpdateAiming(strPostac* character);
    // True when the character is to leave its marker; flanked when the hero went round it.
    bool ShouldLeaveStickMarker(strPostac* character, bool* flanked);
    void UpdateStickSide(strPostac* character);
    // False (with its message) when the body lacks the animation.
    bool StickSetAnimation(strPostac* character, const char* name, bool loop, float blend, bool weaponVariants,
                           bool upperPose);
    void StickIdleAnim(strPostac* character);
    bool StickCanThrowGrenade(strPostac* character);
    void StickThrowGrenadeAnim(strPostac* character);
    void StickThrowGrenade(strPostac* character);
    // A throw broken off between taking the grenade and letting it go: the grenade in
    // the hand is removed and the weapon shown again.
    void DropUnthrownGrenade(strPostac* character);
    void GrenadeTarget(const strPostac* character, D3DXVECTOR3* out) const;

private:
    // One saved character: created from its description, or read into the scratch
    // record and dropped when that cannot be.
    void LoadCharacter(FILE* file, BYTE marker, strPostac* scratch);
    // The loaded body's categories, flags and animation.
    void RestoreBody(strPostac* character, BYTE marker, ESkinMesh* skin);
    void CreateLoadedBody(strPostac* character, const char* file, const ERotation& orientation);
    // The saved hat (empty for none) and the weapon the saved values say the character holds.
    void RestoreEquipment(strPostac* character, const char* hat);
    // Parts of KillCharacter: the carried object is let go; the death animation or the
    // ragdoll is chosen and started.
    void ThrowHeldObject(strPostac* character);
    void ChooseDeath(strPostac* character, const D3DXVECTOR3* source, const D3DXVECTOR3* hitPoint,
                     const SkinMeshHit* hitRecord, bool special, bool headShot, bool knife);
    void StartDeathRagdoll(strPostac* character, const D3DXVECTOR3* source, const SkinMeshHit* hitRecord,
                           const D3DXVECTOR3& impulse);
    // Parts of StrzalWlasciwy: the muzzle point and the aim point (false: no shot).
    bool ReadMuzzle(strPostac* character, D3DXVECTOR3* muzzle);
    bool ChooseAimPoint(strPostac* character, const D3DXVECTOR3& muzzle, D3DXVECTOR3* aim);
    void FireBullets(strPostac* character, const D3DXVECTOR3& muzzle, ERotation orientation);

public:
    // --- Boss 1 (PostacBoss1.cpp): teleports between the arena markers, guards the
    // switches the hero must turn on, and takes hits only at "m50" with all five on ---
    void UpdatePostacBoss1(strPostac* character);
    // The row 1..4 of the marker "m11".."m44" nearest to the hero; 1 without markers.
    int Boss1PickRow();
    // A random marker of row 1..4; "m50" for any other row or a missing marker.
    HOBJECT Boss1PickTeleportMarker(int row);
    void Boss1Teleport(strPostac* character);
    void Boss1SnapToAnchor(strPostac* character);
    void StartBlink(strPostac* character);
    void Boss1UpdateEffects(strPostac* character);
    void Boss1UpdateTranceVoice(strPostac* character);
    void Boss1Kula(strPostac* character);
    // Switch 1..5 stands in its destination state; a missing switch counts as off.
    bool Boss1IsSwitchOn(int index);
    void Boss1UpdateSwitches();
    // Switches every switch that is on back through its partner object's actions.
    void Boss1Switches();
    // The boss hangs ("wisi") and the switches go back.
    void Boss1SetWisi(strPostac* character);

    // --- Boss 2 (PostacBoss2.cpp): a giant whose statue targets take the hits; each
    // emptied target moves the fight to its next stage ---
    void UpdatePostacBoss2(strPostac* character);
    void Boss2CreateTargets(strPostac* character);
    void Boss2RestartPhaseAnim(strPostac* character);
    void Boss2NastepnaFaza(strPostac* character);
    void Boss2Stomp(strPostac* character);
    void Boss2Jump(strPostac* character);
    void Boss2Scream(strPostac* character);
    // A foot blow at the point: shake, sound and dust.
    void Boss2Step(strPostac* character, const D3DXVECTOR3& point);
    // Hurts the hero from the point by strength x up to 100 within 640.
    void Boss2HitPlayer(strPostac* character, const D3DXVECTOR3& point, float strength);
    // "boss2_tup" (puff) or "boss2_pyl" (dust) at each of the six limb bones.
    void Boss2LimbEffects(strPostac* character, bool puff);
    void Boss2UpdateStatueHands(strPostac* character);
    void Boss2FootStep(strPostac* character, const char* socket);

    // Security respawner (SecurityRespawner.cpp): an alarmed character calls the guards of
    // its post; a guard entering an estimate phase alerts every guard of its post.
    void AlertSecurity(strPostac* character);
    void AlarmGuards(strPostac* guard);

    // --- Data ---
    HOBJECT m_hPreloadedModels[MAX_PRELOADED_MODELS] = {};
    char m_szPreloadedModels[MAX_PRELOADED_MODELS][256] = {};
    DWORD m_dwViewLinesFVF = VIEW_LINES_FVF;
    IDirect3DVertexBuffer9* m_pViewLinesVB = nullptr; // created at world entry; nothing is drawn from it
    DWORD m_dwSuspendDistance = SUSPEND_DISTANCE;
    DWORD m_dwSuspendCount = SUSPEND_COUNT;
    strAlarmEvent m_AlarmEvents[MAX_ALARM_EVENTS] = {};
    strPostacDsc m_Dsc[MAX_POSTAC_DSC] = {};
    strPostac m_Postacie[MAX_POSTACIE] = {};
    strHatModel m_Hats[MAX_HAT_MODELS] = {};
    DWORD m_dwHatCount = 0;
    float m_fBoss1SwitchTimer[5] = {}; // seconds each arena switch has been on
    float m_fFrameTime = 0.0f;         // the engine's frame time, copied at the start of each update
    DWORD m_dwFrame = 1;               // counts the manager's updates
    // Set while a saved game's characters are read: phase entry then changes only the
    // character's record and body (no script variables, actions, shots, kills,
    // dialogues, sounds, game over or run orders).
    BYTE m_bLoadingSave = 0;
    DWORD m_dwHeroKills = 0;  // characters killed by the hero's shots
    DWORD m_dwOtherKills = 0; // characters killed by other characters' shots
};

// The signed angle between the horizontal parts of a and b (arcsine of their 2-D cross
// product over the product of their lengths, held at ±1); 0 outside (-pi, pi).
float AngleBetweenHorizontal(const D3DXVECTOR3& a, const D3DXVECTOR3& b);

extern CPostacMgr PostacMgr;

// The engine-object manager: the per-frame driver of world objects. It holds no objects
// of its own; every frame it walks the engine's table and runs the objects' scripted
// behaviour (actions, motion, doors, turrets, mines, sounds, deaths, respawns, lights).
// It also keeps the world's ambient sound, the sector switches, the camera-positioning
// view effects and the direction pointer.
#pragma once

#include <algorithm>
#include <cstdio>

#include "engine/ActionParams.h"
#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"

struct strSound;
struct strFinder;

// Immediate give-actions and kills may call back into RunAction; deeper chains than
// this are cut with a console line, so that a cycle of such links ends.
constexpr int MAX_ACTION_DEPTH = 32;

// A record's identity across an action run: the slot may be freed or reused meanwhile.
struct RecordIdentity {
    explicit RecordIdentity(HOBJECT h) { std::copy(h->PESEL, h->PESEL + 3, pesel); }
    bool IsSameLive(HOBJECT h) const { return h->bUsed && std::equal(pesel, pesel + 3, h->PESEL); }
    bool StillActionable(HOBJECT h) const { return IsSameLive(h) && h->pActionParams; }
    DWORD pesel[3];
};

class EEngineObject {
public:
    EEngineObject();

    // --- Frame ---
    void Update();
    void OnEnterWorld();
    void OnExitWorld();
    void ForceViewRefresh();
    void CheckViewChanged();
    void UpdateObjects();
    void UpdateObject(HOBJECT h);
    void UpdateViewEffects();
    bool ZoneContains(HOBJECT h, const D3DXVECTOR3* to, const D3DXVECTOR3* from);

    // --- Ambient sound ---
    void SetAmbientSound(const char* name, float volume);
    void StopAmbientSound();
    void UpdateAmbientSound();
    bool Save(FILE* file);
    bool Load(FILE* file);

    // --- Sectors, camera positioning, doors, action state ---
    // Hides (1) or shows (0) every object of a sector; sector 0 does nothing.
    void SetGroupRender(DWORD sector, BYTE hidden);
    void ShowSectors(const DWORD sectors[ACTION_SECTOR_ENTRIES]);
    void HideSectors(const DWORD sectors[ACTION_SECTOR_ENTRIES]);
    void DeleteSector(DWORD sector);
    void StartCameraPositioning(HOBJECT h);
    void StartDoor(HOBJECT h);
    DWORD GetActionState(HOBJECT h);

    // --- Actions and deaths ---
    void RunAction(HOBJECT h, bool byPlayer);
    void RunActionIfValid(HOBJECT h, bool byPlayer);
    void RunActionByName(const char* name);
    // The two further values of the callers have no effect.
    void HandleDeath(HOBJECT h, const D3DXVECTOR3* point = nullptr, const D3DXVECTOR3* source = nullptr);

    // --- Respawning, direction pointer, voices ---
    void RespawnCharacter(HOBJECT h);
    void UpdateRespawner(HOBJECT h);
    void BuildRespawnerCaches();
    void SaveRespawnerData();
    void LoadRespawnerData();
    bool RespawnerDataExists();
    void SetDirectionPointer(const char* name);
    void PlayObjectVoice(HOBJECT h);

    // --- Behaviours ---
    void UpdateMovingObject(HOBJECT h);
    void UpdateTurnAngle(HOBJECT h, float limit, float* angle, BYTE* stillMoving);
    void UpdateDoor(HOBJECT h, BYTE* stillMoving);
    void UpdateTurret(HOBJECT h);
    void UpdateLaserMine(HOBJECT h);
    void UpdateObjectSound(HOBJECT h);
    void FirstUpdateObject(HOBJECT h);
    HOBJECT CopyObject(HOBJECT source);
    void TeleportObjectHereOnDeath(HOBJECT h);
    void StickMarkerEnable(const char* name);
    void StickMarkerDisable(const char* name);
    void AimMiniguns();

    // --- Lights ---
    void RefreshObjectLights(HOBJECT h);
    void RefreshFloorLights(HOBJECT h);
    void TakeFloorLights(HOBJECT h);
    void UpdateLightBlink(HOBJECT h);
    // Lights, sound and floor lights follow a moved object.
    void OnObjectMoved(HOBJECT h);
    void AssignNearbyLights(HOBJECT h);

    // --- Visibility, light approval and render constants ---
    // The visibility pass: bShown of every record, the passes the renderer needs, and
    // the first update of records that have not had it.
    void UpdateVisibility();
    void UpdateLightVisibility(HOBJECT light);
    void UpdateObjectVisibility(HOBJECT model);
    void MarkSeenOnMap(HOBJECT mesh);
    // Approves the lights nearest the camera and gives shadow slots to the nearest.
    void UpdateShadowSlots();
    void UpdateCameraHeightFlag(HOBJECT h);
    // Hides (flags 0xC0) or restores a not-important object as DrawNotImportant says.
    void UpdateNotImportant(HOBJECT h);
    // Matrices, colours and light lists of every shown, unoccluded static mesh.
    void PrepareObjectConstants();

    // Drops every handle this manager keeps to a record that is being deleted.
    void ForgetObject(HOBJECT h);

    float fFrameTime;
    DWORD dwUpdateCount;
    float fRefreshTimer;
    HOBJECT hLastShaker; // the object that last shook the camera
    strSound* hAmbientSound;
    char szAmbientQueued[256];
    char szAmbientCurrent[256];
    float fAmbientTargetVolume;
    float fAmbientVolume;
    strFinder* pViewFinder;
    D3DXVECTOR3 vViewPos;
    D3DXVECTOR3 vViewDir;
    float fViewFarZ;
    float fViewFov;
    float fViewTime;
    BYTE bObjectActionsOn;
    D3DXVECTOR3 vPrevHeroPos;
    D3DXVECTOR3 vHeroPos;
    float fCameraRoll;
    BYTE bCameraPositioningOn;
    ECameraPositioningParams CameraPositioning;
    BYTE bRefreshView;
    char szDirectionTarget[64];
    HOBJECT hDirectionTarget; // the direction pointer's target
    BYTE bLevelStarted;       // the world's loading has ended (level frame 200)
    D3DXVECTOR3 vLightSelPos; // camera at the last light approval
    D3DXVECTOR3 vLightSelDir;
    D3DXMATRIX mView; // the camera's, copied for the render constants
    D3DXMATRIX mProjection;
    D3DXMATRIX mViewInverse;
    D3DXVECTOR4 vCameraPosition; // w = 1

private:
    void RunActionSteps(HOBJECT h, bool byPlayer);
    bool ActionGuardsPass(HOBJECT h, bool byPlayer);
    void PlayerZone(HOBJECT h);
    void PartnerZone(HOBJECT h, const RecordIdentity& self);
    void LinkToSockets();
    void RespawnerCacheAtFrame100();
    D3DXVECTOR3 HeroReferencePoint();
    // Animated models redraw their lights' shadow maps; bLitByProjector from the lights.
    void MarkShadowsAndProjectors(HOBJECT h);

    int m_iActionDepth; // RunAction calls in progress
};

extern EEngineObject EngineObject;

// The engine object: the object table and the object calls through which every
// subsystem changes world objects.
//
// The table operations (AddObject, DeleteObject, the look-ups) are members of the one
// global Engine. The object calls are static: they take a HOBJECT first, accept null
// and then do nothing (getters leave their output untouched), and do nothing for a
// type they do not serve. They dispatch on the record's type to its render object.
#pragma once

#include <cstdio>

#include "engine/ObjectRecord.h"
#include "platform/win/wintypes.h"

struct EActionParams;
struct EDeathParams;
struct ELightBlinkParams;
struct ELightControlParams;
struct EBezierMovingParams;
struct strRigidBodyPhysicsParams;
struct PathGenerationParams;

// Kinds of EEngine::PreloadResource.
enum : DWORD {
    PRELOAD_TEXTURE = 1,
    PRELOAD_SPRITE = 2,
    PRELOAD_MESH = 4,
    PRELOAD_SOUND = 8,
    PRELOAD_SKINMESH = 16,
};

class EEngine {
public:
    EEngine();

    // --- Object table ---
    HOBJECT AddObject(const EObjectDesc* desc);
    void DeleteObject(HOBJECT h);
    // First live record of slots 0-5119 whose name equals name (A-Z folded). With
    // modelsAndLightsOnly, only meshes, skin meshes, projectors and lights count.
    HOBJECT FindObject(const char* name, bool modelsAndLightsOnly);
    // First live record of slots 0-5119 whose PESEL equals pesel[0..2].
    HOBJECT FindObjectByPesel(const DWORD* pesel);
    // Creates a model for weapons, items, effects, characters and mini-games.
    HOBJECT AddMeshObject(DWORD type, const char* fileName, DWORD flags, DWORD flag2, const D3DXVECTOR3* pos,
                          const D3DXVECTOR3* scale);
    // Warms a cache: a texture, a sound, or a sprite/mesh/skin mesh created and deleted.
    void PreloadResource(const char* name, DWORD kind);
    // Final release: deletes every record, live or not.
    void Release();

    // --- Saved games: the engine's section, every world object ---
    // True when every byte was written.
    bool Save(FILE* file);
    // Run after the saved game's world was loaded. A damaged section is reported and
    // changes nothing: false.
    bool Load(FILE* file);
    // Moves past the section without changing anything; false, with the save error flag
    // set, when an entry or the closing name is not whole.
    static bool SkipSavedSection(FILE* file);

    // --- Lifecycle (the window, the frame, world start and the input hooks) ---
    // Frame clock: fFrameTime from the time since the last frame (at most 0.5 s, x100
    // while a cut-scene is skipped, times GlobalTimeSpeed); false, changing nothing,
    // while less than 1 ms has passed.
    bool UpdateFrameTime();
    void Init(HWND window);
    // The engine part of each frame; false before Init or without a device.
    bool Update();
    // Before the scene begins: the forced or scripted view, the view matrix, the listener.
    void Prerender();
    // Inside the scene: the engine's part of the frame render.
    void Render();
    // Queues a world start for the main loop, which runs ProcessStartWorld after a frame.
    void StartWorld(const char* worldFile);
    // Leaves the current world and loads worldFile ("*" or empty: none). False when the
    // file fails to load: the old world is left, the error reported, the loading block
    // ended.
    bool ProcessStartWorld(const char* worldFile);
    void OnExitWorld();
    void OnEnterWorld();
    // Deletes world objects (every object with all), lights and projectors always.
    void DeleteWorldObjects(bool all);
    // Deletes every object flagged not important (0x40).
    void DeleteNotImportantObjects();
    // Deletes every object at least radius (less its range) from the camera.
    void WipeOut(float radius);
    // The main loop ends after the current pass.
    void Quit() { bQuit = 1; }
    // The game controller's hook at level frame 151, when the level starts running.
    void OnLevelRunning() {}
    // Skips the playing cut-scene: the frame time runs 100 times faster until it ends.
    void StopCutscene();
    // Places the camera at from, looking at at, every frame; (null, null) ends it.
    void ForceCameraToLook(HOBJECT from, HOBJECT at);
    // Key messages: to the open console, else the game, else the menu.
    void OnKeyDown(WPARAM key);
    void OnKeyUp(WPARAM key);
    // Device loss: the mesh manager's device objects, the mouse, the keyboard.
    void LoseFocus();
    void GainFocus();
    void InitMouse();
    void ReleaseMouse();
    void AcquireInput();
    void UnacquireInput();
    // Links requested while the world loaded, resolved once it is entered.
    void ResolvePendingLinks();
    // Socket position (and orientation) of an object; false without one.
    static bool GetSocketVector(HOBJECT h, const char* socket, D3DXVECTOR3* pos, ERotation* rotation);
    // Writes the back buffer to the first free "qv_screenNNNN.bmp" (0000 to 0999; with all
    // taken, 0999 again) and clears the request.
    void SaveScreenshot();

    EObjectRecord* Slot(int index) { return &m_Objects[index]; }

    // --- Placement ---
    static void SetObjectName(HOBJECT h, const char* name);
    static void SetObjectPosition(HOBJECT h, const D3DXVECTOR3* pos, bool keepInitial);
    static void SetObjectPositionRotation(HOBJECT h, const D3DXVECTOR3* pos, const ERotation* rotation,
                                          bool keepInitial);
    static void SetObjectTransform(HOBJECT h, const ERotation* rotation);
    static void GetObjectPosition(HOBJECT h, D3DXVECTOR3* out);
    static void GetObjectTransform(HOBJECT h, ERotation* out);
    static void SetObjectScale(HOBJECT h, const D3DXVECTOR3* scale);
    static void GetObjectScale(HOBJECT h, D3DXVECTOR3* out);
    static void SetMeshScale(HOBJECT h, const D3DXVECTOR3* scale);
    static void GetMeshScale(HOBJECT h, D3DXVECTOR3* out);
    static bool GetNodePosition(HOBJECT h, const char* nodeName, D3DXVECTOR3* out);
    // Ties the object to a socket of the named parent (link false unties it); the
    // parent and socket names are kept. Outputs of Get: names of 64 bytes.
    static void LinkBySocket(HOBJECT h, bool link, const char* parentName, const char* socketName);
    // Ties the object to a socket of that parent object, whatever other object shares
    // its name; false, with the message, when the parent lacks the socket.
    static bool LinkToObject(HOBJECT h, HOBJECT parent, const char* socketName);
    // The names are cut to the caller's buffer sizes.
    static void GetLinkBySocket(HOBJECT h, bool* link, char* parentName, size_t parentSize, char* socketName,
                                size_t socketSize);
    static void UpdateSkinCollisions(HOBJECT h);

    // --- Animation (skin meshes); the setters always return false ---
    static bool SetAnim(HOBJECT h, const char* name, bool loop, double blendTime, double speed);
    static bool SetAnimChannel1(HOBJECT h, const char* name, bool loop, double blendTime);
    static bool SetAnimChannel2(HOBJECT h, const char* name, bool loop, double blendTime);
    static bool SetModelAnimFace(HOBJECT h, const char* name, bool loop, double blendTime);
    static bool IsAnimFinished(HOBJECT h);
    static bool HasAnimation(HOBJECT h, const char* name);

    // --- Flag words: word = (word & ~mask) | (value & mask) ---
    static void SetObjectFlags(HOBJECT h, DWORD value, DWORD mask);
    static void GetObjectFlags(HOBJECT h, DWORD* out);
    static void SetObjectFlag2(HOBJECT h, DWORD value, DWORD mask);
    static void GetObjectFlag2(HOBJECT h, DWORD* out);
    static void SetObjectFlag3(HOBJECT h, DWORD value, DWORD mask);
    static void GetObjectFlag3(HOBJECT h, DWORD* out);
    static void SetDisappearRange(HOBJECT h, float range);
    static void GetDisappearRange(HOBJECT h, float* out);

    // --- Lights, projectors and sprites ---
    static void SetLightRange(HOBJECT h, float range);
    static void SetProjectorCone(HOBJECT h, float angle);
    static void SetProjectorAngle(HOBJECT h, float angle);
    static void SetProjectorTexture(HOBJECT h, const char* fileName);
    static void SetProjectorShadowMapSize(HOBJECT h, DWORD size);
    static void SetLightBlinkParams(HOBJECT h, const ELightBlinkParams* params);
    static void SetSpriteColor(HOBJECT h, DWORD color);
    static void GetSpriteColor(HOBJECT h, DWORD* out);
    static void SetSpriteColorF(HOBJECT h, float alpha, float red, float green, float blue);

    // --- Sound, effect and path values ---
    static void SetObjectSound(HOBJECT h, const char* fileName, float range, const char* variable);
    // Outputs: file name of 256 bytes, variable name of 64 bytes; null outputs are skipped.
    static void GetObjectSound(HOBJECT h, char* fileName, size_t fileNameSize, float* range, char* variable,
                               size_t variableSize);
    static void SetObjectFX(HOBJECT h, const char* name);
    static void GetObjectFX(HOBJECT h, char* name, size_t size);
    static void SetPathGenerationParams(HOBJECT h, const PathGenerationParams* params);
    static void GetPathGenerationParams(HOBJECT h, PathGenerationParams* out);

    // --- Physics (meshes) ---
    static void SetRigidBodyParams(HOBJECT h, const strRigidBodyPhysicsParams* params);
    static void GetRigidBodyParams(HOBJECT h, strRigidBodyPhysicsParams* out);
    static void RemovePhysics(HOBJECT h);
    static void CreatePhysics(HOBJECT h, bool useDefaults);
    static void PutForceToObject(HOBJECT h, const D3DXVECTOR3* force, bool useDefaults);

    // --- Bezier moving ---
    static void SetBezierMovingParams(HOBJECT h, const EBezierMovingParams* params);
    static void GetBezierMovingParams(HOBJECT h, EBezierMovingParams* out);
    static void StartBezierMoving(HOBJECT h);
    static void StopBezierMoving(HOBJECT h);
    static bool IsBezierMoving(HOBJECT h);
    static void SlowDownBezierMoving(HOBJECT h, double seconds);
    static void SpeedUpBezierMoving(HOBJECT h, double seconds);
    static void SetBezierMovingRunning(HOBJECT h, bool running);

    // --- Blocks: a block whose first field is 0 means none; getters give defaults ---
    static void SetActionParams(HOBJECT h, const EActionParams* params);
    static void GetActionParams(HOBJECT h, EActionParams* out);
    static void SetDeathParams(HOBJECT h, const EDeathParams* params);
    static void GetDeathParams(HOBJECT h, EDeathParams* out);
    static void SetLightControlParams(HOBJECT h, const ELightControlParams* params);
    static void GetLightControlParams(HOBJECT h, ELightControlParams* out);
    static void RunObjectAction(HOBJECT h, bool byPlayer);
    static void RunActionOn(const char* objectName, bool byPlayer);

    // --- Hits, explosions, scripted views ---
    // True when the hit killed the object.
    static bool HandleBulletHit(HOBJECT h, const D3DXVECTOR3* point, const D3DXVECTOR3* source, float damage,
                                BYTE alternativeHit);
    static void HandleExplosion(const D3DXVECTOR3* centre, float power);
    HWND hWnd;
    BYTE bInitialized;    // Init ran; Update and Render do nothing without it
    BYTE bInputAcquired;  // the keyboard is acquired
    BYTE bConsoleKeyDown; // latches: the console and screenshot keys act once per press
    BYTE bScreenshotKeyDown;
    double fLastTime;          // clock reading of the last frame
    float fFpsTime;            // time summed for the frame-rate average
    float fFps;                // frames per second, averaged
    DWORD dwFpsFrames;         // frames counted for the average
    float fFrameTime;          // seconds of the current frame, read by every subsystem
    DWORD dwFrameCounter;      // Update calls since the world was entered
    BYTE bQuit;                // the main loop ends
    BYTE bLevelStarted;        // a level is running: the main loop renders
    BYTE bStartWorldPending;   // a world start waits for the main loop
    char m_WorldToStart[128];  // world queued by StartWorld; empty when none
    BYTE bWorldLoaded;         // a world is loaded; until then socket links wait
    BYTE bScreenshotRequest;   // the frame render saves a screenshot after drawing
    BYTE bScreenshotEveryFrame; // the display shows the version text and the camera line
    DWORD TotalObjects;        // live records
    char szCurrentWorld[256];  // file name of the loaded world; empty when none
    char szLevelTitle[256];    // title of the world's level script
    BYTE bScriptedCamera;      // a scripted view placed the camera this frame
    BYTE bCinematicView;       // read by the display, the mouse and the hero; set by Prerender
    BYTE bFirstUpdateDone;     // the world's first Update ran; fLevelTime counts from it
    float fLevelTime;          // seconds since the world's first frame
    BYTE bStopCutsceneRequest; // the playing cut-scene is being skipped
    HOBJECT hForceLookFrom;    // the view forced by ForceCameraToLook
    HOBJECT hForceLookAt;
    DWORD dwForceLookFromSavedFlags;

    // One past the highest live slot of each range, or the range's start when none.
    DWORD m_dwMeshSlotsEnd;
    DWORD m_dwSkinMeshSlotsEnd;
    DWORD m_dwLightSlotsEnd;
    DWORD m_dwSpriteSlotsEnd;

private:
    struct SlotRange {
        int begin;
        int end;
        DWORD* mark;
        int* firstFree; // no slot of the range below it is free
    };
    // Where AddObject's search for a free slot starts, per range (see SlotRange).
    int m_iMeshFirstFree = MESH_SLOTS_BEGIN;
    int m_iSkinMeshFirstFree = SKINMESH_SLOTS_BEGIN;
    int m_iLightFirstFree = LIGHT_SLOTS_BEGIN;
    int m_iSpriteFirstFree = SPRITE_SLOTS_BEGIN;
    bool RangeOfType(DWORD type, SlotRange* range);
    bool CreateRenderObject(HOBJECT h, const EObjectDesc* desc);
    void DestroyRenderObject(HOBJECT h);
    void FreeBlocks(HOBJECT h);
    void UnlinkChildren(HOBJECT h);
    void ForgetHandle(HOBJECT h);
    void HandleInput();
    void HandleGammaKeys();
    void DeleteRequestedObjects();
    // A deleted record's slot is free again: AddObject's search starts no higher.
    void LowerFirstFree(HOBJECT h);
    void LowerMark(HOBJECT h);

    EObjectRecord m_Objects[MAX_OBJECTS];
    EObjectDesc m_MeshObjectDesc; // kept for AddMeshObject
};

extern EEngine Engine;

// The cut-scene player. A scene (scripts\cutscenes\*.txt, game/CutSceneScript.h) makes
// an animated guide model, "prowadnica", whose sockets carry the camera, up to 32 actors,
// effects and voices, and runs its phases one after another, each for its time, firing
// timed events. While a scene runs the rest of the game keeps its normal frame.
#pragma once

#include "app/Rotation.h"
#include "engine/ObjectRecord.h"
#include "game/CutSceneScript.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"
#include "render/Rect.h"

struct dsc;
struct strFXInstance;
struct strSound;
struct SegmentHit;


class CCutScene {
public:
    static constexpr int kEndlessEffects = 256;
    static constexpr int kVoiceSlots = 64;
    static constexpr float kSkipAfterSeconds = 5.0f;

    CCutScene() = default;
    virtual ~CCutScene() = default;
    CCutScene(const CCutScene&) = delete;
    CCutScene& operator=(const CCutScene&) = delete;

    // --- Scripts (CutSceneScript.cpp) ---
    void Init() { LoadScripts(); }
    void Release() { FreeScripts(); }
    // Every scripts\cutscenes\*.txt in name order.
    void LoadScripts();
    // One script file; a missing file is skipped.
    void ParseScript(const char* path);
    void NewScene();
    void NewPhase(strscene* scene);
    strscene* FindScene(const char* name) const;
    strphase* FindPhase(const strscene* scene, const char* name) const;
    void FreeScripts();

    // --- Playing ---
    void OnEnterWorld();
    // World exit: releases the quads and ends the scene without its end chain.
    void Stop();
    void Start(const char* sceneName);
    void StartPhase(const char* phaseName);
    void EndPhase();
    // stopMusic: the scene's music ends with it.
    void End(bool stopMusic);
    void Update();
    void RenderOverlay();
    // A bullet that hits an actor ends there with blood and a sound; true when taken.
    bool BulletHit(const dsc* weapon, const SegmentHit* hit, HOBJECT shooter, float shooterValue);

    // A scene is running while it has a current scene and a current phase.
    bool IsRunning() const { return m_pScene && m_pPhase; }
    // Seconds the current scene has run.
    double RunningTime() const { return m_fSceneTime; }
    strscene* Scenes() const { return m_pScenes; }

    HOBJECT m_hGuide = nullptr;
    HOBJECT m_hActors[CUTSCENE_ACTORS] = {};
    BYTE m_bBorrowed[CUTSCENE_ACTORS] = {};
    D3DXVECTOR3 m_vActorStartPos[CUTSCENE_ACTORS] = {};
    ERotation m_ActorStartRot[CUTSCENE_ACTORS];
    DWORD m_dwActorStartFlags[CUTSCENE_ACTORS] = {};
    strFXInstance* m_EndlessEffects[kEndlessEffects] = {};
    int m_iNumEndlessEffects = 0;
    ERect m_BlackQuad, m_WhiteQuad, m_PictureQuad;
    struct Voice {
        BYTE bUsed;
        strSound* pSound;
        char szSocket[64];
    };
    Voice m_Voices[kVoiceSlots] = {};
    strscene* m_pScene = nullptr;
    strphase* m_pPhase = nullptr;
    float m_fPhaseTime = 0.0f;
    D3DXVECTOR3 m_vAttachedStartPos[strphase::kAttached] = {};
    ERotation m_AttachedStartRot[strphase::kAttached];
    BYTE bBlackWhite = 0; // the current phase asks for black-and-white post-processing
    float m_fSceneTime = 0.0f;

private:
    void CreateActors();
    void StartActorAnimations();
    void PlaceOnGuide();
    void FireDueEvents();
    void PlaceAttachedObjects();
    void Shoot(int entry);
    void ShotEffects(dsc* weapon, const D3DXVECTOR3* position, const ERotation* orientation, HOBJECT actor);
    void SpawnBlood(int entry);
    void KillActor(int entry);
    void StartFX(int entry);
    void StartVoice(int entry);
    void CreateVoice(const char* file, const char* socket);
    void UpdateVoices();
    void StopVoices();
    void RemoveEndlessEffects();
    void EndScene(bool stopMusic, bool runEndChain);
    bool SkipRequested() const;

    strscene* m_pScenes = nullptr;
};

extern CCutScene CutScene;

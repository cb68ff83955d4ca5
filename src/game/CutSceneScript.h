// Records of the cut-scene scripts (scripts\cutscenes\*.txt): one strscene per "scene"
// block, one strphase per "phase" line. Both lists keep their newest entry first, so a
// name defined again is found in its newest form. Text fields hold at most size - 1
// characters; longer values are cut.
#pragma once

#include "platform/win/wintypes.h"

// Sizes the per-actor tables of both strphase and strscene, so an actor number must lie between 0
// and 31 to index any of them.
constexpr int CUTSCENE_ACTORS = 32;
constexpr float CUTSCENE_NO_KILL_TIME = 10000000.0f; // a kill without its own line never fires

// Text and lists are stored inline, so a phase owns no memory outside itself. A plain copy also
// copies pNext and leaves two records leading to the same older phase.
struct strphase {
    // Capacities; a list takes entries while it holds fewer than its "used" limit.
    static constexpr int kMeshes = 10, kMeshesUsed = 9;
    // Sectors, camera jumps and guide effects have no separate used limit, unlike the other lists.
    static constexpr int kSectors = 8;
    static constexpr int kCameraJumps = 8;
    // By the rule above, entries go in while the count is below 63, so they fill indices 0 to 62
    // and the element at index 63 stays unused.
    static constexpr int kShots = 64, kShotsUsed = 63;
    static constexpr int kBlood = 8, kBloodUsed = 7;
    static constexpr int kKills = 16, kKillsUsed = 15;
    static constexpr int kGuideFX = 16;
    static constexpr int kActorFX = 128, kActorFXUsed = 127;
    static constexpr int kAttached = 16, kAttachedUsed = 15;
    static constexpr int kVoices = 16, kVoicesUsed = 15;
    static constexpr int kSubtitles = 16, kSubtitlesUsed = 15;
    static constexpr int kTextureAnims = 8, kTextureAnimsUsed = 7;

    struct Mesh {
        char szObject[64];
        char szSocket[64];
    };
    // The bDone mark sits beside the time it belongs to, so progress is kept in the script record
    // itself and lasts until something clears it.
    struct CameraJump {
        float fTime;
        char szSocket[64];
        BYTE bDone;
    };
    struct Shot {
        BYTE bDone;
        char szSocket[64];
        int iActor;
        float fTime;
    };
    struct Kill {
        BYTE bDone;
        int iVictim;
        int iKiller;
        float fTime;
    };
    struct GuideFX {
        BYTE bDone;
        char szEffect[64];
        char szSocket[64];
        float fTime;
    };
    // Differs from GuideFX in carrying an actor number, and its members stand in another order, so
    // a positional initialiser for one does not fit the other.
    struct ActorFX {
        char szSocket[64];
        BYTE bDone;
        int iActor;
        float fTime;
        char szEffect[64];
    };
    struct Attached {
        char szObject[64];
        int iActor;
        char szSocket[64];
    };
    struct Voice {
        char szFile[128];
        char szSocket[128];
        BYTE bDone;
        float fTime;
    };
    struct Subtitle {
        char szKey[64];
        float fTime;
        BYTE bDone;
    };
    // Held once per phase for each of its four uses rather than in a list, so a second value for
    // the same use can only replace the first.
    struct Fade {
        BYTE bOn;
        float fStart;
        float fDuration;
    };

    char szName[64];
    char szNextPhase[64];
    char szWorld[128];
    char szMusic[256];
    char szSound2D[256];
    BYTE bQuit, bSpecial, bBlackWhite;
    float fPosX, fPosY, fPosZ;
    char szCurrentCameraSocket[64];
    char szCameraSocket[64];
    char szActorSockets[CUTSCENE_ACTORS][64];
    char szAnim[CUTSCENE_ACTORS][64];
    char szAnimUpper[CUTSCENE_ACTORS][64];
    char szAnimLower[CUTSCENE_ACTORS][64];
    char szAnimFace[CUTSCENE_ACTORS][64];
    char szGuideAnim[64];
    Mesh Meshes[kMeshes];
    int iNumMeshes;
    int HideSectors[kSectors];
    int iNumHideSectors;
    int ShowSectors[kSectors];
    int iNumShowSectors;
    CameraJump CameraJumps[kCameraJumps];
    int iNumCameraJumps;
    Shot Shots[kShots];
    int iNumShots;
    Shot Blood[kBlood];
    int iNumBlood;
    Kill Kills[kKills];
    int iNumKills;
    GuideFX GuideEffects[kGuideFX];
    int iNumGuideEffects;
    ActorFX ActorEffects[kActorFX];
    int iNumActorEffects;
    Attached AttachedObjects[kAttached];
    int iNumAttached;
    Voice Voices[kVoices];
    int iNumVoices;
    Subtitle Subtitles[kSubtitles];
    int iNumSubtitles;
    char szAnimationPlay[kTextureAnims][64];
    int iNumAnimationPlay;
    char szAnimationPause[kTextureAnims][64];
    int iNumAnimationPause;
    char szAnimationStop[kTextureAnims][64];
    int iNumAnimationStop;
    int iDisableShadowFor;
    int iEnableShadowFor;
    Fade FadeIn, FadeOut, FlashIn, FlashOut;
    BYTE bBlack;
    // Room for 450 characters and the terminator.
    char szOnScreen[451];
    float fTime;
    float fTimeSpeed;
    strphase* pNext;
};

// pPhases leads to the newest phase, not the earliest, so the head of the list cannot stand in for
// the starting phase, which is kept by name.
struct strscene {
    char szName[64];
    char szModel[128];
    char szActors[CUTSCENE_ACTORS][128];
    char szWeapons[CUTSCENE_ACTORS][64];
    char szFirstPhase[64];
    char szWorldOnEnd[128];
    char szSceneOnEnd[128];
    char szActionOnEnd[64];
    BYTE bQuitOnEnd;
    strphase* pPhases;
    strscene* pNext;
};

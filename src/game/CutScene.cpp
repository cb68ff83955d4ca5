/*
 * Plays one scripted scene at a time as a chain of timed phases. A skinned guide object carries
 * the sockets: on each running frame Update advances the clocks, moves the camera, the actors and
 * the named meshes to the guide's sockets, fires the events that are due and then hangs attached
 * objects on the actors. The current scene and phase pointers are the shared state the other steps
 * rely on. EndScene clears them, gives back borrowed objects, deletes created ones and may start
 * what follows. OnEnterWorld has to run before RenderOverlay, which draws fades, flashes and the
 * phase's picture.
 */
#include "game/CutScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "audio/SoundMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/SegmentQuery.h"
#include "game/MainGame.h"
#include "game/Panel.h"
#include "mesh/SkinMesh.h"
#include "platform/win/random.h"
#include "player/Bronie.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "player/Stick.h"
#include "render/Renderer.h"

CCutScene CutScene;

namespace {

constexpr DWORD kGuideFlags = 384, kGuideFlag2 = 608;
constexpr DWORD kActorFlags = 256, kActorFlag2 = 0x20000220;
constexpr DWORD kActorShownFlags = 385, kActorShownFlag2 = 0x8020, kActorShadowFlag2 = 0x18000000;
constexpr DWORD kActorHiddenFlags = 384;
constexpr DWORD kShooterFlag = 0x80; // keeps the shooter out of its own bullets
constexpr float kVoiceRange = 60000.0f;
constexpr float kBodyHitSoundRange = 1024.0f;
constexpr float kShotSoundRange = 8192.0f;
constexpr float kBulletTurn = 1.5707964f;
constexpr float kBulletSpeed = 4400.0f;
constexpr int kShotgunPellets = 6;
constexpr float kPelletSpread = 0.05f; // radians at most, about each axis
constexpr int kCommandUse = 18, kCommandStopCutscene = 11;

// An event fires on the first frame at or after its time: one set for 1.0 with frames at 0.98 and
// 1.03 fires at 1.03.
bool IsDue(float time, float clock) {
    return time <= clock;
}

// Accepts null, and tests the type before the cast, so callers can use the result as the test for
// a skinned object.
ESkinMesh* SkinOf(HOBJECT h) {
    return h && h->dwType == OT_SKINMESH ? static_cast<ESkinMesh*>(h->Object) : nullptr;
}

void ShowSceneSubtitle(const char* key) {
    char textKey[80];
    // The buffer holds the mark, up to 78 characters of the key and the terminator; a longer key
    // is cut.
    std::snprintf(textKey, sizeof textKey, ">%s", key);
    Panel.ShowSubtitle(TextMgr.GetText(textKey), nullptr);
}

// A fade's grey level at the clock, or -1 when the fade does not draw.
int FadeLevel(const strphase::Fade& fade, float clock, bool fadingIn) {
    // With a start of 2 and a duration of 4, at clock 3 a quarter has passed: fading in gives 191,
    // fading out 63. Before its start a fade-in is already full, and after its end a fade-out
    // stays full.
    if (!fade.bOn) return -1;
    if (fadingIn) {
        if (clock <= fade.fStart) return 255;
        // A zero duration cannot reach this division, since the clock is past the start by now and
        // so not below start plus zero.
        if (clock < fade.fStart + fade.fDuration) return int(255.0f * (1.0f - (clock - fade.fStart) / fade.fDuration));
        return -1;
    }
    if (clock <= fade.fStart) return -1;
    // Here a zero duration would divide by zero, so it counts as a finished fade.
    const float t = fade.fDuration > 0.0f ? (clock - fade.fStart) / fade.fDuration : 1.0f;
    return int(255.0f * std::min(1.0f, t));
}

// The level goes into alpha as well as the three colours, so 191 becomes 0xBFBFBFBF and a fainter
// fade is also more transparent.
DWORD GreyColour(int v) {
    const DWORD c = DWORD(std::clamp(v, 0, 255));
    return (c << 24) | (c << 16) | (c << 8) | c;
}

} // namespace

// --- World hooks ---

void CCutScene::OnEnterWorld() {
    const float w = float(g_Settings.screenwidth), h = float(g_Settings.screenheight);
    m_BlackQuad.Create("menu_black.tga", 0.0f, 0.0f, w, h, 0xFFFFFFFF);
    m_WhiteQuad.Create("bialy.tga", 0.0f, 0.0f, w, h, 0xFFFFFFFF);
}

// The quads are released here and not left to EndScene, which returns at once when no scene is
// running.
void CCutScene::Stop() {
    m_PictureQuad.Release();
    m_BlackQuad.Release();
    m_WhiteQuad.Release();
    EndScene(true, false);
}

// --- Starting ---

void CCutScene::Start(const char* sceneName) {
    if (!sceneName || g_PlayerState.m_bDead || g_PlayerState.m_bGameOver) return;
    if (Stick.m_bOn) Stick.Off();
    // Runs before the lookup, so even an unknown scene name ends the running scene. The music is
    // left playing.
    EndScene(false, false);
    m_fSceneTime = 0.0f;
    strscene* scene = FindScene(sceneName);
    if (!scene) return;
    g_Settings.fCurrentFOV = g_Settings.FOV;
    Camera.SetupCamera();
    // Checked while m_pScene is still null, so a scene with no valid first phase leaves nothing
    // running.
    if (!FindPhase(scene, scene->szFirstPhase)) {
        Console.Print("Nie ma fazy startowej!");
        return;
    }
    // Only a scene that starts hides the weapon: nothing else would show it again.
    Bronie.HideForCutscene();
    Bronie.PlayIdleAnim();
    m_pScene = scene;
    std::fill(std::begin(m_EndlessEffects), std::end(m_EndlessEffects), nullptr);
    m_iNumEndlessEffects = 0;
    // Covers every phase, so that a phase's sound has been requested before StartPhase plays it.
    for (strphase* phase = scene->pPhases; phase; phase = phase->pNext)
        if (phase->szSound2D[0]) Engine.PreloadResource(phase->szSound2D, PRELOAD_SOUND);
    m_hGuide = Engine.AddMeshObject(OT_SKINMESH, scene->szModel, kGuideFlags, kGuideFlag2, nullptr, nullptr);
    if (m_hGuide)
        EEngine::SetObjectName(m_hGuide, "prowadnica");
    else
        Console.Print("Nie ma prowadnicy");
    CreateActors();
    g_Settings.fCurrentFOV = g_Settings.FOV;
    Camera.SetupCamera();
    // Comes last because it animates the guide and the actors made above.
    StartPhase(scene->szFirstPhase);
}

void CCutScene::CreateActors() {
    for (int i = 0; i < CUTSCENE_ACTORS; ++i) {
        m_hActors[i] = nullptr;
        m_bBorrowed[i] = 0;
        const char* name = m_pScene->szActors[i];
        if (!name[0]) continue;
        // A name containing "models" or "prefabs" is a file to create an actor from, and "models"
        // wins if both occur. Another name means an object already in the world, which is
        // borrowed.
        const bool skinned = StrStrI(name, "models");
        if (skinned || StrStrI(name, "prefabs")) {
            m_hActors[i] =
                Engine.AddMeshObject(skinned ? OT_SKINMESH : OT_MESH, name, kActorFlags, kActorFlag2, nullptr, nullptr);
            char actorName[16];
            std::snprintf(actorName, sizeof actorName, "aktor%i", i);
            EEngine::SetObjectName(m_hActors[i], actorName);
            continue;
        }
        m_bBorrowed[i] = 1;
        m_hActors[i] = Engine.FindObject(name, false);
        if (!m_hActors[i]) continue;
        // The borrowed object's place and flags are kept per actor slot, and EndScene puts them
        // back from the same slot.
        EEngine::GetObjectPosition(m_hActors[i], &m_vActorStartPos[i]);
        EEngine::GetObjectTransform(m_hActors[i], &m_ActorStartRot[i]);
        EEngine::GetObjectFlags(m_hActors[i], &m_dwActorStartFlags[i]);
    }
}

void CCutScene::StartPhase(const char* phaseName) {
    Panel.SetSubtitles(nullptr, nullptr, 0);
    EngineObject.bLevelStarted = 1;
    strphase* phase = phaseName && phaseName[0] ? FindPhase(m_pScene, phaseName) : nullptr;
    if (!phase) {
        // Cleared before End so that the EndPhase inside it does not put attached objects back a
        // second time. An empty or unknown name is thus the normal way for a scene to finish.
        m_pPhase = nullptr;
        End(true);
        return;
    }
    m_pPhase = phase;
    // Camera jumps overwrite the working name, so each start of the phase copies the original
    // again.
    CopyStr(phase->szCurrentCameraSocket, sizeof phase->szCurrentCameraSocket, phase->szCameraSocket);
    if (phase->szOnScreen[0])
        m_PictureQuad.Create(phase->szOnScreen, 0.0f, 0.0f, float(g_Settings.screenwidth),
                             float(g_Settings.screenheight), 0xFFFFFFFF);
    // Start places are stored by the entry's index. EndPhase repeats the same skip tests and
    // index, so the two loops must change together.
    for (int i = 0; i < phase->iNumAttached; ++i) {
        const strphase::Attached& a = phase->AttachedObjects[i];
        if (!a.szObject[0] || !a.szSocket[0]) continue;
        if (HOBJECT h = Engine.FindObject(a.szObject, false)) {
            EEngine::GetObjectPosition(h, &m_vAttachedStartPos[i]);
            EEngine::GetObjectTransform(h, &m_AttachedStartRot[i]);
        }
    }
    // The show list is applied second, so a sector on both lists ends with 0.
    for (int i = 0; i < phase->iNumHideSectors; ++i) EngineObject.SetGroupRender(DWORD(phase->HideSectors[i]), 1);
    for (int i = 0; i < phase->iNumShowSectors; ++i) EngineObject.SetGroupRender(DWORD(phase->ShowSectors[i]), 0);
    // The done marks live in the phase's own data, which can be played again; left set, they would
    // keep the events from firing on the second run.
    for (auto& e : phase->Shots) e.bDone = 0;
    for (auto& e : phase->GuideEffects) e.bDone = 0;
    for (auto& e : phase->Blood) e.bDone = 0;
    for (auto& e : phase->ActorEffects) e.bDone = 0;
    for (auto& e : phase->Subtitles) e.bDone = 0;
    for (auto& e : phase->Voices) e.bDone = 0;
    for (auto& e : phase->Kills) e.bDone = 0;
    for (auto& e : phase->CameraJumps) e.bDone = 0;
    // The clock restarts at zero without carrying over the excess: a phase of 2.0 that ends at
    // 2.03 does not shorten the next by 0.03.
    m_fPhaseTime = 0.0f;
    EEngine::SetAnim(m_hGuide, phase->szGuideAnim, false, 0.0, 1.0);
    const D3DXVECTOR3 guidePos(phase->fPosX, phase->fPosY, phase->fPosZ);
    EEngine::SetObjectPosition(m_hGuide, &guidePos, false);
    StartActorAnimations();
    for (int i = 0; i < phase->iNumAnimationStop; ++i) Renderer.AnimationStop(phase->szAnimationStop[i]);
    for (int i = 0; i < phase->iNumAnimationPause; ++i) Renderer.AnimationPause(phase->szAnimationPause[i]);
    for (int i = 0; i < phase->iNumAnimationPlay; ++i) Renderer.AnimationPlay(phase->szAnimationPlay[i]);
    if (phase->szMusic[0]) MainGame.PlayMusic(phase->szMusic);
    if (phase->szSound2D[0]) SoundMgr.PlaySound2D(phase->szSound2D, 1.0f, 0.0f);
    if (phase->bQuit) Engine.Quit();
    bBlackWhite = phase->bBlackWhite;
    // Stays in force until the next phase sets its own speed or EndScene puts it back to 1.
    g_Settings.GlobalTimeSpeed = phase->fTimeSpeed;
}

// An actor with an animation in the phase is shown; one without is hidden for it.
void CCutScene::StartActorAnimations() {
    const strphase* phase = m_pPhase;
    for (int i = 0; i < CUTSCENE_ACTORS; ++i) {
        HOBJECT actor = m_hActors[i];
        if (!actor) continue;
        bool animated = false;
        // The comma expression calls SetAnim and then yields true, so an animation being named is
        // what counts, not the call's result. One named channel out of the four is enough to show
        // the actor.
        if (phase->szAnim[i][0]) animated |= (EEngine::SetAnim(actor, phase->szAnim[i], true, 0.0, 1.0), true);
        if (phase->szAnimUpper[i][0])
            animated |= (EEngine::SetAnimChannel1(actor, phase->szAnimUpper[i], false, 0.0), true);
        if (phase->szAnimLower[i][0])
            animated |= (EEngine::SetAnimChannel2(actor, phase->szAnimLower[i], false, 0.0), true);
        if (phase->szAnimFace[i][0])
            animated |= (EEngine::SetModelAnimFace(actor, phase->szAnimFace[i], false, 0.0), true);
        if (!animated) {
            EEngine::SetObjectFlags(actor, kActorHiddenFlags, ~0u);
            continue;
        }
        EEngine::SetObjectFlags(actor, kActorShownFlags, kActorShownFlags);
        EEngine::SetObjectFlag2(actor, kActorShownFlag2, kActorShownFlag2);
        if (i == phase->iDisableShadowFor) EEngine::SetObjectFlag2(actor, 0, kActorShadowFlag2);
        actor->fBlockerRetestTime = 0.0f;
    }
}

// --- Ending ---

void CCutScene::EndPhase() {
    // The phase may be null when the scene ends from StartPhase; the effects and the picture are
    // still cleared then.
    const strphase* phase = m_pPhase;
    if (phase) {
        for (int i = 0; i < phase->iNumAttached; ++i) {
            const strphase::Attached& a = phase->AttachedObjects[i];
            if (!a.szObject[0] || !a.szSocket[0]) continue;
            // Looked up by name again, since no handle was kept and the object may be gone.
            if (HOBJECT h = Engine.FindObject(a.szObject, false))
                EEngine::SetObjectPositionRotation(h, &m_vAttachedStartPos[i], &m_AttachedStartRot[i], false);
        }
    }
    RemoveEndlessEffects();
    m_PictureQuad.Release();
}

void CCutScene::RemoveEndlessEffects() {
    // The loop variable is a reference, so setting it to null clears the array slot itself.
    for (strFXInstance*& effect : m_EndlessEffects) {
        if (effect) FX.RemoveFX(effect->dwSlot);
        effect = nullptr;
    }
    m_iNumEndlessEffects = 0;
}

void CCutScene::End(bool stopMusic) {
    EndScene(stopMusic, true);
}

// Without a current scene nothing happens, so a scene ends once. World exit and a new
// start end the running scene without its end chain. A scene cut short (skipped, left)
// ends its phase as well: carried objects go back and its endless effects, which would
// otherwise follow deleted actors, go away.
void CCutScene::EndScene(bool stopMusic, bool runEndChain) {
    if (!m_pScene) return;
    Bronie.ShowAfterCutscene();
    EndPhase();
    Panel.SetSubtitles(nullptr, nullptr, 0);
    if (stopMusic) MainGame.PlayMusic(nullptr);
    Engine.DeleteObject(m_hGuide);
    m_hGuide = nullptr;
    for (int i = 0; i < CUTSCENE_ACTORS; ++i) {
        if (!m_hActors[i]) continue;
        // A borrowed object belongs to the world, so it gets its old place and flags back. Actors
        // made by CreateActors are deleted.
        if (m_bBorrowed[i]) {
            EEngine::SetObjectPositionRotation(m_hActors[i], &m_vActorStartPos[i], &m_ActorStartRot[i], false);
            EEngine::SetObjectFlags(m_hActors[i], m_dwActorStartFlags[i], ~0u);
        } else {
            Engine.DeleteObject(m_hActors[i]);
        }
        m_hActors[i] = nullptr;
        m_bBorrowed[i] = 0;
    }
    // The end chain works from copies because m_pScene is cleared before it runs.
    char world[128], scene[128], action[64];
    CopyStr(world, sizeof world, m_pScene->szWorldOnEnd);
    CopyStr(scene, sizeof scene, m_pScene->szSceneOnEnd);
    CopyStr(action, sizeof action, m_pScene->szActionOnEnd);
    const bool quitOnEnd = m_pScene->bQuitOnEnd;
    // Both pointers must be null before the chain: Start calls EndScene itself, which then returns
    // at once instead of ending this scene again.
    m_pPhase = nullptr;
    m_pScene = nullptr;
    g_Settings.GlobalTimeSpeed = 1.0f;
    Panel.ResetEffects();
    StopVoices();
    if (!runEndChain) return;
    bool chained = false;
    // One follow-up at most runs, in the order world, scene, action, and none once the engine is
    // quitting.
    if (!Engine.bQuit) {
        chained = true;
        if (world[0])
            Engine.StartWorld(world);
        else if (scene[0])
            Start(scene);
        else if (action[0])
            EngineObject.RunActionByName(action);
        else
            chained = false;
    }
    // Resetting the weapon state and quitting apply just when nothing followed, so a chained scene
    // or world is not cut off by bQuitOnEnd.
    if (chained) return;
    Bronie.m_dwWeaponState = 0;
    if (quitOnEnd) Engine.Quit();
}

// --- Per frame ---

bool CCutScene::SkipRequested() const {
    // The waiting time keeps a command still active from before the scene from ending it at once.
    return m_fSceneTime > kSkipAfterSeconds &&
           (CmdMgr.IsCommandActive(kCommandUse) || CmdMgr.IsCommandActive(kCommandStopCutscene));
}

void CCutScene::Update() {
    if (!IsRunning()) return;
    m_fPhaseTime += Engine.fFrameTime;
    m_fSceneTime += Engine.fFrameTime;
    // The frame that ends a phase does nothing else: the next phase is placed, and its events
    // begin, on the following update.
    if (m_fPhaseTime > m_pPhase->fTime) {
        // Copied first, since StartPhase may end the scene before it is done with the name.
        char next[64];
        CopyStr(next, sizeof next, m_pPhase->szNextPhase);
        EndPhase();
        StartPhase(next);
        // StartPhase has already ended the scene when there is no next phase, and may have chained
        // into a new one. The test keeps this End away from that new scene.
        if (!m_pPhase) End(true);
        return;
    }
    if (SkipRequested()) {
        End(true);
        return;
    }
    // The order matters. Actors must stand in their new places before attached objects read the
    // actors' sockets, and a camera jump fired below takes effect at the next placement.
    PlaceOnGuide();
    FireDueEvents();
    PlaceAttachedObjects();
    UpdateVoices();
}

void CCutScene::PlaceOnGuide() {
    strphase* phase = m_pPhase;
    D3DXVECTOR3 pos;
    ERotation rot;
    // When the socket cannot be read the camera stays where the last frame left it.
    if (EEngine::GetSocketVector(m_hGuide, phase->szCurrentCameraSocket, &pos, &rot)) {
        Camera.SetPosition(&pos);
        Camera.SetTransform(&rot);
    } else {
        Console.Print("Nie odczytano socketa kamery z prowadnicy!");
    }
    for (int i = 0; i < CUTSCENE_ACTORS; ++i) {
        HOBJECT actor = m_hActors[i];
        if (!actor || !(actor->dwFlags & OBJECT_FLAG_SHOWN)) continue;
        if (!EEngine::GetSocketVector(m_hGuide, phase->szActorSockets[i], &pos, &rot)) continue;
        EEngine::SetObjectPositionRotation(actor, &pos, &rot, false);
        // Done after the move, so that the collision data fits the actor's new place.
        if (ESkinMesh* skin = SkinOf(actor)) skin->UpdateCollisions();
    }
    for (int i = 0; i < phase->iNumMeshes; ++i) {
        const strphase::Mesh& m = phase->Meshes[i];
        HOBJECT h = Engine.FindObject(m.szObject, false);
        if (!h) {
            Console.Print3("Faza chce mesha o nazwie ", m.szObject, " ale go nie ma w swiecie!");
        } else if (!EEngine::GetSocketVector(m_hGuide, m.szSocket, &pos, &rot)) {
            Console.Print4("Dla mesha ", m.szObject, " brak socketa ", m.szSocket);
        } else {
            EEngine::SetObjectPositionRotation(h, &pos, &rot, false);
        }
    }
}

// The loops share one pattern: an entry that is due and not done is tried, and the mark is set
// once it is handled. An entry that returns early without its mark is tried again on the next
// frame.
void CCutScene::FireDueEvents() {
    strphase* phase = m_pPhase;
    const float clock = m_fPhaseTime;
    for (int i = 0; i < phase->iNumCameraJumps; ++i) {
        auto& jump = phase->CameraJumps[i];
        if (jump.bDone || !IsDue(jump.fTime, clock)) continue;
        // If several jumps come due in one frame, the last in the list decides the socket.
        CopyStr(phase->szCurrentCameraSocket, sizeof phase->szCurrentCameraSocket, jump.szSocket);
        jump.bDone = 1;
    }
    for (int i = 0; i < phase->iNumGuideEffects; ++i) {
        auto& fx = phase->GuideEffects[i];
        if (fx.bDone || !IsDue(fx.fTime, clock)) continue;
        D3DXVECTOR3 pos;
        ERotation rot;
        if (!EEngine::GetSocketVector(m_hGuide, fx.szSocket, &pos, &rot)) {
            Console.Print2("FX nie czyta socketa prowadnicy ", fx.szSocket);
            // The mark stays clear, so the effect is tried again on the next frame.
            continue;
        }
        FX.AddFXByName(fx.szEffect, &pos, &rot);
        fx.bDone = 1;
    }
    for (int i = 0; i < phase->iNumShots; ++i)
        if (!phase->Shots[i].bDone && IsDue(phase->Shots[i].fTime, clock)) Shoot(i);
    for (int i = 0; i < phase->iNumBlood; ++i)
        if (!phase->Blood[i].bDone && IsDue(phase->Blood[i].fTime, clock)) SpawnBlood(i);
    for (int i = 0; i < phase->iNumKills; ++i)
        if (!phase->Kills[i].bDone && IsDue(phase->Kills[i].fTime, clock)) KillActor(i);
    for (int i = 0; i < phase->iNumActorEffects; ++i)
        if (!phase->ActorEffects[i].bDone && IsDue(phase->ActorEffects[i].fTime, clock)) StartFX(i);
    for (int i = 0; i < phase->iNumVoices; ++i)
        if (!phase->Voices[i].bDone && IsDue(phase->Voices[i].fTime, clock)) StartVoice(i);
    for (int i = 0; i < phase->iNumSubtitles; ++i) {
        auto& subtitle = phase->Subtitles[i];
        if (subtitle.bDone || !IsDue(subtitle.fTime, clock)) continue;
        ShowSceneSubtitle(subtitle.szKey);
        subtitle.bDone = 1;
    }
}

void CCutScene::PlaceAttachedObjects() {
    const strphase* phase = m_pPhase;
    for (int i = 0; i < phase->iNumAttached; ++i) {
        const strphase::Attached& a = phase->AttachedObjects[i];
        if (!a.szObject[0] || !a.szSocket[0]) continue;
        HOBJECT h = Engine.FindObject(a.szObject, false);
        if (!h) {
            Console.Print3("Nie znaleziono obiektu \"", a.szObject, "\" do podpiecia!");
            continue;
        }
        // The index is used as it stands, so the scene data must keep it between 0 and
        // CUTSCENE_ACTORS - 1.
        HOBJECT actor = m_hActors[a.iActor];
        if (!actor) {
            Console.PrintIntD("Nie znaleziono aktora ", a.iActor);
            continue;
        }
        D3DXVECTOR3 pos;
        ERotation rot;
        if (!EEngine::GetSocketVector(actor, a.szSocket, &pos, &rot)) {
            Console.Printf("Nie odczytano socketu %s z postaci %i", a.szSocket, a.iActor);
            continue;
        }
        EEngine::SetObjectPositionRotation(h, &pos, &rot, false);
    }
}

// --- Events ---

void CCutScene::Shoot(int entry) {
    // A missing actor or weapon returns with the mark clear, so the shot is tried again, with its
    // message, until the phase ends.
    strphase::Shot& shot = m_pPhase->Shots[entry];
    HOBJECT actor = m_hActors[shot.iActor];
    if (!actor) {
        Console.PrintIntD("Brak aktora do strzalu: ", shot.iActor);
        return;
    }
    dsc* weapon = ItemMgr.FindDsc(m_pScene->szWeapons[shot.iActor]);
    if (!weapon) {
        Console.PrintIntD("Brak broni u aktora ", shot.iActor);
        return;
    }
    D3DXVECTOR3 pos;
    ERotation rot;
    if (!EEngine::GetSocketVector(actor, shot.szSocket, &pos, &rot)) {
        // The shot then leaves from the actor's origin with its orientation.
        Console.Print2("Nie czytam socketa strzalu: ", shot.szSocket);
        EEngine::GetObjectPosition(actor, &pos);
        EEngine::GetObjectTransform(actor, &rot);
    }
    // The count is tested first because the remainder by zero is undefined. The flash list below
    // needs the same test.
    if (weapon->iShootSounds > 0)
        SoundMgr.PlaySound3D(weapon->Shoot_Sound_Enemy[qvplat::Rand() % weapon->iShootSounds], &pos, kShotSoundRange);
    const strFXList& flashes = weapon->Enemy_Shoot_FX;
    if (flashes.iCount > 0) FX.AddFX(flashes.pFX[qvplat::Rand() % flashes.iCount], actor, shot.szSocket, 1);
    DWORD flags = 0;
    EEngine::GetObjectFlags(actor, &flags);
    // The flag is up just while the bullets are being made. A return added between here and the
    // restore below would leave it set on the actor.
    EEngine::SetObjectFlags(actor, flags | kShooterFlag, ~0u);
    if (weapon->Shotgun) {
        // Each pellet leaves the socket's own orientation turned a little about its second
        // axis, then its first, both the same way.
        for (int i = 0; i < kShotgunPellets; ++i) {
            // One sign serves both turns: with -1 and draws of 0.03 and 0.01 the pellet turns by
            // -0.03 and -0.01.
            const float way = (qvplat::Rand() & 1) ? 1.0f : -1.0f;
            ERotation pellet = rot;
            // The axis is copied because the rotation changes the orientation it is taken from.
            // The next axis is read after this turn, so it is already the turned one.
            const D3DXVECTOR3 second = pellet.vRight;
            pellet.RotateAxisAngle(&second, way * RandomFloat(kPelletSpread));
            const D3DXVECTOR3 first = pellet.vForward;
            pellet.RotateAxisAngle(&first, way * RandomFloat(kPelletSpread));
            ShotEffects(weapon, &pos, &pellet, actor);
        }
    } else {
        ERotation turned = rot;
        const D3DXVECTOR3 second = turned.vRight;
        // A single bullet gets a fixed turn with no spread, unlike the pellets.
        turned.RotateAxisAngle(&second, kBulletTurn);
        ShotEffects(weapon, &pos, &turned, actor);
    }
    EEngine::SetObjectFlags(actor, flags, ~0u);
    shot.bDone = 1;
}

// A flying bullet whose hit runs through the game's hit chain, and its flash.
void CCutScene::ShotEffects(dsc* weapon, const D3DXVECTOR3* position, const ERotation* orientation, HOBJECT actor) {
    strFXDesc bullet;
    // The bullet carries its weapon and shooter along for the hit that may come later.
    bullet.SetBullet(*position, *orientation, kBulletSpeed, weapon, actor);
    FX.AddFX(&bullet, nullptr, nullptr, 0);
    Renderer.AddStroboLight(position);
}

void CCutScene::SpawnBlood(int entry) {
    strphase::Shot& blood = m_pPhase->Blood[entry];
    D3DXVECTOR3 pos;
    ERotation rot;
    if (EEngine::GetSocketVector(m_hActors[blood.iActor], blood.szSocket, &pos, &rot))
        FX.AddFXByName("z_emiter_dymek_krew", &pos, &rot);
    // Marked done even when the socket could not be read, so blood gets one try, unlike a shot.
    blood.bDone = 1;
}

void CCutScene::KillActor(int entry) {
    strphase::Kill& kill = m_pPhase->Kills[entry];
    HOBJECT victim = m_hActors[kill.iVictim], killer = m_hActors[kill.iKiller];
    if (!victim || !killer) {
        Console.PrintIntD("Nie ma zabitego aktora ", victim ? kill.iKiller : kill.iVictim);
        return;
    }
    if (!victim->Object) {
        Console.Print("Zabijany obiekt jest nieprawidlowy (!Object)");
        return;
    }
    // Points from the killer to the victim, so the body is thrown away from the killer.
    D3DXVECTOR3 d = victim->vPos - killer->vPos;
    const float length = D3DXVec3Length(&d);
    // Two actors in the same spot give length zero; dividing by 1 then leaves a zero push instead
    // of an invalid one.
    d /= length > 0.0f ? length : 1.0f;
    const float gain = RandomFloat(1.2f); // two statements: the draws come in this order
    // Draws of 0.5 and 0.3 give 0.5 + 1.6 - 0.3 = 1.8.
    const float factor = gain + 1.6f - RandomFloat(1.0f);
    if (ESkinMesh* skin = SkinOf(victim)) {
        // The ragdoll is started before it is pushed. A victim that is not a skinned object gets
        // neither, yet the kill still counts as done.
        skin->StartRagDoll(20.0f, 0.8f, true, true);
        const D3DXVECTOR3 push = d * factor;
        skin->RagDollPush(&push);
    }
    kill.bDone = 1;
}

void CCutScene::StartFX(int entry) {
    strphase::ActorFX& fx = m_pPhase->ActorEffects[entry];
    HOBJECT actor = m_hActors[fx.iActor];
    D3DXVECTOR3 pos;
    ERotation rot;
    // The position is not used further; the read just tests the socket. A failure leaves the mark
    // clear for another try.
    if (!EEngine::GetSocketVector(actor, fx.szSocket, &pos, &rot)) return;
    strFXDesc* desc = FX.FindFXDesc(fx.szEffect);
    if (!desc) {
        Console.Print2("Nie ma FXCreate ", fx.szEffect);
        return;
    }
    strFXInstance* effect = FX.AddFX(desc, actor, fx.szSocket, 1);
    // A negative lifetime means the effect does not end by itself, so it is remembered for
    // RemoveEndlessEffects. The dummy instance is not remembered, and the list takes at most
    // kEndlessEffects - 1.
    if (desc->fLifeTime < 0.0f && effect != FX.Dummy() && m_iNumEndlessEffects < kEndlessEffects - 1)
        m_EndlessEffects[m_iNumEndlessEffects++] = effect;
    fx.bDone = 1;
}

void CCutScene::StartVoice(int entry) {
    strphase::Voice& voice = m_pPhase->Voices[entry];
    D3DXVECTOR3 pos;
    if (!EEngine::GetSocketVector(m_hGuide, voice.szSocket, &pos, nullptr)) {
        Console.Print2("Socket voice failed - ", voice.szSocket);
        return;
    }
    CreateVoice(voice.szFile, voice.szSocket);
    // Set whatever CreateVoice did, so a voice that found no free slot or failed to load is not
    // tried again.
    voice.bDone = 1;
}

void CCutScene::CreateVoice(const char* file, const char* socket) {
    Voice* slot = std::find_if(std::begin(m_Voices), std::end(m_Voices), [](const Voice& v) { return !v.bUsed; });
    if (slot == std::end(m_Voices)) {
        Console.Print("No free voice!");
        return;
    }
    // Kept in the slot so that UpdateVoices can move the sound along with this socket.
    CopyStr(slot->szSocket, sizeof slot->szSocket, socket);
    D3DXVECTOR3 pos;
    if (!EEngine::GetSocketVector(m_hGuide, socket, &pos, nullptr)) {
        Console.Print2("No socket ", socket);
        return;
    }
    slot->pSound = SoundMgr.CreateSound3DAt(file, &pos, kVoiceRange, true, false);
    if (!slot->pSound) {
        Console.Print2("Failed to create voice ", file);
        return;
    }
    // Set last, so the early returns above leave the slot free for another voice.
    slot->bUsed = 1;
}

// A playing voice follows its guide socket, and keeps its last position if the socket cannot be
// read. A finished one is deleted and its slot reset, which frees it.
void CCutScene::UpdateVoices() {
    for (Voice& voice : m_Voices) {
        if (!voice.bUsed) continue;
        if (SoundMgr.IsPlaying(voice.pSound)) {
            D3DXVECTOR3 pos;
            if (EEngine::GetSocketVector(m_hGuide, voice.szSocket, &pos, nullptr))
                SoundMgr.SetPosition3D(voice.pSound, &pos);
            continue;
        }
        SoundMgr.DeleteSound(voice.pSound);
        voice = Voice{};
    }
}

// Called when the scene ends, not between phases, so a line may go on into the next phase.
void CCutScene::StopVoices() {
    for (Voice& voice : m_Voices) {
        if (!voice.bUsed) continue;
        SoundMgr.Stop(voice.pSound);
        SoundMgr.DeleteSound(voice.pSound);
        voice = Voice{};
    }
}

// --- Hits and drawing ---

bool CCutScene::BulletHit(const dsc* weapon, const SegmentHit* hit, HOBJECT, float) {
    // The test for a null object also matters for the search below, where empty actor slots are
    // null and would match it.
    if (!weapon || !hit || !hit->hObject) return false;
    if (std::find(std::begin(m_hActors), std::end(m_hActors), hit->hObject) == std::end(m_hActors)) return false;
    const strFXList& blood = weapon->Hit_Body_FX;
    // The pick is held to the first 8 effects: a count of 12 still draws from 0 to 7. An empty
    // list falls back to a fixed effect.
    if (blood.iCount > 0)
        FX.AddFXDesc(blood.pFX[qvplat::Rand() % std::min(blood.iCount, 8)], &hit->vPoint, nullptr);
    else
        FX.AddFXByName("krew0", &hit->vPoint, nullptr);
    char sound[64];
    // The remainder is 0 to 2, so the names run from wcialo1.wav to wcialo3.wav.
    std::snprintf(sound, sizeof sound, "sounds\\hero\\wcialo%i.wav", qvplat::Rand() % 3 + 1);
    SoundMgr.PlaySound3D(sound, &hit->vPoint, kBodyHitSoundRange);
    return true;
}

void CCutScene::RenderOverlay() {
    const strphase* phase = m_pPhase;
    if (!phase) return;
    const float clock = m_fPhaseTime;
    int v = -1;
    bool black = false, white = false;
    // Both quads share one level, and the last active source sets it: a fade-in at 191 with a
    // flash-out at 63 draws the black and the white quad at 63.
    auto take = [&v](int level, bool* quad) {
        if (level < 0) return;
        v = level;
        *quad = true;
    };
    take(FadeLevel(phase->FadeIn, clock, true), &black);
    take(FadeLevel(phase->FadeOut, clock, false), &black);
    take(FadeLevel(phase->FlashIn, clock, true), &white);
    take(FadeLevel(phase->FlashOut, clock, false), &white);
    // Taken last, so a black phase overrides the fade levels with 255.
    if (phase->bBlack) take(255, &black);
    if (!black && !white && !phase->szOnScreen[0]) return;
    // The black quad saves and restores the render states for the whole overlay, even if it is not
    // drawn itself. The restore at the end must be reached.
    m_BlackQuad.SaveRenderStates(false);
    if (black) {
        m_BlackQuad.SetColor(GreyColour(v));
        m_BlackQuad.Render(true);
    }
    if (white) {
        m_WhiteQuad.SetColor(GreyColour(v));
        m_WhiteQuad.Render(true);
    }
    // Drawn after both quads, so the picture lies over a fade instead of under it.
    if (phase->szOnScreen[0] && m_PictureQuad.IsCreated()) m_PictureQuad.Render(true);
    m_BlackQuad.RestoreRenderStates();
}

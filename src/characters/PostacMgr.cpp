// The character manager's frame: world entry and exit, the per-frame dispatch, the
// look-ups, suspension of far characters and the debug drawing.
#include "characters/PostacMgr.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/FontMgr.h"
#include "app/Helpers.h"
#include "characters/DebugLines.h"
#include "characters/PostacCommon.h"
#include "engine/CallLog.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "game/SaveMgr.h"
#include "platform/win/random.h"
#include "player/Stick.h"

// Owns the character slots and drives them through a world's life. Entering a world clears and
// loads the shared resources, and leaving it frees them. In between, Update passes every used slot
// that is not a ghost through UpdateSlot, which settles place, visibility and freezing before
// DispatchUpdate picks the one behaviour routine for the frame. Deletion waits until all slots
// have been updated and the alarms have aged. Suspension puts a character to rest under a
// remembered phase name, from which StopSuspended later resumes.
CPostacMgr PostacMgr;

using namespace postac;

// While the stick is on and has a body, that body stands for the hero; otherwise the player's own
// position does.
D3DXVECTOR3 postac::HeroPoint() {
    if (Stick.m_bOn && Stick.m_hBody) return Stick.m_hBody->vPos;
    return Player.m_vPos;
}

void postac::PrintAbove3(const char* text, const char* name) {
    if (DebugAbove(3)) Console.Print2(text, name);
}

// A zero vector comes back unchanged instead of being divided by its length, so callers must be
// ready for a result that is not a unit vector.
D3DXVECTOR3 postac::UnitOrSelf(const D3DXVECTOR3& v) {
    const float length = D3DXVec3Length(&v);
    return length > 0.0f ? v / length : v;
}

void postac::TraceJoined(const char* a, const char* b) {
    if (!g_Settings.raporttechs) return;
    // A joined text longer than 255 characters is cut short by snprintf, not written past the
    // buffer.
    char line[256];
    std::snprintf(line, sizeof line, "%s%s", a, b);
    Console.Trace(line);
}

namespace {

// Frames after loading a game in which characters only keep their hit zones in step.
constexpr DWORD kFrozenFramesAfterLoad = 200;
// Seconds between two wake tests of a suspended character; WakeFromSuspended adds up frame times
// until this is reached.
constexpr float kWakeTestSeconds = 0.3f;
constexpr float kPartnerWakeTestSeconds = 0.1f;

// Shows or hides the body, the hat and the weapon object together.
void ShowCharacterObjects(strPostac& c, bool shown) {
    // The hat and the weapon may be missing, and the weapon object is asked for only when a weapon
    // is held.
    for (HOBJECT h : {c.pModel, c.pSocketObject, c.pWeapon ? c.pWeapon->hDropObject : nullptr}) {
        if (!h) continue;
        EEngine::SetObjectFlags(h, shown ? OBJECT_FLAG_SHOWN : 0, OBJECT_FLAG_SHOWN);
        h->bShown = shown ? 1 : 0;
    }
}

// The position every update; a dead body also gives where its chest lies (as a rag doll,
// or as its death animation laid it), since the character's own position stays where
// it died.
void PrintDebugPosition(const strPostac& c) {
    char text[128];
    std::snprintf(text, sizeof text, "%s position: ", c.szName);
    Console.PrintVector(text, c.vPos);
    D3DXVECTOR3 chest;
    // The living and bodies without that bone stop here, with only the first line printed.
    if (!c.bDead || !EEngine::GetNodePosition(c.pModel, "Bip01_Spine1", &chest)) return;
    std::snprintf(text, sizeof text, "%s %s: ", c.szName, c.bRagdoll ? "rag doll" : "dead body");
    Console.PrintVector(text, chest);
}

// Riding may come from the character's own flag or from its phase naming something to ride.
// UpdateSlot excuses riders from needing a place and from the freeze after loading.
bool IsRiding(const strPostac& c) { return c.bRiding || (c.pActFaza && c.pActFaza->szJedzieNa[0]); }

} // namespace

// --- Lifecycle ---

void CPostacMgr::OnEnterWorld() {
    NoteCall("CPostacMgr::OnEnterWorld");
    Console.Trace("CPostacMgr::OnEnterWorld");
    m_dwHatCount = 0;
    // Marks left from the previous world would otherwise be acted on in the new one.
    for (strAlarmEvent& event : m_AlarmEvents) event.bUsed = 0;
    for (int i = 0; i < MAX_PRELOADED_MODELS; ++i) {
        m_hPreloadedModels[i] = nullptr;
        m_szPreloadedModels[i][0] = 0;
    }
    if (!g_pD3DInterface || FAILED(g_pD3DInterface->CreateVertexBuffer(32, D3DUSAGE_WRITEONLY, m_dwViewLinesFVF,
                                                                        D3DPOOL_MANAGED, &m_pViewLinesVB, nullptr))) {
        // The pointer is nulled so that OnExitWorld has nothing to release. Leaving here also
        // skips the hats, the fake hero and the enemy sounds.
        m_pViewLinesVB = nullptr;
        Console.Print("Failed to create VB for View Lines");
        return;
    }
    LoadHats();
    CreateFakeHero();
    PreloadEnemySounds();
    Console.Trace("exiting CPostacMgr::OnEnterWorld");
}

void CPostacMgr::OnExitWorld() {
    NoteCall("CPostacMgr::OnExitWorld");
    Console.Trace("CPostacMgr::OnExitWorld");
    ClearHats();
    DeleteAllCharacters();
    ReleasePreloadedModels();
    if (m_pViewLinesVB) m_pViewLinesVB->Release();
    // Nulled after the release, so that leaving twice does not release the buffer again.
    m_pViewLinesVB = nullptr;
    Console.Trace("exiting CPostacMgr::OnExitWorld");
}

// --- Per-frame dispatch ---

void CPostacMgr::Update() {
    // Two switches: with UpdateModels off nothing happens at all, while with only UpdatePostacMgr
    // off the hit zones still follow the bodies.
    if (!g_Settings.UpdateModels) return;
    if (!g_Settings.UpdatePostacMgr) {
        for (strPostac& c : m_Postacie)
            if (c.bUsed) UpdateSkeleton(&c, false);
        return;
    }
    Console.Trace("CPostacMgr::Update");
    ++m_dwFrame;
    // Stored once so that routines such as RegenerateHealth and UpdateCorpse all use the same time
    // step within the frame.
    m_fFrameTime = Engine.fFrameTime;
    for (strPostac& c : m_Postacie)
        if (c.bUsed && !c.bGhost) UpdateSlot(c);
    AgeAlarmEvents();
    // Deletion runs as a separate pass because one character's update may mark another, as
    // UpdateCorpse does with overlapping bodies. Ghosts are not updated above but can still be
    // deleted here.
    for (strPostac& c : m_Postacie)
        if (c.bUsed && c.bDeleteMe) DeleteCharacter(&c);
    Console.Trace("PostacMgr.Update exit");
}

void CPostacMgr::UpdateSlot(strPostac& c) {
    // The fake hero only follows the camera and takes no part in the rest of the update.
    if (c.bFakeHero) {
        D3DXVECTOR3 camera;
        Camera.GetPosition(&camera);
        EEngine::SetObjectPosition(c.pModel, &camera, false);
        return;
    }
    c.bVisionDebug = 0;
    if (!c.bInitialized) InitCharacter(&c, nullptr);
    const bool riding = IsRiding(c);
    // A character without a place is tried again every frame and is not updated until one is
    // found. Riders and boss 1 do without.
    if (!c.pActPlace && !riding && !c.bBoss1 && !FindPlace(&c)) return;
    if (c.pSound) UpdateCharacterSoundVolume(&c);
    if (!c.pModel) return;
    // Riders are left out of the freeze, so they keep moving right after a load. A frozen
    // character still has its hit zones updated, but its clocks stand still.
    const bool frozen = SaveMgr.bJustLoaded && MainGame.dwLevelFrameCounter < kFrozenFramesAfterLoad && !riding;
    if (frozen) UpdateSkeleton(&c, false);
    if (LetterboxOn()) {
        // During letterbox scenes living characters in a bot phase are hidden; corpses and
        // characters in other phases stay as they are.
        if (!c.bDead && IsBotPhase(c.pActFaza)) ShowCharacterObjects(c, false);
    } else if (!(c.pModel->dwFlags & OBJECT_FLAG_SHOWN)) {
        // Without the letterbox anything still hidden is shown again, which brings the bots back
        // on the first frame after the scene.
        ShowCharacterObjects(c, true);
    }
    if (!frozen) {
        c.fTimeAlive += m_fFrameTime;
        c.fStepClock += m_fFrameTime;
        // Runs before the attached object is updated, so that object follows where the character
        // is now and not where it was a frame ago.
        DispatchUpdate(c);
        UpdateAttachedObject(&c);
    }
    if (c.pDsc && c.pDsc->bDebugPosition) PrintDebugPosition(c);
}

// The order is a ranking, and exactly one routine runs per frame. A character that reloads while
// in cover gets UpdateEstimateOnly and not the cover update; drawing the short weapon outranks
// everything. The alarm branch needs bAlarmMode without bEstimated, and comes before the boss
// routines.
void CPostacMgr::DispatchUpdate(strPostac& c) {
    if (c.bDrawingShortWeapon) UpdateDrawWeapon(&c);
    else if (c.bReloading) UpdateEstimateOnly(&c);
    else if (c.bStickMode) StickUpdatePostac(&c);
    else if (c.bAlarmMode && !c.bEstimated) UpdatePostacZizSeeing(&c);
    else if (c.bBoss1) UpdatePostacBoss1(&c);
    else if (c.bBoss2) UpdatePostacBoss2(&c);
    else UpdatePostac(&c);
}

// --- Look-ups ---

strPostac* CPostacMgr::FindCharacterByObject(HOBJECT h) {
    // Dead characters are found as well, which BulletHit and BloodHit need for hits on corpses.
    if (!h) return nullptr;
    for (strPostac& character : m_Postacie)
        if (character.bUsed && character.pModel == h) return &character;
    return nullptr;
}

strPostac* CPostacMgr::FindCharacterByName(const char* name, bool livingOnly) {
    // An empty name matches nobody, even a character whose own name is empty. Otherwise case is
    // ignored and the first matching slot is returned.
    if (!name || !name[0]) return nullptr;
    for (strPostac& character : m_Postacie) {
        if (!character.bUsed || (livingOnly && character.bDead)) continue;
        if (StrCmpI(character.szName, name) == 0) return &character;
    }
    return nullptr;
}

void CPostacMgr::RemoveDeadCharacters() {
    // Deletes at once instead of setting bDeleteMe and waiting for Update.
    for (strPostac& c : m_Postacie)
        if (c.bUsed && c.bDead) DeleteCharacter(&c);
}

void CPostacMgr::UpdateSkeleton(strPostac* c, bool) {
    if (!c || !c->pModel || c->bGhost || c->bFakeHero) return;
    // Both the flag and bShown must say that the body is visible; hidden bodies do not get their
    // hit zones updated.
    if (!(c->pModel->dwFlags & OBJECT_FLAG_SHOWN) || !c->pModel->bShown) return;
    EEngine::UpdateSkinCollisions(c->pModel);
}

// --- Suspension ---

void CPostacMgr::StartSuspended(strPostac* c) {
    // Repeated calls do nothing once bSuspended is set, so the remembered phase is not overwritten
    // while the character rests.
    if (!c || c->bGhost || c->bDead || Panel.WideScreen || c->bSuspended) return;
    if (c->bPartner) {
        // A partner is never suspended: it keeps to its hero. Without that phase it just
        // stays (a missing phase suspends, which would come back here without end).
        c->dwFarUpdates = 0;
        if (FindFaza(c->pDsc, "bot_kluczy")) SetFaza(c, "bot_kluczy");
        return;
    }
    c->bSuspended = 1;
    SetAnimation(c, false);
    if (DebugAbove(0)) Console.Print2(c->szName, " przechodzi do bSuspended");
    // The name is empty when the character had no phase; StopSuspended takes that as the sign to
    // use "estimate".
    CopyStr(c->szSuspendedFaza, sizeof c->szSuspendedFaza, c->pActFaza ? c->pActFaza->szName : "");
    c->fWakeTimer = 0.0f;
}

void CPostacMgr::WakeFromSuspended(strPostac* c) {
    if (!c || c->bGhost || c->bDead || Panel.WideScreen) return;
    if (!c->pTarget) {
        // Waking needs a target, so one is looked for first; if none turns up, the character
        // sleeps on.
        CheckVision(c, false);
        if (!c->pTarget) return;
    }
    D3DXVECTOR3 toAlarm = c->vAlarmPoint - c->vPos;
    // Height is dropped so that the character turns on the spot and does not tilt towards a higher
    // or lower point.
    toAlarm.y = 0.0f;
    const D3DXVECTOR3 facing = UnitOrSelf(toAlarm);
    c->rot = ERotation(&facing);
    c->vLookDir = c->vMoveDir = facing;
    EEngine::SetObjectTransform(c->pModel, &c->rot);
    if (IsAnimationFinished(c)) SetAnimation(c, false);
    c->fWakeTimer += m_fFrameTime;
    // The character turns every frame, but the tests below run only when the timer is full. At 0.1
    // seconds per frame that is about every third frame.
    if (c->fWakeTimer < (c->bPartner ? kPartnerWakeTestSeconds : kWakeTestSeconds)) return;
    c->fWakeTimer = 0.0f;
    CheckVision(c, false);
    // Too far away the character stays suspended, whatever it sees.
    if (c->fDistToTarget > float(m_dwSuspendDistance)) return;
    // One test in four wakes the character by chance, even if it does not see its target.
    if ((qvplat::Rand() & 3) == 0) {
        Console.Print2(c->szName, " budzi sie z bSuspended - los");
        StopSuspended(c);
    }
    if (c->bSeesTarget) {
        Console.Print2(c->szName, " budzi sie z bSuspended");
        StopSuspended(c);
    }
}

void CPostacMgr::StopSuspended(strPostac* c) {
    if (!c || c->bGhost || c->bDead || c->fDistToTarget >= float(m_dwSuspendDistance)) return;
    // The flag is cleared before the phase is set, because StartSuspended ignores a character that
    // is still marked as suspended.
    c->dwFarUpdates = 0;
    c->bSuspended = 0;
    if (c->szSuspendedFaza[0]) {
        // SetFaza gets a copy of the name: a missing phase suspends the character again, and
        // StartSuspended would then rewrite the very buffer being read.
        char phase[MAX_POSTAC_NAME];
        CopyStr(phase, sizeof phase, c->szSuspendedFaza);
        SetFaza(c, phase);
        return;
    }
    Console.Print2(c->szName, " StopSuspended ustawia estimate");
    SetFaza(c, "estimate");
}

// --- Debug drawing ---

namespace {

constexpr D3DCOLOR kPathLineColour = 0xFFFFFF00;
// Lifts the lines above the path points so that the floor does not swallow them.
constexpr float kPathLineLift = 4.0f;

} // namespace

void CPostacMgr::Render() {
    if (g_Settings.DrawCharacterPaths && g_pD3DInterface) {
        // The device states are saved before the lines are drawn and put back afterwards, so
        // normal rendering is not affected.
        const SavedRenderStates saved = BeginDebugLines(g_pD3DInterface);
        for (strPostac& c : m_Postacie)
            if (c.bUsed) DrawPathPoints(&c);
        saved.Restore();
    }
    if (g_Settings.DebugCharacters)
        for (strPostac& c : m_Postacie)
            if (c.bUsed && !c.bFakeHero) DrawDebugInfo(&c);
}

void CPostacMgr::DrawPathPoints(strPostac* c) {
    const DWORD points = std::min<DWORD>(c->dwPathPoints, MAX_PATH_POINTS);
    // A line needs two points; this also keeps points - 1 from wrapping round when there are none.
    if (points < 2) return;
    const UINT segments = points - 1;
    IDirect3DVertexBuffer9* vb = nullptr;
    // A line list takes two vertices per segment and shares none: 5 points make 4 segments and 8
    // vertices. The buffer lives only for this call.
    if (FAILED(g_pD3DInterface->CreateVertexBuffer(segments * 2 * sizeof(DebugLineVertex), D3DUSAGE_WRITEONLY,
                                                   DEBUG_LINE_FVF, D3DPOOL_MANAGED, &vb, nullptr)))
        return;
    Debug.AddAllocation("pathpoints VB");
    DebugLineVertex* v = nullptr;
    if (SUCCEEDED(vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0))) {
        const D3DXVECTOR3 lift(0.0f, kPathLineLift, 0.0f);
        for (UINT i = 0; i < segments; ++i) {
            v[2 * i] = {c->vPathPoint[i] + lift, kPathLineColour};
            v[2 * i + 1] = {c->vPathPoint[i + 1] + lift, kPathLineColour};
        }
        vb->Unlock();
        g_pD3DInterface->SetStreamSource(0, vb, 0, sizeof(DebugLineVertex));
        g_pD3DInterface->DrawPrimitive(D3DPT_LINELIST, 0, segments);
    }
    // Reached whether or not the lock succeeded, so the buffer and its allocation record are
    // always closed together.
    vb->Release();
    Debug.RemoveAllocation("pathpoints VB");
}

namespace {

// Lines of a character's debug text, written downwards from a screen point.
class DebugTextBlock {
public:
    DebugTextBlock(float x, float y) : m_fX(x), m_fY(y) {}
    // The format argument counts as the third because the object itself is the first. Arguments
    // are evaluated even when the condition is false, so callers must guard null pointers
    // themselves.
    void Line(bool when, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        if (!when) return;
        char text[160];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        FontMgr.DrawText(text, m_fX, m_fY, 0xFFFFFFFF, false, false);
        // Moves down only after a line was drawn, so lines left out make no gaps.
        m_fY += 14.0f;
    }

private:
    float m_fX, m_fY;
};

} // namespace

void CPostacMgr::DrawDebugInfo(strPostac* c) {
    if (!c->pModel) return;
    // The character's position stands in when the neck bone is not found.
    D3DXVECTOR3 neck = c->vPos;
    EEngine::GetNodePosition(c->pModel, "Bip01_Neck", &neck);
    float x = 0.0f, y = 0.0f;
    ProjectToScreen(&neck, &x, &y);
    DebugTextBlock text(x, y);
    const strFaza* phase = c->pActFaza;
    text.Line(c->szFloorObject[0], "Last standing on: %s", c->szFloorObject);
    text.Line(c->bSuspended, "Suspended");
    text.Line(c->bReloading, "Reload");
    text.Line(c->szAnim[0], "Animacja: %s", c->szAnim);
    text.Line(c->szAnimUp[0], "  Animacja UP: %s", c->szAnimUp);
    text.Line(c->szAnimDn[0], "  Animacja DOWN: %s", c->szAnimDn);
    text.Line(c->fSpineYaw != 0.0f, "Skret poziomy: %f", double(c->fSpineYaw));
    text.Line(!c->bTargetInFront, "Tylem do gracza!");
    text.Line(c->bStopped, "BotStoi. Czas: %f.", double(c->fFazaTime));
    text.Line(c->bOnPath, "Czas od zmiany animacji biegu bota: %f.", double(c->fRunModeTimer));
    text.Line(c->bStickMode, "dwStickState: %i", int(c->dwStickState));
    text.Line(c->bStickMode, "%s", c->pStickMarker ? c->pStickMarker->szName : "NO stick marker!");
    text.Line(c->bStickGraczZeZlejStrony, "bStickGraczZeZlejStrony == true");
    text.Line(c->bStickMozeStac, "bStickMozeStac == true");
    text.Line(c->bOnPath, "Biegnie. Speed == %f", double(c->fSpeed));
    text.Line(c->iAggressionMode != 0, "%s",
              c->iAggressionMode > 0 ? "Combat mode: Aggressive" : "Combat mode: Defensive");
    text.Line(c->bWoundPlaying, "Postrzal!");
    text.Line(c->bFiredThisFrame, "Podczas wystrzelenia broni!");
    text.Line(c->bSeesTarget, "Can see target");
    text.Line(c->bPhaseShoots, "Can shoot in this phase");
    text.Line(c->bGoingToStickMarker, "Running to stick marker");
    text.Line(c->bStickMode, "Stick ON");
    text.Line(c->bOnBezier, "Moving on bezier \"%s\"", c->szBezier);
    // The second test of the phase is needed because the argument is evaluated even for a
    // character without one.
    text.Line(phase && phase->szEstimateDoMesha[0], "EstimateDoMesha \"%s\"", phase ? phase->szEstimateDoMesha : "");
    text.Line(c->bRunningToMesh, "Character running to mesh \"%s\"", c->szRunToMesh);
    text.Line(c->fLicznikZmianyAnimacjiGory != 0.0f, "fLicznikZmianyAnimacjiGory == %f",
              double(c->fLicznikZmianyAnimacjiGory));
    text.Line(c->dwAlarmLevel != 0, "Wykryty stan alarmu: %i", int(c->dwAlarmLevel));
    text.Line(c->dwActiveAlarm != 0, "Ostatni wlaczony stan alarmu: %i (%i)", int(c->dwActiveAlarm),
              int(c->fAlarmTimer));
    text.Line(c->fAlarmSee != 0.0f, "Wspolczynnik widzenia postaci: %f", double(c->fAlarmSee));
    text.Line(c->bAlarmMode, "Reczna kontrola Ziz Seeing!");
    text.Line(c->bControl, "Reczna kontrola postaci!");
    text.Line(!phase, "NO PHASE");
}

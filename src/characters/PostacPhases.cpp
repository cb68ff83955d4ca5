// Phases: entering a phase with what it does on entry, its bot part, the end of a phase
// and its follow-ups, and the alarm control that holds phase requests back.
#include <algorithm>

#include "app/Console.h"
#include "app/Helpers.h"
#include "characters/PostacCommon.h"
#include "characters/PostacMgr.h"
#include "engine/Engine.h"
#include "engine/GameAI.h"
#include "game/Dialogue.h"
#include "physics/HitFilters.h"
#include "platform/win/random.h"
#include "player/FX.h"
#include "audio/SoundMgr.h"

using namespace postac;

namespace {

constexpr DWORD kAttachedFlag2 = 0x20211000;
constexpr DWORD kAttachedFlag2NoShadow = 0x38211000;
constexpr DWORD kPhaseGhostFlags = 128;
constexpr DWORD kPhaseGhostFlag2 = 0x20001000;
constexpr DWORD kAlwaysDrawnFlag = 32;
constexpr float kFXLift = 32.0f;
constexpr float kFXWeaponSocketLift = 16.0f;
// For a hero target PartnerFollows uses these as bands: below 160 it takes a new path, up to 600
// it waits, up to 2048 it runs after the hero.
constexpr float kPartnerCloseDistance = 160.0f;
constexpr float kPartnerWaitDistance = 600.0f;
constexpr float kPartnerFarDistance = 2048.0f;
constexpr float kBotSeeingSeconds = 6.0f;
constexpr float kBotBlindSeconds = 3.0f;
constexpr float kNoRunAnimWaitSeconds = 0.2f;
constexpr float kStickChoiceSeconds = 2.0f;
constexpr float kStickChoiceDistance = 3000.0f;

void PhaseTrace(const char* text) { Console.Trace(text); }

void DebugPrint(int level, const char* a, const char* b, const char* c = "") {
    if (DebugAbove(level)) Console.Print3(a, b, c);
}

// An entry of a follow-up list chosen by rand() % count; empty for an empty list.
const char* RandomEntry(const strFazaList& list) {
    // Cut to the array size so a larger stored count cannot index past the list. A count of 3
    // gives entries 0 to 2.
    const DWORD count = std::min<DWORD>(list.dwCount, MAX_FAZA_LIST);
    if (count == 0) return "";
    return list.szFaza[qvplat::Rand() % int(count)];
}

// True when the phase names at least one goal to walk to; SetFazaBot then looks for a marker or
// launches the estimate.
bool HasGoalFinder(const strFaza& p) {
    return p.bEstimateDoGracza || p.bEstimateDoStrzalu || p.bEstimateKryjowka || p.bEstimateOdGracza ||
           p.bEstimateKluczy || p.bEstimateBok || p.bEstimateLeft || p.bEstimateRight || p.szEstimateDoMesha[0] ||
           p.szEstimateDoPostaci[0] || p.fEstimatePrzod != 0.0f || p.szEstimateDoSticka[0];
}

// The phase being left shoots: it has `strzal_raz` or a non-zero `strzal`.
bool PhaseShoots(const strFaza& p) { return p.bStrzalRaz || p.fStrzal != 0.0f; }

} // namespace

// --- Entering a phase ---

void CPostacMgr::SetFaza(strPostac* c, const char* name) {
    if (!c || !name) return;
    // The name may lie in a record that phase entry rewrites (a follow-up list, the
    // suspended phase): work on a copy.
    char requested[MAX_POSTAC_NAME];
    CopyStr(requested, sizeof requested, name);
    // EnterFaza returns true just for a patrol that found no path, and the default phase replaces
    // it. The second result is ignored, so this cannot go round in a loop.
    if (EnterFaza(c, requested) && c->pDsc) {
        CopyStr(requested, sizeof requested, c->pDsc->szDefaultFaza);
        EnterFaza(c, requested);
    }
}

// Runs one phase entry in stages: refusals, entry marks, preparation, placing, bot part, script
// and endings. The result does not tell success from refusal: false covers both, and true asks
// SetFaza for the default phase. pActFaza changes midway, so a request refused earlier leaves the
// old phase running.
bool CPostacMgr::EnterFaza(strPostac* c, const char* name) {
    if (!c->pDsc || c->bDead || c->bFakeHero) return false;
    c->bReloading = 0;
    // With all five switches on, a vulnerable first boss gets this phase whatever was asked for.
    // It comes before the control check, so the replaced name is also the one remembered.
    if (c->bBoss1 && c->bBossVulnerable && Boss1IsSwitchOn(1) && Boss1IsSwitchOn(2) && Boss1IsSwitchOn(3) &&
        Boss1IsSwitchOn(4) && Boss1IsSwitchOn(5))
        name = "szarpie_sie";
    c->bBoss2Attack = 0;
    DebugPrint(0, c->szName, " - PostacMgr.SetFaza(", name);
    // Under control a request is stored instead of entered, and ControlOff enters it later.
    // Several requests leave the last one.
    if (c->bControl) {
        CopyStr(c->szControlReturnFaza, sizeof c->szControlReturnFaza, name);
        return false;
    }
    if (c->bHiding || RefusedByAlarm(c)) return false;
    // StartPath takes the position from point 0, so a walk that is cut short leaves its present
    // position there.
    if (c->bOnPath) c->vPathPoint[0] = c->vPos;
    else c->fLastStep = 0.0f;
    c->bGoingToStickMarker = 0;
    postac::TraceJoined("Set faza ", name);
    if (!c->pModel) return false;
    c->bNoRunAnim = 0;
    strFaza* p = FindFaza(c->pDsc, name);
    if (!p) {
        char text[200];
        std::snprintf(text, sizeof text, "Nie znaleziono fazy \"%s\" u postaci %s", name, c->pDsc->szName);
        Console.Print(text);
        PhaseTrace("brak fazy - suspend!");
        StartSuspended(c);
        return false;
    }
    // The marks act before the run order and suspension checks below, so they take effect even
    // when the entry is then given up.
    ApplyEntryMarks(c, p);
    if (p->bSelfDelete && !m_bLoadingSave) {
        c->bDeleteMe = 1;
        return false;
    }
    if (p->bCivilianOff) c->bCivilian = 0;
    PhaseTrace("SetFaza 03");
    // A character under a run order keeps its phase until that order is over.
    if (RunOrderActive(*c)) return false;
    // Kept before pActFaza is overwritten, because the checks and the bPrev flags below describe
    // the phase being left.
    strFaza* left = c->pActFaza;
    c->fFazaTime = 0.0f;
    c->bRiding = 0;
    if (left && !left->bBot) c->bPhaseShoots = PhaseShoots(*left) ? 1 : 0;
    if (DebugAbove(1) && LateInLevel()) Console.Print3("SetFaza: ", c->szName, name);
    if (c->bSuspended) {
        if (DebugAbove(2) && LateInLevel()) Console.Print("wychodze z SetFaza, bo Suspended");
        return false;
    }
    PhaseTrace("SetFaza 04");
    // A phase that waits for contact, or a running letterbox, resets the count so the test below
    // does not suspend the character.
    if ((left && left->OnKontakt.dwCount > 0) || LetterboxOn()) c->dwFarUpdates = 0;
    if (c->dwFarUpdates > m_dwSuspendCount && !c->bPartner) {
        if (DebugAbove(2) && LateInLevel()) Console.Print2("suspend postaci ", c->szName);
        StartSuspended(c);
        return false;
    }
    PrepareEntry(c, p);
    c->bPrevBotPhase = left ? left->bBot : 0;
    c->bPrevLoopPhase = left ? left->bLoop : 0;
    if (left && !left->bBot) {
        c->iMoveAnim = -1;
        c->szUpperPose[0] = 0;
    }
    c->pActFaza = p;
    if (p->bGoToCenter) p->bNoInterpolation = 1;
    // For a phase that is not a bot phase, PhaseOver treats this flag as finished at once, which
    // leads straight to the follow-ups.
    c->bNoAnimation = p->bFazaEstimate;
    if (!PlaceForPhase(c, p)) return false;
    if (p->bPatrol) {
        StartPatrol(c);
        // A patrol without a path hands over to the default phase. If this already is the default
        // phase the entry simply goes on.
        if (!c->bOnPath && StrCmpI(name, c->pDsc->szDefaultFaza) != 0) return true;
    }
    if (p->szRakieta[0] && !m_bLoadingSave) FireRocket(c, p->szRakietaSocket, p->szRakieta);
    PhaseTrace("SetFaza 14");
    // Comes after placing, so that paths start from the place the phase has moved the character
    // to.
    SetFazaBot(c, p);
    PhaseTrace("SetFaza 15");
    // Skipped while loading, so that a restored phase does not repeat its sounds, dialogues and
    // variable changes.
    if (!m_bLoadingSave) RunPhaseScript(c, p);
    if (p->szJedzieNa[0]) UpdateJazde(c);
    PhaseTrace("SetFaza 182");
    if (p->szBezier[0]) StartBezier(c);
    PhaseTrace("SetFaza 183");
    PhaseTrace("SetFaza 19");
    if (!c->bOnPath) c->fLastStep = 0.0f;
    // Kept last because the endings may kill the character, send it on a run or move a boss to its
    // next phase; no later step relies on this phase still being current.
    if (!m_bLoadingSave) RunPhaseEndings(c, p);
    if (DebugAbove(1) && LateInLevel()) Console.Print2("Wychodze z SetFaza ", c->szName);
    PhaseTrace("SetFaza exit");
    return false;
}

bool CPostacMgr::RefusedByAlarm(strPostac* c) {
    // A loaded game brings its phases back whatever the alarm. The bosses run no alarm
    // mode that could hand their phases back, so their fights never wait on it.
    if (m_bLoadingSave || !HeroOneActive() || c->bBoss1 || c->bBoss2) return false;
    // Levels 1 and 2 refuse everyone, level 3 refuses civilians alone, and level 0 refuses nobody.
    const bool refused = c->dwAlarmLevel == 1 || c->dwAlarmLevel == 2 || (c->bCivilian && c->dwAlarmLevel == 3);
    if (refused && DebugAbove(0)) {
        Console.Print2(c->szName, " - zabraniam uruchomienia fazy bo zaalarmowany!");
        Console.PrintStrInt(c->szName, " - dwAlarmLevel == ", int(c->dwAlarmLevel));
    }
    return refused;
}

// Applies the marks that must act before the entry can still be refused. The game-over marks and
// the alarm of the guards are left out while a save is loading.
void CPostacMgr::ApplyEntryMarks(strPostac* c, strFaza* p) {
    if (p->szPrint[0]) Console.Print(p->szPrint);
    if (p->bBoss1Blink) {
        Console.Print2(c->szName, "SetFaza odpala Blink");
        StartBlink(c);
    }
    if (!m_bLoadingSave) {
        if (p->bGameOverCivilianKilled) MainGame.SetZizCaptured(0);
        if (p->bGameOverZizKilled) MainGame.SetZizCaptured(1);
    }
    PhaseTrace("SetFaza 01");
    if (p->bFazaEstimate) c->bEstimated = 1;
    if (p->bBoss2Atak && c->bBoss2) {
        c->bBoss2Attack = 1;
        // Gives attack kind 0, 1 or 2.
        c->iBoss2AttackKind = qvplat::Rand() % 3;
        c->bBoss2AttackDone = 0;
    }
    // Worked out once, so the path reset here and the alarm at the end follow the same answer even
    // if the calls between them change the character.
    const bool securityAlert = c->bSecurity && !c->bPostAlerted && p->bFazaEstimate;
    if (securityAlert) ResetPath(c);
    if (p->bBoss1Teleport && c->bBoss1) Boss1Teleport(c);
    c->szUpperPose[0] = 0;
    if (!p->bBot) c->iMoveAnim = c->dwRunAnimMode = -1;
    PhaseTrace("SetFaza 02");
    if (securityAlert && !m_bLoadingSave) AlarmGuards(c);
}

// Clears what the previous phase left behind: the curve ride, the estimate result and the path. It
// runs while pActFaza still points to the phase being left.
void CPostacMgr::PrepareEntry(strPostac* c, strFaza* p) {
    EEngine::SetObjectFlags(c->pModel, p->bForceDisplay ? kAlwaysDrawnFlag : 0, kAlwaysDrawnFlag);
    PhaseTrace("SetFaza 05");
    if (c->bOnBezier && !p->bBezierContinue) EndBezier(c);
    if (DebugAbove(2) && LateInLevel()) Console.Print2("w srodku SetFaza dla ", c->szName);
    c->bEstimateDone = 0;
    CheckVision(c, true);
    PhaseTrace("SetFaza 06");
    // Path finding starts from a place, so a missing one is looked up first; a phase that rides an
    // object does without.
    if (!c->pActPlace && !p->szJedzieNa[0]) PathMgr.FindPlaceFor(c);
    // Ends the old walk, as FollowPath stops on an empty path. It also lets SetFazaBot take a
    // count above 0 as a sign that a new path was found.
    c->dwActPoint = c->dwPathNodes = c->dwPathPoints = 0;
    if (p->bNoticePlayer) c->vAlarmPoint = c->vTargetPoint;
    PhaseTrace("SetFaza 07");
}

// Moves the character for a phase and brings along all that depends on its position: the path
// start, the counters, the model and the place. The place is cleared before it is looked up so
// that the old one cannot stay.
void CPostacMgr::MoveToPhasePoint(strPostac* c, const D3DXVECTOR3& point) {
    c->vPos = point;
    c->vPathPoint[0] = point;
    c->pActPlace = nullptr;
    c->pTargetPlace = nullptr;
    c->dwActPoint = c->dwPathNodes = c->dwPathPoints = 0;
    EEngine::SetObjectPosition(c->pModel, &point, false);
    PathMgr.FindPlaceFor(c);
}

// Puts the body where the phase wants it, then sets animation, weapon, held object, shooting and
// effects. It returns false for a ghost phase alone, which ends the entry before the bot part and
// the script.
bool CPostacMgr::PlaceForPhase(strPostac* c, strFaza* p) {
    if (p->bGoToCenter) {
        DebugPrint(1, c->szName, " chce do Center");
        UpdateSkeleton(c, true);
        // Starts as the present position, which remains the fallback if the bone is not found.
        D3DXVECTOR3 centre = c->vPos;
        if (!EEngine::GetNodePosition(c->pModel, "Bip01", &centre))
            Console.Print2("Go to center: nie znalazlem Bip01 dla ", c->szName);
        // The bone lies within the body, above the ground, so the point is dropped to the floor
        // before the character is moved there.
        c->dwFloorSurface = ProbeFloor(c, &centre);
        SetPosition(c, &centre, &c->rotView);
        MoveToPhasePoint(c, centre);
    }
    PhaseTrace("SetFaza 08");
    if (p->szGoToSocket[0]) {
        if (DebugAbove(1)) Console.Print4(c->szName, " chce do socketa ", p->szGoToSocket, "");
        D3DXVECTOR3 socket;
        if (EEngine::GetSocketVector(c->pModel, p->szGoToSocket, &socket, nullptr)) {
            c->dwFloorSurface = ProbeFloor(c, &socket);
            MoveToPhasePoint(c, socket);
            if (DebugAbove(1)) Console.Print("Jest socket OK");
        } else if (DebugAbove(1)) {
            Console.Print("Socketa nie znaleziono!");
        }
    }
    // The new animation starts after the centre and the socket were read, since both have to come
    // from the pose in which the last phase ended. Starting it earlier would move the character to
    // a point of the new pose.
    if (!p->bBot && !p->bFazaEstimate) {
        SetAnimation(c, p->bLoop);
        UpdateSkeleton(c, true);
    }
    PhaseTrace("SetFaza 09");
    if (p->bResetSciezki) ResetPath(c);
    if (p->bGhost) {
        if (DebugAbove(2) && LateInLevel()) Console.Print("wychodze z SetFaza, bo bGhost");
        c->bGhost = 1;
        EEngine::SetObjectFlags(c->pModel, kPhaseGhostFlags, ~0u);
        EEngine::SetObjectFlag2(c->pModel, kPhaseGhostFlag2, ~0u);
        return false;
    }
    if (p->szObrotDoMesha[0])
        if (HOBJECT turn = Engine.FindObject(p->szObrotDoMesha, false)) c->vTurnPoint = turn->vPos;
    PhaseTrace("SetFaza 10");
    ShowWeaponForPhase(c, p);
    AttachPhaseObject(c, p);
    PhaseTrace("SetFaza 11");
    c->fShotTimer = 0.0f;
    if (p->bStrzalRaz && !p->bBot && !m_bLoadingSave) StrzalWlasciwy(c);
    c->bAttackToken = 0;
    if (p->fStrzal > 0.0f || p->bBot) {
        // The weapon's own delay overrides the phase's value, and a bot phase gets it too. It is
        // written into the phase record, not into the character.
        if (c->pWeapon && c->pWeapon->pDsc) p->fStrzal = c->pWeapon->pDsc->Shoot_Delay;
        UpdateAttackToken(c);
    }
    PhaseTrace("SetFaza 12");
    if (p->szFX[0] && !m_bLoadingSave) StartPhaseFX(c, p);
    PhaseTrace("SetFaza 13");
    return true;
}

void CPostacMgr::ShowWeaponForPhase(strPostac* c, const strFaza* p) {
    if (c->pWeapon && c->pWeapon->hDropObject)
        EEngine::SetObjectFlags(c->pWeapon->hDropObject, p->bHideWeapon ? 0 : OBJECT_FLAG_SHOWN, OBJECT_FLAG_SHOWN);
}

// Keeps an object that the next phase names again, so it is not dropped and picked up between
// phases. A different or empty name releases the held one first. If the new object is not found
// nothing is held, but its name is still stored.
void CPostacMgr::AttachPhaseObject(strPostac* c, const strFaza* p) {
    const bool sameObject = c->pHeldObject && StrCmpI(c->pHeldObject->szName, p->szAttach) == 0;
    if (!sameObject && c->pHeldObject) {
        EEngine::LinkBySocket(c->pHeldObject, false, "", "");
        c->pHeldObject = nullptr;
    }
    if (!sameObject && p->szAttachSocket[0] && p->szAttach[0]) {
        if (HOBJECT object = Engine.FindObject(p->szAttach, false)) {
            EEngine::LinkToObject(object, c->pModel, p->szAttachSocket);
            EEngine::SetObjectFlag2(object, g_Settings.DrawAnimatedShadows ? kAttachedFlag2 : kAttachedFlag2NoShadow,
                                    ~0u);
            c->pHeldObject = object;
        }
    }
    CopyStr(c->szAttachedName, sizeof c->szAttachedName, p->szAttach);
}

// Chooses the effect's position in order: the phase's own socket, else the weapon socket raised by
// 16, else 32 above the character's position.
void CPostacMgr::StartPhaseFX(strPostac* c, const strFaza* p) {
    D3DXVECTOR3 at = c->vPos + D3DXVECTOR3(0.0f, kFXLift, 0.0f);
    if (p->szFXSocket[0]) {
        EEngine::GetSocketVector(c->pModel, p->szFXSocket, &at, nullptr);
    } else if (c->pDsc->szSocketWeapon[0] &&
               EEngine::GetSocketVector(c->pModel, c->pDsc->szSocketWeapon, &at, nullptr)) {
        at.y += kFXWeaponSocketLift;
    }
    FX.AddFXByName(p->szFX, &at, nullptr);
}

// Carries out what the phase does to the world around it: variables, actions, sounds, other
// characters and dialogues. Empty fields are skipped.
void CPostacMgr::RunPhaseScript(strPostac* c, const strFaza* p) {
    if (p->szSet[0]) GameAI.SetZmienna(p->szSet, c->pModel);
    if (p->szUnset[0]) GameAI.UnsetZmienna(p->szUnset, c->pModel);
    if (p->szAction[0]) EEngine::RunActionOn(p->szAction, false);
    if (p->bOdepchnijGracza) HitPlayer(c);
    if (p->szSound[0]) {
        PlayCharacterSound(c, p->szSound, p->fSoundRadius);
        DebugPrint(0, c->szName, " Sound: ", p->szSound);
    } else if (!p->bPreserveSound) {
        PlayCharacterSound(c, nullptr, 0.0f);
    }
    if (p->szSound2D[0]) {
        SoundMgr.PlaySound2D(p->szSound2D, 1.0f, 0.0f);
        DebugPrint(0, c->szName, " Sound2D: ", p->szSound2D);
    }
    PhaseTrace("SetFaza 16");
    const char* const others[2][2] = {{p->szSetFaza0Postac, p->szSetFaza0}, {p->szSetFaza1Postac, p->szSetFaza1}};
    for (const auto& other : others) {
        if (!other[1][0]) continue;
        if (DebugAbove(0)) Console.Print4("Ustawiam postaci ", other[0], " faze ", other[1]);
        // This runs a whole phase entry inside the present one. The name is looked up among all
        // characters, so it may also be this character's own.
        SetFazaByName(other[0], other[1]);
    }
    if (p->szSay[0]) SayLabel(c, p->szSay, p->bSayS, false);
    PhaseTrace("SetFaza 17");
    if (p->szDialogue[0]) {
        DebugPrint(0, "Uruchamiam dialog \"", p->szDialogue, "\"");
        Dialogue.StartDialogueWithActors(p->szDialogue, c, FindCharacterByName(p->szDialogueActor1, false),
                                         FindCharacterByName(p->szDialogueActor2, false));
    }
    PhaseTrace("SetFaza 171");
    if (p->szHeroDialogue[0]) {
        DebugPrint(0, "Uruchamiam hero dialogue \"", p->szHeroDialogue, "\"");
        Dialogue.StartHeroDialogue(p->szHeroDialogue);
    }
    PhaseTrace("SetFaza 18");
    if (p->bStopDialogue) {
        Console.Print("Stopping dialogue");
        Dialogue.StopDialogueOfCharacter(c, false);
        Console.Print("Dialogue stopped");
    }
    PhaseTrace("SetFaza 181");
}

// Runs the marks that can take the character out of the phase just entered. The killing comes
// first, then the run order, then the boss's next phase.
void CPostacMgr::RunPhaseEndings(strPostac* c, const strFaza* p) {
    if (p->bZabij) KillCharacter(c, nullptr);
    if (p->szRunToTarget[0]) {
        DebugPrint(0, "Odpalam PostacRunTo ", p->szRunToTarget);
        PostacRunTo(c, p->szRunToTarget, p->szRunToBezier, p->szRunToFaza, p->szRunToAnim);
    }
    if (p->bBoss2NastepnaFaza && c->bBoss2) Boss2NastepnaFaza(c);
    if (p->bZizCaptured) MainGame.SetZizCaptured(2);
}

void CPostacMgr::SetFazaByName(const char* name, const char* phase) {
    if (!name || !name[0] || !phase || !phase[0]) return;
    // The first living, non-ghost character of that name is used, ignoring case; without a match
    // nothing happens.
    for (strPostac& c : m_Postacie)
        if (c.bUsed && !c.bDead && !c.bGhost && StrCmpI(c.szName, name) == 0) {
            SetFaza(&c, phase);
            return;
        }
}

// --- The bot part of phase entry ---

void CPostacMgr::SetFazaBot(strPostac* c, strFaza* p) {
    // A partner with a target is handled apart. When PartnerFollows returns true it has already
    // dealt with path and animation, and the rest, alerts included, is skipped.
    if (p->bBot && c->bPartner && !RunOrderActive(*c) && c->pTarget && PartnerFollows(c)) return;
    if (p->bSecurityReturn) {
        if (c->hReturnMesh) {
            PathToMesh(c, &c->hReturnMesh->vPos);
            // PrepareEntry emptied the path, so a count above 0 comes from PathToMesh. Without a
            // path the entry goes on to the goal finders below.
            if (c->dwPathPoints > 0) {
                StartPath(c, false);
                return;
            }
        } else {
            Console.Print2(c->szName, " - nie ma mesha do powrotu!");
        }
    }
    if (HasGoalFinder(*p)) {
        // A stick marker has first choice of goal. The general estimate is launched just when no
        // marker was taken, so it cannot replace the marker's path.
        if (!HeroOneActive()) ChooseStickGoal(c, p);
        if (!c->bGoingToStickMarker) LaunchEstimated(c);
        if (c->bSuspended && !p->bBot) {
            if (DebugAbove(0) && LateInLevel()) Console.Print3("Wychodze z SetFaza: ", c->szName, " bo Suspended.");
            return;
        }
    }
    if (p->bBot && c->bOnPath && UpdateRunAnimation(c, true, false, false)) {
        if (DebugAbove(0) && LateInLevel())
            Console.Print3("Wychodze z SetFaza: ", c->szName, " bo BotUpdateWWezleBiegu.");
        return;
    }
    // Both marks together leave level 1, because the yellow alert is raised second.
    if (p->bRedAlert) RaiseAlert(c, "Wlaczam Red Alert dla ", 3);
    if (p->bYellowAlert) RaiseAlert(c, "Wlaczam Yellow Alert dla ", 1);
}

// Sets the alarm as if the target had just been seen at its known point. Level 1 then makes
// RefusedByAlarm hold back later phase requests while HeroOneActive is true; level 3 does so for
// civilians.
void CPostacMgr::RaiseAlert(strPostac* c, const char* text, DWORD level) {
    DebugPrint(0, text, c->szName);
    c->vAlarmPoint = c->vTargetPoint;
    c->dwAlarmLevel = level;
    c->bSeesTarget = 1;
}

// A marker named by the phase wins; if it is not found, a free choice follows. That choice needs
// over two seconds on the timer and either a bot phase seeking cover, at any distance, or
// bEstimateKluczy with the target within 3000.
void CPostacMgr::ChooseStickGoal(strPostac* c, strFaza* p) {
    if (p->szEstimateDoSticka[0]) {
        if (HOBJECT marker = Engine.FindObject(p->szEstimateDoSticka, false)) {
            EstimateDoStickMarker(c, marker);
            return;
        }
    }
    if (c->fLicznikZmianyAnimacjiGory > kStickChoiceSeconds &&
        ((p->bBot && p->bEstimateKryjowka) || (p->bEstimateKluczy && c->fDistToTarget < kStickChoiceDistance)))
        ChooseStickMarker(c, nullptr);
}

// Decides by distance what a partner does about its target; true means the phase entry needs no
// more bot work. The distance is measured afresh to vAlarmPoint and stored in fDistToTarget. A
// target that is neither a character nor a hero body is left to the normal entry.
bool CPostacMgr::PartnerFollows(strPostac* c) {
    const DWORD category = c->pTarget->dwFlag3;
    const bool heroBody = category == CATEGORY_HERO_BODY2;
    if (category != CATEGORY_CHARACTER && !heroBody) return false;
    const D3DXVECTOR3 toTarget = c->vAlarmPoint - c->vPos;
    c->fDistToTarget = D3DXVec3Length(&toTarget);
    if (c->fDistToTarget < kPartnerCloseDistance) {
        // Cleared before StartPath, which can return without touching the flag; the test after it
        // would otherwise see the old walk.
        c->bOnPath = 0;
        c->dwPathNodes = 0;
        EstimateKluczy(c);
        StartPath(c, false);
        if (c->bOnPath) {
            c->bNoRunAnim = 0;
            UpdateRunAnimation(c, true, true, false);
        }
        return true;
    }
    if (heroBody && c->fDistToTarget < kPartnerWaitDistance) {
        PartnerWait(c);
        return true;
    }
    // A hero is followed between 600 and 2048. Another character is followed just beyond 2048, and
    // while HeroOneActive is true: at 1000 the result is false and the normal entry goes on.
    const bool chase = heroBody ? c->fDistToTarget < kPartnerFarDistance
                                : (c->fDistToTarget > kPartnerFarDistance && HeroOneActive());
    if (!chase) return false;
    c->bOnPath = 0;
    c->dwPathNodes = 0;
    EstimateDoGraczaBot(c);
    StartPath(c, false);
    // A path of a single node leads nowhere, so the partner waits instead.
    if (c->bOnPath && c->dwPathNodes > 1) {
        c->bNoRunAnim = 0;
        UpdateRunAnimation(c, true, false, false);
    } else {
        PartnerWait(c);
    }
    return true;
}

// Makes the partner stand idle for a short while. With bNoRunAnim set and the wait at 0, PhaseOver
// lets 0.2 s pass and then ends the phase, so the partner decides anew.
void CPostacMgr::PartnerWait(strPostac* c) {
    c->fAnimEndWait = 0.0f;
    c->bOnPath = 0;
    c->bNoRunAnim = 1;
    char idle[MAX_POSTAC_NAME];
    MakeAnimationName(c, idle, sizeof idle, "czujna_nuda");
    // The idle is already playing, so it is not started again from its beginning.
    if (StrCmpI(c->szLastBodyAnim, idle) == 0) return;
    EEngine::SetAnim(c->pModel, idle, true, 0.2, 1.0);
    SetHeadAnimation(c);
    CopyStr(c->szLastBodyAnim, sizeof c->szLastBodyAnim, idle);
    c->szLastUpAnim[0] = c->szLastDnAnim[0] = 0;
}

// --- The end of a phase ---

void CPostacMgr::CheckAnimationEnd(strPostac* c) {
    const strFaza* p = c->pActFaza;
    // A looping phase does not end by itself, except while bNoRunAnim is set and the short wait
    // applies.
    if (!p || (p->bLoop && !c->bNoRunAnim) || c->bDead || c->bAnimEndHandled) return;
    if (!PhaseOver(c, p)) return;
    if (DebugAbove(2) && LateInLevel()) Console.Print2("Koniec animacji postaci ", c->szName);
    EndPhase(c);
}

// The first rule that fits decides. A phase without animation is over at once, then comes a set
// duration, then the wait without a run animation, and at last the animation's end or the bot time
// limit.
bool CPostacMgr::PhaseOver(strPostac* c, const strFaza* p) {
    if (c->bNoAnimation && !p->bBot) return true;
    // A set duration replaces the rules below, so the phase may end before or after its animation.
    if (p->fCzasTrwania > 0.0f) return c->fFazaTime > p->fCzasTrwania;
    if (c->bNoRunAnim) {
        c->fAnimEndWait += m_fFrameTime;
        return c->fAnimEndWait >= kNoRunAnimWaitSeconds;
    }
    if (StrCmpI(p->szName, "estimate") == 0) return false;
    if (!p->bBot) return IsAnimationFinished(c);
    // A bot that sees its target keeps the phase for six seconds, otherwise for three.
    return c->fFazaTime > (c->bSeesTarget ? kBotSeeingSeconds : kBotBlindSeconds);
}

// Chooses the next phase from the follow-ups; the first that applies wins, and standing is the
// last resort. Lists for a seen target come before their plain versions. With fDoGracza 300, a
// distance of 250 and the target in sight, OnCloserWidzi is tried first, then OnCloser,
// OnKoniecWidzi and OnKoniec.
void CPostacMgr::EndPhase(strPostac* c) {
    const strFaza* p = c->pActFaza;
    DebugPrint(0, c->szName, " odpala koniec fazy");
    const float a = RandomFloat(1.0f);
    const float b = RandomFloat(1.0f);
    if (!p) {
        SetBotStoi(c);
        return;
    }
    // A limit of 1 or less switches the nearness follow-ups off. The camera follow-up compares
    // with fDoGracza directly.
    const bool near = p->fDoGracza > 1.0f && c->fDistToTarget <= p->fDoGracza;
    // The roll is compared before the space is tested, so IsFreeLeft runs just when the chance
    // came up.
    if (p->szOnFreeLeft[0] && p->fOnFreeLeft > b && IsFreeLeft(c)) SetFaza(c, p->szOnFreeLeft);
    else if (p->szOnFreeRight[0] && p->fOnFreeRight > a && IsFreeRight(c)) SetFaza(c, p->szOnFreeRight);
    else if (p->OnCameraCloser.dwCount > 0 && c->fDistToCamera < p->fDoGracza) SetFaza(c, RandomEntry(p->OnCameraCloser));
    else if (p->OnCloserWidzi.dwCount > 0 && near && c->bSeesTarget) SetFaza(c, RandomOnCloserWidzi(c));
    else if (p->OnCloser.dwCount > 0 && near) SetFaza(c, RandomOnCloser(c));
    else if (p->OnKoniecWidzi.dwCount > 0 && c->bSeesTarget) SetFaza(c, RandomOnKoniecWidzi(c));
    else if (p->OnKoniec.dwCount > 0) SetFaza(c, RandomOnKoniec(c));
    else SetBotStoi(c);
}

// The result points into the phase record, or is empty without a phase or entries. SetFaza copies
// it before entry, so it can be passed on directly.
const char* CPostacMgr::RandomOnKoniec(strPostac* c) { return c->pActFaza ? RandomEntry(c->pActFaza->OnKoniec) : ""; }

const char* CPostacMgr::RandomOnKoniecWidzi(strPostac* c) {
    return c->pActFaza ? RandomEntry(c->pActFaza->OnKoniecWidzi) : "";
}

const char* CPostacMgr::RandomOnCloser(strPostac* c) { return c->pActFaza ? RandomEntry(c->pActFaza->OnCloser) : ""; }

const char* CPostacMgr::RandomOnCloserWidzi(strPostac* c) {
    return c->pActFaza ? RandomEntry(c->pActFaza->OnCloserWidzi) : "";
}

bool CPostacMgr::HasOnKontakt(const strPostac* c) const { return c->pActFaza && c->pActFaza->OnKontakt.dwCount > 0; }

// Brings a character with nothing to do to rest: suspended when it has been far away too long,
// else standing, else in its default phase. It returns false in the last case, where there is no
// standing phase.
bool CPostacMgr::SetBotStoi(strPostac* c) {
    // The same limit as in phase entry, and again neither a partner nor a scene with the letterbox
    // is suspended.
    if (!LetterboxOn() && c->dwFarUpdates > m_dwSuspendCount && !c->bPartner) {
        StartSuspended(c);
        return true;
    }
    if (FindFaza(c->pDsc, "bot_stoi")) {
        SetFaza(c, "bot_stoi");
        return true;
    }
    if (c->pDsc) SetFaza(c, c->pDsc->szDefaultFaza);
    return false;
}

// --- Alarm control ---

void CPostacMgr::ControlOn(strPostac* c) {
    // A second call while control is on does nothing, so the phase and look direction saved first
    // are not overwritten.
    if (!c || !c->bUsed || c->bControl) return;
    // The present phase is the one to return to, unless EnterFaza stores a later request over it.
    CopyStr(c->szControlReturnFaza, sizeof c->szControlReturnFaza, c->pActFaza ? c->pActFaza->szName : "");
    c->vControlSavedLook = c->vLookDir;
    DebugPrint(0, c->szName, " - control ON");
    c->bRiding = 0;
    c->bOnBezier = 0;
    c->bControl = 1;
    Dialogue.StopDialogueOfCharacter(c, false);
}

void CPostacMgr::ControlOff(strPostac* c) {
    if (!c || !c->bUsed || !c->bControl) return;
    // Has to be cleared before SetFaza below, or EnterFaza would just store the name again and
    // enter nothing.
    c->bControl = 0;
    DebugPrint(0, c->szName, " - control OFF do fazy ", c->szControlReturnFaza);
    c->szLastBodyAnim[0] = c->szLastDnAnim[0] = c->szLastUpAnim[0] = 0;
    // A character on its way to a mesh takes up its running animation again instead of a phase,
    // and the stored phase name is dropped.
    if (c->bRunningToMesh) {
        char run[MAX_POSTAC_NAME];
        MakeAnimationName(c, run, sizeof run, c->szRunToAnim[0] ? c->szRunToAnim : "biegnie");
        EEngine::SetAnim(c->pModel, run, true, 0.2, 1.0);
        CopyStr(c->szAnim, sizeof c->szAnim, run);
        c->szAnimUp[0] = c->szAnimDn[0] = 0;
        SetHeadAnimation(c);
    } else {
        if (c->szControlReturnFaza[0]) {
            char phase[MAX_POSTAC_NAME];
            CopyStr(phase, sizeof phase, c->szControlReturnFaza);
            SetFaza(c, phase);
        }
        // Restored after the phase entry, since starting a path there sets vLookDir to the
        // direction of the first leg.
        c->vLookDir = c->vControlSavedLook;
    }
    c->szControlReturnFaza[0] = 0;
}

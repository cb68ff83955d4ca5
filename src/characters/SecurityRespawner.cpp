// The security respawner's entries, waves of guards, their orders and their removal, and
// the character manager's call for help that starts them.
#include "characters/SecurityRespawner.h"

#include <cstdio>

#include "app/Console.h"
#include "characters/PostacCommon.h"
#include "characters/PostacMgr.h"
#include "engine/Engine.h"
#include "engine/CallLog.h"
#include "platform/win/random.h"

// Keeps a fixed table of entries, each tying a marker object to a number of guards still to come.
// AlertSecurity opens an entry on the first call for a marker, and later calls only redirect the
// guards who live. Update brings guards in on a timer, sends idle ones back and frees finished
// entries. The guards themselves sit in PostacMgr.m_Postacie and are matched to an entry by
// comparing hReturnMesh with hMarker, so that handle must stay the same on both sides.
CSecurityRespawner SecurityRespawner;

using namespace postac;

namespace {

constexpr float kFirstGuardWait = 4.0f;
constexpr float kNextGuardWait = 6.0f;
constexpr float kRedirectMinPhaseTime = 3.0f; // a guard that changed phase more recently stops a redirect
constexpr float kIdleReturnTime = 20.0f;
constexpr DWORD kAlarmStateAlarmed = 3;
constexpr int kAlertLines = 5; // "EA40" .. "EA44"
constexpr const char* kFirstPhase = "do_gracza";
// SendGuardsTo draws from this list with a fixed modulo of 3, so the two must change together.
constexpr const char* kIdlePhases[] = {"do_gracza", "nuda", "patrol"};

// A guard of a post: a used security character that belongs to that place object.
// Characters without a post are no one's guards.
bool IsGuardOf(const strPostac& c, HOBJECT post) {
    return post && c.bUsed && c.bSecurity && c.hReturnMesh == post;
}

bool IsLivingGuardOf(const strPostac& c, HOBJECT post) { return IsGuardOf(c, post) && !c.bDead; }

// Comparing a character with its own post leaves the other conditions: a post that is set, in use,
// security and alive.
bool IsLivingGuard(const strPostac& c) { return IsLivingGuardOf(c, c.hReturnMesh); }

// The place object still stands in the world.
bool PostStands(HOBJECT post) { return post && post->bUsed; }

} // namespace

// --- The character manager's side ---

void CPostacMgr::AlertSecurity(strPostac* c) {
    if (!c) return;
    const HOBJECT post = c->hSecurityPlace;
    if (SecurityRespawner.IsNewMarker(post)) {
        SecurityRespawner.AddRespawner(c);
        return;
    }
    // A null marker is neither new nor guarded, so such a call does nothing. The same holds for a
    // marker whose entry exists but has no living guard.
    if (SecurityRespawner.HasLivingGuard(post)) SecurityRespawner.SendGuardsTo(c);
}

void CPostacMgr::AlarmGuards(strPostac* guard) { SecurityRespawner.AlarmGuards(guard); }

// --- World entry, exit and the frame ---

void CSecurityRespawner::OnEnterWorld() {
    NoteCall("CSecurityRespawner::OnEnterWorld");
    Clear();
}

void CSecurityRespawner::OnExitWorld() {
    NoteCall("CSecurityRespawner::OnExitWorld");
    Clear();
}

void CSecurityRespawner::Clear() {
    // Only the table is emptied; guards already in the world are not touched.
    for (strRespawner& e : m_Entries) e = strRespawner{};
}

void CSecurityRespawner::Update() {
    for (int i = 0; i < MAX_RESPAWNERS; ++i)
        if (m_Entries[i].bUsed && m_Entries[i].bActive) UpdateEntry(i);
    SendIdleGuardsBack();
    RemoveOrphanEntries();
}

// --- Entries ---

bool CSecurityRespawner::IsNewMarker(HOBJECT marker) const {
    if (!marker) return false;
    for (const strRespawner& e : m_Entries)
        if (e.bUsed && e.hMarker == marker) return false;
    return true;
}

bool CSecurityRespawner::HasLivingGuard(HOBJECT marker) const {
    for (const strPostac& c : PostacMgr.m_Postacie)
        if (IsLivingGuardOf(c, marker)) return true;
    return false;
}

void CSecurityRespawner::AddRespawner(const strPostac* c) {
    if (!c->hSecurityPlace) {
        Console.Print2(c->szName, " does not have security respawner marker!");
        return;
    }
    if (!c->pSecurityDsc) {
        Console.Print2(c->szName, " does not have respawning security description!");
        return;
    }
    // Duplicates are not checked here; AlertSecurity asks IsNewMarker first.
    for (strRespawner& e : m_Entries) {
        if (e.bUsed) continue;
        e.bUsed = 1;
        e.bActive = 1;
        e.iLeft = c->iSecurityCount;
        e.fTimer = kFirstGuardWait;
        e.pDsc = c->pSecurityDsc;
        e.hMarker = c->hSecurityPlace;
        // Copied once: later guards of this wave still head for the point of the first call, as
        // SendGuardsTo updates living guards but not the entry.
        e.vAlarmPoint = c->vAlarmPoint;
        return;
    }
    Console.Print("MAX_RESPAWNERS limit hit!");
}

void CSecurityRespawner::UpdateEntry(int index) {
    strRespawner& e = m_Entries[index];
    // A count below 1 brings nobody.
    if (e.iLeft <= 0) {
        e.bActive = 0;
        return;
    }
    // With a count of 3, guards come about 4, 10 and 16 seconds after the call.
    e.fTimer -= Engine.fFrameTime;
    if (e.fTimer > 0.0f) return;
    Respawn(index); // a guard that cannot be made still counts
    // Lowered after Respawn, which puts the count in the name: three guards end in _3, _2 and _1.
    --e.iLeft;
    e.fTimer = kNextGuardWait;
    if (e.iLeft == 0) e.bActive = 0;
}

void CSecurityRespawner::Respawn(int index) {
    const strRespawner& e = m_Entries[index];
    if (!PostStands(e.hMarker)) {
        Console.Print("Respawner error #Re01");
        return;
    }
    if (!e.pDsc) {
        Console.Print("Respawner error #Re02");
        return;
    }
    const HOBJECT post = e.hMarker;
    const ERotation facing = post->Rotation;
    strPostac* g = PostacMgr.CreateCharacter(e.pDsc->szName, &post->vPos, &facing);
    if (!g) {
        Console.Print("Respawning character failed!");
        return;
    }
    std::snprintf(g->szName, sizeof g->szName, "security_%s_%i", post->szName, e.iLeft);
    if (DebugAbove(0)) Console.Print4("Respawned ", g->szName, " at ", post->szName);
    PostacMgr.InitCharacter(g, nullptr);
    g->bAlarmed = 1;
    g->bSecurity = 1;
    // Together with bSecurity this makes the character count as a guard in IsGuardOf.
    g->hReturnMesh = post;
    PostacMgr.PlaceRespawned(g, &facing);
    if (DebugAbove(0)) Console.Print2("Setting phase to ", kFirstPhase);
    PostacMgr.SetPosition(g, &post->vPos, &facing);
    PostacMgr.ResetPath(g);
    // The alarm point is set before the phase starts, so the phase begins with the right goal.
    g->vAlarmPoint = e.vAlarmPoint;
    PostacMgr.SetFaza(g, kFirstPhase);
    g->fTimeSinceSpawn = 0.0f;
}

// --- Orders to the guards ---

void CSecurityRespawner::SendGuardsTo(const strPostac* caller) {
    const HOBJECT post = caller->hSecurityPlace;
    for (strPostac& g : PostacMgr.m_Postacie) {
        if (!IsLivingGuardOf(g, post) || (g.pActFaza && g.pActFaza->bEstimateDoGracza)) continue;
        // Ends the whole redirect, not just this guard's turn: those earlier in the array have
        // their new orders, later ones keep their phase. Guards skipped above do not stop it.
        if (g.fFazaTime < kRedirectMinPhaseTime) return;
        g.vAlarmPoint = caller->vAlarmPoint;
        PostacMgr.SetFaza(&g, g.bPostAlerted ? "bot_do_gracza" : kIdlePhases[qvplat::Rand() % 3]);
    }
}

void CSecurityRespawner::AlarmGuards(strPostac* guard) {
    const HOBJECT post = guard->hReturnMesh;
    for (strPostac& h : PostacMgr.m_Postacie) {
        if (!IsLivingGuardOf(h, post)) continue;
        // Marks the whole post, which also exempts its living guards from being sent back or
        // removed.
        h.bPostAlerted = 1;
        if (&h != guard) {
            PostacMgr.SetFaza(&h, "estimate");
            continue;
        }
        char label[8];
        std::snprintf(label, sizeof label, "EA4%i", qvplat::Rand() % kAlertLines);
        PostacMgr.SayLabel(&h, label, true, true);
    }
}

bool CSecurityRespawner::IsMarkerAlarmed(const strPostac* guard) const {
    if (!guard->hReturnMesh) return false;
    // Looks at the characters who call for help at this post, not at its guards: one alarmed or
    // hiding caller keeps the guards out.
    for (const strPostac& c : PostacMgr.m_Postacie)
        if (c.bUsed && !c.bDead && c.hSecurityPlace == guard->hReturnMesh &&
            (c.dwActiveAlarm == kAlarmStateAlarmed || c.bHiding))
            return true;
    return false;
}

void CSecurityRespawner::SendIdleGuardsBack() {
    for (strPostac& g : PostacMgr.m_Postacie) {
        if (!IsLivingGuard(g) || g.bPostAlerted || g.fTimeSinceSpawn < kIdleReturnTime) continue;
        const strFaza* phase = g.pActFaza;
        // Guards already on their way back are left alone, or the return would start anew every
        // frame.
        if (phase && (phase->bSecurityReturn || phase->bSecurityReturnStoi)) continue;
        if (!IsMarkerAlarmed(&g)) PostacMgr.SetFaza(&g, "return");
    }
}

void CSecurityRespawner::RemoveOrphanEntries() {
    for (strPostac& g : PostacMgr.m_Postacie)
        if (IsLivingGuard(g) && !g.bPostAlerted && (!g.pActFaza || g.pActFaza->bSecurityReturnStoi)) g.bDeleteMe = 1;
    for (strRespawner& e : m_Entries) {
        if (!e.bUsed || e.bActive) continue;
        bool guardLeft = false;
        // Dead guards count too, so the entry stays until none of its guards is in use. After that
        // the marker is new again and a call can start another wave.
        for (const strPostac& c : PostacMgr.m_Postacie) guardLeft = guardLeft || IsGuardOf(c, e.hMarker);
        if (!guardLeft) e = strRespawner{};
    }
}

// The security respawner: a character placed with a call for help brings guards in, one
// by one, at its post (a place object) when it is alarmed, and sends them to where the
// hero was last believed to be. Later alarms from the same post redirect the living
// guards; guards left idle walk back to their post and vanish there. Main thread only.
#pragma once

#include "engine/ObjectRecord.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

struct strPostac;
struct strPostacDsc;

constexpr int MAX_RESPAWNERS = 64;

// One post that called for help.
struct strRespawner {
    BYTE bUsed;
    HOBJECT hMarker;          // the place object: the guards' post
    strPostacDsc* pDsc;       // description of the guards
    D3DXVECTOR3 vAlarmPoint;  // where the guards are sent
    BYTE bActive;             // guards still to come
    float fTimer;             // seconds until the next guard
    INT iLeft;                // guards still to come
};

class CSecurityRespawner {
public:
    // Both clear every entry; they are noted for the game controller's order tests.
    void OnEnterWorld();
    void OnExitWorld();
    // Brings in the next guards, sends idle guards back and frees emptied entries.
    void Update();

    // No used entry has the place object (false for none).
    bool IsNewMarker(HOBJECT marker) const;
    // A living guard of the post exists (false for none).
    bool HasLivingGuard(HOBJECT marker) const;
    // Sends the living guards of the character's post to its alarm point.
    void SendGuardsTo(const strPostac* caller);
    // A new entry for the character's post; refused with a message when the table is full.
    void AddRespawner(const strPostac* caller);
    // The guard entered an estimate phase: every guard of its post is alerted.
    void AlarmGuards(strPostac* guard);

    strRespawner m_Entries[MAX_RESPAWNERS] = {};

private:
    void Clear();
    void UpdateEntry(int index);
    void Respawn(int index);
    // The character that called the guard's post is in alarm or hiding.
    bool IsMarkerAlarmed(const strPostac* guard) const;
    void SendIdleGuardsBack();
    void RemoveOrphanEntries();
};

extern CSecurityRespawner SecurityRespawner;

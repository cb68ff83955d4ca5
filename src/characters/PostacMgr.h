// Stand-in for the character manager: the character table with the fields the engine
// reads, the name look-up, and the phase, death, respawn and movement calls the engine,
// the AI and the console make (noted for tests, engine/StandInCalls.h). Respawned
// characters take a slot of their own here.
#pragma once

#include <cstdio>
#include <string>

#include "app/Rotation.h"
#include "engine/ObjectRecord.h"
#include "engine/StandInCalls.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"
#include "player/ItemMgr.h"

constexpr int MAX_POSTACIE = 256;

// A phase of a character description.
struct SegmentHit;

struct strFaza {
    BYTE bExcluded; // characters in this phase are left alone by script-wide kills
    BYTE bIgnoreGun;      // its weapon is not framed by the weapon aim
    BYTE bDontLoseWeapon; // nor is it when the weapon cannot be shot out of the hand
};

// A character description.
struct strPostacDsc {
    BYTE bGlobalIgnoreGun; // the weapon is never framed by the weapon aim
};

// One character slot.
struct strPostac {
    BYTE bUsed;
    BYTE bDeleteMe; // removed at the end of the manager's update
    char szName[64];
    HOBJECT pModel;
    HOBJECT pSocketObject; // the hat on a body socket, or null
    HOBJECT pHeldObject;   // an object carried by the phase, or null
    strItem* pWeapon;      // the held weapon item, or null
    BYTE bDead;
    BYTE bGhost;
    BYTE bLostPrimaryWeapon;
    BYTE bExcluded; // left alone by script-wide kills
    float fDistToHero;
    float fDistToTarget; // to the current target point
    strFaza* pActFaza;
    strPostacDsc* pDsc;
    BYTE bStickMode;     // in cover mode
    DWORD dwStickAction; // cover-mode action; 13 while throwing a grenade
    BYTE bPartner; // belongs to a partner description
    D3DXVECTOR3 vPos;
    D3DXVECTOR3 vForward;
    BYTE bFakeHero;                 // the marker character that stands for the player's own hero
    BYTE bHero0Char, bHero1Char;    // stands for hero 0 or hero 1 in scripted scenes
    D3DXVECTOR3 vEyePos;            // where it sees and speaks from
    float fDistToCamera;
    BYTE bOnBezier;                 // walking a bezier of its phase
    BYTE bRunningToMesh;            // carrying out a run order
    BYTE bTalking, bTalking2;       // speaking a line of a dialogue, of a hero dialogue
    // What the kill camera reads: a suspended character, two further states that keep
    // it out of the fight, the object linked to it, and the flag that always starts
    // the kill camera at its death.
    BYTE bSuspended;
    BYTE bBusy1, bBusy2;
    HOBJECT hLinkedObject;
    BYTE bKillCamera;
};

class CPostacMgr {
public:
    void LoadDescriptions() { NoteStandInCall("CPostacMgr::LoadDescriptions"); }
    void FreeDescriptions() { NoteStandInCall("CPostacMgr::FreeDescriptions"); }
    void OnEnterWorld() { NoteStandInCall("CPostacMgr::OnEnterWorld"); }
    void OnExitWorld() { NoteStandInCall("CPostacMgr::OnExitWorld"); }
    void Update() {}
    void Render() {}
    bool Save(FILE*) { NoteStandInCall("CPostacMgr::Save"); return true; }
    bool Load(FILE*) { NoteStandInCall("CPostacMgr::Load"); return true; }
    void ClearAlarmEvents() { NoteStandInCall("CPostacMgr::ClearAlarmEvents"); }
    void DeleteAllCharacters() { NoteStandInCall("CPostacMgr::DeleteAllCharacters"); }
    // The hit operations are true when a character took the hit.
    bool BulletHit(const dsc*, const SegmentHit*, HOBJECT, DWORD, BYTE) { NoteStandInCall("CPostacMgr::BulletHit"); return false; }
    void BulletHitBoss(const dsc*, const SegmentHit*, HOBJECT, DWORD) { NoteStandInCall("CPostacMgr::BulletHitBoss"); }
    bool BloodHit(const dsc*, const SegmentHit*, HOBJECT) { NoteStandInCall("CPostacMgr::BloodHit"); return false; }
    void Explosion(const D3DXVECTOR3*, float) { NoteStandInCall("CPostacMgr::Explosion"); }
    // The first used slot named name (A-Z folded), skipping dead ones with livingOnly.
    strPostac* FindCharacterByName(const char* name, bool livingOnly);
    // The character whose model is the object, or null.
    strPostac* FindCharacterByObject(HOBJECT h);
    // Switches the character to the named phase of its description.
    void SetFaza(strPostac* character, const char* phase);
    // The character dies; source is where the death came from, or null.
    void KillCharacter(strPostac* character, const D3DXVECTOR3* source);
    // A knife stab at the point (stand-in: noted).
    void KnifeHit(strPostac*, const D3DXVECTOR3*) { NoteStandInCall("CPostacMgr::KnifeHit"); }
    // The framed character's hit reaction to a shot in target mode (stand-in: noted).
    void PlayWeaponHitAnim(strPostac*) { NoteStandInCall("CPostacMgr::PlayWeaponHitAnim"); }
    void TeleportCharacter(const char* name, const D3DXVECTOR3* position);
    void PartnerRunTo(const char* target, const char* bezier, const char* phase);
    void RunTo(const char* name, const char* target, const char* bezier, const char* phase, const char* anim);
    void SetFazaByName(const char* name, const char* phase);
    // Creates a character of the description at the respawner; it takes the
    // respawner's instance name.
    void RespawnCharacter(const char* description, const D3DXVECTOR3* position, const ERotation* rotation,
                          const char* phase, HOBJECT respawner);
    void PreloadDescription(const char* description);
    void SayByNearestCharacter(int hero, const char* file, const char* key);
    // The voice file of a line: voices\Rovu\, voices\Dazar\ or voices\Other\, the first
    // that has it; empty when none has. With variants a character keeps one of up to
    // three takes ("<label>.wav", "<label>a.wav", "<label>b.wav") by its slot.
    std::string FindVoiceFile(const strPostac* character, const char* label, bool useVariants) const;
    // The listener turns its head to the speaker; StopLookAt turns it back (noted).
    void LookAtCharacter(strPostac* listener, strPostac* speaker);
    void StopLookAt(strPostac* character);
    // Deletes every dead character.
    void RemoveDeadCharacters();
    // A stimulus the characters may hear or see (stand-in: noted).
    void AddAlarmEvent(const D3DXVECTOR3*, float hearRadius, float, DWORD, float, float, BYTE, BYTE) {
        NoteStandInCall("CPostacMgr::AddAlarmEvent", std::to_string(int(hearRadius)).c_str());
    }

    strPostac m_Postacie[MAX_POSTACIE];
};

extern CPostacMgr PostacMgr;

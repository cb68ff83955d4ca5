// The weapons' section of a saved game: 992 bytes, written field by field.
#include <cstring>

#include "app/Console.h"
#include "app/SaveStream.h"
#include "engine/Engine.h"
#include "engine/CallLog.h"
#include "player/Bronie.h"
#include "player/ItemMgr.h"

namespace {

// Save and Load walk the same fields in the same order, and no field carries a tag, so a change to
// one side's order or width shifts everything read after it. Weapons go to the file as unique ids,
// and Load turns the ids back into pointers by looking them up among the hero's items, which must
// therefore exist before it runs. Load does not draw the weapon that was in hand; it leaves the
// slot in m_iSlotAfterLoad for a later update.
std::int32_t IdOf(const strItem* weapon) {
    return weapon ? std::int32_t(weapon->dwUniqueId) : NO_SAVED_ID;
}

// The write stands to the left of "&& ok", so it still runs after an earlier one failed, and the
// result remembers the failure.
bool WriteBackup(FILE* file, const strWeaponBackup& b) {
    bool ok = WriteBytes(file, &b.bPresent, 1);
    ok = WriteBytes(file, b.szName, sizeof b.szName) && ok;
    return WriteDword(file, b.dwRounds) && ok;
}

// The record is reset first, so nothing of the previous game stays in it. The last byte of the
// name is forced to zero because the file may hold a name without a terminator.
void ReadBackup(FILE* file, strWeaponBackup* b) {
    *b = strWeaponBackup{};
    ReadBytes(file, &b->bPresent, 1);
    ReadBytes(file, b->szName, sizeof b->szName);
    b->szName[sizeof b->szName - 1] = '\0';
    ReadDword(file, &b->dwRounds);
}

// The hero's item with that weapon id, or null for none.
strItem* HeroItem(std::int32_t id) {
    return id == NO_SAVED_ID ? nullptr : ItemMgr.FindHeroItemByUid(DWORD(id));
}

} // namespace

static_assert(sizeof(strWeaponBackup) == WEAPON_BACKUP_BYTES);

bool CBronie::Save(FILE* file) {
    NoteCall("CBronie::Save");
    bool ok = true;
    // Load takes these eight flags back by position, flags[0] to flags[7].
    for (BYTE b : {m_bZoom, m_bRefreshFov, m_bHiddenForCutscene, m_bStrikeHit, m_bCurrentAnimLoop, m_bLightOn,
                   m_bStrikeQueued, m_bTriggerHeld})
        ok = WriteBool(file, b != 0) && ok;
    ok = WriteInt(file, std::int32_t(m_dwGrenades)) && ok;
    ok = WriteInt(file, std::int32_t(m_dwWeaponState)) && ok;
    for (float f : {m_fMouseX, m_fZoomBlend, m_fSway, m_fKickSpare1, m_fUpTime, m_fDownTime, m_fSteadyTime,
                    m_fTurnTime, m_fDrawProgress, m_fDrawDirection, m_fPrevMouseX, m_fWheelAtSwitch, m_fHitBack,
                    m_fKickSpare2, m_fKickRate, m_fLowered})
        ok = WriteFloat(file, f) && ok;
    ok = WriteBytes(file, m_szCurrentAnim, sizeof m_szCurrentAnim) && ok;
    // A game saved again before a loaded one's weapon is drawn keeps that weapon in hand.
    ok = WriteInt(file, m_pActBron ? std::int32_t(SlotOf(m_pActBron)) : std::int32_t(m_iSlotAfterLoad)) && ok;
    // Within a slot the order is the Hero1 id, the Hero0 id, the Hero1 backup, the Hero0 backup.
    for (int i = 0; i < WEAPON_SLOTS; ++i) {
        ok = WriteInt(file, IdOf(m_pBronieHero1[i])) && ok;
        ok = WriteInt(file, IdOf(m_pBronieHero0[i])) && ok;
        ok = WriteBackup(file, m_BackupHero1[i]) && ok;
        ok = WriteBackup(file, m_BackupHero0[i]) && ok;
    }
    for (DWORD id = 0; id < MAX_ROZNYCH_BRONI; ++id) {
        ok = WriteInt(file, std::int32_t(m_dwAmmoHero1[id])) && ok;
        ok = WriteInt(file, std::int32_t(m_dwAmmoHero0[id])) && ok;
    }
    ok = WriteInt(file, IdOf(m_pPendingWeapon)) && ok;
    ok = WriteTransform(file, &m_WeaponRot) && ok;
    return WriteVector(file, &m_vWeaponPos) && ok;
}

bool CBronie::Load(FILE* file) {
    NoteCall("CBronie::Load");
    Console.Trace("Bronie.Load");
    bool flags[8] = {};
    for (bool& b : flags) ReadBool(file, &b);
    m_bZoom = flags[0];
    m_bRefreshFov = flags[1];
    m_bHiddenForCutscene = flags[2];
    m_bStrikeHit = flags[3];
    // The animation playing at the save comes back as the one to replay: this flag and the name
    // below go to the replay fields, not the current ones.
    m_bReplayAnimLoop = flags[4];
    m_bLightOn = flags[5];
    m_bStrikeQueued = flags[6];
    m_bTriggerHeld = flags[7];
    std::int32_t grenades = 0, state = 0;
    ReadInt(file, &grenades);
    ReadInt(file, &state);
    // A count out of range becomes 0 and is not clamped to the maximum. The sign is tested before
    // the cast, since -1 as a DWORD would be huge.
    m_dwGrenades = grenades >= 0 && grenades <= MAX_GRENADES ? DWORD(grenades) : 0;
    for (float* f : {&m_fMouseX, &m_fZoomBlend, &m_fSway, &m_fKickSpare1, &m_fUpTime, &m_fDownTime, &m_fSteadyTime,
                     &m_fTurnTime, &m_fDrawProgress, &m_fDrawDirection, &m_fPrevMouseX, &m_fWheelAtSwitch,
                     &m_fHitBack, &m_fKickSpare2, &m_fKickRate, &m_fLowered})
        ReadFloat(file, f);
    Console.Trace("Parametry odczytane");
    ReadBytes(file, m_szReplayAnim, sizeof m_szReplayAnim);
    m_szReplayAnim[sizeof m_szReplayAnim - 1] = '\0';
    m_pActBron = nullptr;
    // The saved state was read only to move past it; the weapon starts ready, as none is in hand
    // yet.
    m_dwWeaponState = WEAPON_READY;
    Console.Trace("Po m_pActBron");
    std::int32_t slotInHand = NO_SAVED_ID;
    ReadInt(file, &slotInHand);
    for (int i = 0; i < WEAPON_SLOTS; ++i) {
        std::int32_t id1 = NO_SAVED_ID, id0 = NO_SAVED_ID;
        ReadInt(file, &id1);
        ReadInt(file, &id0);
        m_pBronieHero1[i] = HeroItem(id1);
        m_pBronieHero0[i] = HeroItem(id0);
        ReadBackup(file, &m_BackupHero1[i]);
        ReadBackup(file, &m_BackupHero0[i]);
    }
    for (DWORD id = 0; id < MAX_ROZNYCH_BRONI; ++id) {
        std::int32_t a1 = 0, a0 = 0;
        ReadInt(file, &a1);
        ReadInt(file, &a0);
        // A negative count becomes 0 and cannot wrap into a huge unsigned one.
        m_dwAmmoHero1[id] = a1 > 0 ? DWORD(a1) : 0;
        m_dwAmmoHero0[id] = a0 > 0 ? DWORD(a0) : 0;
    }
    Console.Trace("Bronie odczytane");
    std::int32_t pending = 0;
    // This read keeps the file position right for the transform that follows; the id is not looked
    // up.
    ReadInt(file, &pending);
    ReadTransform(file, &m_WeaponRot);
    ReadVector(file, &m_vWeaponPos);
    Console.Trace("Po panelu");
    // The grenade hand and the lowering are not in the file, so they restart from rest with the
    // model hidden.
    m_fGunLowered = m_fGrenadeLowered = 0.0f;
    m_bGrenadeShown = m_bGrenadeKey = 0;
    EEngine::SetObjectFlags(m_hGrenadeModel, 128, ~0u);
    // Drawn at the first update after the load, under the loaded hero and combat mode.
    m_iSlotAfterLoad = slotInHand >= 0 && slotInHand < WEAPON_SLOTS ? int(slotInHand) : NO_SAVED_ID;
    m_bWeaponsRestored = 1; // the file gave the weapons: no backups of another world on top
    Console.Trace("Exiting Bronie.Load");
    return !g_bSaveReadError;
}

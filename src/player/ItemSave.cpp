// The items' section of saved games: every item lying in the world or carried by the
// hero, each with its description name, so that it comes back as the same description.
#include <vector>

#include "app/Console.h"
#include "app/Helpers.h"
#include "engine/Engine.h"
#include "engine/CallLog.h"
#include "app/SaveStream.h"
#include "physics/RigidBodyPhysics.h"
#include "physics/RigidBodySimulation.h"
#include "player/ItemMgr.h"

namespace {

// One saved item as the file holds it.
struct SavedItem {
    char szDsc[32];
    std::int32_t iUniqueId;
    bool bAim;
    std::int32_t iRounds;
    std::int32_t iHolder;
    float fAimFov, fDispersion, fSpare, fMovement, fScale, fTimeSinceShot, fDisappearTime;
    char szPickUpAction[64];
    D3DXVECTOR3 vPos;
    ERotation Rotation;
    std::int32_t iFlags;
    std::int32_t iFlag2;
    bool bAwake;
};

// False for an item without a model, without a rigid body or with a body at rest.
bool Awake(HOBJECT h) {
    ERigidBodyPhysics* body = nullptr;
    return h && RigidBodySimulation.GetPhysics(h, &body) && body && body->m_bActive;
}

// Writes one record: a 1 byte that announces it, which Load consumes, then the fields in the exact
// order ReadItem takes them. Nothing in the file names a field, so a change here needs the same
// change there. The && chain stops writing at the first failure.
bool WriteItem(FILE* file, const strItem& item) {
    HOBJECT h = item.hDropObject;
    const D3DXVECTOR3 pos = h ? h->vPos : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    const ERotation rotation = h ? h->Rotation : ERotation();
    bool ok = WriteBytes(file, "\1", 1) && WriteString(file, item.pDsc ? item.pDsc->szName : "") &&
              WriteInt(file, std::int32_t(item.dwUniqueId)) && WriteBool(file, item.bAim) &&
              WriteInt(file, std::int32_t(item.dwRounds)) && WriteInt(file, std::int32_t(item.dwHolder));
    for (float v : {item.fAimFov, item.fDispersion, item.fSpare, item.fMovement, item.fScale, item.fTimeSinceShot,
                    item.fDisappearTime})
        ok = ok && WriteFloat(file, v);
    // An item with no model in the world is saved at the origin with flags 128 and second flags 0,
    // so the record keeps its full layout.
    return ok && WriteString(file, item.szPickUpAction) && WriteVector(file, &pos) &&
           WriteTransform(file, &rotation) && WriteInt(file, h ? std::int32_t(h->dwFlags) : 128) &&
           WriteInt(file, h ? std::int32_t(h->dwFlag2) : 0) && WriteBool(file, Awake(h));
}

// Results of single reads are not looked at here; Load asks its section check once, after the last
// record.
void ReadItem(FILE* file, SavedItem* s) {
    ReadString(file, s->szDsc);
    ReadInt(file, &s->iUniqueId);
    ReadBool(file, &s->bAim);
    ReadInt(file, &s->iRounds);
    ReadInt(file, &s->iHolder);
    for (float* v : {&s->fAimFov, &s->fDispersion, &s->fSpare, &s->fMovement, &s->fScale, &s->fTimeSinceShot,
                     &s->fDisappearTime})
        ReadFloat(file, v);
    ReadString(file, s->szPickUpAction);
    ReadVector(file, &s->vPos);
    ReadTransform(file, &s->Rotation);
    ReadInt(file, &s->iFlags);
    ReadInt(file, &s->iFlag2);
    ReadBool(file, &s->bAwake);
}

// Found by description name, then by weapon id.
void RestoreItem(CItemMgr& mgr, const SavedItem& s) {
    dsc* d = mgr.FindDsc(s.szDsc);
    if (!d) d = mgr.FindDscByUid(DWORD(s.iUniqueId));
    if (!d) {
        Console.PrintIntD("Brak dsc ", s.iUniqueId);
        return;
    }
    strItem* item = mgr.AddWorldItem(d, &s.vPos, &s.Rotation);
    // A null here loses only this one item: Load goes on with the next record and still returns
    // true.
    if (!item) {
        Console.Print2("Nie dodano ", d->szName);
        return;
    }
    item->bAim = s.bAim;
    // A negative count becomes an empty magazine: -1 cast straight to DWORD would be 4294967295
    // rounds.
    item->dwRounds = s.iRounds > 0 ? DWORD(s.iRounds) : 0;
    // Save writes only world and hero items, so another holder value in the file is taken as lying
    // in the world.
    item->dwHolder = s.iHolder == std::int32_t(ITEM_HERO) ? ITEM_HERO : ITEM_IN_WORLD;
    item->fAimFov = s.fAimFov;
    item->fDispersion = s.fDispersion;
    item->fSpare = s.fSpare;
    item->fMovement = s.fMovement;
    item->fScale = s.fScale;
    item->fTimeSinceShot = s.fTimeSinceShot;
    item->fDisappearTime = s.fDisappearTime;
    CopyStr(item->szPickUpAction, sizeof item->szPickUpAction, s.szPickUpAction);
    EEngine::SetObjectFlags(item->hDropObject, DWORD(s.iFlags), ~0u);
    EEngine::SetObjectFlag2(item->hDropObject, DWORD(s.iFlag2), ~0u);
    // Only the fact of moving is stored, not the fall step, so an item saved in mid-air begins its
    // drop anew from the saved position. This comes last, when position and flags are already set.
    if (s.bAwake) mgr.StartDropPhysics(item);
}

} // namespace

bool CItemMgr::Save(FILE* file) {
    NoteCall("CItemMgr::Save");
    bool ok = true;
    // Items held by characters are left out. After a failed write ok stays false and the remaining
    // items are skipped.
    for (const strItem& item : m_Items)
        if (item.bUsed && (item.dwHolder == ITEM_IN_WORLD || item.dwHolder == ITEM_HERO)) ok = ok && WriteItem(file, item);
    // The 0 byte ends the list: Load reads one byte before each record and stops at it.
    return ok && WriteBytes(file, "\0", 1);
}

// The whole section is read before any item is made: a damaged one adds nothing.
bool CItemMgr::Load(FILE* file) {
    NoteCall("CItemMgr::Load");
    const SaveSectionCheck check("ItemMgr.cpp", "items");
    std::vector<SavedItem> saved;
    BYTE more = 0;
    while (ReadBytes(file, &more, 1) && more) {
        saved.emplace_back();
        ReadItem(file, &saved.back());
    }
    if (!check.Report()) return false;
    for (const SavedItem& s : saved) RestoreItem(*this, s);
    return true;
}

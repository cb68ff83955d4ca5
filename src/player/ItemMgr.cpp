// The items of the current world: placeholders turned into items, adding and removing,
// the hero's pick-up by touch and by key, giving by name, drop physics, the cached
// held models and the per-frame update.
#include "player/ItemMgr.h"

#include <cstring>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "engine/ActionParams.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "game/SaveMgr.h"
#include "physics/IntersectSegment.h"
#include "physics/RigidBodySimulation.h"
#include "engine/MeshPhysicsParams.h"
#include "engine/CallLog.h"
#include "player/Bronie.h"
#include "player/Player.h"

// Keeps the items of the current world in the fixed slots of m_Items, from world entry to world
// exit. Entering a world reads the descriptions first, because the placeholder search, the cached
// models and the starting reserves walk that list. Update then moves falling items, tries the
// pick-up by touch, makes missing held models and counts down the items that disappear. A pick-up
// goes through PickUp, which asks Bronie to take the item and empties the slot if it agrees. Items
// keep pointers into the description list, so on exit they are removed before the descriptions are
// freed.
CItemMgr ItemMgr;

namespace {

constexpr const char* MARKER_MODEL = "prefabs\\special\\marker.x";
constexpr DWORD ITEM_CATEGORY = 8;
constexpr DWORD HELD_CATEGORY = 256;
constexpr DWORD CACHED_CATEGORY = 1024;
constexpr DWORD DROP_FLAGS = 0x1021;
constexpr DWORD TPP_FLAGS = 128;
constexpr DWORD HELD_FLAGS = 0x28180;
constexpr DWORD HELD_FLAG2 = 0x38009040;
constexpr int WORLD_FILE_RECORDS = 4096; // the slots the world file fills
// Parks models out of reach: spawned items at the positive corner, cached models at the negative
// one.
constexpr float FAR_AWAY = 100000000.0f;
constexpr float ICON_SIZE = 64.0f;

// Flag word 2 of every item model: spawned objects, without animated shadows when those
// are switched off.
DWORD ItemFlag2() { return g_Settings.DrawAnimatedShadows ? 0x20000000u : 0x38000000u; }

// Without a file name the marker model is used, so the item still has a model to place; UpdateItem
// would take a missing drop model for a lost item and remove it. A null position or orientation
// leaves the default of EObjectDesc.
HOBJECT AddItemModel(const char* file, DWORD flags, const char* prefix, const dsc& d, const D3DXVECTOR3* position,
                     const ERotation* orientation) {
    EObjectDesc desc;
    desc.dwType = OT_MESH;
    desc.dwFlags = flags;
    desc.dwFlag2 = ItemFlag2();
    desc.dwFlag3 = ITEM_CATEGORY;
    CopyStr(desc.szFileName, sizeof desc.szFileName, *file ? file : MARKER_MODEL);
    if (position) desc.vPos = *position;
    if (orientation) desc.Rotation = *orientation;
    HOBJECT h = Engine.AddObject(&desc);
    char name[OBJECT_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s%s", prefix, d.szDisplayName);
    EEngine::SetObjectName(h, name);
    return h;
}

// The handle is cleared after deletion, so a second call on it does nothing.
void DeleteModel(HOBJECT* h) {
    if (*h) Engine.DeleteObject(*h);
    *h = nullptr;
}

// A segment from one point to another meets nothing but skinned models and the ignored object.
bool ClearLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to, HOBJECT ignored, SegmentHit* hit) {
    // The query holds pointers to both end points, so they must live until Intersect returns.
    SegmentQuery query;
    query.pStart = &from;
    query.pEnd = &to;
    query.pFilter = HitFilterNoSkinMesh;
    query.hIgnore = ignored;
    query.bCoarseFarSkins = 1;
    query.fCoarseRange = 1.0f;
    // A line counts as blocked only if Intersect succeeds and bHit is set. DropToFloor then reads
    // the meeting point from hit.
    return !(IntersectSegment.Intersect(&query, hit) && hit->bHit);
}

// Open intervals: a box touching the item's reach does not count.
bool HeroTouches(const D3DXVECTOR3& at) {
    const D3DXVECTOR3 d = Player.m_vPos - at;
    const D3DXVECTOR3& half = Player.m_vBoxHalfSize;
    // With a hero half width of 16, an item 39 units away along x touches and one 40 units away
    // does not; y and z must overlap as well.
    return std::fabs(d.x) < half.x + 24.0f && std::fabs(d.y) < half.y + 48.0f && std::fabs(d.z) < half.z + 24.0f;
}

// The item gets its own copy of these values, so changing its rounds or aim leaves the description
// as it was read. pDsc still points into the list and is valid only until the descriptions are
// freed.
void CopyDescription(strItem& item, dsc* d) {
    item.pDsc = d;
    item.dwUniqueId = d->dwUniqueId;
    item.bWeapon = d->Weapon;
    item.bAim = d->bAim;
    item.fAimFov = d->Aim_Fov;
    item.fDispersion = d->dispersion;
    item.bStunGun = d->Stun_gun;
    item.bFullAmmo = d->full_ammo;
    item.dwRounds = d->Ammo;
    item.bShotgun = d->Shotgun;
    item.bMelee = d->Melee;
    item.dwWeaponSlot = d->Category;
    item.fReloadSpeed = d->reload_anim_coef;
    item.vCarriedPos = d->Carried_Pos;
    item.vAimPos = d->Aim_Pos;
    item.fMovement = d->Movement;
    item.fScale = d->Scale;
}

// An empty texture name leaves the icon uncreated.
void CreateIcon(ERect& icon, const char* texture) {
    if (*texture) icon.Create(texture, 0.0f, 0.0f, ICON_SIZE, ICON_SIZE, D3DCOLOR(-1));
}

// Hero 0 takes only tasers.
bool HeroMayTake(const strItem& item) { return g_PlayerState.m_bHero != 0 || item.bStunGun; }

} // namespace

// --- World ---

// The world hooks also note their calls, for the game controller's order tests.
void CItemMgr::OnEnterWorld() {
    NoteCall("CItemMgr::OnEnterWorld");
    m_bWorldItemsRead = 0;
    ReadItems();
    // While a save is loading the placeholders are left alone and the flag stays 0, so the first
    // Update that finds it so reads them.
    if (!SaveMgr.bLoading) ReadWorldItems();
    CacheObjects();
    SetStartingAmmo();
}

// The active hero's reserves: the weapons may not have switched to that hero yet, as they
// enter the world after the items.
void CItemMgr::SetStartingAmmo() {
    DWORD* reserves = Bronie.AmmoOfHero(g_PlayerState.m_bHero);
    // The reserve starts one below the maximum, but 0 and 1 stay as they are: 30 gives 29, 1 gives
    // 1. The index stays within the array because ReadItems has dropped weapons with larger ids.
    // If two weapons share an id, the one earlier in the file is written last and wins.
    for (const dsc* d = m_pDescriptions; d; d = d->pNext)
        if (d->Weapon) reserves[d->dwUniqueId] = d->Max_Ammo_Carried > 1 ? d->Max_Ammo_Carried - 1 : d->Max_Ammo_Carried;
}

void CItemMgr::OnExitWorld() {
    NoteCall("CItemMgr::OnExitWorld");
    ReleaseCache();
    // Freed description records are reused by the next read, so an item that outlived them would
    // point at another item's data.
    RemoveItems();
    FreeDescriptions();
}

void CItemMgr::ReadWorldItems() {
    Console.Trace("CItemMgr::ReadWorldItems");
    m_bWorldItemsRead = 1;
    for (int i = 0; i < WORLD_FILE_RECORDS; ++i) {
        HOBJECT h = Engine.Slot(i);
        if (!h->bUsed || !h->bWorldObject) continue;
        // The comparison ignores case. The list runs from the last description in the file to the
        // first, so of two with the same drop object the later one is taken.
        dsc* d = m_pDescriptions;
        while (d && StrCmpI(d->Drop_Object, h->szFileName) != 0) d = d->pNext;
        // A world object that matches no description stays an ordinary object.
        if (!d) continue;
        strItem* item = AddWorldItem(d, &h->vPos, &h->Rotation);
        if (item) {
            EEngine::SetObjectScale(item->hDropObject, &h->vScale);
            EEngine::SetObjectTransform(item->hDropObject, &h->Rotation);
            if (h->pActionParams)
                CopyStr(item->szPickUpAction, sizeof item->szPickUpAction, h->pActionParams->szAfterPickup);
        }
        // The placeholder is deleted last because its scale, rotation and pick-up action are
        // copied above. It goes even when no item slot was free.
        Engine.DeleteObject(h);
    }
    Console.Trace("exiting CItemMgr::ReadWorldItems");
}

void CItemMgr::Update() {
    Console.Trace("CItemMgr::Update");
    if (!m_bWorldItemsRead) ReadWorldItems();
    m_fFrameTime = Engine.fFrameTime;
    for (strItem& item : m_Items)
        if (item.bUsed) UpdateItem(item);
}

void CItemMgr::UpdateItem(strItem& item) {
    if (item.dwHolder == ITEM_IN_WORLD && !item.hDropObject) {
        RemoveItem(item.dwSlot); // its model is gone (a dropped weapon stuck in a wall)
        return;
    }
    // The fall comes before the touch test, so the hero is tested against the item's new position.
    if (item.bFalling) DropToFloor(&item);
    TouchPickUp(&item);
    // The pick-up may have emptied this slot through RemoveItem; nothing below may then treat it
    // as an item.
    if (!item.bUsed) return;
    // A held model that could not be made, or that ForgetObject cleared, is tried again at the
    // next update.
    if (item.dwHolder == ITEM_HERO && !item.hHeldObject) CreateHeldModel(&item);
    // A time of 0 means the item stays. With 0.03 left and frames of 0.02, the second frame brings
    // it to -0.01 and removes the item.
    if (item.fDisappearTime > 0.0f) {
        item.fDisappearTime -= m_fFrameTime;
        if (item.fDisappearTime <= 0.0f) RemoveItem(item.dwSlot);
    }
}

void CItemMgr::DropToFloor(strItem* item) {
    HOBJECT h = item->hDropObject;
    if (!h) return;
    // vFallStep is the move for one update and grows as the item falls: at 0.02 seconds a frame it
    // gains 1.2 units downwards every time.
    item->vFallStep.y -= 60.0f * m_fFrameTime;
    const D3DXVECTOR3 from = h->vPos, to = from + item->vFallStep;
    SegmentHit hit;
    if (ClearLine(from, to, h, &hit)) {
        EEngine::SetObjectPosition(h, &to, false);
        return;
    }
    // The item comes to rest 4 units above the point it met, and clearing bFalling ends the fall.
    const D3DXVECTOR3 landed = hit.vPoint + D3DXVECTOR3(0.0f, 4.0f, 0.0f);
    EEngine::SetObjectPosition(h, &landed, false);
    item->bFalling = 0;
}

// --- Items ---

strItem* CItemMgr::AddWorldItem(dsc* description, const D3DXVECTOR3* position, const ERotation* orientation) {
    if (!description) return nullptr;
    strItem* item = nullptr;
    for (strItem& candidate : m_Items)
        if (!candidate.bUsed) {
            item = &candidate;
            break;
        }
    if (!item) {
        Console.Print("MAX_ITEMS exceeded!");
        return nullptr;
    }
    item->bUsed = 1;
    // RemoveItem is called with this number, so it must be the item's own index in m_Items.
    item->dwSlot = DWORD(item - m_Items);
    item->dwHolder = ITEM_IN_WORLD;
    CopyDescription(*item, description);
    item->hDropObject = AddItemModel(description->Drop_Object, DROP_FLAGS, "drop for ", *description, position, orientation);
    item->hTPPObject = AddItemModel(description->TPP_Object, TPP_FLAGS, "tpp for ", *description, position, orientation);
    CreateIcon(item->IconCurrent, description->Ico_Currweap);
    CreateIcon(item->IconOther, description->Ico_Otherweap);
    return item;
}

strItem* CItemMgr::AddItem(const char* descriptionName, const D3DXVECTOR3* position, const ERotation* orientation) {
    dsc* d = FindDsc(descriptionName);
    if (!d) {
        Console.Print3("AddItem ", descriptionName, " failed - no item description!");
        return nullptr;
    }
    return AddWorldItem(d, position, orientation);
}

// For an item the hero already carries, only the reserve grows. Otherwise a new item is made out
// of reach and passed through the normal PickUp, which tests neither distance nor line of sight.
void CItemMgr::SpawnItem(const char* descriptionName, int count) {
    if (!descriptionName || !*descriptionName) return;
    dsc* d = FindDsc(descriptionName);
    if (!d) {
        Console.Print2("No dsc found for ", descriptionName);
        return;
    }
    DWORD unusedReserve = 0; // a non-weapon's id may lie beyond the ammunition arrays
    DWORD& reserve = d->dwUniqueId < MAX_ROZNYCH_BRONI ? Bronie.m_pActiveAmmo[d->dwUniqueId] : unusedReserve;
    const DWORD cap = d->Max_Ammo_Carried;
    for (const strItem& item : m_Items)
        if (item.bUsed && item.dwHolder == ITEM_HERO && item.pDsc == d) {
            if (reserve >= cap || d->Melee) return;
            // With 20 in reserve, a count of 15 and a cap of 30, the sum of 35 is cut to 30.
            reserve = std::min<DWORD>(reserve + DWORD(count), cap);
            return;
        }
    const D3DXVECTOR3 away(FAR_AWAY, FAR_AWAY, FAR_AWAY);
    const ERotation identity;
    strItem* item = AddWorldItem(d, &away, &identity);
    if (!item) return;
    PickUp(item->hDropObject);
    // The count replaces whatever the reserve holds after PickUp, and the last line cuts it to the
    // cap: 50 with a cap of 30 leaves 30.
    reserve = DWORD(count);
    // PickUp may have emptied the slot. The pointer itself stays valid, since slots are never
    // moved.
    if (item->bUsed) CreateHeldModel(item);
    reserve = std::min(reserve, cap);
}

void CItemMgr::RemoveItem(DWORD slot) {
    if (slot >= DWORD(MAX_ITEMS)) return;
    strItem& item = m_Items[slot];
    DeleteModel(&item.hDropObject);
    DeleteModel(&item.hTPPObject);
    DeleteModel(&item.hHeldObject);
    item.IconCurrent.Release();
    item.IconOther.Release();
    // Models and icons are released above; rebuilding the record in place then returns every field
    // to its default, so AddWorldItem can use the slot again.
    std::destroy_at(&item);
    new (&item) strItem{};
}

void CItemMgr::RemoveAllItems() {
    NoteCall("CItemMgr::RemoveAllItems");
    RemoveItems();
}

// OnExitWorld calls this one directly, so RemoveAllItems is not noted on a world exit.
void CItemMgr::RemoveItems() {
    for (strItem& item : m_Items)
        if (item.bUsed) RemoveItem(item.dwSlot);
}

strItem* CItemMgr::FindItemByObject(HOBJECT object) {
    // A null would otherwise match a used item that has no drop model.
    if (!object) return nullptr;
    for (strItem& item : m_Items)
        if (item.bUsed && item.hDropObject == object) return &item;
    return nullptr;
}

// Clears the handles without deleting the object. An item lying in the world that loses its drop
// model this way is removed at its next update.
void CItemMgr::ForgetObject(HOBJECT object) {
    for (strItem& item : m_Items) {
        if (!item.bUsed) continue;
        for (HOBJECT* model : {&item.hDropObject, &item.hTPPObject, &item.hHeldObject})
            if (*model == object) *model = nullptr;
    }
}

strItem* CItemMgr::FindHeroItemByUid(DWORD id) {
    for (strItem& item : m_Items)
        if (item.bUsed && item.dwHolder == ITEM_HERO && item.pDsc && item.pDsc->dwUniqueId == id) return &item;
    return nullptr;
}

void CItemMgr::PlaceItemModel(strItem* item, const D3DXVECTOR3* position, const ERotation* orientation) {
    if (item) EEngine::SetObjectPositionRotation(item->hDropObject, position, orientation, false);
}

// --- Pick-up ---

bool CItemMgr::CanPickUpItem(strItem* item) {
    if (!item || !HeroMayTake(*item) || !item->hDropObject) return false;
    D3DXVECTOR3 eye;
    Camera.GetPosition(&eye);
    // The line ends 32 units above the model's position, and the item's own model cannot block it.
    const D3DXVECTOR3 target = item->hDropObject->vPos + D3DXVECTOR3(0.0f, 32.0f, 0.0f);
    SegmentHit hit;
    if (!ClearLine(eye, target, item->hDropObject, &hit)) return false;
    if (item->bWeapon) return Bronie.CanPickUp(item);
    // Among items that are not weapons only grenades can be taken, and only while fewer than 6 are
    // carried: with 5 one more is allowed.
    return item->pDsc && item->pDsc->Grenade && Bronie.m_dwGrenades < 6;
}

void CItemMgr::TouchPickUp(strItem* item) {
    if (!item->hDropObject || item->dwHolder != ITEM_IN_WORLD || !HeroTouches(item->hDropObject->vPos)) return;
    // The slot number is a valid index because reading the description limits Category to 0 to 2.
    const strItem* inSlot = Bronie.m_pActiveSlots[item->dwWeaponSlot];
    // The same weapon id in the slot is no obstacle, so walking over a second copy can still reach
    // PickUp.
    const bool otherWeapon = inSlot && inSlot->dwUniqueId != item->dwUniqueId;
    if (otherWeapon && !(item->pDsc && item->pDsc->Grenade)) return; // that takes the pick-up key
    if (CanPickUpItem(item)) PickUp(item->hDropObject);
}

void CItemMgr::PickUp(HOBJECT object) {
    strItem* item = FindItemByObject(object);
    // PickUpAmmo comes last, so it is not called for an item this hero may not take. If it returns
    // false, the item keeps its slot and its action does not run.
    if (!item || !HeroMayTake(*item) || !Bronie.PickUpAmmo(item)) return;
    // The action must run before RemoveItem, which wipes its name along with the record.
    if (item->szPickUpAction[0]) EEngine::RunActionOn(item->szPickUpAction, false);
    RemoveItem(item->dwSlot);
}

// --- Models ---

void CItemMgr::StartDropPhysics(strItem* item) {
    HOBJECT h = item ? item->hDropObject : nullptr;
    if (!h) return;
    double impulse[3]; // Rand() x 64 / 65536 each, with a random sign
    for (double& c : impulse) c = double(RandomSignedFloat(32.0f));
    // Earlier physics is removed and the new parameters are set before AddPhysics receives the
    // object.
    EEngine::RemovePhysics(h);
    strRigidBodyPhysicsParams params;
    params.iBodyKind = 1;
    params.bCollideWithHero = 1;
    params.bDroppedItem = 1;
    EEngine::SetRigidBodyParams(h, &params);
    h->pRigidBody = RigidBodySimulation.AddPhysics(h);
    // The impulse acts 16 units above the object's position.
    const double at[3] = {h->vPos.x, h->vPos.y + 16.0, h->vPos.z};
    RigidBodySimulation.ApplyImpulseD(h, at, impulse);
}

void CItemMgr::CreateHeldModel(strItem* item) {
    // An existing model is kept, so SpawnItem and UpdateItem can both call this without making a
    // second one.
    if (!item || item->hHeldObject || !item->pDsc || !item->pDsc->Held_Object[0]) return;
    const dsc& d = *item->pDsc;
    const float s = item->bStunGun ? 0.5f : 0.1f;
    // Only z follows the item's own scale: with fScale 1.5 an ordinary weapon gets 0.1, 0.1, 0.15.
    const D3DXVECTOR3 scale(s, s, s * item->fScale);
    // A path with "models" anywhere in it, in either case, is loaded as a skinned mesh.
    const DWORD type = StrStrI(d.Held_Object, "models") ? OT_SKINMESH : OT_MESH;
    item->hHeldObject = Engine.AddMeshObject(type, d.Held_Object, HELD_FLAGS, HELD_FLAG2, nullptr, &scale);
    if (!item->hHeldObject) {
        Console.Print2(d.szName, " held model FAILED.");
        return;
    }
    EEngine::SetObjectFlag3(item->hHeldObject, HELD_CATEGORY, ~0u);
}

void CItemMgr::CacheObjects() {
    const bool tasers = g_PlayerState.m_bHero == 0;
    for (const dsc* d = m_pDescriptions; d; d = d->pNext) {
        // Hero 0 gets only stun guns cached, the other hero only weapons that are not stun guns.
        if (!d->Weapon || !d->Held_Object[0] || bool(d->Stun_gun) != tasers) continue;
        if (d->dwUniqueId >= DWORD(MAX_CACHED_ITEM_MODELS)) continue;
        std::string line = std::string("Cache object ") + d->Held_Object;
        Console.Trace(line.c_str());
        HOBJECT& cached = m_hCachedModels[d->dwUniqueId];
        // A second description with the same id would otherwise overwrite the handle of a model
        // still in the engine.
        DeleteModel(&cached);
        const D3DXVECTOR3 away(-FAR_AWAY, -FAR_AWAY, -FAR_AWAY);
        cached = Engine.AddMeshObject(OT_SKINMESH, d->Held_Object, TPP_FLAGS, ItemFlag2(), &away, nullptr);
        EEngine::SetObjectFlag3(cached, CACHED_CATEGORY, ~0u);
        if (d->Drop_Object[0]) Engine.PreloadResource(d->Drop_Object, PRELOAD_MESH);
    }
}

void CItemMgr::ReleaseCache() {
    // The handles end up null, so the next CacheObjects starts with nothing to delete.
    for (HOBJECT& cached : m_hCachedModels) DeleteModel(&cached);
}

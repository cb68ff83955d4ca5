// What the hero looks at each frame: a usable object, an item to pick up, a cover
// marker; the aim point and the HUD's crosshair flags.
#include <cmath>

#include "app/CommandMgr.h"
#include "characters/PostacMgr.h"
#include "engine/ActionParams.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/SegmentQuery.h"
#include "game/MainGame.h"
#include "game/Panel.h"
#include "physics/HitFilters.h"
#include "physics/IntersectSegment.h"
#include "player/Bronie.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/OBE.h"
#include "game/SaveMgr.h"
#include "player/Player.h"
#include "player/Stick.h"

namespace {

constexpr DWORD kFramesAfterLoad = 5;
constexpr DWORD kPartnerCategory = 0x20;
constexpr DWORD kCharacterCategory = 2;
constexpr float kPartnerHealth = 1000.0f, kWeakPartnerHealth = 5.0f; // the readout's full scale
constexpr float kMarkerFacing = 0.6f;
constexpr float kPickupDistance = 128.0f; // items farther from the camera are not offered
constexpr float kPickupFacing = 0.9f;    // cosine of the largest angle off the view axis

bool IsLightObject(HOBJECT h) {
    return h->dwType == OT_LIGHT || h->dwType == OT_PROJECTOR;
}

D3DXVECTOR3 Flat(D3DXVECTOR3 v) {
    v.y = 0.0f;
    if (D3DXVec3Length(&v) > 0.0f) D3DXVec3Normalize(&v, &v);
    return v;
}

// The partner (or a hero body) shows as friendly, with the partner's health readout.
void MarkAimedPartner(const strPostac* c) {
    Panel.bTargetSpecial = Panel.bTargetFriendly = 1;
    if (!c || !c->pDsc || !c->pDsc->bPartner) return;
    Panel.fAimedHealth = c->fHealth;
    Panel.fAimedMaxHealth = c->pDsc->bWeak ? kWeakPartnerHealth : kPartnerHealth;
}

// Civilians, friends and the unarmed (bosses apart) are friendly; everyone else an enemy.
bool IsFriendly(const strPostac& c) {
    const strPostacDsc* d = c.pDsc;
    if (d && (d->bCivilian || d->bFriend)) return true;
    return !c.pWeapon && !c.bBoss1 && !c.bBoss2;
}

void MarkAimedCharacter(HOBJECT h) {
    const bool characterBody = h->dwFlag3 == kCharacterCategory || h->dwFlag3 == kPartnerCategory;
    const strPostac* c = characterBody ? PostacMgr.FindCharacterByObject(h) : nullptr;
    // The partner's body carries the body mark that the hero's bodies carry.
    if (h->dwFlag3 == kPartnerCategory || Player.IsHeroObject(h) || (c && c->bPartner)) {
        MarkAimedPartner(c);
        return;
    }
    if (!c) return;
    if (IsFriendly(*c))
        Panel.bTargetFriendly = 1;
    else
        Panel.bTargetHostile = 1;
}

} // namespace

bool HeroSegmentHit(const D3DXVECTOR3& from, const D3DXVECTOR3& to, HitFilter filter, HOBJECT argument,
                    SegmentHit* hit, bool stickMarkers) {
    SegmentQuery query;
    query.pStart = &from;
    query.pEnd = &to;
    query.pFilter = filter;
    query.hIgnore = argument;
    query.bThirdTable = stickMarkers;
    return IntersectSegment.Intersect(&query, hit);
}

void CPlayer::UpdateActionDetection() {
    Panel.bTargetSpecial = Panel.bTargetHostile = Panel.bTargetFriendly = 0;
    if ((SaveMgr.bJustLoaded && SaveMgr.dwFramesSinceLoad < kFramesAfterLoad) || m_hPickupObject) return;
    if (m_bOnLadder) {
        m_hActionObject = nullptr;
        Panel.dwUseIconState = 0;
        return;
    }
    Panel.fAimedHealth = -1.0f;
    D3DXVECTOR3 eye, direction;
    Camera.GetPosition(&eye);
    Camera.GetDirection(&direction);
    const D3DXVECTOR3 end = eye + direction * Camera.GetFarZ();
    SegmentHit hit;
    const bool hitSomething = HeroSegmentHit(eye, end, HitFilterAnyOther, m_hHero, &hit);
    Panel.dwUseIconState = 0;
    m_hActionObject = nullptr;
    if (!hitSomething) {
        m_fAimDistance = Camera.GetFarZ();
        m_vAimPoint = end;
        return;
    }
    m_vAimPoint = hit.vPoint;
    const D3DXVECTOR3 toHit = hit.vPoint - eye;
    m_fAimDistance = D3DXVec3Length(&toHit);
    if (Bronie.m_pActBron && Bronie.m_bLightOn)
        PostacMgr.AddAlarmEvent(&hit.vPoint, 0.0f, 120.0f, 0, 240.0f, 1, 0, 0);
    HOBJECT h = hit.hObject;
    if (!h) return;
    MarkAimedCharacter(h);
    if (IsLightObject(h)) return;
    const DWORD state = EngineObject.GetActionState(h);
    if (state == 1 && h->pActionParams && h->pActionParams->bActionOnLook) {
        EngineObject.RunActionIfValid(h, true);
        Panel.dwUseIconState = 0;
        return;
    }
    if (m_fAimDistance > USE_DISTANCE) return;
    Panel.dwUseIconState = state;
    if (state == 1) m_hActionObject = h;
}

// The item lying in the world nearest the view axis, within reach and taken by the item
// manager's test; of equal ones the last in the table.
void CPlayer::UpdatePickupDetection() {
    m_hPickupObject = nullptr;
    Panel.hPickupObject = nullptr;
    D3DXVECTOR3 eye, direction;
    Camera.GetPosition(&eye);
    Camera.GetDirection(&direction);
    float best = -1.0f;
    for (strItem& item : ItemMgr.m_Items) {
        if (!item.bUsed || item.dwHolder != ITEM_IN_WORLD || !item.hDropObject) continue;
        D3DXVECTOR3 toEye = eye - item.hDropObject->vPos;
        const float distance = D3DXVec3Length(&toEye);
        if (distance > kPickupDistance) continue;
        if (distance > 0.0f) toEye /= distance;
        const float facing = -D3DXVec3Dot(&direction, &toEye);
        if (facing < kPickupFacing || facing < best || !ItemMgr.CanPickUpItem(&item)) continue;
        best = facing;
        m_hPickupObject = item.hDropObject;
    }
    Panel.hPickupObject = m_hPickupObject;
}

void CPlayer::UpdateStickDetection() {
    m_hStickMarker = nullptr;
    if (!g_PlayerState.m_bStickAllowed || m_hPickupObject || m_hActionObject) return;
    const bool scoped = Bronie.m_pActBron && Bronie.m_pActBron->pDsc &&
                        Bronie.m_pActBron->pDsc->Snajper_Celownik && Bronie.m_bZoom;
    if (scoped || Bronie.m_dwKnifeState) return;
    D3DXVECTOR3 eye, direction;
    Camera.GetPosition(&eye);
    Camera.GetDirection(&direction);
    SegmentHit hit;
    if (!HeroSegmentHit(eye, eye + direction * USE_DISTANCE, HitFilterAnyOtherFlag30, m_hHero, &hit, true) || !hit.hObject ||
        IsLightObject(hit.hObject))
        return;
    D3DXVECTOR3 from = eye, to = hit.vPoint; // the cast overwrites its ends
    if (IntersectSegmentFiltered(&from, &to, m_hHero) != 0 || CmdMgr.IsCommandActive(16) || OBE.bActive) return;
    const D3DXVECTOR3 view = Flat(direction), front = Flat(hit.hObject->Rotation.vForward);
    if (D3DXVec3Dot(&view, &front) <= kMarkerFacing) return;
    m_hStickMarker = hit.hObject;
}

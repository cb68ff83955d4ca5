// What a character perceives: its target (the hero or the nearest character of the other
// side), the target and aim points with the line of sight, the vision test that turns
// distance, view cone and the hero's visibility into an alarm level, hearing of stimuli
// and sight of stimuli.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "characters/PostacCommon.h"
#include "characters/PostacMgr.h"
#include "engine/Engine.h"
#include "game/MainGame.h"
#include "physics/HitFilters.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/Player.h"
#include "player/Stick.h"

namespace {

constexpr DWORD kSensesFrame = 150;     // world frame from which characters see
constexpr DWORD kHearingFrame = 240;    // and from which they hear
constexpr float kEarHeight = 96.0f;     // ear and fallback eye above the position
constexpr float kNearSight = 128.0f;    // always noticed when nearer
constexpr float kTouchSight = 96.0f;    // always level 3 when nearer
constexpr float kFarSight = 8000.0f;    // the sight range of shooting phases
// Start value of the nearest-distance search, far beyond real distances, so the first candidate
// replaces it.
constexpr float kNoTarget = 1e10f;

// The hero as a target: the cover body while cover mode is on.
HOBJECT SensesHeroTarget() { return Stick.m_bOn && Stick.m_hBody ? Stick.m_hBody : Player.m_hHero; }

// The leading null test matters: without it a null handle would match a hero body that doesn't
// exist.
bool IsHeroBody(HOBJECT h) { return h && (h == Player.m_hHero || (Stick.m_hBody && h == Stick.m_hBody)); }

// Unit direction from a to b; a zero length counts as 1.
D3DXVECTOR3 SensesDirection(const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
    // For two equal points the result is the zero vector, not a unit one; its dot product with a
    // view direction is 0.
    D3DXVECTOR3 d = to - from;
    const float length = D3DXVec3Length(&d);
    return d / (length > 0.0f ? length : 1.0f);
}

// Resets fSeeTime too, so the 0.1 seconds CheckVision asks for must build up again. bTargetVisible
// is left alone; callers that lose the target clear it themselves.
void ClearSight(strPostac* c) {
    c->fAlarmSee = 0.0f;
    c->fSeeTime = 0.0f;
    c->dwAlarmLevel = 0;
    c->bSeesTarget = 0;
}

void PrintVisionValue(const strPostac* c, const char* text, float value) {
    if (c->bVisionDebug) Console.PrintFloat(text, value);
}

} // namespace

// --- Target choice ---

void CPostacMgr::TargetPlayer(strPostac* c) { c->pTarget = SensesHeroTarget(); }

// Picks the nearest living body of the other side among the skinned-mesh slots, then weighs the
// hero against it. The hero is the fallback, so pTarget stays null only when there is no hero body
// either.
void CPostacMgr::ChooseTarget(strPostac* c) {
    const strFaza* phase = c->pActFaza;
    if ((phase && phase->bIgnorePartner) || c->bBoss1 || c->bBoss2) {
        TargetPlayer(c);
        return;
    }
    const D3DXVECTOR3 heroPoint = postac::HeroPoint();
    // The character of each skinned-mesh slot, gathered in one pass over the table (a
    // look-up per slot would go through the whole table for each).
    const strPostac* owners[LIGHT_SLOTS_BEGIN - SKINMESH_SLOTS_BEGIN] = {};
    const HOBJECT firstSkin = Engine.Slot(SKINMESH_SLOTS_BEGIN);
    for (const strPostac& other : m_Postacie) {
        if (!other.bUsed || !other.pModel) continue;
        // The pointer difference gives the slot index, which relies on the slots lying in one
        // array. Bodies outside the skinned-mesh range fail the bounds test, and the first
        // character found for a slot keeps it.
        const std::ptrdiff_t slot = other.pModel - firstSkin;
        if (slot >= 0 && slot < std::ptrdiff_t(std::size(owners)) && !owners[slot]) owners[slot] = &other;
    }
    c->pTarget = nullptr;
    float best = kNoTarget;
    for (DWORD i = SKINMESH_SLOTS_BEGIN; i < Engine.m_dwSkinMeshSlotsEnd; ++i) {
        HOBJECT h = Engine.Slot(int(i));
        if (!h->bUsed || h->bDead) continue;
        const strPostac* other = owners[i - SKINMESH_SLOTS_BEGIN];
        // A skinned mesh without an owner passes this test; the category test below then decides
        // whether it counts.
        if (other && (other->bDead || other->bGhost)) continue;
        const bool heroKind = IsHeroBody(h);
        if (!heroKind && h->dwFlag3 != CATEGORY_CHARACTER && h->dwFlag3 != CATEGORY_HERO_BODY) continue;
        if (c->bPartner && other && other->pActFaza && other->pActFaza->bEnemiesIgnoreMe) continue;
        // Example: for an enemy with bPartner 0, a hero body has side 1 and is a candidate; for a
        // partner with bPartner 1 the sides are equal and it is skipped.
        const BYTE side = other ? other->bPartner : 1; // the hero's bodies fight on the partner's side
        if (side == c->bPartner) continue;
        const float d = postac::PointDistance(h->vPos, c->vPos);
        // At equal distance the later slot wins, since just a greater distance is rejected.
        if (d > best) continue;
        best = d;
        c->pTarget = h;
    }
    if (!c->pTarget) {
        TargetPlayer(c);
    } else if (!c->bPartner) {
        // The hero is measured at HeroPoint, not at a body. With the nearest opponent 900 away and
        // that point 700 away, the hero becomes the target.
        if (postac::PointDistance(heroPoint, c->vPos) < best) TargetPlayer(c);
    } else if (c->pWeapon && c->pWeapon->pDsc && c->pWeapon->pDsc->Shotgun && best >= 3000.0f) {
        // A partner with a shotgun gives up opponents 3000 or more away. With the hero as target,
        // UpdateAimPoint clears its bSeesTarget.
        TargetPlayer(c);
    }
    // The search may have chosen the hero's ordinary body directly, so it is exchanged for the
    // cover body here.
    if (c->pTarget && c->pTarget == Player.m_hHero && Stick.m_bOn && Stick.m_hBody) c->pTarget = Stick.m_hBody;
}

// --- Target point and line of sight ---

void CPostacMgr::UpdateTargetPoint(strPostac* c) {
    // Sets vTargetPoint, from which CheckVision takes distance and direction. It is separate from
    // vAimPoint, the point the line of sight is tested against.
    HOBJECT target = c->pTarget;
    if (!target || c->bFakeHero) return;
    c->vTargetPoint = target->vPos;
    if (!IsHeroBody(target)) {
        D3DXVECTOR3 spine;
        // The spine node follows the animation; where it can't be read, a point 64 above the
        // body's position stands in.
        if (target->dwType == OT_SKINMESH && EEngine::GetNodePosition(target, "Bip01_Spine1", &spine))
            c->vTargetPoint = spine;
        else
            c->vTargetPoint.y += 64.0f;
        return;
    }
    if (Stick.m_bOn) {
        // In cover the target point is the hero object's position, while the aim point starts at
        // the cover body's head. UpdateAimPoint may move it to another bone.
        c->vTargetPoint = Player.m_hHero ? Player.m_hHero->vPos : Player.m_vPos;
        if (!Stick.m_hBody) {
            Console.Print("Fatal - not existing stick hero model!");
        } else if (!EEngine::GetNodePosition(Stick.m_hBody, "Bip01_Head", &c->vAimPoint)) {
            Console.Print("Failed to read Bip01_Head");
        }
        return;
    }
    c->vTargetPoint = Player.m_vPos;
    c->vTargetPoint.y += Player.m_bCrouching ? CPlayer::EYE_CROUCHED : CPlayer::EYE_STANDING;
}

// The segment from the eyes to the point, past the character's own body and the target
// itself (the hero's collision body stands where the hero is).
bool CPostacMgr::CanSeePoint(strPostac* c, const D3DXVECTOR3* point, HOBJECT target, const D3DXVECTOR3* from) {
    if (!c || !point || (c->pDsc && c->pDsc->bBlind) || ScriptedCameraDrives() ||
        MainGame.dwLevelFrameCounter < kSensesFrame)
        return false;
    // Fallback eye. An explicit start point comes before the eye socket, and that before the
    // weapon; a character with none of them looks from 64 above its position.
    D3DXVECTOR3 eye = c->vPos + D3DXVECTOR3(0.0f, 64.0f, 0.0f);
    if (from) {
        eye = *from;
    } else if (c->pDsc && c->pDsc->szSocketEyes[0]) {
        if (!EEngine::GetSocketVector(c->pModel, c->pDsc->szSocketEyes, &eye, nullptr))
            Console.Print4("Postac ", c->szName, " nie czyta socketa oczu: ", c->pDsc->szSocketEyes);
    } else if (c->pDsc && c->pDsc->szSocketWeapon[0]) {
        HOBJECT weapon = c->pWeapon ? c->pWeapon->hDropObject : nullptr; // the model in the hand
        if (!EEngine::GetSocketVector(weapon, c->pDsc->szSocketBlik, &eye, nullptr))
            Console.Print4("Postac ", c->szName, " nie czyta socketa strzalu (do patrzenia): ", c->pDsc->szSocketBlik);
    }
    D3DXVECTOR3 end = *point;
    return !IntersectSegmentFiltered(&eye, &end, c->pModel, 0, target);
}

// Finds out whether the target can be seen and where to aim. It needs this frame's vEyePos,
// vEyeDir and vTargetPoint, so CheckVision calls ReadEyes and UpdateTargetPoint before it.
void CPostacMgr::UpdateAimPoint(strPostac* c) {
    HOBJECT target = c->pTarget;
    if (!target || c->bFakeHero) return;
    // Share of the target that can be seen. In cover, 0.25 is taken off for each bone that is
    // hidden: two hidden bones of four leave 0.5.
    c->fTargetVisible = 1.0f;
    const bool running = c->bPartnerRunning || c->bRunningToMesh;
    if (ScriptedCameraDrives() || !c->pModel || (c->pDsc && c->pDsc->bNiePatrzNaGracza) ||
        g_PlayerState.m_bDead || Engine.hForceLookFrom || MainGame.dwLevelFrameCounter <= kSensesFrame ||
        running || postac::PointDistance(target->vPos, c->vPos) >= 12000.0f) {
        c->bSeesTarget = 0;
        return;
    }
    const bool heroKind = IsHeroBody(target);
    // A partner doesn't treat the hero as something to see, even when ChooseTarget fell back to
    // him.
    if (c->bPartner && heroKind) {
        c->bSeesTarget = 0;
        return;
    }
    const strPostac* other = FindCharacterByObject(target);
    if (c->bPartner && (!other || other->bDead || other->bGhost)) return;
    if (g_PlayerState.m_bGameOver) return;
    // In front: nearer to the point one step along the view than to the eye itself.
    const D3DXVECTOR3 ahead = c->vEyePos + c->vEyeDir;
    // With a unit view direction, a target 100 straight ahead is 99 from the stepped point, which
    // is nearer, so it is in front; one 100 behind is 101 away and is not.
    c->bTargetInFront =
        postac::PointDistance(c->vTargetPoint, ahead) < postac::PointDistance(c->vTargetPoint, c->vEyePos);
    if (heroKind && Stick.m_bOn) {
        c->bTargetVisible = 0;
        static const char* const bones[] = {"Bip01_Head", "Bip01_HeadNub", "Bip01_L_Hand", "Bip01_R_Hand"};
        static const char* const failures[] = {"Failed to read Bip01_Head", "Failed to read Bip01_HeadNub",
                                               "Failed to read Bip01_L_Hand", "Failed to read Bip01_R_Hand"};
        if (!Stick.m_hBody) {
            Console.Print("Fatal - not existing stick hero model!");
            return;
        }
        // One visible bone is enough. Each visible one overwrites the aim point, so the last in
        // the list wins: with head and left hand in view, the character aims at the hand. A bone
        // that can't be read costs no visibility.
        for (int b = 0; b < 4; ++b) {
            D3DXVECTOR3 bone;
            if (!EEngine::GetNodePosition(Stick.m_hBody, bones[b], &bone)) {
                Console.Print(failures[b]);
                continue;
            }
            if (CanSeePoint(c, &bone, target, nullptr)) {
                c->vAimPoint = bone;
                c->bTargetVisible = 1;
            } else {
                c->fTargetVisible -= 0.25f;
            }
        }
        return;
    }
    if (heroKind) {
        c->vAimPoint = Player.m_vPos;
        bool visible = CanSeePoint(c, &c->vAimPoint, target, nullptr);
        // The second try is made at eye height, so a hero whose lower point is hidden can still be
        // seen over an obstacle. If both fail, the aim point stays at the raised position.
        if (!visible) {
            c->vAimPoint.y += Player.m_bCrouching ? CPlayer::EYE_CROUCHED : CPlayer::EYE_STANDING;
            visible = CanSeePoint(c, &c->vAimPoint, target, nullptr);
        }
        c->bTargetVisible = visible;
        return;
    }
    c->vAimPoint = target->vPos;
    if (other || target->dwType == OT_MESH) c->vAimPoint.y += 64.0f;
    c->bTargetVisible = CanSeePoint(c, &c->vAimPoint, target, nullptr);
}

// --- Vision ---

namespace {

// The eyes of this frame: the weapon socket while aiming from cover, else the eye socket;
// without one, 96 above the position looking the way the body faces.
void ReadEyes(strPostac* c) {
    // Reads pDsc without a check; CheckVision has tested it. An empty socket name or a failed read
    // leads to the fallback below.
    const bool aimingFromCover =
        c->bStickMode && (c->dwStickState == 4 || c->dwStickState == 5 || c->dwStickState == 9 || c->dwStickState == 10);
    const char* socket = aimingFromCover ? c->pDsc->szSocketWeapon : c->pDsc->szSocketEyes;
    ERotation eyes;
    if (socket[0] && EEngine::GetSocketVector(c->pModel, socket, &c->vEyePos, &eyes)) {
        c->vEyeDir = eyes.vForward;
        return;
    }
    c->vEyePos = c->vPos + D3DXVECTOR3(0.0f, kEarHeight, 0.0f);
    c->vEyeDir = c->rot.vForward;
}

// The cone's share of a cosine: 1 on the view axis, 0 at the cone's edge. A cone so thin
// that 1 - cos(half angle) vanishes (no `kat_kontaktu`) sees nothing.
float ConeFactor(float cosine, float coneAngle) {
    // The angle is in radians and covers the full cone. For 120 degrees c is 0.5, so a cosine of
    // 0.75 gives 0.5, while 0.3 gives -0.4, which CheckVision cuts to 0.
    const float c = std::cos(coneAngle * 0.5f);
    if (1.0f - c < 1e-6f) return 0.0f;
    return (cosine - c) / (1.0f - c);
}

} // namespace

// Turns this frame's sight into dwAlarmLevel: 0 for nothing, 1 for noticed, 3 for recognised. The
// tests run from gates (visible, in front, in range) to the weighted value fAlarmSee, and a failed
// gate clears the sight.
void CPostacMgr::CheckVision(strPostac* c, bool justChosen) {
    if (!c || !c->pActFaza || !c->pDsc) return;
    if (!c->pTarget) {
        ChooseTarget(c);
        ClearSight(c);
        c->bTargetVisible = 0;
        // Keeps the retarget timer below from running the slot search a second time in this call.
        justChosen = true;
        if (!c->pTarget) return;
    }
    ReadEyes(c);
    UpdateTargetPoint(c);
    c->fRetargetTimer -= m_fFrameTime;
    if (c->fRetargetTimer < 0.0f && !justChosen) {
        ChooseTarget(c);
        if (!c->pTarget) {
            c->bTargetVisible = 0;
            ClearSight(c);
            return;
        }
        // Choosing a target scans the character table and the slots, so it is not done each frame.
        // The random part spreads the scans of different characters over frames.
        c->fRetargetTimer = 0.1f + RandomFloat(0.1f);
    }
    UpdateAimPoint(c);
    const strFaza* phase = c->pActFaza;
    if (!c->bTargetVisible || phase->bIgnorePlayer) {
        ClearSight(c);
        return;
    }
    const float d = postac::PointDistance(c->vEyePos, c->vTargetPoint);
    if (!c->bTargetInFront) {
        // Behind the character, nearness or noise alone counts, and gives level 1 at most. With
        // m_fNoise 0.5 the hero is heard within 360; a camera ignores noise and reacts only below
        // 128.
        const bool heard = d < kNearSight || (!c->bCamera && d < 720.0f * Player.m_fNoise);
        if (!heard) {
            ClearSight(c);
            return;
        }
        c->dwAlarmLevel = 1;
        c->bSeesTarget = 1;
        return;
    }
    // The range is at least 128, even for a description with a shorter contact distance. Phases
    // that shoot use 8000 instead.
    float range = std::max(c->fContactDistance, kNearSight);
    if (phase->bBot || phase->bStrzalRaz || phase->fStrzal > 1e-6f) range = kFarSight;
    // Also guards the square root below: past this point d / range is under 1.
    if (d >= range) {
        if (c->bVisionDebug) Console.Print("Za dystansem");
        ClearSight(c);
        return;
    }
    // Light and noise add up, capped at 1, so noise can make up for a dark place. Cameras go by
    // exposure alone.
    float visibility = Player.m_fExposure + (c->bCamera ? 0.0f : Player.m_fNoise);
    visibility = std::min(visibility, 1.0f);
    PrintVisionValue(c, "fVisCoef == ", visibility);
    // Falls slowly at first and steeply near the limit: at three quarters of the range it is still
    // 0.5.
    const float distanceFactor = std::sqrt(1.0f - d / range);
    PrintVisionValue(c, "1-fVis == ", distanceFactor);
    const D3DXVECTOR3 toTarget = SensesDirection(c->vEyePos, c->vTargetPoint);
    float dot = D3DXVec3Dot(&c->vEyeDir, &toTarget);
    PrintVisionValue(c, "fDot == ", dot);
    if (postac::HeroOneActive()) {
        PrintVisionValue(c, "cos(fKatKontaktu) == ", std::cos(c->pDsc->fKatKontaktu * 0.5f));
        // With HeroOneActive the cosine is rescaled to the description's cone; otherwise the plain
        // cosine is used, and its zero at 90 degrees is the edge.
        dot = ConeFactor(dot, c->pDsc->fKatKontaktu);
    }
    dot = std::max(dot, 0.0f);
    PrintVisionValue(c, "fDot po obcieciu == ", dot);
    // Example: 0.8 * 0.5 * 0.5 gives 0.2; with dwActiveAlarm at 1 the factor is 2.2 and the result
    // 0.44.
    c->fAlarmSee = dot * distanceFactor * visibility * (1.0f + 1.2f * float(c->dwActiveAlarm));
    PrintVisionValue(c, "fAlarmSee == ", c->fAlarmSee);

    // Level 3 needs more than 0.55 or a distance below 96. The lower bar of 0.1 holds without
    // HeroOneActive, or for a character already alarmed or estimated. So 0.44 for a calm character
    // under HeroOneActive ends at level 1.
    if (c->fAlarmSee > 0.55f || d < kTouchSight ||
        (c->fAlarmSee > 0.1f && (!postac::HeroOneActive() || c->bAlarmed || c->bEstimated))) {
        c->vLastSeen = c->vTargetPoint;
        c->dwAlarmLevel = 3;
        if (postac::HeroOneActive() && !c->bAlarmed) {
            c->fSeeTime += m_fFrameTime;
            // A character not yet alarmed must see for 0.1 seconds in total before bSeesTarget and
            // the alarm point are set. The level and vLastSeen are already written by then.
            if (c->fSeeTime < 0.1f) return;
        }
        c->fHeroSeenClock = 0.0f;
        c->vAlarmPoint = c->vAimPoint;
        c->bSeesTarget = 1;
    } else if (c->fAlarmSee < 0.2f && d > kNearSight) {
        ClearSight(c);
    } else {
        c->dwAlarmLevel = 1;
        c->bSeesTarget = 1;
    }
}

// --- Hearing and sight of stimuli ---

void CPostacMgr::HearAlarmEvents(strPostac* c) {
    // Listens only while the target is not seen, so a sound doesn't replace the alarm point of a
    // target in view.
    if (!c->pDsc || !c->pTarget || c->bSeesTarget || MainGame.dwLevelFrameCounter < kHearingFrame ||
        g_PlayerState.m_bDead || g_PlayerState.m_bGameOver)
        return;
    const bool deaf = c->pDsc->bDeaf;
    const D3DXVECTOR3 ear = c->vPos + D3DXVECTOR3(0.0f, kEarHeight, 0.0f);
    // The first event noticed in table order sets the alarm point, not the nearest one.
    for (const strAlarmEvent& e : m_AlarmEvents) {
        if (!e.bUsed || !e.bHeard) continue;
        const float d = postac::PointDistance(e.vPos, ear);
        bool noticed = !deaf && d < e.fHearRadius;
        // Three tests, from cheap to costly: plain hearing radius, then a wider radius that needs
        // a clear line, then sight. Deafness rules out the first two but not the third.
        if (!noticed && !deaf && e.fLineRadius > 1.0f && d < e.fLineRadius) {
            D3DXVECTOR3 from = e.vPos, to = ear;
            noticed = !IntersectSegmentFiltered(&from, &to, c->pTarget, 1, c->pModel);
        }
        if (!noticed && e.fSightRadius > 1.0f && d < e.fSightRadius && !IsPointBehindEyes(c, &e.vPos)) {
            D3DXVECTOR3 from = e.vPos, to = c->vPos;
            noticed = !IntersectSegmentFiltered(&from, &to, c->pTarget, 0, c->pModel);
        }
        if (noticed) {
            c->vAlarmPoint = e.vPos;
            return;
        }
    }
}

// Only reports that something was noticed and leaves the character unchanged; the alarm point is
// the business of HearAlarmEvents.
bool CPostacMgr::SeeAlarmEvents(strPostac* c, bool alarmingOnly) {
    if (!c->pTarget || MainGame.dwLevelFrameCounter <= kSensesFrame || c->bHero0Char || c->bHero1Char ||
        (c->pActFaza && c->pActFaza->bNiePrzerywaj))
        return false;
    const bool deaf = c->pDsc && c->pDsc->bDeaf;
    const D3DXVECTOR3 chest = c->vPos + D3DXVECTOR3(0.0f, 128.0f, 0.0f);
    for (const strAlarmEvent& e : m_AlarmEvents) {
        if (!e.bUsed || (alarmingOnly && !e.bAlarming)) continue;
        // Cameras consider just events that are heard and not alarming, so a camera asked with
        // alarmingOnly gets false.
        if (c->bCamera && (e.bAlarming || !e.bHeard)) continue;
        const float d = postac::PointDistance(e.vPos, c->vEyePos);
        if (d < e.fHearRadius && !deaf && !c->bCamera) return true;
        if (e.fLineRadius > 1.0f && !deaf && d < e.fLineRadius) {
            D3DXVECTOR3 from = e.vPos, to = c->vEyePos;
            if (!IntersectSegmentFiltered(&from, &to, c->pTarget, 1, c->pModel)) return true;
        }
        const D3DXVECTOR3 offset = e.vPos - chest;
        // In front is judged by the body's facing, not by the eyes: a positive dot product accepts
        // the half-space ahead of the chest point. The clear line is then tested to the
        // character's position.
        if (e.fSightRadius > 1.0f && d < e.fSightRadius && D3DXVec3Dot(&offset, &c->rot.vForward) > 0.0f) {
            D3DXVECTOR3 from = e.vPos, to = c->vPos;
            if (!IntersectSegmentFiltered(&from, &to, c->pTarget, 0, c->pModel)) return true;
        }
    }
    return false;
}

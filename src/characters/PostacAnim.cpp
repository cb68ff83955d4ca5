// Character animation: phase animations and their blends, weapon variants of every
// name, the movement animations with their speeds, standing, the upper-body weapon pose,
// the face, the head turned to a look-at point, weapons and objects on body sockets,
// the foot-driven movement distance and the step sounds.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/Console.h"
#include "app/Helpers.h"
#include "audio/SoundMgr.h"
#include "characters/PathMgr.h"
#include "characters/PostacBody.h"
#include "characters/PostacMgr.h"
#include "engine/Engine.h"
#include "platform/win/random.h"
#include "player/ItemMgr.h"
#include "player/Player.h"

namespace {

// Names from phases and tables are first turned into the variant the body really has, then started
// on the whole body or on its upper and lower channels. The record keeps the names last started,
// and later calls compare against them to avoid restarting a running animation; whoever starts a
// whole-body animation therefore has to clear the channel names. The movement code picks a cycle
// and a speed together, and UpdateFootsteps turns speed or foot motion into the distance for the
// frame. Weapons and attached objects follow sockets, so they are placed after the skeleton has
// been posed.
constexpr double kAnimBlend = 0.2;
constexpr float kNoBlendAfterSpawn = 2.0f; // seconds after a respawn or teleport

// The row order matters: ChooseMoveAnimation treats 0 and 1 as walks, 2 and 3 as alarmed runs and
// 4 as the full run.
struct MoveAnim {
    const char* name;
    float speed; // units per second at play speed 1
};

// The movement animations ChooseMoveAnimation picks from, by index.
constexpr MoveAnim kMoveAnims[] = {
    {"idzie_nisko", 70.0f},
    {"czujny_idzie", 40.0f},
    {"biegnie_zaalarmowany1", 185.0f},
    {"biegnie_zaalarmowany2", 185.0f},
    {"biegnie", 260.0f},
};

// Progress (a time, see ESkinMesh::GetAnimationProgress) at which a walk cycle steps.
struct StepPoints {
    // Looked for inside szAnim, so a name with a weapon suffix still matches.
    const char* anim;
    // The first must stay above 0.2, the progress below which UpdateWalkAnimAndSteps arms the next
    // cycle.
    double first, second;
};

// First match wins: the longer names precede "biegnie", which they contain.
constexpr StepPoints kStepPoints[] = {
    {"idzie_nisko", 0.36, 1.07},
    {"czujny_idzie", 0.77, 1.77},
    {"biegnie_zaalarmowany1", 0.3, 0.68},
    {"biegnie_zaalarmowany2", 0.3, 1.68},
    {"biegnie", 0.3, 0.77},
};

constexpr float kStepSoundRange = 2048.0f;
constexpr float kStepSoundCameraRange = 1536.0f;
constexpr float kStepSoundCameraHeight = 360.0f;
constexpr float kMetalStepRange = 1536.0f;
constexpr float kMetalStepCameraRange = 640.0f;
// The same surface number that StepSoundPrefix maps to metal.
constexpr DWORD kMetalFloor = 1;
constexpr float kBlockDistance = 164.0f;
constexpr float kRunStepCap = 64.0f;

// The step sounds' file prefix for a floor surface material.
const char* StepSoundPrefix(DWORD surface) {
    // The caller appends the side letter, a take number and the extension. Unknown surfaces sound
    // like concrete.
    switch (surface) {
    case 1: return "sounds\\steps\\metal";
    case 2: return "sounds\\steps\\wood";
    case 3: return "sounds\\steps\\sand";
    case 7: return "sounds\\steps\\glass";
    default: return "sounds\\steps\\concrete";
    }
}

bool HasNextPathPoint(const strPostac* character) {
    // Adding to the index instead of subtracting from the count keeps an empty path right: the
    // count is unsigned, and 0 - 1 would wrap to a huge number. The second test guards the array.
    return character->dwActPoint + 1 < character->dwPathPoints &&
           character->dwActPoint + 1 < DWORD(MAX_PATH_POINTS);
}

float DistanceToCamera(const strPostac* character) {
    const D3DXVECTOR3 offset = character->vPos - CameraPosition();
    return D3DXVec3Length(&offset);
}

// Starts a looped whole-body animation and records it as the body's current one.
void StartBodyLoop(strPostac* character, const char* name, double speed) {
    EEngine::SetAnim(character->pModel, name, true, kAnimBlend, speed);
    CopyStr(character->szAnim, sizeof character->szAnim, name);
    // Recording the name here too lets SetAnimation see that this loop already plays. The face is
    // left to the callers, which follow up with SetHeadAnimation.
    CopyStr(character->szLastBodyAnim, sizeof character->szLastBodyAnim, name);
    character->szAnimUp[0] = character->szAnimDn[0] = '\0';
    character->bAnimLoop = 1;
}

// Signed horizontal angle from the forward axis to the direction, radians.
float HorizontalAngle(const D3DXVECTOR3& forward, const D3DXVECTOR3& direction) {
    const D3DXVECTOR3 f = HorizontalUnit(forward), d = HorizontalUnit(direction);
    // The arctangent of cross and dot product covers the full circle, so directions behind are
    // told apart from those in front. From +z to +x the angle is +pi/2.
    return std::atan2(f.z * d.x - f.x * d.z, f.x * d.x + f.z * d.z);
}

} // namespace

// The result lies in a member buffer that the next call overwrites, and the buffer is emptied
// first, so name must not point into it. The held weapon's variant is tried first, then the
// variants of all item descriptions in list order, and the plain name remains if none fits.
const char* CPostacMgr::FindAnimation(strPostac* character, const char* name) {
    m_szFoundAnim[0] = '\0';
    if (!name || !name[0]) return m_szFoundAnim;
    if (!character) {
        CopyStr(m_szFoundAnim, sizeof m_szFoundAnim, name);
        return m_szFoundAnim;
    }
    const dsc* held = character->pWeapon ? character->pWeapon->pDsc : nullptr;
    std::snprintf(m_szFoundAnim, sizeof m_szFoundAnim, "%s%s", name, held ? held->anim_add_name : "");
    if (!BodyHas(character, m_szFoundAnim)) {
        CopyStr(m_szFoundAnim, sizeof m_szFoundAnim, name);
        for (const dsc* item = ItemMgr.m_pDescriptions; item; item = item->pNext) {
            char variant[MAX_POSTAC_NAME];
            std::snprintf(variant, sizeof variant, "%s%s", name, item->anim_add_name);
            if (!BodyHas(character, variant)) continue;
            CopyStr(m_szFoundAnim, sizeof m_szFoundAnim, variant);
            break;
        }
    }
    // A name the body lacks is reported but still returned, so callers that must not start it
    // check BodyHas themselves.
    if (!BodyHas(character, m_szFoundAnim))
        Console.Printf("%s - brak animacji \"%s\"", character->szName, m_szFoundAnim);
    return m_szFoundAnim;
}

// Copies the name out of the shared buffer, so it survives further lookups.
void CPostacMgr::MakeAnimationName(strPostac* character, char* out, size_t size, const char* name) {
    CopyStr(out, size, FindAnimation(character, name));
}

bool CPostacMgr::PlayBodyAnimOnce(strPostac* character, const char* name, double blend) {
    char anim[MAX_POSTAC_NAME];
    MakeAnimationName(character, anim, sizeof anim, name);
    // Nothing has been changed at this point, so on false the running animation simply goes on.
    if (!BodyHas(character, anim)) return false;
    StartBodyAnimOnce(character, anim, blend);
    return true;
}

// The name must already be a resolved one; no variant lookup happens here.
void CPostacMgr::StartBodyAnimOnce(strPostac* character, const char* found, double blend) {
    EEngine::SetAnim(character->pModel, found, false, blend, 1.0);
    CopyStr(character->szAnim, sizeof character->szAnim, found);
    character->szAnimUp[0] = character->szAnimDn[0] = '\0';
    character->bAnimLoop = 0;
    SetHeadAnimation(character);
}

void CPostacMgr::SetAnimSpeed(strPostac* character, const char* name) {
    // Zero stands for no entry: UpdateFootsteps uses the factor only above 1 and otherwise turns
    // to other sources.
    character->fAnimSpeedFactor = 0.0f;
    const strPostacDsc* description = character->pDsc;
    if (!description || !name) return;
    for (DWORD i = 0; i < description->dwAnimSpeedCount && i < DWORD(MAX_ANIM_SPEEDS); ++i)
        if (StrCmpI(description->szAnimSpeedName[i], name) == 0) {
            character->fAnimSpeedFactor = description->fAnimSpeed[i];
            return;
        }
}

// The flag keep has two effects: the whole-body animation loops, and one that already plays under
// the same name is not restarted. Without keep it plays once, from its start. If the body lacks
// the phase's animation, the phase's upper and lower channel animations take its place.
void CPostacMgr::SetAnimation(strPostac* character, bool keep) {
    strFaza* phase = character->pActFaza;
    if (!phase || phase->bBot || !BodyOf(character)) return;
    const HOBJECT model = character->pModel;
    if (character->bBoss2 && character->bBoss2Attack) {
        static constexpr const char* kAttacks[] = {"tupie", "skacze", "krzyczy"};
        const int kind = character->iBoss2AttackKind;
        // A kind outside the table falls back to the first attack.
        const char* attack = kAttacks[kind >= 0 && kind < int(std::size(kAttacks)) ? kind : 0];
        EEngine::SetAnim(model, attack, false, kAnimBlend, 1.0);
        CopyStr(character->szAnim, sizeof character->szAnim, attack);
        CopyStr(character->szLastBodyAnim, sizeof character->szLastBodyAnim, attack);
        character->szAnimUp[0] = character->szAnimDn[0] = '\0';
        character->szLastUpAnim[0] = character->szLastDnAnim[0] = '\0';
        character->bAnimLoop = 0;
        // The value -1 marks the movement state as unknown, so the next UpdateRunAnimation sees a
        // changed mode and ChooseMoveAnimation makes a forced choice.
        character->dwRunAnimMode = character->iMoveAnim = -1;
        return;
    }
    const char* wanted = "";
    if (character->bSuspended) {
        static constexpr const char* kBored[] = {"czujny_nuda1", "czujny_nuda2", "czujny_nuda3"};
        wanted = kBored[qvplat::Rand() % 3];
    } else if (phase->dwAnimacjaCount > 0) {
        const DWORD count = phase->dwAnimacjaCount < DWORD(MAX_FAZA_ANIMS) ? phase->dwAnimacjaCount : MAX_FAZA_ANIMS;
        // The count is capped to the array before the draw, and a single entry needs no random
        // number.
        wanted = phase->szAnimacja[count > 1 ? DWORD(qvplat::Rand()) % count : 0];
    }
    char anim[MAX_POSTAC_NAME];
    MakeAnimationName(character, anim, sizeof anim, wanted);
    // An empty name comes from a phase without whole-body animations. The return leaves the
    // running animation, the channels and the face as they are.
    if (!anim[0]) {
        character->bNoAnimation = 1;
        return;
    }
    char line[256];
    std::snprintf(line, sizeof line, "Ustawiam postaci %s animacje %s", character->szName, anim);
    Console.Trace(line);
    // Shortly after a respawn or teleport the old pose belongs to another place, so the new one is
    // set without a blend: 1 s after a teleport the blend is 0, after 2 s it is 0.2.
    const bool snap = phase->bNoInterpolation || character->fTimeSinceSpawn < kNoBlendAfterSpawn ||
                      character->fTimeSinceTeleport < kNoBlendAfterSpawn;
    const double blend = snap ? 0.0 : kAnimBlend;
    std::snprintf(line, sizeof line, "fInterpolation == %f", blend);
    Console.Trace(line);
    // A phase with a bezier restarts its animation even when keep is set and the name is
    // unchanged.
    const bool bezier = phase->szBezier[0] != '\0';
    // A channel starts unless it would only restart the animation it plays.
    const auto restart = [&](const char* last, const char* name) {
        return !keep || StrCmpI(name, last) != 0 || bezier;
    };
    if (BodyHas(character, anim)) {
        if (restart(character->szLastBodyAnim, anim)) {
            // The timer gets the blend time only when the name changes; a restart of the same
            // animation leaves it alone.
            if (StrCmpI(anim, character->szLastBodyAnim) != 0) character->fAnimTimeLeft = float(blend);
            CopyStr(character->szAnim, sizeof character->szAnim, anim);
            character->szAnimUp[0] = character->szAnimDn[0] = '\0';
            character->bAnimLoop = keep;
            EEngine::SetAnim(model, anim, keep, blend, 1.0);
            SetAnimSpeed(character, anim);
        }
        // Recorded even if nothing was restarted. The channel names are cleared below, so a later
        // phase that falls back to channels starts them again.
        CopyStr(character->szLastBodyAnim, sizeof character->szLastBodyAnim, anim);
        character->dwRunAnimMode = character->iMoveAnim = -1;
        character->szLastUpAnim[0] = character->szLastDnAnim[0] = '\0';
    } else {
        Console.Printf("%s nie ma animacji \"%s\"", character->szName, anim);
        character->bNoAnimation = 1;
        const char* up = phase->szAnimacjaUp;
        if (up[0] && restart(character->szLastUpAnim, up)) {
            if (StrCmpI(up, character->szLastUpAnim) != 0) character->fAnimTimeLeft = float(blend);
            EEngine::SetAnimChannel1(model, up, true, blend);
            CopyStr(character->szAnimUp, sizeof character->szAnimUp, up);
            CopyStr(character->szLastUpAnim, sizeof character->szLastUpAnim, up);
        }
        const char* down = phase->szAnimacjaDn;
        if (down[0] && restart(character->szLastDnAnim, down)) {
            if (StrCmpI(down, character->szLastDnAnim) != 0) character->fAnimTimeLeft = float(blend);
            EEngine::SetAnimChannel2(model, down, true, blend);
            CopyStr(character->szAnimDn, sizeof character->szAnimDn, down);
            CopyStr(character->szLastDnAnim, sizeof character->szLastDnAnim, down);
            // Only the lower channel resets the movement state, since the upper one leaves the
            // legs alone.
            character->dwRunAnimMode = character->iMoveAnim = -1;
        }
        // With no whole-body animation on record, the next one is started even if it has the same
        // name as the last.
        character->szLastBodyAnim[0] = '\0';
    }
    SetHeadAnimation(character);
    // Comes after SetHeadAnimation so that the phase's own face replaces the talking or silent
    // one.
    if (phase->szAnimacjaFace[0]) EEngine::SetModelAnimFace(model, phase->szAnimacjaFace, false, kAnimBlend);
}

void CPostacMgr::SetUpperBodyAnim(strPostac* character, float waitSeeing, float waitNotSeeing) {
    if (character->bStickMode) return;
    const float sincePoseChange = character->fLicznikZmianyAnimacjiGory;
    const char* pose = nullptr;
    // Each pose has its own waiting time, counted since the last pose change; BotStand passes 0 s
    // for the aiming pose and 0.5 s for the other. If neither wait is over, the pose stays.
    if (character->bSeesTarget && sincePoseChange > waitSeeing) pose = "gora_bron_oko";
    if (!character->bSeesTarget && sincePoseChange > waitNotSeeing) pose = "gora_bron_n";
    if (!pose) return;
    char anim[MAX_POSTAC_NAME];
    MakeAnimationName(character, anim, sizeof anim, pose);
    if (StrCmpI(anim, character->szUpperPose) == 0) return;
    EEngine::SetAnimChannel1(character->pModel, anim, true, kAnimBlend);
    CopyStr(character->szAnimUp, sizeof character->szAnimUp, anim);
    SetHeadAnimation(character);
    CopyStr(character->szUpperPose, sizeof character->szUpperPose, anim);
    character->szLastBodyAnim[0] = '\0';
    // Starting below zero adds the 0.2 s of the blend to the waiting time, so even a wait of 0
    // cannot cut into a running blend.
    character->fLicznikZmianyAnimacjiGory = -0.2f;
}

void CPostacMgr::ChooseMoveAnimation(strPostac* character, bool force) {
    const float playSpeed = RandomFloat(0.2f) + 1.32f;
    // An index outside the table, such as the -1 that SetAnimation and BotStand leave, means no
    // movement animation is active, so a choice must be made now.
    if (character->iMoveAnim < 0 || character->iMoveAnim >= int(std::size(kMoveAnims))) force = true;
    int index = 2 + (qvplat::Rand() & 1);
    const int roll = qvplat::Rand() % 5;
    // One roll in five gives the full run regardless of the situation, as does a target closer
    // than 640 units with fHeroSeenClock under 2 s.
    if (roll == 0 || (character->fHeroSeenClock < 2.0f && character->fDistToTarget < 640.0f)) index = 4;
    // Three rolls in five react to distance and clock: the full run for a target beyond 2000 units
    // with the clock under 3 s, or a walk once the clock passes 8 s. The walk overrides the choice
    // above.
    if (roll < 3) {
        if (character->fDistToTarget > 2000.0f && character->fHeroSeenClock < 3.0f) index = 4;
        if (character->fHeroSeenClock > 8.0f) index = qvplat::Rand() & 1;
    }
    // An aggressive character does not walk: index 0 or 1 is replaced by 3 or 4.
    if (character->iAggressionMode > 0 && index < 2) index = 3 + (qvplat::Rand() & 1);
    if (!force && ((character->bSecurity && character->fPathClock < 2.0f) || index == character->iMoveAnim)) return;
    char anim[MAX_POSTAC_NAME];
    MakeAnimationName(character, anim, sizeof anim, kMoveAnims[index].name);
    if (StrCmpI(anim, character->szAnim) != 0) EEngine::SetAnim(character->pModel, anim, true, kAnimBlend, playSpeed);
    CopyStr(character->szAnim, sizeof character->szAnim, anim);
    CopyStr(character->szLastBodyAnim, sizeof character->szLastBodyAnim, anim);
    character->bAnimLoop = 1;
    character->szAnimUp[0] = character->szAnimDn[0] = '\0';
    SetHeadAnimation(character);
    character->iMoveAnim = 0;
    // Ground speed grows with the play speed drawn above: index 4 at 1.42 gives 260 * 1.42 = 369.2
    // units per second.
    character->fMoveSpeed = kMoveAnims[index].speed * playSpeed;
    character->fStepClock = 0.0f;
}

// True means that no run animation is being handled, either because none is due or because the
// character was just stopped; false means that the movement goes on. The choice rests on two
// directions, away from the target and along the path: similar directions mean backing off, others
// a normal run.
bool CPostacMgr::UpdateRunAnimation(strPostac* character, bool force, bool slow, bool) {
    strPostac& c = *character;
    if (c.bPartnerRunning) c.bNoRunAnim = 0;
    if (c.bNoRunAnim || !c.pActFaza || (!c.pTarget && !c.bPartnerRunning && !force && !c.bRunningToMesh)) return true;
    const bool scripted = postac::RunOrderActive(c);
    const bool nextPoint = HasNextPathPoint(&c);

    // The look direction stands in when there is no target or when it shares the character's
    // horizontal position, where no direction could be computed.
    D3DXVECTOR3 away = c.vLookDir;
    if (c.pTarget) {
        D3DXVECTOR3 target;
        EEngine::GetObjectPosition(c.pTarget, &target);
        const D3DXVECTOR3 fromTarget(c.vPos.x - target.x, 0.0f, c.vPos.z - target.z);
        if (fromTarget.x != 0.0f || fromTarget.z != 0.0f) away = HorizontalUnit(fromTarget);
    }
    // A partner that has no target, or has the hero as one, is judged by its own look direction:
    // moving against it counts as backing off.
    if (c.bPartner && (!c.pTarget || Player.IsHeroObject(c.pTarget))) away = -c.vLookDir;
    D3DXVECTOR3 move = c.vMoveDir;
    if (!scripted && nextPoint) move = HorizontalUnit(c.vPathPoint[c.dwActPoint + 1] - c.vPos);

    // A living character within 164 units and within 60 degrees of the way ahead (cosine 0.5)
    // blocks the path. The character then stops in "bot_stoi" instead of pushing on. Scripted runs
    // and fleeing characters are exempt.
    if (!scripted && !c.bFleeing && nextPoint) {
        for (const strPostac& other : m_Postacie) {
            if (&other == &c || !other.bUsed || other.bDead || other.bGhost) continue;
            const D3DXVECTOR3 offset = other.vPos - c.vPos;
            // Squared lengths are compared, which saves a square root for each of the other
            // characters.
            if (D3DXVec3LengthSq(&offset) > kBlockDistance * kBlockDistance) continue;
            const D3DXVECTOR3 toOther = HorizontalUnit(offset);
            if (D3DXVec3Dot(&move, &toOther) < 0.5f) continue;
            c.bOnPath = 0;
            // The path is given up here, so the node the character stands at has to be found again
            // for the next search.
            PathMgr.FindPlaceFor(&c);
            SetFaza(&c, "bot_stoi");
            c.bStopped = 1;
            return true;
        }
    }
    if (c.bPartner && postac::IsBotPhase(c.pActFaza) && c.bOnPath && !scripted && IsBackToPlayer(&c)) {
        c.bOnPath = 0;
        PathMgr.FindPlaceFor(&c);
        SetFaza(&c, "bot_stoi");
        c.bStopped = 1;
        return true;
    }

    // Mode 0 backs off and mode 2 runs. The cosine 0.3 means that path and away direction differ
    // by less than about 73 degrees.
    int mode = D3DXVec3Dot(&away, &move) > 0.3f ? 0 : 2;
    if (scripted || c.bFleeing) mode = 2;
    bool changed = false;
    // A mode must have lasted more than a second before it may change, which keeps a character
    // near the threshold from flickering between two animations.
    if (mode != c.dwRunAnimMode && c.fRunModeTimer > 1.0f) {
        c.dwRunAnimMode = mode;
        changed = true;
    }
    if (c.bRunningToMesh && c.szRunToAnim[0]) {
        char anim[MAX_POSTAC_NAME];
        MakeAnimationName(&c, anim, sizeof anim, c.szRunToAnim);
        // The wanted animation is already playing; starting it again on every call would hold it
        // at its beginning.
        if (StrCmpI(anim, c.szAnim) == 0) return false;
        c.fRunModeTimer = 0.0f;
        c.iMoveAnim = 2;
        if (BodyHas(&c, anim)) {
            StartBodyLoop(&c, anim, 1.0);
            SetHeadAnimation(&c);
        } else {
            Console.Printf("%s nie ma animacji \"%s\"", c.szName, anim);
        }
        return false;
    }
    // Without a next path point the mode is taken over at once, past the one-second limit.
    if (!nextPoint && !scripted) {
        c.dwRunAnimMode = mode;
        changed = true;
    }
    if (!changed) {
        // A longer run is varied: after three seconds in mode 2 a new, unforced choice is made.
        if (c.dwRunAnimMode == 2 && c.fRunModeTimer > 3.0f) {
            ChooseMoveAnimation(&c, false);
            c.fRunModeTimer = 0.0f;
        }
        return false;
    }
    switch (mode) {
    case 0: {
        // One retreat in five is slow by chance, and slow asks for it outright, but on the way to
        // a stick marker the fast one is used.
        const bool slowly = (slow || qvplat::Rand() % 5 == 0) && !c.bGoingToStickMarker;
        char anim[MAX_POSTAC_NAME];
        MakeAnimationName(&c, anim, sizeof anim, slowly ? "wycofuje_sie_wolno" : "wycofuje_sie_szybko");
        StartBodyLoop(&c, anim, 1.0);
        SetHeadAnimation(&c);
        c.fMoveSpeed = slowly ? 60.0f : 120.0f;
        break;
    }
    case 1:
    case 3: {
        char anim[MAX_POSTAC_NAME];
        MakeAnimationName(&c, anim, sizeof anim, mode == 1 ? "dol_biegnie_prawo" : "dol_biegnie_lewo");
        EEngine::SetAnimChannel2(c.pModel, anim, true, kAnimBlend);
        CopyStr(c.szAnimDn, sizeof c.szAnimDn, anim);
        c.szLastBodyAnim[0] = '\0';
        c.fMoveSpeed = 96.0f;
        break;
    }
    default: ChooseMoveAnimation(&c, true); break;
    }
    c.fRunModeTimer = 0.0f;
    return false;
}

void CPostacMgr::BotStand(strPostac* character) {
    strPostac& c = *character;
    if (c.bStickMode) return;
    // The first call after a movement only changes the phase and sets bStopped; the leg pose is
    // picked on a later call, which then clears the flag.
    if (c.iMoveAnim >= 0) {
        SetFaza(&c, "bot_stoi");
        c.iMoveAnim = -1;
        c.bStopped = 1;
        return;
    }
    if (c.bStopped || !c.szAnim[0]) {
        c.bStopped = 0;
        // Half of the stops end in a crouch, but a disarmed character stands.
        const bool crouch = (qvplat::Rand() & 1) == 0 && !c.bDisarmed;
        char anim[MAX_POSTAC_NAME];
        MakeAnimationName(&c, anim, sizeof anim, crouch ? "dol_kuca" : "dol_stoi");
        EEngine::SetAnimChannel2(c.pModel, anim, true, kAnimBlend);
        CopyStr(c.szAnimDn, sizeof c.szAnimDn, anim);
    }
    SetUpperBodyAnim(&c, 0.0f, 0.5f);
    if (c.fFazaTime > 4.0f) {
        // After four seconds a coin toss either ends the phase or starts another four seconds, so
        // standing lasts a random number of such rounds.
        if (qvplat::Rand() % 2 == 0)
            EndPhase(&c);
        else
            c.fFazaTime = 0.0f;
    }
}

void CPostacMgr::UpdateWalkAnimAndSteps(strPostac* character) {
    strPostac& c = *character;
    ESkinMesh* body = BodyOf(&c);
    if (!c.bOnPath || !c.pActFaza || !body || !c.szAnim[0]) return;
    const D3DXVECTOR3 camera = CameraPosition();
    // The cheap distance tests come before the name search and drop steps too far off or on
    // another level.
    if (DistanceToCamera(&c) > kStepSoundCameraRange || std::fabs(c.vPos.y - camera.y) > kStepSoundCameraHeight) return;
    const StepPoints* points = nullptr;
    for (const StepPoints& candidate : kStepPoints)
        if (StrStrI(c.szAnim, candidate.anim)) {
            points = &candidate;
            break;
        }
    if (!points) return;
    // The step state runs 0, 1, 2 and back, so each cycle gives at most two sounds however many
    // frames pass. For "biegnie" they fall after 0.3 and 0.77; the state returns to 0 once
    // progress is below 0.2, when the cycle has begun again.
    const double progress = body->GetAnimationProgress();
    bool step = false;
    if (c.iStepState == 0 && progress > points->first) {
        step = true;
        c.iStepState = 1;
    } else if (c.iStepState == 1 && progress > points->second) {
        step = true;
        c.iStepState = 2;
    } else if (c.iStepState == 2 && progress < 0.2) {
        c.iStepState = 0;
    }
    if (!step) return;
    const bool left = (qvplat::Rand() & 1) != 0;
    const int take = qvplat::Rand() % 5 + 1;
    char file[MAX_PATH];
    // Surface 2, left and take 3 give sounds\steps\woodL3.wav. The side is drawn at random, not
    // read from the feet.
    std::snprintf(file, sizeof file, "%s%c%i.wav", StepSoundPrefix(c.dwFloorSurface), left ? 'L' : 'R', take);
    SoundMgr.PlaySound3D(file, &c.vPos, kStepSoundRange);
}

// The distance to move this frame, from the first source that applies: the bot's movement speed,
// the description's speed for the animation, the phase's speed, a fixed 120 units per second for a
// hidden body outside bot phases, and last the motion of the feet.
float CPostacMgr::UpdateFootsteps(strPostac* character) {
    if (!character || character->bFakeHero || !BodyOf(character)) return 0.0f;
    strPostac& c = *character;
    const strFaza* phase = c.pActFaza;
    const bool bot = postac::IsBotPhase(c.pActFaza);
    const float dt = m_fFrameTime;
    float distance = 0.0f;
    // At 260 units per second and a frame of 0.02 s this is 5.2 units.
    if (bot && c.fMoveSpeed > 0.0f)
        distance = dt * c.fMoveSpeed;
    else if (c.fAnimSpeedFactor > 1.0f)
        distance = dt * c.fAnimSpeedFactor;
    else if (phase && phase->fVel > 1.0f)
        distance = dt * phase->fVel;
    else if (!bot && !(c.pModel->dwFlags & OBJECT_FLAG_SHOWN))
        distance = dt * 120.0f;
    else
        distance = FootDrivenStep(&c);

    // A long frame could otherwise carry the character far along the curve in one step.
    if ((c.bPartnerRunning && c.dwPartnerStage == 1) || c.bOnBezier || c.bRunningToMesh)
        distance = std::fmin(distance, kRunStepCap);
    // On a bezier the segment fields hold the bezier position, not a path segment.
    const bool bezierLeg = c.bOnBezier || (c.bPartnerRunning && c.dwPartnerStage == 1) ||
                           (c.bRunningToMesh && c.dwRunToStage == 1);
    // On the last segment the step is cut to the rest plus one unit, enough to pass the end
    // without overshooting it: length 100 with 95 done allows 6.
    if (c.bOnPath && !bezierLeg && c.dwActPoint + 2 >= c.dwPathPoints)
        distance = std::fmin(distance, c.fSegmentLength - c.fSegmentDone + 1.0f);
    // The floor keeps a step above zero even when the feet give no motion.
    return std::fmax(distance, 0.01f);
}

// The lower foot is taken to stand on the ground, so its shift relative to the body since the last
// call is the distance the body has to travel.
float CPostacMgr::FootDrivenStep(strPostac* character) {
    strPostac& c = *character;
    ESkinMesh* body = BodyOf(&c);
    D3DXVECTOR3 left, right;
    const bool haveLeft = body->GetNodePosition("Bip01_L_Foot", &left);
    if (!haveLeft) Console.Print("Lewa failed!");
    const bool haveRight = body->GetNodePosition("Bip01_R_Foot", &right);
    if (!haveRight) Console.Print("Prawa failed!");
    if (!haveLeft || !haveRight) return 0.0f;
    // Compared in world space, before the positions are moved into the body's space below.
    const BYTE planted = left.y < right.y ? 1 : 0;
    D3DXMATRIX toBody;
    // In body space the character's own movement and turning drop out, leaving the motion the
    // animation makes.
    D3DXMatrixInverse(&toBody, nullptr, &body->m_mWorld);
    D3DXVec3TransformCoord(&left, &left, &toBody);
    D3DXVec3TransformCoord(&right, &right, &toBody);
    // The first measurement has nothing to compare with.
    const bool measured = c.vPrevLeftFoot != D3DXVECTOR3(0, 0, 0) || c.vPrevRightFoot != D3DXVECTOR3(0, 0, 0);
    const D3DXVECTOR3& now = planted ? left : right;
    // The same foot is compared across both frames, even if the other one was planted before. A
    // left foot going from z 5 to z 1 gives 4 units.
    const D3DXVECTOR3& before = planted ? c.vPrevLeftFoot : c.vPrevRightFoot;
    const float distance = measured ? std::hypot(now.x - before.x, now.z - before.z) : 0.0f;
    // A change of the planted foot is a step, which is audible here only on metal near the camera.
    const bool stepped = measured && planted != c.iFootPlanted;
    c.vPrevLeftFoot = left;
    c.vPrevRightFoot = right;
    c.iFootPlanted = planted;
    c.fLastStep = distance;
    if (stepped && c.dwFloorSurface == kMetalFloor && DistanceToCamera(&c) <= kMetalStepCameraRange)
        SoundMgr.PlaySound3D((qvplat::Rand() & 1) ? "sounds\\hero\\MetalL.wav" : "sounds\\hero\\MetalR.wav", &c.vPos,
                             kMetalStepRange);
    return distance;
}

void CPostacMgr::SetHeadAnimation(strPostac* character) {
    strPostac& c = *character;
    if (c.pActFaza && c.pActFaza->bIgnoreGlowaGada) return;
    if (c.bDead) {
        // Not every body has a death face, and without one the last face stays.
        if (BodyHas(&c, "glowa_smierc")) EEngine::SetModelAnimFace(c.pModel, "glowa_smierc", false, kAnimBlend);
        return;
    }
    const bool talking = c.pVoiceSound || c.bTalking || c.bTalking2;
    const char* face = talking ? (c.bHero0Char ? "h_glowa_gada" : "glowa_gada")
                               : (c.bHero0Char ? "h_glowa_nie_gada" : "glowa_nie_gada");
    EEngine::SetModelAnimFace(c.pModel, face, true, kAnimBlend);
}

// Does nothing while the voice still plays, so it can be called every frame. Once the voice has
// ended it frees the sound and clears the pointer, without which the face would go on counting as
// talking and the sound would be deleted twice.
void CPostacMgr::SetHeadSilent(strPostac* character) {
    strPostac& c = *character;
    if (!c.pVoiceSound || SoundMgr.IsPlaying(c.pVoiceSound)) return;
    SoundMgr.DeleteSound(c.pVoiceSound);
    c.pVoiceSound = nullptr;
    EEngine::SetModelAnimFace(c.pModel, c.bHero0Char ? "h_glowa_nie_gada" : "glowa_nie_gada", true, 0.0);
}

// Only stores the wish; UpdateLookAt turns the head, and StopLookAt ends it.
void CPostacMgr::LookAtPoint(strPostac* character, const D3DXVECTOR3* point) {
    character->bLookAt = 1;
    character->vLookAtPoint = *point;
}

void CPostacMgr::LookAtCharacter(strPostac* listener, strPostac* speaker) {
    if (!listener || !speaker || speaker->bFakeHero) return;
    // A body without the eyes' socket is looked at from its eye point.
    D3DXVECTOR3 eyes = speaker->vEyePos;
    EEngine::GetSocketVector(speaker->pModel, "oczy", &eyes, nullptr);
    LookAtPoint(listener, &eyes);
}

void CPostacMgr::StopLookAt(strPostac* character) {
    if (!character) return;
    character->bLookAt = 0;
    // Clearing the flag alone would leave the head at its last angle.
    if (ESkinMesh* body = BodyOf(character)) body->SetHeadRotX(0.0f);
}

void CPostacMgr::UpdateLookAt(strPostac* character) {
    strPostac& c = *character;
    ESkinMesh* body = BodyOf(&c);
    if (!c.bLookAt || c.bFakeHero || !body) return;
    D3DXVECTOR3 eyes;
    if (!EEngine::GetSocketVector(c.pModel, "oczy", &eyes, nullptr)) return;
    const float angle = HorizontalAngle(c.rot.vForward, c.vLookAtPoint - eyes);
    // The head turns up to 90 degrees to either side. For a point further round it keeps the last
    // angle instead of snapping to the limit.
    if (angle > -D3DX_PI / 2 && angle < D3DX_PI / 2) body->SetHeadRotX(angle);
}

void CPostacMgr::UpdatePozycjeGanow(strPostac* character) {
    strPostac& c = *character;
    if (c.bDead || !c.pActFaza || !c.pWeapon) return;
    Console.Trace("UpdatePozycjeGanow");
    // The socket follows the current pose, so the skeleton has to be updated first, as
    // UpdatePostacZizSeeing does.
    GetShortGunSocket(&c, &c.vWeaponPos, &c.rWeaponRot);
    Console.Trace("Przed Engine.SetPosition");
    Console.Trace("Przed Engine.SetRotation");
    EEngine::SetObjectPositionRotation(c.pWeapon->hDropObject, &c.vWeaponPos, &c.rWeaponRot, false);
    c.bWeaponPlaced = 1;
    Console.Trace("wychodze z UpdatePozycjeGanow");
}

// Tries the held weapon's own socket, then for a disarmed character "bron_short", then the
// description's socket. If all fail, the character's position raised by the phase's fModY is used,
// so both outputs are filled in every case.
void CPostacMgr::GetShortGunSocket(strPostac* character, D3DXVECTOR3* position, ERotation* orientation) {
    strPostac& c = *character;
    const HOBJECT model = c.pModel;
    const dsc* held = c.pWeapon ? c.pWeapon->pDsc : nullptr;
    if (held && !c.bDisarmed && held->EnemySocket[0] &&
        EEngine::GetSocketVector(model, held->EnemySocket, position, orientation))
        return;
    const char* weaponSocket = c.pDsc ? c.pDsc->szSocketWeapon : "";
    if (weaponSocket[0]) {
        if (c.bDisarmed && EEngine::GetSocketVector(model, "bron_short", position, orientation)) return;
        if (EEngine::GetSocketVector(model, weaponSocket, position, orientation)) return;
    }
    *position = c.vPos;
    *orientation = c.rot;
    if (c.pActFaza) position->y += c.pActFaza->fModY;
}

void CPostacMgr::UpdateAttachedObject(strPostac* character) {
    strPostac& c = *character;
    if (!c.pSocketObject) return;
    D3DXVECTOR3 position;
    ERotation orientation;
    // If the socket is missing the object stays where it was last placed.
    if (EEngine::GetSocketVector(c.pModel, c.szSocketObjectSocket, &position, &orientation))
        EEngine::SetObjectPositionRotation(c.pSocketObject, &position, &orientation, false);
}

void CPostacMgr::HideCrouching(strPostac* character) {
    strPostac& c = *character;
    // bHiding makes this a one-time change; without it the loop would restart and security be
    // alerted again on each call while the event is seen.
    if (!c.bCivilian || c.bHiding || !SeeAlarmEvents(&c, true)) return;
    ControlOn(&c);
    char anim[MAX_POSTAC_NAME];
    MakeAnimationName(&c, anim, sizeof anim, "chowa_sie_w_kucki");
    StartBodyLoop(&c, anim, 1.0);
    SetHeadAnimation(&c);
    c.bHiding = 1;
    c.bOnPath = 0;
    AlertSecurity(&c);
}

bool CPostacMgr::IsAnimationFinished(strPostac* character) {
    // With no recorded animation there is nothing to wait for.
    if (!character || !character->szAnim[0]) return true;
    return EEngine::IsAnimFinished(character->pModel);
}

void CPostacMgr::UpdateSolidity(strPostac* character) {
    strPostac& c = *character;
    ESkinMesh* body = BodyOf(&c);
    if (!body || !c.pActFaza) return;
    // At least 256 units: a radius of 100 gives 228 and is raised to 256, a radius of 200 gives
    // 328.
    const float range = std::fmax(body->m_fRadius + 128.0f, 256.0f);
    const HOBJECT model = c.pModel;
    // A phase that is not solid keeps the body without the bit, near the camera too.
    const bool solid = !c.pActFaza->bNotSolid;
    // The flag is written only when it has to change, and exactly at the range it stays as it is.
    if (model->dwFlags & OBJECT_FLAG_COLLIDABLE) {
        if (c.fDistToCamera > range || !solid) EEngine::SetObjectFlags(model, 0, OBJECT_FLAG_COLLIDABLE);
    } else if (c.fDistToCamera < range && solid) {
        EEngine::SetObjectFlags(model, OBJECT_FLAG_COLLIDABLE, OBJECT_FLAG_COLLIDABLE);
    }
}

// Boss 1: a character that teleports between the arena's markers instead of walking,
// guards the switch the hero is to turn on next, throws a glowing ball, hums a trance
// voice, and smokes and glows from its limbs. It takes hits only at "m50" with all five
// switches on; each drop below 2000 and 1000 health hangs it and resets the switches.
#include <cstdio>
#include <iterator>

#include "app/Console.h"
#include "app/Helpers.h"
#include "audio/SoundMgr.h"
#include "characters/PostacBody.h"
#include "characters/PostacCommon.h"
#include "characters/PostacMgr.h"
#include "engine/Engine.h"
#include "player/FX.h"
#include "player/Stick.h"

using namespace postac;

namespace {

// Switches are numbered 1 to 5 in calls such as Boss1IsSwitchOn, while the tables and
// m_fBoss1SwitchTimer are indexed from 0.
constexpr int kBoss1Switches = 5;
// The switches' objects, 1 to 5, and the objects whose actions switch each one back.
constexpr const char* kSwitchObjects[kBoss1Switches] = {"hal_03", "hal_04", "hal_05", "hal_01", "pr4687"};
// Entry i undoes entry i of kSwitchObjects, so the two tables must be reordered together. The
// digits in the names do not match: switch 1 is hal_03 and goes back through wlacznik_04.
constexpr const char* kSwitchBackObjects[kBoss1Switches] = {"wlacznik_04", "wlacznik_03", "wlacznik_02",
                                                            "wlacznik_01", "wlacznik_05"};
// The order in which the boss looks for a switch still off, by the hero's marker row.
constexpr int kGuardOrder[4][4] = {{2, 3, 4, 1}, {1, 4, 3, 2}, {4, 1, 2, 3}, {3, 2, 1, 4}};
// Absent from kGuardOrder on purpose: it is what remains to be guarded once switches 1 to 4 are
// on.
constexpr int kFinalSwitch = 5;
constexpr const char* kFinalMarker = "m50";
constexpr float kRowOneAfterRespawn = 5.0f;
constexpr float kSwitchFiveResetAfter = 10.0f;

// The bones the smoke and the blinks come from.
constexpr const char* kBoss1EffectBones[] = {
    "Bip01_L_Calf",     "Bip01_R_Calf",     "Bip01_L_Foot",     "Bip01_R_Foot",    "Bip01_L_Thigh",
    "Bip01_R_Thigh",    "Bip01_L_UpperArm", "Bip01_R_UpperArm", "Bip01_L_Forearm", "Bip01_R_Forearm",
    "Bip01_L_Clavicle", "Bip01_R_Clavicle", "Bip01_Neck",       "Bip01_Head",      "Bip01_Spine",
    "Bip01_Spine1",     "Bip01_Spine2"};
constexpr int kBoss1EffectBoneCount = int(std::size(kBoss1EffectBones));
constexpr float kBoss1EffectInterval = 0.05f;

constexpr float kTranceGap = 5.0f;
constexpr float kTranceRange = 5000.0f;
constexpr float kTranceVoiceHeight = 96.0f;
// Multiplied by a fraction below 0.5, so a throw misses by less than 100 units either way on x and
// on z.
constexpr float kBallScatter = 200.0f;
constexpr float kBallLead = 64.0f;
constexpr float kBallSpeed = 960.0f;
constexpr float kBallLife = 8.0f;
constexpr float kBoss1StickForget = 20.0f;

// A body without the named bone simply gets no effect.
void EffectAtBone(HOBJECT body, const char* bone, const char* effect) {
    D3DXVECTOR3 at;
    if (EEngine::GetNodePosition(body, bone, &at)) FX.AddFXByName(effect, &at, nullptr);
}

// A random fraction below 0.5 of the 15-bit generator, with a random sign.
float SignedBallFraction() {
    const float fraction = float(qvplat::Rand() & 0xFFFF) / 65536.0f;
    return (qvplat::Rand() & 1) ? -fraction : fraction;
}

// The held ball, or null when its effect slot went away (a world change, another user).
strFXInstance* HeldBall(strPostac& c) {
    if (c.pBall && (!c.pBall->bUsed || !c.pBall->bBall)) c.pBall = nullptr;
    return c.pBall;
}

// The tail and the whole history move too, so no stored point is left behind at the old place.
void PlaceBall(strFXInstance& ball, const D3DXVECTOR3& at) {
    ball.vPos = ball.vRenderPos = ball.vTail = at;
    for (D3DXVECTOR3& earlier : ball.vHistory) earlier = at;
}

} // namespace

// --- Markers and teleports ---

int CPostacMgr::Boss1PickRow() {
    // Takes the row of the nearest of the sixteen markers m11 to m44. Ties keep the earlier
    // marker, and row 1 stands if none is nearer than the starting limit, so the result is always
    // 1 to 4 and can index kGuardOrder.
    float best = 9999999.0f;
    int row = 1;
    for (int r = 1; r <= 4; ++r)
        for (int column = 1; column <= 4; ++column) {
            char name[8];
            std::snprintf(name, sizeof name, "m%i%i", r, column);
            const float distance = DistancePlayerToObject(name);
            if (distance < best) {
                best = distance;
                row = r;
            }
        }
    return row;
}

// Row 5, the final switch, skips the random column and goes to the final marker; so does a row
// whose drawn marker is not found. The result is null if the final marker is not found either.
HOBJECT CPostacMgr::Boss1PickTeleportMarker(int row) {
    if (row >= 1 && row <= 4) {
        char name[8];
        std::snprintf(name, sizeof name, "m%i%i", row, (qvplat::Rand() & 3) + 1);
        if (HOBJECT marker = Engine.FindObject(name, false)) return marker;
    }
    return Engine.FindObject(kFinalMarker, false);
}

// Guards the first switch still off in the order for the hero's row. With the hero nearest m23 the
// order is 1, 4, 3, 2; if 1 is on and 4 is off, the boss goes to one of m41 to m44.
void CPostacMgr::Boss1Teleport(strPostac* c) {
    if (!c) return;
    const int row = Boss1PickRow();
    int guarded = kFinalSwitch;
    for (int k : kGuardOrder[row - 1])
        if (!Boss1IsSwitchOn(k)) {
            guarded = k;
            break;
        }
    // Must precede the vulnerability test: with row 1 forced, the boss cannot become vulnerable in
    // its first five seconds.
    if (c->fTimeSinceSpawn < kRowOneAfterRespawn) guarded = 1;
    // The guarded switch is still 5 only when 1 to 4 are all on, so this amounts to testing all
    // five.
    c->bBossVulnerable = guarded == kFinalSwitch && Boss1IsSwitchOn(kFinalSwitch);
    const HOBJECT marker = Boss1PickTeleportMarker(guarded);
    // Vulnerability is already updated above, even when the boss stays put. This return also ends
    // the mutual calls with Boss1SnapToAnchor when no marker exists, since both pointers are then
    // null.
    if (marker == c->pBossAnchor) return;
    c->pBossAnchor = marker;
    // The first blink marks the old place, the second the new one. Blinks read bone positions from
    // the model, so the model and skeleton are moved between them.
    StartBlink(c);
    Boss1SnapToAnchor(c);
    if (c->pModel) EEngine::SetObjectPositionRotation(c->pModel, &c->vPos, &c->rot, false);
    UpdateSkeleton(c, true);
    StartBlink(c);
}

// Runs every frame for a living boss, taking the position afresh from its marker. With no marker,
// or one that was deleted, it picks another through Boss1Teleport.
void CPostacMgr::Boss1SnapToAnchor(strPostac* c) {
    if (c->pBossAnchor && !c->pBossAnchor->bUsed) c->pBossAnchor = nullptr; // deleted since
    if (c->pBossAnchor)
        EEngine::GetObjectPosition(c->pBossAnchor, &c->vPos);
    else
        Boss1Teleport(c);
}

void CPostacMgr::StartBlink(strPostac* c) {
    Console.Print("Odpalam blinki");
    if (!c || !c->pModel) return;
    for (const char* bone : kBoss1EffectBones) EffectAtBone(c->pModel, bone, "zodav_znika");
}

// --- Smoke, eyes, voice and ball ---

void CPostacMgr::Boss1UpdateEffects(strPostac* c) {
    c->fSmokeTimer -= m_fFrameTime;
    if (c->fSmokeTimer <= 0.0f) {
        EffectAtBone(c->pModel, kBoss1EffectBones[qvplat::Rand() % kBoss1EffectBoneCount], "zodav_dym1");
        // The timer is set, not added to, so a long frame gives one puff rather than a burst to
        // catch up.
        c->fSmokeTimer = kBoss1EffectInterval;
    }
    c->fEyeGlowTimer -= m_fFrameTime;
    if (c->fEyeGlowTimer <= 0.0f) {
        for (const char* socket : {"oko_lewe", "oko_prawe"}) {
            D3DXVECTOR3 eye;
            if (EEngine::GetSocketVector(c->pModel, socket, &eye, nullptr))
                FX.AddFXByName("zodav_oko", &eye, nullptr);
        }
        c->fEyeGlowTimer = kBoss1EffectInterval;
    }
}

// Keeps one voice at a time, following the left eye or, without that socket, a point 96 above the
// position. The gap is held at zero while it sounds, so the pause counts from its end. A corpse's
// gap does not grow, because UpdatePostacBoss1 returns before advancing the clocks.
void CPostacMgr::Boss1UpdateTranceVoice(strPostac* c) {
    D3DXVECTOR3 point;
    if (!EEngine::GetSocketVector(c->pModel, "oko_lewe", &point, nullptr))
        point = c->vPos + D3DXVECTOR3(0.0f, kTranceVoiceHeight, 0.0f);
    if (c->pTranceVoice) {
        c->fTranceGap = 0.0f;
        if (!SoundMgr.IsPlaying(c->pTranceVoice)) {
            SoundMgr.DeleteSound(c->pTranceVoice);
            c->pTranceVoice = nullptr;
        } else {
            SoundMgr.SetPosition3D(c->pTranceVoice, &point);
        }
        return;
    }
    if (c->fTranceGap < kTranceGap) return;
    char file[64];
    std::snprintf(file, sizeof file, "voices\\other\\aktrans%i.wav", qvplat::Rand() % 7 + 1);
    c->pTranceVoice = SoundMgr.CreateSound3DAt(file, &point, kTranceRange, true, false);
    // Reset even if no sound was created, so a failed start is tried again after the full gap, not
    // on the next frame.
    c->fTranceGap = 0.0f;
}

// Has two stages: while the phase carries bBoss1Kula the ball is made once and kept at the "kula"
// socket; the first call after the flag is gone throws it.
void CPostacMgr::Boss1Kula(strPostac* c) {
    strFXInstance* ball = HeldBall(*c);
    if (c->pActFaza && c->pActFaza->bBoss1Kula) {
        if (!ball) {
            ball = FX.AddFXByNameAtSocket("zodav_kula", c->pModel, "kula", 0);
            // A null or dummy result is not kept, so the next frame tries again.
            if (!ball || ball == FX.Dummy()) return;
            // HeldBall drops a slot without this mark, so it must be set before the pointer is
            // used again.
            ball->bBall = 1;
            c->pBall = ball;
        }
        D3DXVECTOR3 hand;
        if (EEngine::GetSocketVector(c->pModel, "kula", &hand, nullptr)) PlaceBall(*ball, hand);
        return;
    }
    if (!ball) return;
    // This is the last point recorded while the target was seen, so a hidden hero is aimed at
    // where he was last noticed.
    D3DXVECTOR3 target = c->vBallTarget;
    target.x += SignedBallFraction() * kBallScatter;
    target.z += SignedBallFraction() * kBallScatter;
    const D3DXVECTOR3 direction = UnitOrSelf(target - ball->vPos);
    PlaceBall(*ball, ball->vPos + direction * kBallLead);
    ball->hOwner = c->pModel; // it flies through its thrower's body
    ball->bMove = 1;
    ball->vVel = direction * kBallSpeed;
    ball->bBall = 1;
    ball->fLife = ball->fLifeLeft = kBallLife;
    // Letting go here keeps the next frame from throwing the same ball again, and lets the next
    // throw make a new one.
    c->pBall = nullptr;
}

// --- Switches ---

bool CPostacMgr::Boss1IsSwitchOn(int index) {
    // A number out of range or an object not found counts as off. A switch counts as on once its
    // object is at its destination.
    if (index < 1 || index > kBoss1Switches) return false;
    const HOBJECT h = Engine.FindObject(kSwitchObjects[index - 1], false);
    return h && h->bAtDestination;
}

void CPostacMgr::Boss1UpdateSwitches() {
    for (int i = 0; i < kBoss1Switches; ++i)
        m_fBoss1SwitchTimer[i] = Boss1IsSwitchOn(i + 1) ? m_fBoss1SwitchTimer[i] + m_fFrameTime : 0.0f;
    // The fifth timer runs only while all five switches are on, since any of the first four being
    // off zeroes it. Past ten seconds of that, all of them are sent back.
    bool firstFourOn = true;
    for (int k = 1; k <= 4; ++k) firstFourOn = firstFourOn && Boss1IsSwitchOn(k);
    if (!firstFourOn)
        m_fBoss1SwitchTimer[kFinalSwitch - 1] = 0.0f;
    else if (m_fBoss1SwitchTimer[kFinalSwitch - 1] > kSwitchFiveResetAfter)
        Boss1Switches();
}

void CPostacMgr::Boss1Switches() {
    // Only switches that are on get the action, leaving the others alone.
    for (int i = 0; i < kBoss1Switches; ++i)
        if (Boss1IsSwitchOn(i + 1)) EEngine::RunActionOn(kSwitchBackObjects[i], false);
    // The switches still read as on while they move back; without zeroing, the fifth timer would
    // stay above its limit and run the actions again next frame.
    for (float& timer : m_fBoss1SwitchTimer) timer = 0.0f;
}

void CPostacMgr::Boss1SetWisi(strPostac* c) {
    Boss1Switches();
    // The switches go back at the end of their motion, frames later: the boss stops
    // being vulnerable now, or its hanging would become the vulnerable struggle.
    c->bBossVulnerable = 0;
    SetFaza(c, "wisi");
}

// --- The frame ---

void CPostacMgr::UpdatePostacBoss1(strPostac* c) {
    if (!c->pModel || !c->bBoss1) return;
    const float dt = m_fFrameTime;
    const D3DXVECTOR3 toCamera = c->vPos - CameraPosition(), toHero = c->vPos - HeroPoint();
    c->fDistToCamera = D3DXVec3Length(&toCamera);
    c->fDistToHero = D3DXVec3Length(&toHero);
    Boss1UpdateSwitches();
    Boss1UpdateTranceVoice(c);
    c->pTarget = Stick.m_bOn && Stick.m_hBody ? Stick.m_hBody : Player.m_hHero;
    if (c->bSeesTarget) c->vBallTarget = c->vAlarmPoint;
    if (!c->pDsc || !c->pActFaza) return;
    // A corpse keeps its switch timing and voice updates from above, but skips vision, teleports,
    // effects and the ball.
    if (c->bDead) {
        UpdateCorpse(c);
        UpdateSkeleton(c, false);
        return;
    }
    PrintAbove3("UpdatePostacBoss1 ", c->szName);
    c->fAnimTimeLeft -= dt;
    c->fBurstWait -= dt;
    for (float* clock : {&c->fFazaTime, &c->fRunModeTimer, &c->fLicznikZmianyAnimacjiGory,
                         &c->fTimeSinceSpawn, &c->fHeroSeenClock, &c->fStickTime, &c->fWoundTimer,
                         &c->fGrenadeTimer, &c->fThrowClock, &c->fTimeSinceTeleport, &c->fTranceGap})
        *clock += dt;
    if (c->fStickTime > kBoss1StickForget) c->pPrevStickMarker = nullptr;
    c->bBotMayShoot = 0;
    UpdateSolidity(c);
    CheckVision(c, false);
    // Comes before the effects, so that after a teleport smoke and eye glow appear at the new
    // place.
    Boss1SnapToAnchor(c);
    Boss1UpdateEffects(c);
    PrintAbove3("przed sprawdzeniem widzenia");
    c->fPathTime += dt;
    UpdateRotation(c);
    if (!c->pActFaza) return; // the turn may have dropped the phase
    if (!c->bRiding && !c->bOnBezier) {
        // The phase's height is added to a position just read from the marker, so it does not
        // build up from frame to frame.
        const D3DXVECTOR3 point = c->vPos + D3DXVECTOR3(0.0f, c->pActFaza->fModY, 0.0f);
        SetPosition(c, &point, &c->rot);
        PrintAbove3("przed SetPosition");
    }
    UpdateSkeleton(c, false);
    PrintAbove3("przed ganami");
    PrintAbove3("przed strzalem");
    // Follows the skeleton update so the hand socket is current. A held ball is reason enough to
    // call, because the throw happens after the phase flag has gone.
    if (c->pActFaza->bBoss1Kula || HeldBall(*c)) Boss1Kula(c);
    // A looping phase has no end to check unless bNoRunAnim is set; a non-looping one waits while
    // a run order is active, again unless that flag is set.
    if ((!c->pActFaza->bLoop && !RunOrderActive(*c)) || c->bNoRunAnim) {
        PrintAbove3("przed sprawdzeniem konca animacji");
        CheckAnimationEnd(c);
    }
    PrintAbove3("wychodze, z UpdatePostacBoss1 ", c->szName);
}

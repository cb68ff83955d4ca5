// Boss 2: a giant that walks its path graph shaking the ground, and stomps, jumps or
// screams at the hero. Bullets hurt only the statue targets riding on its sockets; each
// emptied target moves the fight to the next stage, and after the third the level's
// victory actions run.
#include <cstdio>
#include <iterator>

#include "app/Console.h"
#include "app/Helpers.h"
#include "audio/SoundMgr.h"
#include "characters/PostacBody.h"
#include "characters/PostacCommon.h"
#include "characters/PostacMgr.h"
#include "engine/Engine.h"
#include "engine/ShakeParams.h"
#include "player/FX.h"
#include "player/Stick.h"
#include "render/Renderer.h"

using namespace postac;

namespace {

// Drives one boss character frame by frame. UpdatePostacBoss2 measures distances, advances clocks,
// times the foot steps and the running attack by the animation's progress, then moves the body
// along its path and checks for the animation's end. The attacks share Boss2Step for shake and
// dust and Boss2HitPlayer for damage, and a done flag on the character keeps a stomp or jump to
// one strike. The stage number links the rest: Boss2NastepnaFaza raises it, and
// Boss2CreateTargets, run after the skeleton update, sees that it no longer matches the targets it
// built and swaps them.
constexpr DWORD kStatueTargetFlag2 = 0x18000000;
constexpr DWORD kBoss2AttachmentCategory = 2048;
constexpr int kBoss2LastStage = 3;
constexpr const char* kStatueTargetFiles[] = {"prefabs\\postacie\\dodatki\\monster_statue_target1.x",
                                              "prefabs\\postacie\\dodatki\\monster_statue_target2.x",
                                              "prefabs\\postacie\\dodatki\\monster_statue_target3.x"};
constexpr const char* kStatueTarget4File = "prefabs\\postacie\\dodatki\\monster_statue_target4.x";
constexpr const char* kLimbBones[] = {"Bip01_L_Forearm",  "Bip01_R_Forearm", "Bip01_L_UpperArm",
                                      "Bip01_R_UpperArm", "Bip01_L_Calf",    "Bip01_R_Calf"};
constexpr const char* kBoss2StepSound = "sounds\\temple\\temple_jeden_krok_potwora.wav";
constexpr float kBoss2StepRange = 20000.0f;
constexpr float kAttackSoundRange = 16000.0f;
// Animation progress (seconds into the clip) at which the attacks strike.
constexpr double kStompPoint = 1.2, kScreamPoint = 1.25, kJumpPoint = 1.35;
constexpr float kBlowReach = 640.0f;
constexpr float kBlowDamage = 100.0f;
// A cosine: 0.1 is about 84 degrees off the mouth's forward axis, so almost the whole half-space
// in front of the mouth counts.
constexpr float kScreamFacing = 0.1f;
constexpr int kNextStageDust = 15;
constexpr float kBoss2StickForget = 20.0f;

EShakeParams ScreenShake(float a0, float p0, float a1, float p1, float a2, float p2, float range,
                         float duration) {
    return EShakeParams{1, a0, p0, a1, p1, a2, p2, range, duration};
}

// rand() x scale / 65536 with a random sign: below scale / 2 on the 15-bit generator.
float SignedJitter(float scale) {
    // With scale 128 the largest result is 32767 x 128 / 65536, just under 64. The sign takes a
    // second draw, so one call uses up two random numbers.
    const float value = float(qvplat::Rand()) * scale / 65536.0f;
    return (qvplat::Rand() & 1) ? -value : value;
}

D3DXVECTOR3 JitterVector(float horizontal, float vertical) {
    // x and y are drawn in statements of their own because C++ leaves the evaluation order of
    // arguments open; this way the axes take their random numbers in a fixed order.
    const float x = SignedJitter(horizontal);
    const float y = SignedJitter(vertical);
    return D3DXVECTOR3(x, y, SignedJitter(horizontal));
}

// The socket's position; the body's position when the body has no such socket.
D3DXVECTOR3 SocketOrBody(HOBJECT body, const char* socket) {
    // The lookup's result is not checked, so this preset is what makes the fallback work. The body
    // itself must not be null.
    D3DXVECTOR3 at = body->vPos;
    EEngine::GetSocketVector(body, socket, &at, nullptr);
    return at;
}

void PlaceOnSocket(HOBJECT target, HOBJECT body, const char* socket) {
    D3DXVECTOR3 at;
    ERotation orientation;
    // A null target is allowed, which lets the caller skip the test for stages without one. When
    // the socket is not found the target stays where it was.
    if (target && EEngine::GetSocketVector(body, socket, &at, &orientation))
        EEngine::SetObjectPositionRotation(target, &at, &orientation, false);
}

HOBJECT MakeStatueTarget(const char* file) {
    HOBJECT h = Engine.AddMeshObject(0, file, 1, kStatueTargetFlag2, nullptr, nullptr);
    if (h) EEngine::SetObjectFlag3(h, kBoss2AttachmentCategory, ~0u);
    return h;
}

// The flag sits on the texture and not on the boss, so it must be written both ways: a boss back
// at stage 0 needs its hands drawn again.
void HideTexture(const char* name, bool hidden) {
    if (strtexture* texture = Renderer.FindTexture(name)) texture->do_not_render = hidden ? 1 : 0;
}

// The line from the point to the hero's point is free; the boss and the hero's own
// bodies do not block it.
bool LineClear(HOBJECT boss, HOBJECT hero, const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
    D3DXVECTOR3 a = from, b = to;
    return IntersectSegmentFiltered(&a, &b, boss, 0, hero) == 0;
}

// The scream's breath: one sprite from the mouth along its forward axis.
void ScreamBreath(const D3DXVECTOR3& mouth, const ERotation& orientation) {
    strFXDesc breath;
    breath.dwType = FX_TYPE_SPRITE;
    CopyStr(breath.szFileName, sizeof breath.szFileName,
            (qvplat::Rand() & 1) ? "spr_dymek_postacie.tga" : "spr_kurz01.tga");
    breath.vPos = mouth;
    breath.vPosRand = JitterVector(8.0f, 8.0f);
    // The jitter moves each component by less than 0.05 and the sum is not normalised again, so it
    // varies the speed slightly as well as the direction.
    const D3DXVECTOR3 direction = orientation.vForward + JitterVector(0.1f, 0.1f);
    breath.vVel = direction * (80.0f + RandomFloat(220.0f));
    breath.vScale = D3DXVECTOR3(30.0f, 30.0f, 30.0f);
    breath.bMove = 1;
    breath.bFadeOut = 1;
    breath.bUseRotation = 0;
    breath.fLifeTime = 0.5f;
    breath.fLifeTimeRand = 1.7f;
    breath.fGravity = 0.0f;
    breath.fGrow = 0.9f + RandomFloat(1.8f);
    breath.fSpinningSpeedRand = 0.5f;
    breath.dwObjectFlags = 129;
    FX.AddFX(&breath, nullptr, nullptr, 0);
}

} // namespace

// --- Statue targets and stages ---

void CPostacMgr::Boss2CreateTargets(strPostac* c) {
    if (!c->pModel) return;
    // A saved game brings the stage back but not the target objects, which a loaded
    // boss makes once again. A target whose file does not load is not tried again.
    const bool stageHasTargets = c->iBoss2Stage >= 0 && c->iBoss2Stage < int(std::size(kStatueTargetFiles));
    // A new stage shows as a mismatch of the two numbers. After a load they can match while no
    // object exists, and then the unset flag forces the build.
    if (c->iBoss2Target != c->iBoss2Stage || !c->bBoss2TargetsMade) {
        c->bBoss2TargetsMade = 1;
        // The loop runs over the addresses of the two fields, so each handle is cleared in place
        // and cannot outlive its object.
        for (HOBJECT* target : {&c->pBoss2Target, &c->pBoss2Target4}) {
            if (*target) Engine.DeleteObject(*target);
            *target = nullptr;
        }
        c->iBoss2Target = c->iBoss2Stage;
        const int stage = c->iBoss2Stage;
        // Stages 0 and 1 get one target each and stage 2 gets two. At stage 3 both handles stay
        // null and nothing is left to hit.
        if (stageHasTargets) c->pBoss2Target = MakeStatueTarget(kStatueTargetFiles[stage]);
        if (stage == 2) c->pBoss2Target4 = MakeStatueTarget(kStatueTarget4File);
    }
    // Placement runs on every call, not just after a build, because the sockets move with the
    // animation. At stage 3 the name falls back to "target1", which does no harm with a null
    // target.
    PlaceOnSocket(c->pBoss2Target, c->pModel,
                  c->iBoss2Stage == 1   ? "target2"
                  : c->iBoss2Stage == 2 ? "target3"
                                        : "target1");
    PlaceOnSocket(c->pBoss2Target4, c->pModel, "target4");
}

// Ends a turn: once the turning clip has played out, the flag drops and the phase's first
// animation is started again. The flag drops even without a phase, so the boss cannot stay stuck
// in the turn.
void CPostacMgr::Boss2RestartPhaseAnim(strPostac* c) {
    if (!c->bTurning || !EEngine::IsAnimFinished(c->pModel)) return;
    c->bTurning = 0;
    const strFaza* phase = c->pActFaza;
    if (!phase) return;
    MakeAnimationName(c, c->szAnim, sizeof c->szAnim, phase->szAnimacja[0]);
    EEngine::SetAnim(c->pModel, c->szAnim, phase->bLoop != 0, 0.2, 1.0);
}

// Only the stage number changes here; the targets follow at the next Boss2CreateTargets. Going
// from 0 to 1 and from 1 to 2 runs Rovu_return, and from 2 to 3 runs Rovu_victory.
void CPostacMgr::Boss2NastepnaFaza(strPostac* c) {
    if (!c || !c->bBoss2) return;
    // Fifteen rounds over six limb bones make up to 90 dust effects in one frame.
    for (int i = 0; i < kNextStageDust; ++i) Boss2LimbEffects(c, false);
    ++c->iBoss2Stage;
    if (c->iBoss2Stage >= kBoss2LastStage) {
        EEngine::RunActionOn("Rovu_victory", false);
        Console.Print("Boss2NastepnaFaza uruchamia obiekt Rovu_victory");
    } else {
        EEngine::RunActionOn("Rovu_return", false);
    }
}

// --- Attacks ---

void CPostacMgr::Boss2Stomp(strPostac* c) {
    ESkinMesh* body = BodyOf(c);
    // This is called on each frame of the attack but strikes on the first one at or past the
    // strike point. The done flag must be back at 0 before another attack, or that one passes
    // without a blow.
    if (!body || c->bBoss2AttackDone || body->GetAnimationProgress() < kStompPoint) return;
    c->bBoss2AttackDone = 1;
    const D3DXVECTOR3 foot = SocketOrBody(c->pModel, "stopa_prawa");
    for (int i = 0; i < 6; ++i) {
        // Each puff lands less than 64 units from the foot along either horizontal axis and less
        // than 8 units up or down.
        const D3DXVECTOR3 puff = foot + JitterVector(128.0f, 16.0f);
        FX.AddFXByName("boss2_tup", &puff, nullptr);
    }
    Boss2Step(c, foot);
    Boss2HitPlayer(c, foot, 1.0f);
    SoundMgr.PlaySound3D("sounds\\temple\\boss_tupniecie.wav", &foot, kAttackSoundRange);
}

void CPostacMgr::Boss2Jump(strPostac* c) {
    ESkinMesh* body = BodyOf(c);
    if (!body || c->bBoss2AttackDone || body->GetAnimationProgress() < kJumpPoint) return;
    c->bBoss2AttackDone = 1;
    // Each foot deals its own full blow, so the two add up: a hero in plain view 320 units from
    // both feet loses 50 + 50 = 100 health.
    for (const char* socket : {"stopa_prawa", "stopa_lewa"}) {
        const D3DXVECTOR3 foot = SocketOrBody(c->pModel, socket);
        FX.AddFXByName("boss2_tup_big", &foot, nullptr);
        Boss2Step(c, foot);
        Boss2HitPlayer(c, foot, 1.0f);
    }
    const D3DXVECTOR3 left = SocketOrBody(c->pModel, "stopa_lewa");
    SoundMgr.PlaySound3D("sounds\\temple\\boss_skok.wav", &left, kAttackSoundRange);
}

void CPostacMgr::Boss2Scream(strPostac* c) {
    ESkinMesh* body = BodyOf(c);
    // Unlike the stomp and the jump, the done flag does not end this one. Breath and damage go on
    // with every call past the strike point, and the flag only keeps the sound from starting
    // again.
    if (!body || body->GetAnimationProgress() < kScreamPoint) return;
    D3DXVECTOR3 mouth = c->pModel->vPos;
    ERotation orientation = c->pModel->Rotation;
    EEngine::GetSocketVector(c->pModel, "usta", &mouth, &orientation);
    if (!c->bBoss2AttackDone)
        SoundMgr.PlaySound3D("sounds\\temple\\boss_krzyk.wav", &mouth, kAttackSoundRange);
    c->bBoss2AttackDone = 1;
    ScreamBreath(mouth, orientation);
    // With the camera exactly at the mouth the vector stays zero, the dot product is 0 and no
    // damage is dealt.
    const D3DXVECTOR3 toCamera = UnitOrSelf(CameraPosition() - mouth);
    const float facing = D3DXVec3Dot(&toCamera, &orientation.vForward);
    // Frame time makes this damage per second. Facing the mouth squarely at 320 units costs 100 x
    // 0.5 x 0.5 = 25 health a second, whatever the frame rate.
    if (facing >= kScreamFacing) Boss2HitPlayer(c, mouth, m_fFrameTime * 0.5f * facing);
}

void CPostacMgr::Boss2Step(strPostac* c, const D3DXVECTOR3& point) {
    const EShakeParams shake = ScreenShake(10.0f, 0.8f, 5.4f, 0.6f, 2.3f, 0.3f, 2680.0f, 3.0f);
    Camera.StartShake(&shake, &point);
    SoundMgr.PlaySound3D(kBoss2StepSound, &point, kBoss2StepRange);
    Boss2LimbEffects(c, false);
    Boss2LimbEffects(c, false);
}

// Picks a point on the hero that is visible from the blow, then lowers the damage in a straight
// line with its distance. A hero fully behind cover takes nothing.
void CPostacMgr::Boss2HitPlayer(strPostac* c, const D3DXVECTOR3& point, float strength) {
    if (!c->pModel) return;
    D3DXVECTOR3 hit;
    if (Stick.m_bOn) {
        if (!Stick.m_hBody) {
            Console.Print("Fatal - not existing stick hero model!");
            return;
        }
        if (Stick.m_hBody->dwType != OT_SKINMESH || !Stick.m_hBody->Object) {
            Console.Print("Fatal - bad stick hero model!");
            return;
        }
        bool found = false;
        // The first visible bone in this order wins, not the nearest one, and its position stays
        // in hit for the distance below.
        for (const char* bone : {"Bip01_Head", "Bip01_HeadNub", "Bip01_L_Hand", "Bip01_R_Hand"}) {
            if (EEngine::GetNodePosition(Stick.m_hBody, bone, &hit) && CanSeePoint(c, &hit, c->pTarget, &point)) {
                found = true;
                break;
            }
        }
        if (!found) return;
    } else {
        hit = Player.m_vPos;
        if (!LineClear(c->pModel, Player.m_hHero, point, hit)) {
            // The second try is at eye height, so low cover does not protect a standing hero. The
            // raised point is then also the one the distance is measured to.
            hit.y += Player.m_fEyeHeight;
            if (!LineClear(c->pModel, Player.m_hHero, point, hit)) return;
        }
    }
    const D3DXVECTOR3 offset = hit - point;
    const float r = D3DXVec3Length(&offset);
    // At 160 units a full blow costs 75 health and at 640 nothing. Without the range test the
    // factor would turn negative farther out and the call would add health.
    if (r < kBlowReach) Player.HandleHealth(-kBlowDamage * strength * (1.0f - r / kBlowReach));
}

void CPostacMgr::Boss2LimbEffects(strPostac* c, bool puff) {
    if (!BodyOf(c)) return;
    for (const char* bone : kLimbBones) {
        D3DXVECTOR3 at;
        // A bone that the model lacks is skipped, and the others still get their effect.
        if (EEngine::GetNodePosition(c->pModel, bone, &at))
            FX.AddFXByName(puff ? "boss2_tup" : "boss2_pyl", &at, nullptr);
    }
}

// --- Statue hands and walking steps ---

void CPostacMgr::Boss2UpdateStatueHands(strPostac* c) {
    if (c->bDead || !c->bBoss2 || !c->pModel) return;
    // Written on each update from the stage alone, so the hands match the stage after a load too:
    // the left one goes from stage 1, the right one from stage 2.
    HideTexture("monster_statue_reka_lewa.tga", c->iBoss2Stage > 0);
    HideTexture("monster_statue_reka_prawa.tga", c->iBoss2Stage > 1);
    ESkinMesh* body = BodyOf(c);
    if (!body) return;
    // Off the path the count starts over, so the next walk begins with the left foot.
    if (!c->bOnPath) {
        c->iBoss2Steps = 0;
        return;
    }
    const float leftPoint = c->bTurning ? 0.625f : 0.5f, rightPoint = c->bTurning ? 1.45f : 1.87f;
    const double progress = body->GetAnimationProgress();
    // One clip goes 0, 1, 2: left foot past 0.5, right foot past 1.87. State 2 then waits until
    // the progress is back under 0.2. Without these states a foot would stamp on every frame after
    // its point.
    if (c->iBoss2Steps == 0 && progress > leftPoint) {
        Boss2FootStep(c, "stopa_lewa");
        c->iBoss2Steps = 1;
    } else if (c->iBoss2Steps == 1 && progress > rightPoint) {
        Boss2FootStep(c, "stopa_prawa");
        c->iBoss2Steps = 2;
    } else if (c->iBoss2Steps == 2 && progress < 0.2) {
        c->iBoss2Steps = 0;
    }
}

void CPostacMgr::Boss2FootStep(strPostac* c, const char* socket) {
    D3DXVECTOR3 foot;
    if (!EEngine::GetSocketVector(c->pModel, socket, &foot, nullptr)) {
        Console.Print2("Boss2 failed to read socket ", socket);
        return;
    }
    FX.AddFXByName("boss2_tup", &foot, nullptr);
    const EShakeParams shake = ScreenShake(2.9f, 0.5f, 0.4f, 0.3f, 0.3f, 0.1f, 2680.0f, 0.9f);
    Camera.StartShake(&shake, &foot);
    SoundMgr.PlaySound3D(kBoss2StepSound, &foot, kBoss2StepRange);
    Boss2LimbEffects(c, false);
}

// --- The frame ---

void CPostacMgr::UpdatePostacBoss2(strPostac* c) {
    // The order matters: clocks and senses first, then attacks, movement and body placement, then
    // the skeleton, and the targets last because they read its sockets.
    if (!c->pModel || !c->bBoss2) return;
    const float dt = m_fFrameTime;
    const D3DXVECTOR3 hero = HeroPoint();
    const D3DXVECTOR3 toCamera = c->vPos - CameraPosition(), toHero = c->vPos - hero;
    c->fDistToCamera = D3DXVec3Length(&toCamera);
    c->fDistToHero = D3DXVec3Length(&toHero);
    if (c->pTarget) {
        // The alarm point is set to the hero only further down, so this distance uses the point
        // stored earlier. Without a target the old distance stays.
        const D3DXVECTOR3 toTarget = c->vPos - c->vAlarmPoint;
        c->fDistToTarget = D3DXVec3Length(&toTarget);
    }
    if (!c->pDsc || !c->pActFaza) return;
    if (c->bDead) {
        UpdateCorpse(c);
        UpdateSkeleton(c, false);
        return;
    }
    if (DebugAbove(3)) {
        Console.Print2("UpdatePostacBoss2 ", c->szName);
        if (c->bPartnerRunning) Console.Print("Partner running");
        if (c->bRunningToMesh) Console.Print("Character running");
    }
    // These two count down and the clocks in the loop below count up.
    c->fAnimTimeLeft -= dt;
    c->fBurstWait -= dt;
    for (float* clock : {&c->fFazaTime, &c->fRunModeTimer, &c->fLicznikZmianyAnimacjiGory,
                         &c->fTimeSinceSpawn, &c->fHeroSeenClock, &c->fStickTime, &c->fWoundTimer,
                         &c->fGrenadeTimer, &c->fThrowClock, &c->fTimeSinceTeleport})
        *clock += dt;
    if (c->fStickTime > kBoss2StickForget) c->pPrevStickMarker = nullptr;
    c->bBotMayShoot = 0;
    UpdateSolidity(c);
    CheckVision(c, false);
    // This must follow CheckVision, as it overrides whatever that left in the flag: the boss
    // counts as seeing its target at all times.
    c->bSeesTarget = 1;
    c->vAlarmPoint = hero;
    Boss2UpdateStatueHands(c);
    if (c->bBoss2Attack) {
        if (c->iBoss2AttackKind == 2)
            Boss2Scream(c);
        else if (c->iBoss2AttackKind == 1)
            Boss2Jump(c);
        else
            Boss2Stomp(c);
    }
    if (!c->bOnPath && !(c->pActFaza && c->pActFaza->bFazaEstimate)) c->fLastStep = 0.0f;
    // A copy is passed, so the probe cannot move the character; only the surface it returns is
    // kept.
    D3DXVECTOR3 floor = c->vPos;
    c->dwFloorSurface = ProbeFloor(c, &floor);
    // The phase was present at the check above, so only a call made since then can have cleared
    // it.
    if (!c->pActFaza && !RunOrderActive(*c)) {
        ++c->dwFarUpdates;
        SetBotStoi(c);
        UpdateSkeleton(c, false);
        Boss2CreateTargets(c);
        PrintAbove3("wychodze, bo !pActFaza");
        if (c->bLaserOn) UpdateLaserSight(c);
        return;
    }
    PrintAbove3("przed sprawdzeniem widzenia");
    const strFaza* phase = c->pActFaza;
    // A limit of 1 or less switches the test off, and so does a distance of 16 or less. With a
    // limit of 500, a target at 300 triggers the change.
    if (phase && phase->fOnGraczBlizejNiz > 1.0f && c->fDistToTarget > 16.0f &&
        c->fDistToTarget < phase->fOnGraczBlizejNiz) {
        // The phase pointer read above is out of date after this, so the frame ends here and the
        // new phase starts moving on the next one.
        SetFaza(c, phase->szOnGraczBlizejNiz);
        UpdateSkeleton(c, false);
        Boss2CreateTargets(c);
        UpdatePozycjeGanow(c);
        if (c->bLaserOn) UpdateLaserSight(c);
        return;
    }
    PrintAbove3("przed BotUpdate");
    // Without a path node the boss cannot walk, so a failed search ends the frame after the pose
    // and targets are refreshed. Riding, a curve or the wide screen skips the search.
    if (!c->pActPlace && !c->bRiding && !c->bOnBezier && !Panel.WideScreen) {
        PrintAbove3("przed FindPlaceFor");
        if (!FindPlace(c)) {
            PrintAbove3("wychodze, bo !pActPlace");
            UpdateSkeleton(c, false);
            Boss2CreateTargets(c);
            return;
        }
    }
    PrintAbove3("przed skretami");
    PrintAbove3("przed kontaktem");
    c->fPathTime += dt;
    PrintAbove3("przed ruchem");
    if (!RunOrderActive(*c) && !c->bRiding && !c->bOnBezier) FollowPath(c);
    PrintAbove3("przed obrotem");
    // The phase is tested again because following the path may have ended it.
    if (c->pActFaza) PlaceBody(c);
    UpdateSkeleton(c, false);
    Boss2CreateTargets(c);
    // Returning here keeps the end of the turning clip from being taken for the end of the phase's
    // own animation.
    if (c->bTurning) {
        Boss2RestartPhaseAnim(c);
        return;
    }
    if (!c->pActFaza) return;
    // A looping clip has no end to wait for, and a run order holds the check back as well, unless
    // bNoRunAnim is set.
    if ((c->pActFaza->bLoop || RunOrderActive(*c)) && !c->bNoRunAnim) {
        PrintAbove3("wychodze, z UpdatePostacBoss2 ", c->szName);
        return;
    }
    PrintAbove3("przed sprawdzeniem konca animacji");
    CheckAnimationEnd(c);
    PrintAbove3("wychodze, z UpdatePostacBoss2 ", c->szName);
}

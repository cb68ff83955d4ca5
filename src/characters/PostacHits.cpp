// Characters taking damage: bullet hits with their hit zones, boss 2's hits, melee
// impacts, knife stabs and explosions; wounds, pain and rage voices, the disarming
// shot, health thresholds that switch phases, and the death with its choice between a
// death animation and the particle ragdoll, the dropped weapon, the death triggers and
// the kill camera; the care of dead bodies.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "characters/PostacBody.h"
#include "characters/PostacCommon.h"
#include "characters/PostacMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/EngineObject.h"
#include "engine/FXDesc.h"
#include "engine/GameAI.h"
#include "engine/SegmentQuery.h"
#include "game/Dialogue.h"
#include "game/MainGame.h"
#include "game/Panel.h"
#include "mesh/Mesh.h"
#include "mesh/SkinMesh.h"
#include "platform/win/random.h"
#include "player/FX.h"
#include "player/ItemMgr.h"
#include "player/OBE.h"
#include "player/Player.h"
#include "render/LaserMgr.h"

namespace {

// Applies damage to characters and carries out their deaths. Each hit routine finds its target,
// subtracts health under its own rules and, where the result is fatal, hands over to
// KillCharacter; a surviving target may change phase, react with an animation or cry out.
// KillCharacter strips the character of everything it holds or uses, fires its triggers and sets
// bDead before ChooseDeath picks an animation or StartDeathRagdoll takes the body over. From then
// on the character stays in its slot as a corpse, and UpdateCorpse marks it with bDeleteMe rather
// than deleting it on the spot.
constexpr float kEffectPullBack = 44.0f; // body effects are drawn this far towards the camera
constexpr float kHitSoundRange = 1024.0f;
constexpr float kVoiceDistance = 3500.0f; // no voices from characters farther from the camera
constexpr DWORD kHeroKind = 0x80;         // third flag word of the hero's bodies
constexpr DWORD kDeadFlag2 = 0x20001000;
constexpr DWORD kDeadFlag3 = 0x10;
constexpr DWORD kDroppedWeaponFlags = 0x281;
constexpr float kExplosionReach = 1240.0f; // per unit of power

// Compares the whole flag word, so a body with any further bit set in it does not count. A null
// object is accepted and gives false, which lets BulletHit ask about a missing shooter.
bool IsHeroKind(HOBJECT h) {
    return h && h->dwFlag3 == kHeroKind;
}

// One random effect of the list at the point, or "krew0" when the list is empty.
void AddBodyEffect(const strFXList& list, const D3DXVECTOR3& at) {
    // The count is limited to the size of the array, so an oversized iCount cannot index past its
    // end. Returning early on zero also keeps the modulo below from dividing by zero.
    const int count = std::min(list.iCount, int(std::size(list.pFX)));
    if (count <= 0) {
        FX.AddFXByName("krew0", &at, nullptr);
        return;
    }
    FX.AddFXDesc(list.pFX[qvplat::Rand() % count], &at, nullptr);
}

// Picks one of wcialo1.wav to wcialo3.wav at random, so repeated hits do not sound identical.
void PlayBodyHitSound(const D3DXVECTOR3& at) {
    char file[64];
    std::snprintf(file, sizeof file, "sounds\\hero\\wcialo%i.wav", qvplat::Rand() % 3 + 1);
    SoundMgr.PlaySound3D(file, &at, kHitSoundRange);
}

// Moves the point against the view direction so the effect is not buried in the body. With the
// camera looking along +z, a hit at z = 100 is drawn at z = 56.
D3DXVECTOR3 EffectPoint(const SegmentHit& hit) {
    return hit.vPoint - Camera.vDir * kEffectPullBack;
}

// The first Hit_Body_FX entry carries an explosion power: the bullet is explosive.
bool IsExplosive(const dsc& weapon) {
    const strFXDesc* first = weapon.Hit_Body_FX.iCount > 0 ? weapon.Hit_Body_FX.pFX[0] : nullptr;
    return first && first->fExplosionPower > 0.0f;
}

// A kill by the hero raises four counters: the gun kills and the general kills, each for the level
// and in total. Other kills passed here raise only the general pair.
void CountKill(bool byHero) {
    if (byHero) {
        ++g_PlayerState.m_dwGunKillsLevel;
        ++g_PlayerState.m_dwGunKillsTotal;
    }
    ++g_PlayerState.m_dwKillsLevel;
    ++g_PlayerState.m_dwKillsTotal;
}

// Losing a character that stands for a hero ends the game; so does the hero's killing
// of a civilian or a friend while hero 0 is active.
void EndGameForLoss(const strPostac& c, bool heroKilled) {
    if (c.bHero0Char || c.bHero1Char) MainGame.SetZizCaptured(1);
    if (heroKilled && !postac::HeroOneActive() && (c.bCivilian || c.bFriend)) MainGame.SetZizCaptured(0);
}

// The floor is 1 and not 0 because the death tests look for health of 0 or below, or below 1 for
// explosions. It must therefore run after the damage is subtracted and before the death test.
void KeepImmortal(strPostac& c) {
    if (c.pActFaza && c.pActFaza->bImmortal) c.fHealth = std::max(c.fHealth, 1.0f);
}

// The first health_detect_faza threshold crossed from above by old -> now, or null.
const char* CrossedHealthPhase(const strPostac& c, float old) {
    const strPostacDsc& d = *c.pDsc;
    // Thresholds are tried in list order and the first match wins. With thresholds 75 and 50, a
    // hit that takes health from 100 to 40 crosses both, and the phase of 75 is returned if it is
    // listed first.
    for (DWORD i = 0; i < std::min<DWORD>(d.dwHealthDetectCount, MAX_HEALTH_PHASES); ++i)
        if (old > d.fHealthDetect[i] && d.fHealthDetect[i] > c.fHealth) return d.szHealthDetectFaza[i];
    return nullptr;
}

// An unseen shooter: the character turns its attention to where the shot came from.
void NoteShooter(strPostac& c, HOBJECT shooter) {
    // A character that already sees its target keeps its attention there; only an unaware one is
    // turned round.
    if (c.bSeesTarget || !shooter) return;
    c.vAlarmPoint = shooter->vPos;
    c.vLookDir = HorizontalUnit(shooter->vPos - c.vPos);
}

// The phase's and the description's death triggers: actions of one object, the death
// block of another.
void RunDeathTriggers(const char* activate, const char* destroy) {
    EEngine::RunActionOn(activate, false);
    // An empty name means that nothing is to be destroyed, so the search is skipped.
    if (destroy[0]) {
        if (HOBJECT h = Engine.FindObject(destroy, false)) EngineObject.HandleDeath(h);
    }
}

} // namespace

// --- Body animations of this part ---

namespace {

// Resets both spine rotations, so an animation or ragdoll that follows does not start from the
// twist left by aiming.
void LevelSpine(strPostac& c) {
    if (ESkinMesh* skin = BodyOf(&c)) {
        skin->SetSpineRotX(0.0f);
        skin->SetSpineRotY(0.0f);
    }
}

// The held weapon falls from the body's weapon socket (or from the chest) as a loose
// item that disappears after the given time.
void DropWeapon(strPostac& c, float lifetime) {
    strItem* weapon = c.pWeapon;
    // The character gives the weapon up before anything else happens, so a second call finds none
    // and returns. This is also why KillCharacter may call this for an unarmed character.
    c.pWeapon = nullptr;
    if (!weapon) return;
    HOBJECT h = weapon->hDropObject;
    // Starting values for the drop: a point 32 above the character's position and the weapon
    // object's own rotation. The socket lookup replaces them when it succeeds.
    D3DXVECTOR3 at = c.vPos + D3DXVECTOR3(0.0f, 32.0f, 0.0f);
    ERotation orientation = h ? h->Rotation : ERotation();
    if (c.pDsc) EEngine::GetSocketVector(c.pModel, c.pDsc->szSocketWeapon, &at, &orientation);
    EEngine::SetObjectPositionRotation(h, &at, &orientation, false);
    EEngine::SetObjectFlags(h, kDroppedWeaponFlags, ~0u);
    // The physics starts only after the object has been placed, so the fall begins at the hand and
    // not where the object last stood.
    ItemMgr.StartDropPhysics(weapon);
    weapon->dwHolder = ITEM_IN_WORLD;
    weapon->fDisappearTime = lifetime;
}

} // namespace

// --- Bullets ---

bool CPostacMgr::BulletHit(const dsc* weapon, const SegmentHit* hit, HOBJECT shooter, DWORD, BYTE noAlarm) {
    // Returns true when the bullet was dealt with as a hit on a body, dead ones included, and
    // false when there was no character or an invulnerable boss turned it away. The order matters:
    // the alarm is raised even when no character was struck, and the hit counters come after the
    // boss test, so deflected shots do not count as hits.
    if (!weapon || !hit) return false;
    strPostac* c = FindCharacterByObject(hit->hObject);
    if (!noAlarm) AddAlarmEvent(&hit->vPoint, 240.0f, 1280.0f, 1, 0.0f, 2.0f, 0, 1);
    if (!c || !c->pDsc) return false;
    const D3DXVECTOR3 p = EffectPoint(*hit);
    // A corpse still shows the effect and makes the sound, but takes no damage and counts for no
    // statistic.
    if (c->bDead) {
        AddBodyEffect(weapon->Hit_Body_FX, p);
        PlayBodyHitSound(hit->vPoint);
        return true;
    }
    if ((c->bBoss1 || c->bBoss2) && !c->bBossVulnerable) {
        for (int i = 0; i < 3; ++i) FX.AddFXByName("z_emiter_metal", &p, nullptr);
        return false;
    }
    const bool heroFired = shooter && Player.IsHeroObject(shooter);
    if (heroFired) {
        ++g_PlayerState.m_dwHitsLevel;
        ++g_PlayerState.m_dwHitsTotal;
    }
    const bool armoured = c->pDsc->bZbrojny;
    const bool explosive = IsExplosive(*weapon);
    // Armour answers ordinary bullets with sparks. An explosive bullet shows its own effects even
    // on armour.
    if (armoured && !explosive) {
        FX.AddFXByName("z_emiter_metal", &p, nullptr);
    } else if (weapon->Hit_Body_FX.iCount <= 0) {
        AddBodyEffect(weapon->Hit_Body_FX, p);
    } else {
        // Three random picks from the list give a fuller burst. The empty list is handled
        // separately above, so that its fallback effect appears once and not three times.
        for (int i = 0; i < 3; ++i) AddBodyEffect(weapon->Hit_Body_FX, p);
    }
    PlayBodyHitSound(hit->vPoint);

    const DWORD part = hit->dwBodyPart;
    // The damage is built from two factors that are multiplied only at the end: d, from the weapon
    // and the shooter, and m, from the body part struck.
    float m = 1.0f;
    bool headShot = false;
    // Partners and bosses get no head multiplier, and such hits are not counted as head hits
    // either.
    if (part == BODY_PART_HEAD && !c->bPartner && !c->bBoss1 && !c->bBoss2) {
        m = c->pDsc->fHeadShotMultiplier;
        headShot = true;
        if (heroFired) {
            ++g_PlayerState.m_dwHeadHitsLevel;
            ++g_PlayerState.m_dwHeadHitsTotal;
        }
    }
    // On the lowest difficulty setting limb hits do full damage. Otherwise an arm takes 95 percent
    // and a leg 85 percent.
    if (g_Settings.Difficulty != 0) {
        if (part == BODY_PART_LEFT_ARM || part == BODY_PART_RIGHT_ARM) m = 0.95f;
        if (part == BODY_PART_LEFT_LEG || part == BODY_PART_RIGHT_LEG) m = 0.85f;
    }
    float d = heroFired ? weapon->Hit : weapon->Enemy_Hit;
    // Means a shooter with a skinned body that is neither the player's object nor of the hero
    // kind. A body of the hero kind that is not the player's object falls between the two and uses
    // Enemy_Hit.
    const bool otherBody = shooter && shooter->dwType == OT_SKINMESH && !heroFired && !IsHeroKind(shooter);
    if (otherBody) {
        d = weapon->Partner_Hit;
        // Such shooters hit four times as hard at close range. With Partner_Hit 10 at a distance
        // of 200, d becomes 40; against armour m is 10 and d is later cut to 6, so a plain bullet
        // takes 60 health before any easy-level bonus.
        if (postac::PointDistance(shooter->vPos, c->vPos) < 256.0f) d *= 4.0f;
        if (armoured) m *= 10.0f;
    }
    if (explosive && armoured) d *= 10.0f;
    // The bonus of an easy level does not depend on who fired, so it raises damage to partners as
    // well as to enemies.
    if (const strai* level = GameAI.GetActiveScript(); level && level->bEasy) d *= 2.5f;
    if (weapon->Lethal && IsHeroKind(shooter) && part == BODY_PART_NONE && !armoured && !c->bPartner)
        d *= 10.0f;
    // Partners are protected in two steps that multiply: a partner that is not weak takes 30
    // percent, and fire from a hero's body is cut to 30 percent again. A hit of 100 from a hero on
    // such a partner therefore ends as 9.
    if (c->bPartner) {
        if (!c->bWeak) d *= 0.3f;
        if (IsHeroKind(shooter)) d *= 0.3f;
    }
    if (armoured) d *= 0.15f;

    // The health before the hit is kept because the boss steps and the phase thresholds react to
    // crossing a value, not to being below it.
    const float old = c->fHealth;
    c->fHealth -= d * m;
    // Fires as the health passes 2000 or 1000 on the way down, for instance from 2050 to 1990.
    // Further hits between the two values do not repeat it.
    if (c->bBoss1 && ((old > 2000.0f && c->fHealth <= 2000.0f) || (old > 1000.0f && c->fHealth <= 1000.0f)))
        Boss1SetWisi(c);
    KeepImmortal(*c);
    // Below difficulty 2 a partner that is not weak cannot be shot below 80 health, so bullets
    // alone never kill it there.
    if (c->bPartner && !c->bWeak && g_Settings.Difficulty < 2) c->fHealth = std::max(c->fHealth, 80.0f);

    if (c->fHealth <= 0.0f) {
        // The skin hit record is handed on so that the ragdoll can be struck exactly where the
        // bullet landed.
        KillCharacter(c, shooter ? &shooter->vPos : nullptr, &hit->vPoint, &hit->SkinHit, false, headShot);
        if (heroFired) {
            ++m_dwHeroKills;
            CountKill(true);
        } else if (shooter && shooter->dwType == OT_SKINMESH) {
            ++m_dwOtherKills;
        }
        EndGameForLoss(*c, heroFired);
        return true;
    }
    // From here on the character has survived. A crossed threshold takes precedence over the
    // phase's reaction to any hit, and both end the handling without a wound animation or voice.
    if (const char* phase = CrossedHealthPhase(*c, old)) {
        SetFaza(c, phase);
        return true;
    }
    if (c->pActFaza && c->pActFaza->szOnAnyHit[0]) {
        // The character takes over the position of its model, drops its path and looks up its
        // place anew, so the new phase starts from where the body really stands.
        c->vPos = c->pModel->vPos;
        ResetPath(c);
        postac::FindPlace(c);
        SetFaza(c, c->pActFaza->szOnAnyHit);
        return true;
    }
    const bool bot = c->pActFaza && c->pActFaza->bBot;
    // Collects the states in which a wound animation would disturb something else: cover, drawing
    // a weapon, a wound or other timed animation still playing, or a phase that switches wounds
    // off.
    const bool quiet = c->bStickMode || c->bDrawingShortWeapon || c->bWoundPlaying ||
                       c->fAnimTimeLeft > 0.0f || (c->pActFaza && c->pActFaza->bWylaczPostrzal);
    // The bit test passes for about half of the random values, so not every hit staggers the
    // character.
    const bool wanted = (qvplat::Rand() & 4) == 0 && bot && !quiet;
    if (heroFired) NoteShooter(*c, shooter);
    if (wanted && heroFired && PlayWoundAnim(c, part)) {
        c->bWoundPlaying = 1;
        c->fWoundTimer = 0.0f;
    }
    // PlayWoundAnim has already forced a voice when it succeeds, so the ordinary one is left for
    // hits without a wound animation.
    if (!c->bWoundPlaying) PlayOuchSound(c, false);
    return true;
}

// Hits on boss 2 are credited without looking at the object that was struck: the first living boss
// 2 among the slots takes the damage. No body part, armour or difficulty factor applies.
void CPostacMgr::BulletHitBoss(const dsc* weapon, const SegmentHit* hit, HOBJECT shooter, DWORD) {
    if (!weapon || !hit) return;
    strPostac* boss = nullptr;
    for (strPostac& c : m_Postacie)
        if (c.bUsed && c.bBoss2 && !c.bDead) {
            boss = &c;
            break;
        }
    if (!boss) return;
    AddAlarmEvent(&hit->vPoint, 240.0f, 1280.0f, 1, 0.0f, 2.0f, 0, 1);
    const D3DXVECTOR3 p = EffectPoint(*hit);
    for (int i = 0; i < 3; ++i) AddBodyEffect(weapon->Hit_Body_FX, p);
    const bool heroFired = shooter && Player.IsHeroObject(shooter);
    boss->fHealth -= heroFired ? weapon->Hit : weapon->Enemy_Hit;
    KeepImmortal(*boss);
    if (boss->fHealth > 0.0f) {
        NoteShooter(*boss, shooter);
        return;
    }
    // Running out of health does not kill this boss. It is refilled, with 500 in stage 0 and 200
    // in later ones, moved to the anchor object, put into its falling phase, and the action
    // belonging to the current stage is run. The stage itself is not changed here.
    boss->fHealth = boss->iBoss2Stage != 0 ? 200.0f : 500.0f;
    if (HOBJECT anchor = Engine.FindObject("rboss2", false)) {
        TeleportCharacter(boss->szName, &anchor->vPos);
        boss->rot = boss->rotView = anchor->Rotation;
    }
    SetFaza(boss, "pada");
    EEngine::RunActionOn(boss->iBoss2Stage == 0   ? "atak01_jenn"
                         : boss->iBoss2Stage == 1 ? "atak02_jenn"
                                                  : "atak03_jenn",
                         false);
}

// --- Melee, knife, explosions ---

bool CPostacMgr::BloodHit(const dsc* weapon, const SegmentHit* hit, HOBJECT shooter) {
    if (!weapon || !hit) return false;
    strPostac* c = FindCharacterByObject(hit->hObject);
    if (!c || !c->pDsc) return false;
    // The armour test applies to the living only; a dead armoured body bleeds like any other.
    // Turning the blow away still counts as a hit and returns true.
    if (!c->bDead && c->pDsc->bZbrojny) {
        FX.AddFXByName("z_emiter_metal", &hit->vPoint, nullptr);
        return true;
    }
    AddBodyEffect(weapon->Cut_Body_FX, hit->vPoint);
    PlayBodyHitSound(hit->vPoint);
    if (c->bDead) return true;
    // A weak partner shows the blood and makes the sound but loses no health.
    if (c->bPartner && c->bWeak) return false;
    // Fixed amounts, without body part or difficulty: a character with 200 health falls to one
    // cut, or to four blows of a Melee weapon.
    c->fHealth -= weapon->Melee ? 50.0f : 200.0f;
    if (c->fHealth <= 0.0f) {
        KillCharacter(c, shooter ? &shooter->vPos : nullptr, &hit->vPoint, &hit->SkinHit);
        CountKill(false);
    }
    return true;
}

void CPostacMgr::KnifeHit(strPostac* c) {
    // Bosses and characters in an immortal phase cannot be stabbed. For the rest the stab is fatal
    // whatever their health.
    if (!c || c->bBoss1 || c->bBoss2 || (c->pActFaza && c->pActFaza->bImmortal)) return;
    // No source, point or hit record is known for a stab. The knife flag makes ChooseDeath use the
    // head shot animations when it gets as far as the general ones.
    KillCharacter(c, nullptr, nullptr, nullptr, false, false, true);
    EndGameForLoss(*c, true);
}

void CPostacMgr::Explosion(const D3DXVECTOR3* centre, float power) {
    if (!centre) return;
    // The radius grows with the power: power 0.5 reaches 620 units. Characters outside it are
    // skipped, and a zero radius is rejected before it is used as a divisor below.
    const float r = power * kExplosionReach;
    for (strPostac& c : m_Postacie) {
        if (!c.bUsed || c.bGhost || !c.pDsc || !c.pModel || c.bPartner || c.bDead) continue;
        if ((c.bBoss1 || c.bBoss2) && !c.bBossVulnerable) continue;
        const float s = postac::PointDistance(*centre, c.vPos);
        if (s > r || r <= 0.0f) continue;
        // Within 128 units the blast always reaches the character. Farther out it needs a free
        // line to a point 96 above the character's position, tried from 16 and then from 80 above
        // the centre, so a low obstacle alone gives no shelter.
        if (s > 128.0f) {
            const D3DXVECTOR3 body = c.vPos + D3DXVECTOR3(0.0f, 96.0f, 0.0f);
            D3DXVECTOR3 from = *centre + D3DXVECTOR3(0.0f, 16.0f, 0.0f), to = body;
            if (IntersectSegmentFiltered(&from, &to, c.pModel) != 0) {
                from = *centre + D3DXVECTOR3(0.0f, 80.0f, 0.0f);
                to = body;
                if (IntersectSegmentFiltered(&from, &to, c.pModel) != 0) continue; // sheltered
            }
        }
        const float old = c.fHealth;
        // Damage falls linearly to zero at the edge and is scaled by the power again. Power 1 at
        // 310 units takes 930 * 1000 / 1240 = 750 health; power 0.5 at the same distance takes
        // 250.
        c.fHealth -= (r - s) * power * 1000.0f / r;
        KeepImmortal(c);
        // An immortal character is held at exactly 1 and so passes this test alive.
        if (c.fHealth < 1.0f) {
            if (c.pDsc->bDestroyOnDeath) {
                // Such a character just vanishes at the end of the frame's update: no death
                // triggers, no dropped weapon and no kill counted.
                c.bDeleteMe = 1;
            } else {
                KillCharacter(&c, centre);
                CountKill(false);
            }
            EndGameForLoss(c, false);
            continue;
        }
        if (const char* phase = CrossedHealthPhase(c, old)) SetFaza(&c, phase);
    }
    // Raised once for the whole blast, after the damage, whether or not anybody was hurt.
    AddAlarmEvent(centre, 640.0f, 1200.0f, 0, 3000.0f, 1.0f, 0, 1);
}

// --- Wounds, the disarming shot, voices, regeneration ---

void CPostacMgr::PlayWeaponHitAnim(strPostac* c) {
    if (!c || c->bDead || !c->pWeapon) return;
    DropUnthrownGrenade(c); // the drawing of the short weapon passes over the cover's throw
    // The shot disarms rather than kills: health is set to 1 whatever it was, and
    // bDrawingShortWeapon sends the coming updates to the drawing of the short weapon. DropWeapon
    // clears the held weapon, so a repeated call stops at the guard above unless a new weapon has
    // been taken.
    c->bDisarmed = 1;
    c->fHealth = 1.0f;
    c->bDrawingShortWeapon = 1;
    c->iDrawStage = 0;
    char name[32];
    std::snprintf(name, sizeof name, "postrzal_bron%i", qvplat::Rand() % 3 + 1);
    PlayBodyAnimOnce(c, name, 0.2);
    PlayOuchSound(c, true);
    DropWeapon(*c, 150.0f);
}

bool CPostacMgr::PlayWoundAnim(strPostac* c, DWORD bodyPart) {
    if (!c) return false;
    // The path is dropped before the remaining tests, so the character loses it even when no
    // animation is found and false is returned.
    ResetPath(c);
    if (c->bFakeHero || !BodyOf(c)) return false;
    LevelSpine(*c);
    // Rows follow the body part numbers. The head row is empty because head hits are refused
    // below, and the limb rows fill only two of three columns, which is why their random index is
    // limited to 0 or 1.
    static const char* const kFront[6][3] = {
        {"postrzal_przod_brzuch_01", "postrzal_przod_brzuch_02", "postrzal_przod_brzuch_03"},
        {},
        {"postrzal_przod_lewy_bark_01", "postrzal_przod_lewy_bark_02"},
        {"postrzal_przod_prawy_bark_01", "postrzal_przod_prawy_bark_02"},
        {"postrzal_przod_lewe_udo_01", "postrzal_przod_lewe_udo_02"},
        {"postrzal_przod_prawe_udo_01", "postrzal_przod_prawe_udo_02"},
    };
    // Used when the target is not in front of the character. There is no entry for a hit without a
    // body part, so such a hit plays nothing and returns false.
    static const char* const kBehind[6] = {nullptr,
                                           nullptr,
                                           "postrzal_tyl_lewy_bark_01",
                                           "postrzal_tyl_prawy_bark_01",
                                           "postrzal_tyl_lewe_udo_01",
                                           "postrzal_tyl_prawe_udo_01"};
    if (bodyPart >= 6 || bodyPart == BODY_PART_HEAD) return false;
    const char* name = nullptr;
    if (!c->bTargetInFront)
        name = kBehind[bodyPart];
    else if (bodyPart == BODY_PART_NONE)
        name = kFront[0][qvplat::Rand() % 3];
    else
        name = kFront[bodyPart][qvplat::Rand() & 1];
    if (!name || !PlayBodyAnimOnce(c, name, 0.15)) return false;
    PlayOuchSound(c, true);
    return true;
}

void CPostacMgr::PlayOuchSound(strPostac* c, bool force) {
    if (!c) return;
    // An unforced cry needs two seconds since the last one and then a chance of one in three,
    // which the second hero's character always passes. A forced cry skips both, but not the
    // distance and silence tests that follow.
    if (!force && !(c->fOuchVoiceTimer >= 2.0f && (qvplat::Rand() % 3 == 0 || c->bHero1Char))) return;
    if (c->fDistToCamera > kVoiceDistance || (c->pActFaza && c->pActFaza->bShutUp)) return;
    char file[64];
    if (c->bHero1Char)
        std::snprintf(file, sizeof file, "voices\\Dazar\\Hero1Ouch%i.wav", qvplat::Rand() % 5);
    else
        std::snprintf(file, sizeof file, "voices\\other\\EnOuch%i.wav", qvplat::Rand() % 20 + 1);
    SoundMgr.PlaySound3D(file, &c->vPos, 7000.0f);
    // Reset only when a cry was really played, so attempts that were refused do not delay the next
    // one.
    c->fOuchVoiceTimer = 0.0f;
}

void CPostacMgr::PlayRageSound(strPostac* c) {
    // Called often, it stays rare: at least five seconds must have passed, and then one attempt in
    // ten succeeds.
    if (!c || c->fRageVoiceTimer < 5.0f || qvplat::Rand() % 10 != 0) return;
    if (c->fDistToCamera > kVoiceDistance || (c->pActFaza && c->pActFaza->bShutUp)) return;
    char file[64];
    std::snprintf(file, sizeof file, "voices\\other\\EnRage%i.wav", qvplat::Rand() % 20 + 1);
    SoundMgr.PlaySound3D(file, &c->vPos, 6000.0f);
    c->fRageVoiceTimer = 0.0f;
}

void CPostacMgr::RegenerateHealth(strPostac* c) {
    if (!c) return;
    // The rate is per second: 5 below difficulty 2, otherwise 1. Half a second therefore gives
    // back 2.5 or 0.5 health.
    c->fHealth += m_fFrameTime * (g_Settings.Difficulty < 2 ? 5.0f : 1.0f);
    // The cap also cuts down health that was above 1000 before the call.
    c->fHealth = std::min(c->fHealth, 1000.0f);
}

// --- Death ---

void CPostacMgr::KillCharacter(strPostac* c, const D3DXVECTOR3* source, const D3DXVECTOR3* hitPoint,
                               const SkinMeshHit* hitRecord, bool special, bool headShot, bool knife) {
    // A dead character is refused, so the triggers, the alarms and the weapon drop happen once per
    // death even if several hits arrive together.
    if (!c || !c->pDsc || c->bDead || c->bFakeHero) return;
    ESkinMesh* skin = BodyOf(c);
    if (!skin) return;
    HOBJECT body = c->pModel;
    // Boss 1 leaves no corpse: an explosion, the closing action unless the player is dead, and
    // immediate deletion. Nothing below this block runs for it.
    if (c->bBoss1) {
        FX.AddFXByName("z_wybuch_mozdzierz_cement_caly", &c->vPos, nullptr);
        if (!g_PlayerState.m_bDead) EEngine::RunActionOn("boss1_dead", false);
        DeleteCharacter(c);
        return;
    }
    PlayOuchSound(c, true);
    Dialogue.StopDialogueOfCharacter(c, false);
    if (g_Settings.Debug != 0) postac::TraceJoined(c->szName, " umiera!");
    c->bDrawingShortWeapon = 0;
    EngineObject.RefreshObjectLights(body);
    if (c->pSound) PlayCharacterSound(c, nullptr, 0.0f);
    Panel.RemoveLabel(c);
    // The death of a partner fails the mission unless its current phase says that it is to be
    // ignored.
    if (c->bPartner && !(c->pActFaza && c->pActFaza->bPartnerDeathIgnored)) {
        Panel.bMissionFailed = 1;
        Player.m_fDeadTime = 0.0f;
    }

    // What the living character used is released before the body changes hands: cover, laser,
    // prop, held object and curve. The laser is removed by its stored index, which is used only
    // while bLaserOn is set.
    if (c->bStickMode) ClearStickMode(c);
    if (c->bLaserOn) LaserMgr.RemoveLaser(DWORD(c->iLaserBeam));
    c->bLaserOn = 0;
    if (c->pProp) Engine.DeleteObject(c->pProp);
    c->pProp = nullptr;
    LevelSpine(*c);
    ThrowHeldObject(c);
    if (c->bOnBezier) EndBezier(c);

    // The phase's triggers come first, then those of the character's description; both sets run
    // when both are present.
    if (c->pActFaza) RunDeathTriggers(c->pActFaza->szOnDeathActivate, c->pActFaza->szOnDeathDestroy);
    RunDeathTriggers(c->pDsc->szGlobalOnDeathActivate, c->pDsc->szGlobalOnDeathDestroy);
    for (float raise : {64.0f, 128.0f}) {
        const D3DXVECTOR3 at = c->vPos + D3DXVECTOR3(0.0f, raise, 0.0f);
        AddAlarmEvent(&at, 212.0f, 512.0f, 1, 2048.0f, 2.0f, 0, 1);
    }
    c->fTimeSinceDeath = 0.0f;
    // Set before the death is chosen, because from this point hits and further kills must treat
    // the character as a corpse.
    c->bDead = 1;

    ChooseDeath(c, source, hitPoint, hitRecord, special, headShot, knife);

    EEngine::SetObjectFlag2(body, kDeadFlag2, ~0u);
    EEngine::SetObjectFlag3(body, kDeadFlag3, ~0u);
    if (body->dwFlags & 4u) EEngine::SetObjectFlags(body, 0, 4u);
    if (postac::PointDistance(Camera.vPos, c->vPos) <= 640.0f)
        SoundMgr.PlaySound3D("sounds\\special\\body_fall.wav", &c->vPos, 1024.0f);
    Console.Trace("przed bronia");
    if (c->pDsc->bNieZostawiajGana && c->pWeapon) {
        // This character's weapon is not left behind for the player: the item is removed by its
        // slot instead of falling. Otherwise it drops and lies for 600, against 150 after a
        // disarming shot.
        ItemMgr.RemoveItem(c->pWeapon->dwSlot);
        c->pWeapon = nullptr;
    } else {
        DropWeapon(*c, 600.0f);
    }
    OBE.OnCharacterDeath(body, hitPoint);
    Console.Trace("Wychodze z ::Zabij");
}

void CPostacMgr::ThrowHeldObject(strPostac* c) {
    HOBJECT held = c->pHeldObject;
    // Cleared first, so the character no longer refers to an object that may be deleted a few
    // lines below.
    c->pHeldObject = nullptr;
    if (!held) return;
    if (g_Settings.Debug > 3) Console.Trace("Wyrzucam attached object");
    EEngine::LinkBySocket(held, false, nullptr, nullptr);
    // Grenades and anything that is not a plain mesh are deleted at once. The type test also makes
    // the cast to EMesh below valid.
    if (held->dwType != OT_MESH || StrStrI(held->szName, "granat") || StrStrI(held->szName, "grenade")) {
        Engine.DeleteObject(held);
        return;
    }
    static_cast<EMesh*>(held->Object)->SetDisappearTime(1, 90.0f);
    D3DXVECTOR3 away = held->vPos - c->vPos;
    const float length = D3DXVec3Length(&away);
    // Scales the offset to a force of length 5: an object 10 units away along z gets 5 along z.
    // The fallback divisor of 1 keeps a zero offset from dividing by zero.
    away *= 5.0f / (length > 0.0f ? length : 1.0f);
    EEngine::PutForceToObject(held, &away, false);
    if (g_Settings.Debug > 3) Console.Trace("Wyrzucony");
}

void CPostacMgr::ChooseDeath(strPostac* c, const D3DXVECTOR3* source, const D3DXVECTOR3* hitPoint,
                             const SkinMeshHit* hitRecord, bool special, bool headShot, bool knife) {
    const D3DXVECTOR3 hit = hitPoint ? *hitPoint : c->vPos;
    const D3DXVECTOR3 from = c->pTarget ? c->vTargetPoint : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    // The body is driven horizontally away from the target's last known point, through the place
    // that was hit. The impulse is used only by a ragdoll that has a hit record.
    const D3DXVECTOR3 fall = HorizontalUnit(hit - from);
    const float k = RandomFloat(1.2f) + 0.6f - RandomFloat(1.0f);
    const D3DXVECTOR3 impulse = (fall + D3DXVECTOR3(0.0f, 0.6f, 0.0f)) * k;
    const bool blocked = IsDeathSpaceBlocked(c);
    // The curled-up death is meant for the train world and needs free space in front only, so it
    // is allowed even where the full test finds the surroundings blocked.
    const bool curled = StrStrI(Engine.szCurrentWorld, "metro_train") && !IsFrontSpaceBlocked(c);
    const char* onDeath = c->pActFaza ? c->pActFaza->szAnimOnDeath : "";
    // A body that lacks the death animation chosen for it falls as the ragdoll (or goes)
    // rather than playing on the loop it had while alive.
    bool played = false;
    // The phase's own death animation goes before everything else, even in a blocked space or for
    // a character marked bAlwaysRagdoll. Without it, a special death picks from its own set, and
    // the general set needs free space or a curled death.
    if (special)
        played = onDeath[0] ? PlayBodyAnimOnce(c, onDeath, 0.2) : ChooseDeathAnimSpecial(c, blocked);
    else if (onDeath[0])
        played = PlayBodyAnimOnce(c, onDeath, 0.2);
    else if (!c->bAlwaysRagdoll && (!blocked || curled))
        played = ChooseDeathAnimation(c, headShot || knife, curled);
    // Marks only deaths from the general set; UpdateCorpse clears the mark when the animation
    // ends.
    c->bDiedByAnim = played && !special && !onDeath[0];
    if (played) return;
    if (c->pDsc->bDestroyOnDeath)
        c->bDeleteMe = 1;
    else
        StartDeathRagdoll(c, source, hitRecord, impulse);
}

void CPostacMgr::StartDeathRagdoll(strPostac* c, const D3DXVECTOR3* source, const SkinMeshHit* hitRecord,
                                   const D3DXVECTOR3& impulse) {
    ESkinMesh* skin = BodyOf(c);
    c->bRagdoll = 1;
    if (hitRecord) {
        // The ragdoll has to be running before it can be struck or pushed, so the start comes
        // first on both paths.
        skin->StartRagDoll(20.0f, 0.9f, true, !c->pDsc->bForceFullDeathPhysics);
        skin->RagDollHit(hitRecord, &impulse);
        return;
    }
    // Without a hit record the whole body is pushed: away from the source with some lift, or
    // gently along the view direction when no source is known.
    D3DXVECTOR3 push = Camera.vDir * 0.4f;
    if (source) {
        push = HorizontalUnit(c->vPos - *source);
        push.y = 0.45f;
        push *= RandomFloat(1.0f) + 2.0f - RandomFloat(0.9f);
    }
    skin->StartRagDoll(20.0f, 0.9f, true, true);
    if (g_Settings.Debug > 3) Console.Trace("Fizyka smierci po StartPhysicsOLD");
    skin->RagDollPush(&push);
    if (g_Settings.Debug > 3) Console.Trace("Fizyka smierci ok");
}

bool CPostacMgr::ChooseDeathAnimSpecial(strPostac* c, bool blocked) {
    char name[32];
    if (blocked)
        CopyStr(name, sizeof name, (qvplat::Rand() & 1) ? "ginie_embrion2" : "ginie_embrion");
    else
        std::snprintf(name, sizeof name, "porazony%i", qvplat::Rand() % 3 + 1);
    return PlayBodyAnimOnce(c, name, 0.2);
}

bool CPostacMgr::ChooseDeathAnimation(strPostac* c, bool headShot, bool curled) {
    char name[32];
    // A head shot or stab outranks the curled pose; the remaining deaths use ginie_01 to ginie_09.
    if (headShot)
        CopyStr(name, sizeof name, (qvplat::Rand() & 1) ? "ginie_headshot_02" : "ginie_headshot_01");
    else if (curled)
        CopyStr(name, sizeof name, (qvplat::Rand() & 1) ? "ginie_embrion2" : "ginie_embrion");
    else
        std::snprintf(name, sizeof name, "ginie_0%i", qvplat::Rand() % 9 + 1);
    return PlayBodyAnimOnce(c, name, 0.0);
}

bool CPostacMgr::IsDeathSpaceBlocked(strPostac* c) {
    ESkinMesh* skin = BodyOf(c);
    D3DXVECTOR3 foot;
    // Without the foot bone nothing can be measured and the space counts as free, which leaves an
    // animated death possible.
    if (!skin || !skin->GetNodePosition("Bip01_L_Foot", &foot)) return false;
    // A foot more than 64 units from the character's position is treated as blocked without
    // testing further.
    if (postac::PointDistance(foot, c->vPos) > 64.0f) return true;
    for (float raise : {16.0f, 80.0f})
        for (const D3DXVECTOR3& side :
             {D3DXVECTOR3(64, 0, 0), D3DXVECTOR3(-64, 0, 0), D3DXVECTOR3(0, 0, 64), D3DXVECTOR3(0, 0, -64)}) {
            // Eight segments of 64 units leave the foot, four directions at two heights. The first
            // obstacle decides.
            D3DXVECTOR3 from = foot + D3DXVECTOR3(0.0f, raise, 0.0f);
            D3DXVECTOR3 to = from + side;
            if (IntersectSegmentFiltered(&from, &to, c->pModel) != 0) return true;
        }
    return false;
}

bool CPostacMgr::IsFrontSpaceBlocked(strPostac* c) {
    ESkinMesh* skin = BodyOf(c);
    D3DXVECTOR3 foot;
    if (!skin || !skin->GetNodePosition("Bip01_L_Foot", &foot)) return false;
    for (float raise : {16.0f, 80.0f}) {
        D3DXVECTOR3 from = foot + D3DXVECTOR3(0.0f, raise, 0.0f);
        // Only the direction the character faces is tested, again at two heights.
        D3DXVECTOR3 to = from + c->vLookDir * 64.0f;
        if (IntersectSegmentFiltered(&from, &to, c->pModel) != 0) return true;
    }
    return false;
}

void CPostacMgr::UpdateCorpse(strPostac* c) {
    if (!c || !c->pDsc || c->bGhost) return;
    c->fTimeSinceDeath += m_fFrameTime;
    if (c->bDiedByAnim && EEngine::IsAnimFinished(c->pModel)) c->bDiedByAnim = 0;
    ESkinMesh* skin = BodyOf(c);
    // Done once per corpse, four seconds after death, when the body has had time to settle. Other
    // corpses lying on the same spot are removed and this one stays.
    if (!c->bCorpseChecked && c->fTimeSinceDeath > 4.0f) {
        c->bCorpseChecked = 1;
        D3DXVECTOR3 neck;
        if (skin && skin->GetNodePosition("Bip01_Neck", &neck))
            for (strPostac& other : m_Postacie) {
                if (&other == c || !other.bUsed || !other.bDead || !other.pModel || other.bDeleteMe) continue;
                D3DXVECTOR3 otherNeck;
                ESkinMesh* otherSkin = BodyOf(&other);
                // Both distances must be under 96: the position stays where the character died,
                // while the neck shows where the body has ended up.
                if (postac::PointDistance(other.vPos, c->vPos) < 96.0f && otherSkin &&
                    otherSkin->GetNodePosition("Bip01_Neck", &otherNeck) &&
                    postac::PointDistance(otherNeck, neck) < 96.0f)
                    other.bDeleteMe = 1;
            }
    }
    const D3DXVECTOR3 chest = c->vPos + D3DXVECTOR3(0.0f, 64.0f, 0.0f);
    // After 90 seconds a corpse goes when it has no target or the camera is at least 1640 away, so
    // one that has a target does not vanish close to the viewer.
    if (c->fTimeSinceDeath > 90.0f && (!c->pTarget || postac::PointDistance(chest, Camera.vPos) >= 1640.0f))
        c->bDeleteMe = 1;
}

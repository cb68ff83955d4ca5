/*
 * A small arcade shooter on the face of its owner: the player's craft moves sideways and fires at
 * descending enemies, for a score and falling bonuses. Init loads the models once; play only moves
 * them about and parks the unused ones at marker 5. Each Update moves the shot and the craft, then
 * the camera, places the score, moves and tests the enemies, and last handles the bonus. These
 * steps work on the same craft and shot positions and bonus flags, so their order decides what a
 * frame shows.
 */
#include "minigames/MiniGameSamolot.h"

#include <cmath>
#include <cstdio>

#include "app/Console.h"
#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "engine/Engine.h"
#include "game/Dialogue.h"
#include "platform/win/random.h"

namespace {
constexpr const char* kLaptopBoom = "sounds\\mansion\\laptop\\wybuch.wav";
constexpr float kCraftSpeed = 12.0f;

float Gap(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d = a - b;
    return D3DXVec3Length(&d);
}

HOBJECT AddLaptopPart(const char* name) {
    char file[96];
    std::snprintf(file, sizeof file, "prefabs\\mini_lap\\%s", name);
    HOBJECT h = Engine.AddMeshObject(OT_MESH, file, 0x81, 0x20000000, nullptr, nullptr);
    if (!h) Console.Print("MiniGameSamolot brak obiektu");
    return h;
}
} // namespace

void MiniGameSamolot::Init(HOBJECT owner, int) {
    // In the editor, or without an owner, bCreated is not set here, and without it Start, Update
    // and Release do nothing.
    if (g_Settings.bEditor) return;
    bCameraBack = 0;
    hOwner = owner;
    if (!owner) {
        Console.Print("Brak markera - MiniGame");
        return;
    }
    char name[16];
    // Markers 0 and 1 end the line that enemies and bonuses fall from. Markers 2 and 3 limit the
    // craft at the sides, and 2 also gives the lowest height. Marker 4 is the reference for the
    // craft's base and the game-over model, 5 the parking point. They are read once, so they do
    // not follow an owner moved later.
    for (int i = 0; i < 6; ++i) {
        std::snprintf(name, sizeof name, "%d", i);
        avMarker[i] = Socket(name);
    }
    for (int i = 0; i < ENEMIES; ++i) {
        std::snprintf(name, sizeof name, "en0%d.x", i + 1);
        ahEnemy[i] = AddLaptopPart(name);
    }
    hCraft = AddLaptopPart("heros.x");
    hShield = AddLaptopPart("oslona.x");
    hShot = AddLaptopPart("strzal01.x");
    hPowerShotModel = AddLaptopPart("strzal02.x");
    hGameOver = AddLaptopPart("game_over.x");
    for (auto& position : ahDigit)
        for (int d = 0; d < 10; ++d) {
            std::snprintf(name, sizeof name, "l%d.x", d);
            position[d] = AddLaptopPart(name);
        }
    // One row for each enemy and a last one for the craft, so explosions running at the same time
    // do not share models.
    for (auto& row : ahExplosion)
        for (int f = 0; f < FRAMES; ++f) {
            std::snprintf(name, sizeof name, "wyb0%d.x", f + 1);
            row[f] = AddLaptopPart(name);
        }
    const D3DXVECTOR3 half(0.5f, 0.5f, 0.5f);
    for (int f = 0; f < FRAMES; ++f) {
        std::snprintf(name, sizeof name, "wyb0%d.x", f + 1);
        ahFlash[f] = AddLaptopPart(name);
        EEngine::SetObjectScale(ahFlash[f], &half);
    }
    hPowerUpShot = AddLaptopPart("power_up.x");
    hPowerUpShield = AddLaptopPart("power_up2.x");
    ParkAll();
    // ParkAll leaves this model out: it stands at marker 4 between visits, Start parks it and Exit
    // puts it back.
    Put(hGameOver, avMarker[4] + OwnerRotation().vForward * 0.2f);
    iScore = 0;
    bShield = bPowerUpKind = bPowerUpFalling = bPowerShot = bShotFlying = bCraftExploding = 0;
    bLeaving = bCameraBack = 0;
    bCreated = 1;
}

D3DXVECTOR3 MiniGameSamolot::CraftBase() const {
    const ERotation r = OwnerRotation();
    return avMarker[4] - r.vUp * 7.0f + r.vForward * 0.2f;
}

void MiniGameSamolot::Park(HOBJECT h) const {
    Put(h, avMarker[5]);
}

void MiniGameSamolot::Put(HOBJECT h, const D3DXVECTOR3& pos) const {
    if (h) Place(h, pos, OwnerRotation());
}

// Everything in play goes to the hidden point.
void MiniGameSamolot::ParkAll() {
    for (HOBJECT h : ahEnemy) Park(h);
    for (HOBJECT h : {hCraft, hShield, hShot, hPowerShotModel, hPowerUpShot, hPowerUpShield}) Park(h);
    for (auto& position : ahDigit)
        for (HOBJECT h : position) Park(h);
    for (auto& row : ahExplosion)
        for (HOBJECT h : row) Park(h);
    for (HOBJECT h : ahFlash) Park(h);
}

void MiniGameSamolot::Release() {
    if (!bCreated) return;
    for (HOBJECT& h : ahEnemy) DeletePart(h);
    for (HOBJECT* h : {&hCraft, &hShield, &hShot, &hPowerShotModel, &hPowerUpShot, &hPowerUpShield, &hGameOver}) DeletePart(*h);
    for (auto& position : ahDigit)
        for (HOBJECT& h : position) DeletePart(h);
    for (auto& row : ahExplosion)
        for (HOBJECT& h : row) DeletePart(h);
    for (HOBJECT& h : ahFlash) DeletePart(h);
}

float MiniGameSamolot::SpawnFraction() const {
    int r = qvplat::Rand() % 100;
    // The fraction runs from 0.01 to 0.99.
    if (r == 0) r = 1;
    return float(r) / 100.0f;
}

void MiniGameSamolot::SpawnEnemy(int i) {
    const ERotation rot = OwnerRotation();
    const float w = Gap(avMarker[0], avMarker[1]);
    const float r = SpawnFraction();
    // Keeps half a unit free at both ends: with w 20, fraction 0.01 gives 0.69 and 0.99 gives
    // 19.31. The forward offset differs for each enemy, so overlapping models do not lie in one
    // plane.
    avEnemyPos[i] = avMarker[0] - rot.vRight * ((w - 1.0f) * r + 0.5f) + rot.vForward * (0.2f + 0.001f * float(i));
    Put(ahEnemy[i], avEnemyPos[i]);
    if (i == 0) iEnemy0Hits = puzzle::ENEMY0_EXTRA_HITS;
}

void MiniGameSamolot::Start() {
    if (!bCreated) return;
    bShield = 0;
    bActive = 1;
    bCameraBack = 0;
    BeginFlight(OwnerPosition() + OwnerRotation().vForward * 15.0f);
    bShotFlying = 0;
    for (HOBJECT h : ahEnemy) Park(h);
    vCraftPos = CraftBase();
    Put(hCraft, vCraftPos);
    Park(hShot);
    Park(hPowerShotModel);
    for (int i = 0; i < ENEMIES; ++i) {
        SpawnEnemy(i);
        avEnemyPos[i] -= OwnerRotation().vUp;
        Put(ahEnemy[i], avEnemyPos[i]);
    }
    iScore = 0;
    // Read from the engine because fTime still holds the value of the last Update. The first bonus
    // falls 40 seconds into the visit.
    fPowerUpTime = Engine.fLevelTime;
    fBonusTime = 0.0f;
    for (Explosion& e : aEnemyExplosion) e = Explosion{};
    craftExplosion = flash = Explosion{};
    bCraftExploding = bPowerUpFalling = bPowerShot = 0;
    Park(hGameOver);
}

void MiniGameSamolot::Exit() {
    MiniGamePuzzle::Exit();
    ParkAll();
    Put(hGameOver, avMarker[4] + OwnerRotation().vForward * 0.2f);
}

void MiniGameSamolot::Update() {
    if (!bCreated) return;
    TakeTimes();
    Dialogue.Update();
    InputStep();
    FlyAtOwner(1.0f);
    ScoreStep();
    EnemyStep();
    PowerUpStep();
}

void MiniGameSamolot::InputStep() {
    const ERotation rot = OwnerRotation();
    HOBJECT shot = bPowerShot ? hPowerShotModel : hShot;
    // Comes before the return for an exploding craft, so a shot already fired flies on.
    if (bShotFlying) {
        vShotPos += rot.vUp * ((bPowerShot ? 90.0f : 25.0f) * fFrameTime);
        Put(shot, vShotPos);
        // vUp.y fits the range to a tilted face. With an upright owner the shot ends 16 units
        // above where the craft fired; it starts 1 unit up, so at speed 25 it lasts about 0.6 s.
        if (vShotPos.y > vShotStart.y + 16.0f * rot.vUp.y) {
            bShotFlying = 0;
            Park(shot);
        }
    }
    if (bCraftExploding) return;
    int direction = 0;
    // Holding up or down stops the steering, and left wins over right. Direction 1 runs along
    // vRight, which is the viewer's left because the owner faces the viewer.
    if (!Held(puzzle::CMD_UP) && !Held(puzzle::CMD_DOWN)) direction = Held(puzzle::CMD_LEFT) ? 1 : Held(puzzle::CMD_RIGHT) ? -1 : 0;
    if (Held(puzzle::CMD_ACT) && !bShotFlying) {
        vShotPos = vCraftPos + rot.vUp * 1.0f + rot.vForward * 0.2f;
        vShotStart = vCraftPos;
        Put(shot, vShotPos);
        bShotFlying = 1;
        SoundMgr.PlaySound2D("sounds\\mansion\\laptop\\strzal.wav", 1.0f, 0.0f);
    }
    // Within 3.6 of marker 2 the craft is set to a fixed place 12 units from its base, which holds
    // it at the side; the other side does the same at 12.5.
    if (direction > 0)
        vCraftPos = Gap(vCraftPos, avMarker[2]) < 3.6f ? CraftBase() + rot.vRight * 12.0f : vCraftPos + rot.vRight * (kCraftSpeed * fFrameTime);
    if (direction < 0)
        vCraftPos = Gap(vCraftPos, avMarker[3]) < 3.6f ? CraftBase() - rot.vRight * 12.5f : vCraftPos - rot.vRight * (kCraftSpeed * fFrameTime);
    Put(hCraft, vCraftPos);
}

void MiniGameSamolot::EnemyStep() {
    // bCameraBack covers the frame in which StepFlight ends the way back and clears bLeaving.
    // Parking here undoes the craft, shot and digits that InputStep and ScoreStep placed earlier
    // in the frame.
    if (bLeaving || bCameraBack) {
        ParkAll();
        return;
    }
    const ERotation rot = OwnerRotation();
    for (int i = 0; i < ENEMIES; ++i) {
        if (aEnemyExplosion[i].bOn) continue;
        if (bShotFlying && Gap(avEnemyPos[i], vShotPos) < 1.5f) {
            SoundMgr.PlaySound2D(kLaptopBoom, 1.0f, 0.0f);
            // Only enemy 0 carries a hit count, refilled by SpawnEnemy. A hit it survives shows
            // the flash and adds no score.
            const puzzle::EnemyHit hit = puzzle::HitEnemy(i, i == 0 ? iEnemy0Hits : 0);
            if (i == 0) iEnemy0Hits = hit.hitsLeft;
            if (hit.explodes) {
                aEnemyExplosion[i] = Explosion{1, 0, fTime, avEnemyPos[i]};
                Park(ahEnemy[i]);
                iScore += hit.score;
            } else {
                flash = Explosion{1, 0, fTime, avEnemyPos[i] + rot.vForward * 0.01f};
            }
            // A shot is used up by its first hit, so it strikes one enemy at most, the lowest
            // index first.
            bShotFlying = 0;
            Park(hShot);
            Park(hPowerShotModel);
            continue;
        }
        if (!bCraftExploding && Gap(avEnemyPos[i], vCraftPos) < 2.0f) {
            SoundMgr.PlaySound2D(kLaptopBoom, 1.0f, 0.0f);
            aEnemyExplosion[i] = Explosion{1, 0, fTime, avEnemyPos[i]};
            Park(ahEnemy[i]);
            // The shield takes one collision and is gone. The enemy explodes either way, without
            // adding to the score.
            if (bShield) {
                bShield = 0;
            } else {
                bCraftExploding = 1;
                craftExplosion = Explosion{1, 0, fTime, vCraftPos};
                Park(hCraft);
            }
            continue;
        }
        if (avEnemyPos[i].y <= avMarker[2].y) {
            SpawnEnemy(i);
            continue;
        }
        // Speed grows with the index: enemy 0 sinks 1 unit a second, enemy 1 sinks 2. Enemy 1 also
        // sways, by the sine of its height.
        avEnemyPos[i] -= rot.vUp * (float(i + 1) * fFrameTime);
        if (i == 1) avEnemyPos[i] += rot.vRight * (std::sin(avEnemyPos[i].y) * 0.1f);
        Put(ahEnemy[i], avEnemyPos[i]);
    }
    for (int i = 0; i < ENEMIES; ++i) {
        const bool was = aEnemyExplosion[i].bOn;
        ExplosionStep(aEnemyExplosion[i], ahExplosion[i], 0.05f, 2.0f);
        // The enemy comes back only when its explosion has run out; until then bOn keeps it out of
        // the loop above.
        if (was && !aEnemyExplosion[i].bOn) SpawnEnemy(i);
    }
    ExplosionStep(flash, ahFlash, 0.03f, 0.0f);
    if (flash.bOn) flash.vPos = avEnemyPos[0] + rot.vForward * 0.01f;
    const bool craftWas = craftExplosion.bOn;
    ExplosionStep(craftExplosion, ahExplosion[ENEMIES], 0.05f, 0.0f);
    // The craft is back at its base, but bCraftExploding stays set, so InputStep goes on ignoring
    // the keys until Start clears it.
    if (craftWas && !craftExplosion.bOn) {
        vCraftPos = CraftBase();
        Put(hCraft, vCraftPos);
    }
    if (bShield)
        Put(hShield, vCraftPos + rot.vUp * 1.0f);
    else
        Park(hShield);
}

// Six frames, a new one every frameTime seconds; the previous one goes to marker 4.
void MiniGameSamolot::ExplosionStep(Explosion& e, HOBJECT* frames, float frameTime, float sink) {
    if (!e.bOn) return;
    e.vPos -= OwnerRotation().vUp * (sink * fFrameTime);
    // The clock restarts from now, so a call advances one frame at most. With frameTime 0.05 the
    // whole run takes about 0.3 s, but 0.6 s when updates come 0.1 s apart.
    if (fTime - e.fTime > frameTime) {
        e.fTime = fTime;
        Put(frames[e.iFrame], avMarker[4]);
        if (++e.iFrame >= FRAMES) {
            e.bOn = 0;
            return;
        }
    }
    Put(frames[e.iFrame], e.vPos);
}

void MiniGameSamolot::ScoreStep() {
    for (auto& position : ahDigit)
        for (HOBJECT h : position) Park(h);
    const ERotation rot = OwnerRotation();
    const auto digits = puzzle::ScoreDigits(iScore);
    const D3DXVECTOR3 units = avMarker[1] - rot.vUp * 2.0f + rot.vForward * 0.5f + rot.vRight * 3.0f;
    // Each position has its own ten models, so equal digits can show side by side. Higher k goes
    // further along vRight, leaving digits[0] at the viewer's right.
    for (int k = 0; k < puzzle::SCORE_DIGITS; ++k) Put(ahDigit[k][digits[k]], units + rot.vRight * (0.5f * float(k)));
}

void MiniGameSamolot::PowerUpStep() {
    const ERotation rot = OwnerRotation();
    HOBJECT falling = bPowerUpKind ? hPowerUpShot : hPowerUpShield;
    if (!bPowerUpFalling && fTime - fPowerUpTime > 40.0f) {
        // The kinds take turns, starting with the shot after Init; Start does not reset the turn.
        // The model has to be chosen again after the flip.
        bPowerUpKind = !bPowerUpKind;
        falling = bPowerUpKind ? hPowerUpShot : hPowerUpShield;
        vPowerUpPos = avMarker[0] - rot.vRight * (SpawnFraction() * Gap(avMarker[0], avMarker[1])) + rot.vForward * 0.2f;
        Put(falling, vPowerUpPos);
        bPowerUpFalling = 1;
    }
    if (bPowerUpFalling) {
        if (Gap(vPowerUpPos, vCraftPos) < 2.0f) {
            Park(falling);
            bPowerUpFalling = 0;
            // A catch restarts both clocks. The bonus ends after 10 seconds and the next one falls
            // after 40, so shield and power shot never overlap.
            fPowerUpTime = fBonusTime = fTime;
            if (bPowerUpKind) {
                bPowerShot = 1;
                // A shot in flight changes model at the next InputStep, so the ordinary one would
                // otherwise be left standing where it was.
                Park(hShot);
            } else {
                bShield = 1;
            }
        } else if (vPowerUpPos.y <= avMarker[2].y) {
            Park(falling);
            bPowerUpFalling = 0;
            fPowerUpTime = fTime;
        } else {
            vPowerUpPos -= rot.vUp * (4.0f * fFrameTime);
            Put(falling, vPowerUpPos);
        }
    }
    if (fTime - fBonusTime > 10.0f) {
        if (bPowerShot) Park(hPowerShotModel);
        bPowerShot = 0;
        bShield = 0;
    }
}

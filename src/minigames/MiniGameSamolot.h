// Type 10: a shoot-them-up on a laptop screen. The craft moves along the bottom and
// shoots at four kinds of falling enemies; power-ups give a shield or a faster shot.
// There is no winning: play ends when the player leaves or the craft explodes.
#pragma once

#include "minigames/MiniGamePuzzle.h"
#include "minigames/PuzzleRules.h"

class MiniGameSamolot : public MiniGamePuzzle {
public:
    static constexpr int ENEMIES = puzzle::ENEMY_KINDS;
    static constexpr int FRAMES = 6;

    void Init(HOBJECT owner, int parameter) override;
    void Release() override;
    void Start() override;
    void Exit() override;
    void Update() override;
    bool WantsLeave() const override { return bCraftExploding; }

    struct Explosion {
        BYTE bOn = 0;
        int iFrame = 0;
        float fTime = 0.0f;
        D3DXVECTOR3 vPos{0, 0, 0};
    };

    HOBJECT ahEnemy[ENEMIES] = {};
    HOBJECT hCraft = nullptr, hShield = nullptr, hShot = nullptr, hPowerShotModel = nullptr;
    HOBJECT hGameOver = nullptr, hPowerUpShot = nullptr, hPowerUpShield = nullptr;
    HOBJECT ahDigit[puzzle::SCORE_DIGITS][10] = {};
    HOBJECT ahExplosion[ENEMIES + 1][FRAMES] = {}; // rows 0..3 the enemies, 4 the craft
    HOBJECT ahFlash[FRAMES] = {};
    D3DXVECTOR3 avMarker[6] = {};
    D3DXVECTOR3 avEnemyPos[ENEMIES] = {};
    D3DXVECTOR3 vCraftPos{0, 0, 0}, vShotPos{0, 0, 0}, vShotStart{0, 0, 0}, vPowerUpPos{0, 0, 0};
    Explosion aEnemyExplosion[ENEMIES];
    Explosion craftExplosion;
    Explosion flash;
    BYTE bCraftExploding = 0;
    BYTE bShield = 0;
    BYTE bPowerUpKind = 0; // flips before each spawn: the first power-up is the power shot
    BYTE bPowerUpFalling = 0;
    float fPowerUpTime = 0.0f;
    int iEnemy0Hits = 0;
    BYTE bPowerShot = 0;
    float fBonusTime = 0.0f;
    BYTE bShotFlying = 0;
    int iScore = 0;

private:
    D3DXVECTOR3 CraftBase() const;
    void Park(HOBJECT h) const;
    void Put(HOBJECT h, const D3DXVECTOR3& pos) const;
    void ParkAll();
    float SpawnFraction() const;
    void SpawnEnemy(int i);
    void InputStep();
    void EnemyStep();
    void ExplosionStep(Explosion& e, HOBJECT* frames, float frameTime, float sink);
    void ScoreStep();
    void PowerUpStep();
};

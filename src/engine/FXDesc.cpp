/*
 * Gives an effect description its defaults, for new and reused ones alike, and fills one in as a
 * bullet.
 */
#include "engine/FXDesc.h"

#include "engine/ZeroFill.h"

void strFXDesc::Reset() {
    // Set aside because ZeroFill would clear it.
    const HOBJECT shooter = hShooter;
    ZeroFill(this);
    hShooter = shooter;
    vScale = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    vColor = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    fHitScale = 1.0f;
    Rotation = ERotation();
    fSpinningSpeed = 90.0f;
    fLifeTime = 1.0f;
    fAnimatedSpriteFPS = 25.0f;
    dwObjectFlags = 1;
}

void strFXDesc::SetBullet(const D3DXVECTOR3& start, const ERotation& orientation, float speed, dsc* weapon,
                          HOBJECT shooter) {
    // Fields not assigned here keep their values, so a reused description carries old settings
    // unless Reset runs first.
    dwType = FX_TYPE_BULLET;
    vPos = start;
    bMove = 1;
    vVel = orientation.vForward * speed;
    vScale = D3DXVECTOR3(1.8f, 1.8f, 32.0f);
    bUseRotation = 0;
    fLifeTime = 5.0f;
    fLifeTimeRand = 0.0f;
    fGravity = 0.0f;
    Rotation = orientation;
    pWeapon = weapon;
    hShooter = shooter;
    dwObjectFlags = 129;
}

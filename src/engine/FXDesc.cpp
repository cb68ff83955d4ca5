#include "engine/FXDesc.h"

#include "engine/ZeroFill.h"

void strFXDesc::Reset() {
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

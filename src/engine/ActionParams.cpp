/*
 * Puts an action block into its starting state by zeroing it and then writing the defaults that
 * are not zero. The constructor first gives the three nested blocks their own defaults, because
 * Reset carries whatever they hold across its zero fill.
 */
#include "engine/ActionParams.h"

#include "app/Helpers.h"
#include "engine/ZeroFill.h"

EActionParams::EActionParams() {
    ZeroFill(this);
    CameraPositioning = ECameraPositioningParams();
    ObjectShake = EObjectShakeParams();
    ScreenShake = EShakeParams();
    Reset();
}

void EActionParams::Reset() {
    // Copied out first, since the zero fill below covers the whole object; a Reset therefore
    // leaves these three blocks as they were.
    const ECameraPositioningParams cameraPositioning = CameraPositioning;
    const EObjectShakeParams objectShake = ObjectShake;
    const EShakeParams screenShake = ScreenShake;
    ZeroFill(this);
    CameraPositioning = cameraPositioning;
    ObjectShake = objectShake;
    ScreenShake = screenShake;
    iRespawnCount = 1;
    CopyStr(szRespawnPhase0, sizeof(szRespawnPhase0), "estimate");
    CopyStr(szRespawnPhase1, sizeof(szRespawnPhase1), "estimate");
    bDoorSecond = 1;
    fDoorThird = 80.0f;
    fDoorFourth = 80.0f;
    fKnobSecond = 45.0f;
    fKnobThird = 45.0f;
    CopyStr(szShootWeapon, sizeof(szShootWeapon), "ColtM4");
    iShotCount = 10;
    iShotCountRandom = 5;
    CopyStr(szPartnerSetPhaseOnTarget, sizeof(szPartnerSetPhaseOnTarget), "estimate");
    iMiniGameParameter = 3;
    fSpreadAttachmentsForce = 1.0f;
    CopyStr(szCharacterRunsToAnimationName, sizeof(szCharacterRunsToAnimationName), "idzie");
    fAmbientSoundVolume = 1.0f;
    fFadeInTime = 1.0f;
    fFadeOutTime = 1.0f;
    fMouseInertia = 0.3f;
    fCountdownTime = 60.0f;
}

/*
 * Sets up a death block: the constructor wipes it and builds the three sub-records from their own
 * defaults, then Reset wipes the rest and carries those sub-records across.
 */
#include "engine/DeathParams.h"

#include "engine/ZeroFill.h"

EDeathParams::EDeathParams() {
    ZeroFill(this);
    ObjectShake = EObjectShakeParams();
    ScreenShake = EShakeParams();
    PaneCrash = EPaneCrashParams();
    Reset();
}

void EDeathParams::Reset() {
    const EObjectShakeParams objectShake = ObjectShake;
    const EShakeParams screenShake = ScreenShake;
    const EPaneCrashParams paneCrash = PaneCrash;
    ZeroFill(this);
    ObjectShake = objectShake;
    ScreenShake = screenShake;
    PaneCrash = paneCrash;
    bHurtByBullets = 1;
    bHurtByExplosions = 1;
    bHurtByOtherHits = 1;
    fHP = 1.0f;
    bDeathFlag6 = 1;
}

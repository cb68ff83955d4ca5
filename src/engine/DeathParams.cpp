#include "engine/DeathParams.h"

#include "engine/BlockPool.h"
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

void* EDeathParams::operator new(std::size_t size) {
    return AllocateBlock<EDeathParams>(size);
}

void EDeathParams::operator delete(void* block) {
    FreeBlock<EDeathParams>(block);
}

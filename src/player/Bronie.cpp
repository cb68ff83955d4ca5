#include "player/Bronie.h"

#include "engine/StandInCalls.h"

CBronie Bronie;

void CBronie::SetHandTweak(EWeaponTweak, float) {}

void CBronie::FullAmmo() {
    NoteStandInCall("CBronie::FullAmmo");
}

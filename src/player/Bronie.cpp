#include "player/Bronie.h"

CBronie Bronie;

void CBronie::SetHandTweak(EWeaponTweak, float) {}

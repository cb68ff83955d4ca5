#include "player/Stick.h"

#include "engine/StandInCalls.h"
#include "render/WeaponAim.h"

CStick Stick;

void CStick::On(HOBJECT level) {
    NoteStandInCall("CStick::On", level ? level->szName : nullptr);
}

void CStick::Off() {
    NoteStandInCall("CStick::Off");
    WeaponAim.DisableTargetMode();
    bOn = 0;
}

#include "player/Bronie.h"

#include "engine/Engine.h"
#include "engine/StandInCalls.h"
#include "player/ItemMgr.h"

CBronie Bronie;

void CBronie::FullAmmo() {
    NoteStandInCall("CBronie::FullAmmo");
}

void CBronie::OnExitWorld() {
    NoteStandInCall("CBronie::OnExitWorld");
    DeleteLaserSprites();
    DeleteProjector();
}

void CBronie::Update() {
    m_fFrameTime = Engine.fFrameTime;
    UpdateAimRotation();
    UpdateBob();
    if (!m_pActBron) {
        m_fZoomBlend = 0.0f;
        UpdateLight();
        return;
    }
    UpdateZoom();
    UpdateLight();
    UpdateScope();
}

// The console's tweaks of the weapon in hand: its carried and aimed positions and its
// description's turns.
void CBronie::SetHandTweak(EWeaponTweak tweak, float value) {
    strItem* w = m_pActBron;
    if (!w) return;
    dsc* d = w->pDsc;
    switch (tweak) {
    case EWeaponTweak::X: w->vCarriedPos.x = value; break;
    case EWeaponTweak::Y: w->vCarriedPos.y = value; break;
    case EWeaponTweak::Z: w->vCarriedPos.z = value; break;
    case EWeaponTweak::AX: w->vAimPos.x = value; break;
    case EWeaponTweak::AY: w->vAimPos.y = value; break;
    case EWeaponTweak::AZ: w->vAimPos.z = value; break;
    case EWeaponTweak::RX: if (d) d->rotateX = value; break;
    case EWeaponTweak::RAX: if (d) d->rotateX_aim = value; break;
    case EWeaponTweak::RY: if (d) d->rotateY = value; break;
    case EWeaponTweak::RAY: if (d) d->rotateY_aim = value; break;
    }
}

#include "player/Bronie.h"

#include "engine/Engine.h"
#include "engine/StandInCalls.h"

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
    UpdateZoomBlend();
    UpdateLight();
    UpdateScope();
}

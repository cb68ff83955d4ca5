// Stand-ins for the weapon view until it comes: the weapon model is not placed, lowered,
// swayed or zoomed, no scope or light is shown and nothing of the weapon is drawn.
#include "engine/StandInCalls.h"
#include "player/Bronie.h"

void CBronie::PlaceWeaponInHands(const D3DXVECTOR3*, const ERotation*, float, float) {}
void CBronie::UpdateBob() {}
void CBronie::UpdateAimRotation() {}
void CBronie::UpdateSway() {}
void CBronie::UpdateZoom() {}
void CBronie::UpdateScope() {}
void CBronie::UpdateLight() {}
void CBronie::UpdateVisibility() {}
void CBronie::ZoomOutFast() {
    NoteStandInCall("CBronie::ZoomOutFast");
}
void CBronie::Render() {
    if (m_pActBron && m_bTaserOn) RenderTaser();
}
void CBronie::DeleteLaserSprites() {}
void CBronie::DeleteProjector() {}

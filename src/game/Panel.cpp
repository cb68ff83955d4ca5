#include "game/Panel.h"

#include "engine/StandInCalls.h"
#include "render/LensFlare.h"
#include "render/WeaponAim.h"

CPanel Panel;

void CPanel::FadeIn(float) {
    NoteStandInCall("CPanel::FadeIn");
}

void CPanel::FadeOut(float) {
    NoteStandInCall("CPanel::FadeOut");
}

void CPanel::ResetEffects() {
    NoteStandInCall("CPanel::ResetEffects");
}

void CPanel::ShowSubtitle(const char* text, void*) {
    NoteStandInCall("CPanel::ShowSubtitle", text);
}

void CPanel::SetSubtitles(const char* text, const char*, int) {
    NoteStandInCall("CPanel::SetSubtitles", text);
}

void CPanel::Render() {
    WeaponAim.Render();
    m_StateQuad.SaveRenderStates(false);
    LensFlare.RenderGlare();
    m_StateQuad.RestoreRenderStates();
}

// Stand-in for the on-screen panel: the wide-screen switch the console sets, fades,
// bars, blackout, subtitles and the game controller's calls (noted for tests,
// engine/StandInCalls.h).
#pragma once

#include <cstdio>

#include "engine/StandInCalls.h"
#include "platform/win/wintypes.h"
#include "render/Rect.h"

class CPanel {
public:
    void OnEnterWorld() { NoteStandInCall("CPanel::OnEnterWorld"); }
    void OnExitWorld() { NoteStandInCall("CPanel::OnExitWorld"); }
    void Update() {}
    bool Save(FILE*) { NoteStandInCall("CPanel::Save"); return true; }
    bool Load(FILE*) { NoteStandInCall("CPanel::Load"); return true; }
    void SwitchCharacterTo() { NoteStandInCall("CPanel::SwitchCharacterTo"); }
    // The HUD parts built so far: the weapon-aim frames, then the lens-flare glare in
    // the 2D block of the state quad.
    void Render();
    void FadeIn(float seconds);
    void FadeOut(float seconds);
    void ResetEffects();
    void ShowSubtitle(const char* text, void* object);
    void SetSubtitles(const char* text, const char* key, int time);

    BYTE WideScreen = 0;       // letterbox bars at once (console WideScreen, scripted cameras)
    BYTE bPanoramicScreen = 0; // panoramic bars switched by object actions
    BYTE bBlackout = 0;
    BYTE bMissionFailed = 0; // a character whose death ends the mission died (partner dead)
    float fFade = 0.0f;      // screen fade, 1 = black
    DWORD dwPromptColor = 0xFF9ABED6;       // key prompts and puzzle hints (hero 0's colour)
    DWORD dwPromptShadowColor = 0xD0101010; // their shadow
    ERect m_StateQuad; // keeps the device states round the HUD's 2D drawing
};

extern CPanel Panel;

// Stand-in for the on-screen panel: the wide-screen switch the console sets, fades,
// bars, blackout, subtitles and the game controller's calls (noted for tests,
// engine/StandInCalls.h).
#pragma once

#include "engine/StandInCalls.h"
#include "platform/win/wintypes.h"
#include "render/Rect.h"

class CPanel {
public:
    void OnEnterWorld() { NoteStandInCall("CPanel::OnEnterWorld"); }
    void OnExitWorld() { NoteStandInCall("CPanel::OnExitWorld"); }
    void Update() {}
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
    ERect m_StateQuad; // keeps the device states round the HUD's 2D drawing

    // What the hero tells the HUD (stand-ins until the HUD comes).
    void ShowHitFrom(const void*) { NoteStandInCall("CPanel::ShowHitFrom"); }
    float fFlashWhite = 0.0f;     // flash-to-white amount; the hero reads no keys above 0.5
    BYTE bMissionFailed = 0;      // a character whose death ends the mission died
    DWORD dwActionState = 0;      // aimed object: 0 none, 1 usable, 2 refused
    BYTE bPartnerAimed = 0, bEnemyAimed = 0, bFriendlyAimed = 0;
    float fAimedHealth = -1.0f;   // the aimed partner's health, -1 for none
    float fAimedMaxHealth = 0.0f;
    void* hPickupObject = nullptr; // the item shown for picking up
};

extern CPanel Panel;

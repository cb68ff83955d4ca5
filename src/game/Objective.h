// The current objective, shown as a title scrolling in a frame at the top of the
// screen, and the hints of each hero, whose last four lines show in a frame at the
// bottom. The display draws both frames; the hero's input reports the two keys.
#pragma once

#include <cstdio>

#include "engine/CallLog.h"
#include "game/HudText.h"
#include "platform/win/wintypes.h"
#include "render/Rect.h"

constexpr int kObjectiveTitleSize = 64;
constexpr int kHintListLines = 64;

class CObjective {
public:
    void Clear();
    void Reset() { NoteCall("CObjective::Reset"); }
    void OnEnterWorld();
    void OnExitWorld();
    void Update();
    void OnObjectiveKey() { m_bObjectiveKey = 1; }
    void OnHintKey() { m_bHintKey = 1; }
    void SetObjective(const char* key);
    // Adds a hint to the active hero's list; returns the list's line count.
    DWORD SetText(const char* key);
    // The hint's text with the names of the keys it talks about (">" + key looked up).
    static const char* FormatHint(const char* key);
    void RenderFrame();
    void RenderText();
    bool Save(FILE* file);
    bool Load(FILE* file);
    // The title line: the text of ">G24" (new) or ">G25", then the objective's text.
    void FormatTitle(char* out, std::size_t size) const;

    // Index of the active hero's list (0: hero 0).
    static int ActiveList();

    char m_szTitle[kObjectiveTitleSize] = {};
    char m_Lines[2][kHintListLines][kHintLineSize] = {};
    DWORD m_dwLineCount[2] = {};
    DWORD m_dwShownCount[2] = {};
    float m_fSpare = 0.0f;
    float m_fHintShownTime = 0.0f;
    BYTE m_bNewObjective = 0;
    float m_fObjectiveAge = 0.0f;
    BYTE m_bObjectiveKey = 0, m_bHintKey = 0;
    BYTE m_bObjectiveOpen = 0;
    DWORD m_dwObjectiveKeyFrames = 0, m_dwHintKeyFrames = 0;
    DWORD m_dwFrameState = 0; // 0 unrolling, 1 open, 2 rolling up
    float m_fTitleX = 0.0f;
    float m_fUnroll = 0.0f;
    float m_fFrameX = 0.0f, m_fFrameY = 0.0f, m_fFrameW = 0.0f, m_fFrameH = 0.0f;
    BYTE m_bHintOpen = 0;
    BYTE m_bHintSelfOpened = 0;
    float m_fHintAge = 0.0f;
    float m_fHintLeft = 0.0f, m_fHintTop = 0.0f;

private:
    void Open();
    void PlaceFrame();
    bool Hidden(bool hintPart) const;
    void RenderHintFrame();
    void RenderTitle();
    void RenderBodyText();

    ERect m_BottomFrame, m_TopFrame;
};

extern CObjective Objective;

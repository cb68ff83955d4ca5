// Scripted conversations. Dialogues (scripts\dialogues\*.txt) are numbered voice lines
// spoken by up to three characters or by one engine object, six at a time, in 3D at the
// speaker with a label or subtitle lines; hero dialogues (scripts\hero_dialogues\*.txt)
// are 2D lines of the two heroes, one at a time. Names are global across files.
#pragma once

#include <cstdio>

#include "engine/ObjectRecord.h"

struct strPostac;
struct strSound;

struct strDialogueLine {
    char szId[64]; // the voice file's stem and, behind ">", its text key
    int iNumber;   // 0, 1, 2 ... in file order
    int iActor;    // the speaking actor, 0 to 2
    int iSpeaker;  // the actor that spoke it when it last played
    strDialogueLine* pOlder;
    strDialogueLine* pNewer; // the next line in file order
};

struct strDialogue {
    static constexpr float kDefaultRange = 2600.0f;

    char szName[64];
    strDialogueLine* pLines; // the line read last; its older links lead to line 0
    BYTE bRandom;
    BYTE bNoSubtitle;
    BYTE bHeroSubtitle;
    int iLineCount;
    char szOnEndActorPhase[3][64];
    char szOnEndAction[64];
    float fVolume;
    float fRange;
    strDialogue* pNext;
    strDialogue* pPrev;
};

struct strHeroDialogueLine {
    char szId[64];
    int iHero; // 0 or 1
    strHeroDialogueLine* pOlder;
    strHeroDialogueLine* pNewer;
};

struct strHeroDialogue {
    char szName[64];
    strHeroDialogueLine* pLines;
    char szOnEndAction[64];
    strHeroDialogue* pNext;
    strHeroDialogue* pPrev;
};

struct strActiveDialogue {
    BYTE bActive;
    strDialogue* pDialogue;
    strDialogueLine* pLine;
    strPostac* pActors[3];
    strSound* pVoice;
    HOBJECT hObject; // the speaking object; null for dialogues between characters
    float fPause;    // seconds left between two lines of a random dialogue
};

struct strActiveHeroDialogue {
    BYTE bActive;
    strHeroDialogue* pDialogue;
    strHeroDialogueLine* pLine;
    strSound* pVoice;
};

class CDialogue {
public:
    static constexpr int MAX_ACTIVE_DIALOGUES = 6;
    static constexpr int kRandomDraws = 48;
    static constexpr float kRandomPause = 3.0f;

    CDialogue() = default;
    CDialogue(const CDialogue&) = delete;
    CDialogue& operator=(const CDialogue&) = delete;

    // Reads both script folders.
    void OnEnterWorld();
    // Stops everything without end effects and frees every record.
    void OnExitWorld();
    void StartDialogue(const char* name, HOBJECT object);
    void StartDialogueWithActors(const char* name, strPostac* a0, strPostac* a1, strPostac* a2);
    void StartHeroDialogue(const char* name);
    // success: the end phases and the end action run.
    void StopDialogue(int slot, bool success);
    void StopHeroDialogue(bool success);
    void StopDialogueOfObject(HOBJECT object, bool success);
    void StopDialogueOfCharacter(strPostac* character, bool success);
    void StopAll();
    void Update();
    // Before rendering: slots that lost their dialogue or line are released.
    void UpdateSoundsAndListeners();
    void CacheDialogueVoices(const char* name);
    void CacheHeroDialogueVoices(const char* name);
    // The saved game's dialogue section: which dialogues run, with their actors or
    // object by name. Loaded dialogues start again from their first line.
    bool Save(FILE* file);
    bool Load(FILE* file);

    // --- Scripts ---
    void LoadDialogues();
    void LoadHeroDialogues();
    void LoadDialogue(const char* fileName);
    void LoadHeroDialogue(const char* fileName);
    void FreeAll();
    strDialogue* FindDialogue(const char* name) const;
    strHeroDialogue* FindHeroDialogue(const char* name) const;
    static strDialogueLine* FindLine(const strDialogue* dialogue, int number);

    strDialogue* m_pDialogues = nullptr;
    strHeroDialogue* m_pHeroDialogues = nullptr;
    strActiveDialogue m_ActiveDialogues[MAX_ACTIVE_DIALOGUES] = {};
    strActiveHeroDialogue m_ActiveHeroDialogue = {};

private:
    strDialogue* NewDialogue(const char* name);
    void NewDialogueLine(strDialogue* dialogue, const char* id, int actor);
    strHeroDialogue* NewHeroDialogue(const char* name);
    void NewHeroDialogueLine(strHeroDialogue* dialogue, const char* id, int hero);
    int FreeSlot() const;
    int ClaimSlot(strDialogue* dialogue);
    void StartFirstLine(int slot);
    void StartDialogueLine(int slot, strDialogueLine* line);
    bool ChooseRandomLine(int slot, strDialogueLine** line);
    strPostac* ChooseSpeaker(strActiveDialogue& active, strDialogueLine* line);
    void TurnListenersTo(const strActiveDialogue& active, strPostac* speaker);
    void ShowLineText(const strActiveDialogue& active, const strPostac* speaker, const char* text);
    void PlayLineVoice(strActiveDialogue& active, const strPostac* speaker, const char* id);
    void StartHeroDialogueLine(strHeroDialogueLine* line);
    void UpdateDialogue(int slot);
    void UpdateHeroDialogue();
    void StartTalkingHead(int slot);
    void StopTalkingHead(int slot);
};

extern CDialogue Dialogue;

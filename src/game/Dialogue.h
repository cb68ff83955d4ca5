// Stand-in for the dialogues: stopping the dialogue that plays on an object or in which
// a character takes part, and the game controller's calls.
#pragma once

#include <cstdio>

#include "engine/ObjectRecord.h"
#include "engine/StandInCalls.h"

struct strPostac;

class CDialogue {
public:
    void OnEnterWorld() { NoteStandInCall("CDialogue::OnEnterWorld"); }
    void OnExitWorld() { NoteStandInCall("CDialogue::OnExitWorld"); }
    void Update() {}
    void UpdateSoundsAndListeners() {}
    bool Save(FILE*) { NoteStandInCall("CDialogue::Save"); return true; }
    bool Load(FILE*) { NoteStandInCall("CDialogue::Load"); return true; }
    void StopAll() { NoteStandInCall("CDialogue::StopAll"); }
    void StopDialogueOfObject(HOBJECT h, int reserved);
    void StopDialogueOfCharacter(strPostac* character, int reserved);
    void StartDialogue(const char* name, HOBJECT object);
    void StartDialogueWithActors(const char* name, strPostac* a0, strPostac* a1, strPostac* a2);
    void StartHeroDialogue(const char* name);
    void CacheDialogueVoices(const char* name);
    void CacheHeroDialogueVoices(const char* name);
};

extern CDialogue Dialogue;

#include "game/Dialogue.h"

#include "characters/PostacMgr.h"
#include "engine/StandInCalls.h"

CDialogue Dialogue;

void CDialogue::StopDialogueOfObject(HOBJECT, int) {
    NoteStandInCall("CDialogue::StopDialogueOfObject");
}

void CDialogue::StopDialogueOfCharacter(strPostac* character, int) {
    NoteStandInCall("CDialogue::StopDialogueOfCharacter", character ? character->szName : nullptr);
}

void CDialogue::StartDialogue(const char* name, HOBJECT) {
    NoteStandInCall("CDialogue::StartDialogue", name);
}

void CDialogue::StartDialogueWithActors(const char* name, strPostac*, strPostac*, strPostac*) {
    NoteStandInCall("CDialogue::StartDialogueWithActors", name);
}

void CDialogue::StartHeroDialogue(const char* name) {
    NoteStandInCall("CDialogue::StartHeroDialogue", name);
}

void CDialogue::CacheDialogueVoices(const char*) {}

void CDialogue::CacheHeroDialogueVoices(const char*) {}

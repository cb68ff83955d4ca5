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

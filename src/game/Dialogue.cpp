#include "game/Dialogue.h"

#include "engine/StandInCalls.h"

CDialogue Dialogue;

void CDialogue::StopDialogueOfObject(HOBJECT, int) {
    NoteStandInCall("CDialogue::StopDialogueOfObject");
}

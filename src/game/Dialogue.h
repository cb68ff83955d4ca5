// Stand-in for the dialogues: stopping the dialogue that plays on an object or in which
// a character takes part.
#pragma once

#include "engine/ObjectRecord.h"

struct strPostac;

class CDialogue {
public:
    void StopDialogueOfObject(HOBJECT h, int reserved);
    void StopDialogueOfCharacter(strPostac* character, int reserved);
};

extern CDialogue Dialogue;

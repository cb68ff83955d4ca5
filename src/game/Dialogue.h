// Stand-in for the dialogues: stopping the dialogue that plays on an object.
#pragma once

#include "engine/ObjectRecord.h"

class CDialogue {
public:
    void StopDialogueOfObject(HOBJECT h, int reserved);
};

extern CDialogue Dialogue;

// Stand-in for the mini-game manager: dropping the mini-game of a deleted object.
#pragma once

#include "engine/ObjectRecord.h"

class MiniGameMgr {
public:
    void OnObjectDeleted(HOBJECT h);
    void Activate(HOBJECT h);
    void Create(HOBJECT h);
    bool IsSolved(HOBJECT h);
};

extern MiniGameMgr MiniGame;

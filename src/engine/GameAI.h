// The AI level scripts. For now only what the loading screen reads of the active
// level script, with no script ever active.
#pragma once

// One level script; only the fields the loading screen reads.
struct strai {
    char szLoadingScreen[128]; // picture shown while the world loads
    char szLevelTitle[128];    // the level's title, its text key already replaced
};

class EGameAI {
public:
    // The level script of the world being started, or null.
    const strai* GetActiveScript() const;
};

extern EGameAI GameAI;

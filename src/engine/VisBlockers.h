// Stand-in for the visibility blockers: the table of blockers with the objects they
// come from; no triangles are built yet.
#pragma once

#include "engine/ObjectRecord.h"

class EVisBlockers {
public:
    static constexpr int MAX_VISIBILITY_BLOCKERS = 50;

    void Clear();
    // Takes the first unused entry; false for null or when all entries are used.
    bool AddBlocker(HOBJECT h);

    struct Blocker {
        BYTE bUsed;
        HOBJECT hObject;
    };
    Blocker m_Blockers[MAX_VISIBILITY_BLOCKERS] = {};
    int m_iMaxBlockers = 0;
};

extern EVisBlockers VisBlockers;

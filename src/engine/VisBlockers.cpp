#include "engine/VisBlockers.h"

#include "app/Console.h"

EVisBlockers VisBlockers;

void EVisBlockers::Clear() {
    for (Blocker& blocker : m_Blockers) blocker = {};
    m_iMaxBlockers = 0;
}

bool EVisBlockers::AddBlocker(HOBJECT h) {
    if (!h) return false;
    for (int i = 0; i < MAX_VISIBILITY_BLOCKERS; ++i) {
        if (m_Blockers[i].bUsed) continue;
        if (i >= m_iMaxBlockers) m_iMaxBlockers = i + 1;
        m_Blockers[i] = {1, h};
        return true;
    }
    Console.Print("* VisBlockers * AddBlocker() * MAX_VISIBILITY_BLOCKERS exceeded!");
    return false;
}

// A meter a benchmark hangs in to time the work one part hands on to another (segment
// queries, path searches) apart from the caller's own: each piece of that work holds a
// HandedOnWork while it runs. Nothing is hung in while the game runs.
#pragma once

// Called with true when a piece starts and with false when it ends; pieces may nest.
using HandedOnWorkMark = void (*)(bool starting);
extern HandedOnWorkMark g_pHandedOnWork;

class HandedOnWork {
public:
    HandedOnWork() {
        if (g_pHandedOnWork) g_pHandedOnWork(true);
    }
    ~HandedOnWork() {
        if (g_pHandedOnWork) g_pHandedOnWork(false);
    }
    HandedOnWork(const HandedOnWork&) = delete;
    HandedOnWork& operator=(const HandedOnWork&) = delete;
};

#include "render/PaneCrashMgr.h"

#include "engine/StandInCalls.h"

CPaneCrashMgr PaneCrashMgr;

void CPaneCrashMgr::Start(HOBJECT h) {
    NoteStandInCall("CPaneCrashMgr::Start", h ? h->szName : nullptr);
}

#include "minigames/Strzelanie.h"

#include "engine/StandInCalls.h"

CStrzelanie Strzelanie;

void CStrzelanie::Init(const char* markerName) {
    NoteStandInCall("CStrzelanie::Init", markerName);
}

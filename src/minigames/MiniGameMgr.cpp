#include "minigames/MiniGameMgr.h"

#include "engine/StandInCalls.h"

MiniGameMgr MiniGame;

void MiniGameMgr::OnObjectDeleted(HOBJECT) {
    NoteStandInCall("MiniGameMgr::OnObjectDeleted");
}

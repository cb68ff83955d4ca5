#include "minigames/MiniGameMgr.h"

#include "engine/StandInCalls.h"

MiniGameMgr MiniGame;

void MiniGameMgr::OnObjectDeleted(HOBJECT) {
    NoteStandInCall("MiniGameMgr::OnObjectDeleted");
}

void MiniGameMgr::Activate(HOBJECT) {
    NoteStandInCall("MiniGameMgr::Activate");
}

void MiniGameMgr::Create(HOBJECT) {
    NoteStandInCall("MiniGameMgr::Create");
}

bool MiniGameMgr::IsSolved(HOBJECT) {
    return false;
}

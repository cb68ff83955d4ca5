#include "game/CutScene.h"

#include "engine/StandInCalls.h"

CCutScene CutScene;

void CCutScene::Start(const char* sceneName) {
    NoteStandInCall("CCutScene::Start", sceneName);
}

bool CCutScene::IsRunning() const {
    return bStandInRunning;
}

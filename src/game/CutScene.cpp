#include "game/CutScene.h"

CCutScene CutScene;

void CCutScene::Start(const char*) {}

bool CCutScene::IsRunning() const {
    return false;
}

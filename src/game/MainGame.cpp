#include "game/MainGame.h"

CMainGame MainGame;

void CMainGame::SwitchCharacterTo(int) {}

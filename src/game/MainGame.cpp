#include "game/MainGame.h"

CMainGame MainGame;

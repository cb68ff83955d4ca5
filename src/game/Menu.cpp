#include "game/Menu.h"

CMenu Menu;

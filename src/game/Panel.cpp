#include "game/Panel.h"

CPanel Panel;

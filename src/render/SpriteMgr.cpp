#include "render/SpriteMgr.h"

ESpriteMgr SpriteMgr;

#include "render/WorldExtras.h"

EGrass Grass;
EPaneBreaker PaneBreaker;
ERain Rain;

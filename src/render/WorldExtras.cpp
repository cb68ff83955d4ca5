#include "render/WorldExtras.h"

EGrass Grass;
EPaneBreaker PaneBreaker;
ELaserBeams LaserBeams;
ERain Rain;

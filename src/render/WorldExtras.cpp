/*
 * Defines the one global ELaserBeams object declared extern in the header.
 */
#include "render/WorldExtras.h"

ELaserBeams LaserBeams;

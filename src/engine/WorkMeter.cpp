/*
 * Defines the benchmark's hook; while null, HandedOnWork calls nothing.
 */
#include "engine/WorkMeter.h"

HandedOnWorkMark g_pHandedOnWork = nullptr;

/*
 * Holds the one list that the NoteStandInCall overloads append to.
 */
#include "engine/StandInCalls.h"

std::vector<std::string> g_StandInCalls;

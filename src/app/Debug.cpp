#include "app/Debug.h"

EDebug Debug;

// The counters are not kept yet.
void EDebug::AddAllocation(const char*) {}
void EDebug::RemoveAllocation(const char*) {}

// Debug counters: named counts of live heap blocks.
#pragma once

class EDebug {
public:
    void AddAllocation(const char* name);
    void RemoveAllocation(const char* name);
};

extern EDebug Debug;

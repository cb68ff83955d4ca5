// Debug counters: named counts of live heap blocks.
#pragma once

#include "platform/win/wintypes.h"

class EDebug {
public:
    void AddAllocation(const char* name);
    void RemoveAllocation(const char* name);

    // Bytes of local video memory, total and free (0 in the editor).
    DWORD GetTotalVideoMemory();
    DWORD GetFreeVideoMemory();
    // The free video memory right after the device is made.
    void RecordStartVideoMemory();

    DWORD m_dwStartFreeVideoMemory = 0;
};

extern EDebug Debug;

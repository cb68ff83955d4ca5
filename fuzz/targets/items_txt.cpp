// The item descriptions file read with one effect description known, looked up by name
// and by every weapon id, then freed.
#include <cstring>

#include "FuzzSupport.h"
#include "player/FX.h"
#include "player/ItemMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!FX.m_Cache[0].szName[0]) std::strcpy(FX.m_Cache[0].szName, "spark");
    qvfuzz::WriteInput("scripts\\items.txt", data, size);
    ItemMgr.ReadItems();
    for (const dsc* d = ItemMgr.m_pDescriptions; d; d = d->pNext) ItemMgr.FindDsc(d->szName);
    for (DWORD id = 0; id <= MAX_ROZNYCH_BRONI; ++id) ItemMgr.FindDscByUid(id);
    ItemMgr.FreeDescriptions();
    qvfuzz::ClearLogs();
    return 0;
}

#include "player/ItemMgr.h"

#include "app/Helpers.h"

CItemMgr ItemMgr;

void CItemMgr::SpawnItem(const char*, int) {}

dsc* CItemMgr::FindDsc(const char* name) {
    if (!name) return nullptr;
    for (dsc& d : m_Descs)
        if (StrCmpI(d.szName, name) == 0) return &d;
    return nullptr;
}

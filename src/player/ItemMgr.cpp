#include "player/ItemMgr.h"

CItemMgr ItemMgr;

void CItemMgr::SpawnItem(const char*, int) {}

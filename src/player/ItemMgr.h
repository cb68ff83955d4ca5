// The item manager. For now only the operation the console calls, doing nothing yet.
#pragma once

class CItemMgr {
public:
    // Gives the hero count items of the named description.
    void SpawnItem(const char* descriptionName, int count);
};

extern CItemMgr ItemMgr;

// The character manager. For now only the operation the console calls, doing nothing yet.
#pragma once

class CPostacMgr {
public:
    void RemoveDeadCharacters();
};

extern CPostacMgr PostacMgr;

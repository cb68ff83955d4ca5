#include "characters/PostacMgr.h"

CPostacMgr PostacMgr;

void CPostacMgr::RemoveDeadCharacters() {}

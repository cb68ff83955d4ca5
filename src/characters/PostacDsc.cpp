// Character descriptions: the description slots, their phase lists and the look-ups.
#include "characters/PostacMgr.h"

#include <new>

#include "app/Debug.h"
#include "app/Helpers.h"

namespace {

// Default values of a phase that differ from zero.
constexpr float kModObrotuDefault = 1.0f;

} // namespace

strPostacDsc* CPostacMgr::AllocDescription() {
    for (strPostacDsc& dsc : m_Dsc) {
        if (dsc.bUsed) continue;
        Debug.AddAllocation("strPostacDsc");
        dsc = strPostacDsc{};
        dsc.bUsed = 1;
        dsc.bBurst = 1;
        dsc.fHeadShotMultiplier = 10.0f;
        // Built-in phases: "_control_" ends up at the head of the list.
        if (strFaza* stick = AddFaza(&dsc)) CopyStr(stick->szName, sizeof stick->szName, "_Stick");
        if (strFaza* control = AddFaza(&dsc)) CopyStr(control->szName, sizeof control->szName, "_control_");
        return &dsc;
    }
    return nullptr;
}

strPostacDsc* CPostacMgr::FindDescription(const char* name) {
    if (!name) return nullptr;
    for (strPostacDsc& dsc : m_Dsc)
        if (dsc.bUsed && StrCmpI(dsc.szName, name) == 0) return &dsc;
    return nullptr;
}

strFaza* CPostacMgr::AddFaza(strPostacDsc* description) {
    if (!description) return nullptr;
    strFaza* faza = new (std::nothrow) strFaza{};
    if (!faza) return nullptr;
    Debug.AddAllocation("strFaza");
    faza->fModObrotu = kModObrotuDefault;
    faza->dwIndex = description->dwFazaCount++;
    faza->pNext = description->pFazy;
    if (description->pFazy) description->pFazy->pPrev = faza;
    description->pFazy = faza;
    return faza;
}

strFaza* CPostacMgr::FindFaza(strPostacDsc* description, const char* name) {
    if (!description || !name) return nullptr;
    for (strFaza* faza = description->pFazy; faza; faza = faza->pNext)
        if (StrCmpI(faza->szName, name) == 0) return faza;
    return nullptr;
}

// A character description file read after one that already opened a description with
// phases, every description and phase looked up by its name, then all freed.
#include "FuzzSupport.h"
#include "characters/PostacMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CPostacMgr* const mgr = new CPostacMgr;
    static const std::uint8_t kFirst[] = "postac first\nfaza stoi\nloop\nfaza bot_stoi\nbot\n";
    const std::string first = qvfuzz::WriteInput("scripts\\postacie\\a.txt", kFirst, sizeof kFirst - 1);
    const std::string name = qvfuzz::WriteInput("scripts\\postacie\\fuzz.txt", data, size);
    mgr->ParseDescriptionFile(first.c_str());
    mgr->ParseDescriptionFile(name.c_str());
    for (strPostacDsc& dsc : mgr->m_Dsc) {
        if (!dsc.bUsed) continue;
        mgr->FindDescription(dsc.szName);
        for (strFaza* faza = dsc.pFazy; faza; faza = faza->pNext) mgr->FindFaza(&dsc, faza->szName);
    }
    mgr->FreeDescriptions();
    qvfuzz::ClearLogs();
    return 0;
}

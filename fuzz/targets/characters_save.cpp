// The characters' section of a saved game read with the guard described and no world:
// the records whose description is known are made, the others dropped; all are deleted
// again afterwards.
#include <cstdio>

#include "FuzzSupport.h"
#include "app/SaveStream.h"
#include "characters/PostacMgr.h"
#include "platform/win/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CPostacMgr* const mgr = [] {
        static const std::uint8_t kGuard[] = "postac Guard\nfaza stoi\nloop\n";
        const std::string file = qvfuzz::WriteInput("scripts\\postacie.txt", kGuard, sizeof kGuard - 1);
        auto* m = new CPostacMgr;
        m->ParseDescriptionFile(file.c_str());
        return m;
    }();
    const std::string name = qvfuzz::WriteInput("save\\fuzz.sav", data, size);
    if (FILE* file = qvplat::FileOpen(name.c_str(), "rb")) {
        g_bSaveReadError = false;
        mgr->Load(file);
        std::fclose(file);
    }
    for (strPostac& p : mgr->m_Postacie)
        if (p.bUsed) mgr->DeleteCharacter(&p);
    qvfuzz::ClearLogs();
    return 0;
}

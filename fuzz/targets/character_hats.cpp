// The hat table read from scripts\character_hats.txt, then cleared.
#include "FuzzSupport.h"
#include "characters/PostacMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CPostacMgr* const mgr = new CPostacMgr;
    qvfuzz::WriteInput("scripts\\character_hats.txt", data, size);
    mgr->LoadHats();
    mgr->ClearHats();
    qvfuzz::ClearLogs();
    return 0;
}

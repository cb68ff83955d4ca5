// An effect file read into a cache that already holds one description, then the
// sub-effect links resolved and the result written back out.
#include <cstring>

#include "FuzzSupport.h"
#include "player/FX.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CFX* fx = new CFX; // the manager is large: one for the process
    fx->m_Cache[0].Reset(); // only the first two slots are ever used here
    fx->m_Cache[1].Reset();
    std::strcpy(fx->m_Cache[0].szName, "smoke");
    std::string name = qvfuzz::WriteInput("afx\\fuzz.afx", data, size);
    fx->LoadAFX(name.c_str());
    fx->ResolveSubEffects();
    fx->FindFXDesc("fuzz");
    fx->WriteAFX("afx\\written.afx", 1);
    qvfuzz::ClearLogs();
    return 0;
}

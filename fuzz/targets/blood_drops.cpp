// The blood-drop texture lists: the same bytes as the drops and as the stains.
#include "FuzzSupport.h"
#include "player/FX.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CFX* fx = new CFX; // the manager is large: one for the process
    qvfuzz::WriteInput("scripts\\BloodDrops.txt", data, size);
    qvfuzz::WriteInput("scripts\\BloodDropsOF.txt", data, size);
    fx->LoadBloodDrops();
    qvfuzz::ClearLogs();
    return 0;
}

// A radio definition file, read after one that already defined a radio.
#include "FuzzSupport.h"
#include "audio/Radio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string name = qvfuzz::WriteInput("scripts\\radio\\fuzz.txt", data, size);
    ERadio radio;
    radio.AddDefinition("first");
    radio.LoadFile(name.c_str());
    for (strRadio* r = radio.m_pRadios; r; r = r->pNext) radio.FindDefinition(r->szName);
    radio.StopAll();
    qvfuzz::ClearLogs();
    return 0;
}

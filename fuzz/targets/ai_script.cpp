// An AI script file parsed into the script table, then the table cleared.
#include "FuzzSupport.h"
#include "app/Console.h"
#include "engine/GameAI.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = qvfuzz::WriteInput("scripts\\ai\\fuzz.txt", data, size);
    GameAI.ParseScript(name.c_str());
    GameAI.ClearScripts();
    GameAI.ClearZmienne();
    Console.DeleteVariables();
    qvfuzz::ClearLogs();
    return 0;
}

// The text-key table read from a file, then a line expanded through it.
#include <cstring>

#include "FuzzSupport.h"
#include "app/TextMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string name = qvfuzz::WriteInput("scripts\\text_keys.txt", data, size);
    ETextMgr table;
    table.Init(name.c_str());
    char line[64] = ">GameName >a >b";
    table.ExpandKeys(line, sizeof line);
    table.GetText(">GameName");
    qvfuzz::ClearLogs();
    return 0;
}

// The on-screen display's and the objectives' sections of a saved game: the 38-byte
// display section, then the objective title line, the two hint lists and their counts.
#include <cstdio>

#include "FuzzSupport.h"
#include "app/SaveStream.h"
#include "game/Objective.h"
#include "game/Panel.h"
#include "platform/win/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = qvfuzz::WriteInput("save\\fuzz.sav", data, size);
    if (FILE* file = qvplat::FileOpen(name.c_str(), "rb")) {
        g_bSaveReadError = false;
        Panel.Load(file);
        Objective.Load(file);
        std::fclose(file);
    }
    // What a load leaves must still lay out and wrap: the active list's last lines.
    char title[256];
    Objective.FormatTitle(title, sizeof title);
    Objective.SetText("IH20");
    Objective.Clear();
    qvfuzz::ClearLogs();
    return 0;
}

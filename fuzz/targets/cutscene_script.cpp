// A cut-scene script, read after one that already defined a scene with a phase.
#include "FuzzSupport.h"
#include "game/CutScene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t kFirst[] = "scene first\nphase p1\ntime 1\n";
    std::string first = qvfuzz::WriteInput("scripts\\cutscenes\\a.txt", kFirst, sizeof kFirst - 1);
    std::string name = qvfuzz::WriteInput("scripts\\cutscenes\\fuzz.txt", data, size);
    CCutScene scenes;
    scenes.ParseScript(first.c_str());
    scenes.ParseScript(name.c_str());
    for (strscene* s = scenes.Scenes(); s; s = s->pNext) scenes.FindPhase(s, s->szFirstPhase);
    scenes.FreeScripts();
    qvfuzz::ClearLogs();
    return 0;
}

// A dialogue script and a hero dialogue script, each read after one that already defined
// a record of its kind, then every dialogue looked up and its lines walked.
#include "FuzzSupport.h"
#include "game/Dialogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t kFirst[] = "dialogue first\nactor0 D01\n";
    static const std::uint8_t kFirstHero[] = "hero_dialogue first\nhero0 HD01\n";
    qvfuzz::WriteInput("scripts\\dialogues\\a_first.txt", kFirst, sizeof kFirst - 1);
    qvfuzz::WriteInput("scripts\\hero_dialogues\\a_first.txt", kFirstHero, sizeof kFirstHero - 1);
    qvfuzz::WriteInput("scripts\\dialogues\\fuzz.txt", data, size);
    qvfuzz::WriteInput("scripts\\hero_dialogues\\fuzz.txt", data, size);
    CDialogue dialogues;
    dialogues.LoadDialogues();
    dialogues.LoadHeroDialogues();
    for (strDialogue* d = dialogues.m_pDialogues; d; d = d->pNext)
        for (int n = 0; n < d->iLineCount; ++n) CDialogue::FindLine(dialogues.FindDialogue(d->szName), n);
    for (strHeroDialogue* d = dialogues.m_pHeroDialogues; d; d = d->pNext) dialogues.FindHeroDialogue(d->szName);
    dialogues.FreeAll();
    qvfuzz::ClearLogs();
    return 0;
}

/*
 * Plays scripted conversations: several ordinary dialogues at once, each spoken by characters or
 * by an object, and one hero dialogue beside them. Entering a world reads the script folders into
 * linked lists; leaving it stops playback and frees them. Starting a dialogue finds its record by
 * name, claims a slot and starts a line, which shows the text and creates the voice. Update polls
 * the running voices and, once one is silent, moves on to the next line or ends the dialogue. Only
 * an end reported as success runs the end phases and the end action.
 */
#include "game/Dialogue.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/SaveStream.h"
#include "app/Settings.h"
#include "app/TextMgr.h"
#include "audio/SoundMgr.h"
#include "characters/PostacMgr.h"
#include "engine/Engine.h"
#include "game/Panel.h"
#include "platform/win/paths.h"
#include "platform/win/random.h"
#include "player/Player.h"

CDialogue Dialogue;

namespace {

constexpr int kDialogueLineChars = 256;
constexpr const char* kFaceTalking = "glowa_gada";
constexpr const char* kFaceSilent = "glowa_nie_gada";
constexpr double kHeroFaceBlend = 0.2;
constexpr float kBehindRangeFactor = 0.001f; // a character's voice out of range stays faintly audible

// The caller builds the whole message before the debug level is tested, so any pointer used in it
// must be valid even when Debug is 0.
void DialogueDebug(const std::string& text) {
    if (g_Settings.Debug > 0) Console.Print(text.c_str());
}

// Blocks the start of dialogues and of hero lines. Ordinary dialogues that already run are not
// held back by it and go on to their next line.
bool GameStopped() {
    return g_PlayerState.m_bDead || g_PlayerState.m_bGameOver;
}

// The first existing voice file of a line among the shared voice folders; the last
// folder is taken when none has it.
std::string SharedVoiceFileOf(const char* id) {
    char file[MAX_PATH];
    for (const char* folder : {"voices\\other\\%s.wav", "voices\\Rovu\\%s.wav"}) {
        std::snprintf(file, sizeof file, folder, id);
        if (FileExists(file)) return file;
    }
    // This path is returned without a test, so a caller that needs an existing file must check it,
    // as CacheVoicesOf does.
    std::snprintf(file, sizeof file, "voices\\Dazar\\%s.wav", id);
    return file;
}

// A line's voice: the speaker's own take first (an object has none), then the shared
// folders.
std::string VoiceFileOf(const strPostac* speaker, const char* id) {
    // The last argument is true only for a real character; it is false for an object, which has no
    // speaker, and for the hero's marker. A path that comes back is still tested on disk before it
    // wins over the shared folders.
    const std::string own = PostacMgr.FindVoiceFile(speaker, id, speaker && !speaker->bFakeHero);
    return !own.empty() && FileExists(own.c_str()) ? own : SharedVoiceFileOf(id);
}

// The text key is the line's id with a leading '>', so the id "abc" is looked up as ">abc". The
// buffer holds ids of up to 78 characters; longer ones are cut.
const char* LineText(const char* id) {
    char key[80];
    std::snprintf(key, sizeof key, ">%s", id);
    return TextMgr.GetText(key);
}

// Lists a script folder and hands each file name to the reader; names shorter than four
// characters, hidden names and folders are skipped.
template <typename Reader> void LoadFolder(const char* pattern, Reader read) {
    for (const qvplat::DirEntry& entry : qvplat::ListDirectory(pattern)) {
        if (entry.isDirectory || entry.name.empty() || entry.name[0] == '.' || entry.name.size() < 4) continue;
        read(entry.name.c_str());
    }
}

// Reads a script of the folder line by line, with the console lines for a missing or
// unreadable file: each line goes to the handler with its trimmed parameter.
template <typename Handler> void ReadDialogueScript(const char* folder, const char* fileName, Handler handle) {
    char path[MAX_PATH];
    std::snprintf(path, sizeof path, "%s\\%s", folder, fileName);
    if (!FileExists(path)) {
        Console.Print3("File ", path, "does not exist!");
        return;
    }
    FILE* file = qvplat::FileOpen(path, "rt");
    if (!file) {
        Console.Print2("Failed to read ", path);
        return;
    }
    // One byte larger than the count given to ReadLine. The next read overwrites the buffer, so a
    // handler must copy whatever it keeps from a line.
    char line[kDialogueLineChars + 1];
    while (ReadLine(file, line, kDialogueLineChars)) handle(line, GetParam(line));
    std::fclose(file);
}

// A record at the head of its list.
template <typename Record> Record* PushRecord(Record** list, const char* name) {
    // The braces start members without an initialiser of their own at zero or null, which the list
    // links and the flags rely on.
    auto* record = new Record{};
    CopyStr(record->szName, sizeof record->szName, name);
    record->pNext = *list;
    // The old head gets its back link here; the new head's own pPrev stays null.
    if (*list) (*list)->pPrev = record;
    *list = record;
    return record;
}

// A line after the newest of its record, trailing blanks removed from its id.
template <typename Line> Line* PushLine(Line** newest, const char* id) {
    auto* line = new Line{};
    CopyStr(line->szId, sizeof line->szId, id);
    // The id becomes part of a voice file name and of a text key, so a trailing blank left in it
    // would make both lookups search for another name.
    TrimRight(line->szId);
    // The record points at its newest line, pOlder leads back to the first and pNewer leads
    // forward in script order. After lines a, b and c, pLines is c, c's pOlder is b and a's pNewer
    // is b. Playback follows pNewer.
    line->pOlder = *newest;
    if (*newest) (*newest)->pNewer = line;
    *newest = line;
    return line;
}

// Moves each head on before deleting what it pointed to, so both the line lists and the record
// list end at null. Active slots hold pointers to these records and lines, so playback must be
// stopped first.
template <typename Record> void FreeRecords(Record** list) {
    while (Record* record = *list) {
        *list = record->pNext;
        while (auto* line = record->pLines) {
            record->pLines = line->pOlder;
            delete line;
        }
        delete record;
    }
}

// Each line's voice in the sound cache, when one of the shared voice folders has it.
template <typename Record> void CacheVoicesOf(const Record* record) {
    // An unknown name reaches this as null from the find methods and simply caches nothing.
    if (!record) return;
    for (const auto* line = record->pLines; line; line = line->pOlder) {
        // No speaker is given here, so a character's own take of the line is not looked up.
        const std::string file = SharedVoiceFileOf(line->szId);
        if (FileExists(file.c_str())) Engine.PreloadResource(file.c_str(), PRELOAD_SOUND);
    }
}

// Ignores case and searches from the newest record, so of two records with the same name the one
// read later is found. A null name gives null.
template <typename Record> Record* FindByName(Record* list, const char* name) {
    if (!name) return nullptr;
    for (Record* r = list; r; r = r->pNext)
        if (StrCmpI(r->szName, name) == 0) return r;
    return nullptr;
}

// Walks pOlder to its end, since a record keeps no pointer to its first line. An empty list gives
// null.
template <typename Line> Line* FirstLine(Line* newest) {
    Line* line = newest;
    while (line && line->pOlder) line = line->pOlder;
    return line;
}

// The characters that stand for the hero speaking a hero dialogue's line talk; the others
// that talked fall silent. Faces of hero 0's characters have their own animations.
void SetHeroFaces(int hero) {
    for (strPostac& c : PostacMgr.m_Postacie) {
        if (!c.bUsed || c.bDead) continue;
        const bool speaks = (hero == 0 && c.bHero0Char) || (hero == 1 && c.bHero1Char);
        // A character that neither speaks now nor spoke before keeps its face, so unrelated
        // characters are not disturbed on every line.
        if (!speaks && !c.bTalking2) continue;
        // A character marked for both heroes uses the common face animations, not the ones with
        // the "h_" prefix.
        const bool ownFaces = c.bHero0Char && !c.bHero1Char;
        const char* face = speaks ? (ownFaces ? "h_glowa_gada" : kFaceTalking)
                                  : (ownFaces ? "h_glowa_nie_gada" : kFaceSilent);
        EEngine::SetModelAnimFace(c.pModel, face, true, kHeroFaceBlend);
        // Remembers who talked, so that the next line can silence them. If hero 0 speaks and then
        // hero 1, a character marked only for hero 0 is set talking by the first call and silent
        // by the second.
        c.bTalking2 = speaks;
    }
}

// The face of a dialogue's speaker or listener; the hero's marker keeps its own.
void SetTalking(strPostac* actor, bool talking) {
    // Absent actors are accepted, so callers can pass an actor slot without testing it.
    if (!actor || actor->bFakeHero) return;
    EEngine::SetModelAnimFace(actor->pModel, talking ? kFaceTalking : kFaceSilent, true, 0.0);
    actor->bTalking = talking;
}

} // namespace

// --- World hooks ---

void CDialogue::OnEnterWorld() {
    // Records are added to whatever the lists already hold, so OnExitWorld has to empty them
    // between two worlds or each script would be stored twice.
    LoadDialogues();
    LoadHeroDialogues();
}

// Stopping comes first so that no slot is left with a pointer into the records that FreeAll
// deletes. StopAll reports no success, so leaving a world runs no end action.
void CDialogue::OnExitWorld() {
    StopAll();
    FreeAll();
}

// --- Scripts ---

void CDialogue::LoadDialogues() {
    LoadFolder("scripts\\dialogues\\*.txt", [this](const char* name) { LoadDialogue(name); });
}

void CDialogue::LoadHeroDialogues() {
    LoadFolder("scripts\\hero_dialogues\\*.txt", [this](const char* name) { LoadHeroDialogue(name); });
}

// The record being filled is the head of the list, so a setting or an actor line applies to the
// latest "dialogue" line read. Lines that come before the very first dialogue are ignored.
void CDialogue::LoadDialogue(const char* fileName) {
    ReadDialogueScript("scripts\\dialogues", fileName, [this](const char* line, const char* param) {
        if (IsKeyword(line, "dialogue")) {
            NewDialogue(param);
            return;
        }
        strDialogue* d = m_pDialogues;
        if (!d) return;
        if (IsKeyword(line, "random")) {
            d->bRandom = 1;
        } else if (IsKeyword(line, "no_subtitle")) {
            d->bNoSubtitle = 1;
        } else if (IsKeyword(line, "hero_subtitle")) {
            d->bHeroSubtitle = 1;
        } else if (IsKeyword(line, "volume")) {
            // Text that is not a number gives 0, which StartDialogue refuses with a console
            // message.
            d->fVolume = float(std::atof(param));
        } else if (IsKeyword(line, "range")) {
            d->fRange = float(std::atof(param));
        } else if (IsKeyword(line, "on_end_action")) {
            CopyStr(d->szOnEndAction, sizeof d->szOnEndAction, param);
        } else {
            // The keywords are built from the actor number: for actor 1 they are
            // "on_end_actor1_phase" and "actor1". That number becomes the line's actor and the
            // index of the end phase.
            for (int actor = 0; actor < 3; ++actor) {
                char key[32];
                std::snprintf(key, sizeof key, "on_end_actor%i_phase", actor);
                if (IsKeyword(line, key)) CopyStr(d->szOnEndActorPhase[actor], sizeof d->szOnEndActorPhase[0], param);
                std::snprintf(key, sizeof key, "actor%i", actor);
                if (IsKeyword(line, key)) NewDialogueLine(d, param, actor);
            }
        }
    });
}

// Works like LoadDialogue on the other list. The keyword fixes the hero number of the line, which
// later selects the characters whose faces move.
void CDialogue::LoadHeroDialogue(const char* fileName) {
    ReadDialogueScript("scripts\\hero_dialogues", fileName, [this](const char* line, const char* param) {
        if (IsKeyword(line, "hero_dialogue")) {
            NewHeroDialogue(param);
            return;
        }
        strHeroDialogue* d = m_pHeroDialogues;
        if (!d) return;
        if (IsKeyword(line, "on_end_action"))
            CopyStr(d->szOnEndAction, sizeof d->szOnEndAction, param);
        else if (IsKeyword(line, "hero0"))
            NewHeroDialogueLine(d, param, 0);
        else if (IsKeyword(line, "hero1"))
            NewHeroDialogueLine(d, param, 1);
    });
}

// The defaults are set before the rest of the block is read, so a "volume" or "range" line
// replaces them and a script without one still has a usable value.
strDialogue* CDialogue::NewDialogue(const char* name) {
    strDialogue* d = PushRecord(&m_pDialogues, name);
    d->fVolume = 1.0f;
    d->fRange = strDialogue::kDefaultRange;
    return d;
}

// Numbers run from 0 without gaps in script order, so every number below iLineCount finds a line;
// the random draw depends on this. iSpeaker starts as the scripted actor and is written again each
// time a speaker is chosen.
void CDialogue::NewDialogueLine(strDialogue* dialogue, const char* id, int actor) {
    strDialogueLine* line = PushLine(&dialogue->pLines, id);
    line->iNumber = dialogue->iLineCount++;
    line->iActor = line->iSpeaker = actor;
}

strHeroDialogue* CDialogue::NewHeroDialogue(const char* name) {
    return PushRecord(&m_pHeroDialogues, name);
}

void CDialogue::NewHeroDialogueLine(strHeroDialogue* dialogue, const char* id, int hero) {
    PushLine(&dialogue->pLines, id)->iHero = hero;
}

void CDialogue::FreeAll() {
    FreeRecords(&m_pDialogues);
    FreeRecords(&m_pHeroDialogues);
}

strDialogue* CDialogue::FindDialogue(const char* name) const {
    return FindByName(m_pDialogues, name);
}

strHeroDialogue* CDialogue::FindHeroDialogue(const char* name) const {
    return FindByName(m_pHeroDialogues, name);
}

// Searches from the newest line back; a number outside the dialogue gives null, which callers have
// to handle.
strDialogueLine* CDialogue::FindLine(const strDialogue* dialogue, int number) {
    if (!dialogue) return nullptr;
    for (strDialogueLine* line = dialogue->pLines; line; line = line->pOlder)
        if (line->iNumber == number) return line;
    return nullptr;
}

// --- Starting ---

int CDialogue::FreeSlot() const {
    for (int slot = 0; slot < MAX_ACTIVE_DIALOGUES; ++slot)
        if (!m_ActiveDialogues[slot].bActive) return slot;
    return -1;
}

// Speaks a dialogue from an object. An unknown name returns early and leaves the object's present
// dialogue running, while a bad volume or range is noticed only after that dialogue has been
// stopped.
void CDialogue::StartDialogue(const char* name, HOBJECT object) {
    if (!name || !name[0] || !object || !object->bUsed || GameStopped()) return;
    strDialogue* dialogue = FindDialogue(name);
    if (!dialogue) {
        Console.Print3("Dialogue ", name, " NOT found!");
        return;
    }
    // Done before a slot is claimed, so the slot of the object's old dialogue can be used again
    // even when all the others are taken.
    StopDialogueOfObject(object, false);
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(dialogue->fVolume > 0.0f)) {
        Console.Print("Error! Dialogue Volume must be positive!");
        return;
    }
    if (!(dialogue->fRange > 0.0f)) {
        Console.Print("Error! Dialogue Range must be positive!");
        return;
    }
    const int slot = ClaimSlot(dialogue);
    if (slot < 0) return;
    // The object handle is what marks this as an object's dialogue; the three actor pointers stay
    // null.
    m_ActiveDialogues[slot].hObject = object;
    DialogueDebug(std::string("Start dialogue ") + name);
    DialogueDebug(std::string("Object: ") + object->szName);
    StartFirstLine(slot);
}

// A dialogue that names a dead actor prints a line for each and does not start.
void CDialogue::StartDialogueWithActors(const char* name, strPostac* a0, strPostac* a1, strPostac* a2) {
    // Only actor 0 is required. StartDialogueLine and ChooseSpeaker rely on it being there
    // whenever the slot has no object.
    if (!name || !a0 || GameStopped()) return;
    strPostac* actors[3] = {a0, a1, a2};
    // Ends what the actors are saying before anything else is checked, so their old dialogues stop
    // even if this one turns out to be missing or cannot start.
    for (strPostac* actor : actors) StopDialogueOfCharacter(actor, false);
    bool anyDead = false;
    for (strPostac* actor : actors) {
        if (!actor || !actor->bDead) continue;
        Console.Print3("Dialogue halted - ", actor->szName, " is dead!");
        anyDead = true;
    }
    if (anyDead) return;
    strDialogue* dialogue = FindDialogue(name);
    if (!dialogue) {
        Console.Print3("Dialogue ", name, " NOT found!");
        return;
    }
    const int slot = ClaimSlot(dialogue);
    if (slot < 0) return;
    for (int i = 0; i < 3; ++i) m_ActiveDialogues[slot].pActors[i] = actors[i];
    DialogueDebug(std::string("Start dialogue ") + name);
    for (int i = 0; i < 3; ++i)
        if (actors[i]) DialogueDebug("Actor" + std::to_string(i) + " == " + actors[i]->szName);
    StartFirstLine(slot);
}

// The first free slot, cleared and given the dialogue; -1 with its console line when
// all six play.
int CDialogue::ClaimSlot(strDialogue* dialogue) {
    const int slot = FreeSlot();
    if (slot < 0) {
        Console.Print("MAX_ACTIVE_DIALOGUES used!");
        return -1;
    }
    strActiveDialogue& active = m_ActiveDialogues[slot];
    // Clears everything left from the slot's last dialogue, including fPause, which StopDialogue
    // does not reset. A null pLine also tells the random draws that nothing has been spoken yet.
    active = strActiveDialogue{};
    active.bActive = 1;
    active.pDialogue = dialogue;
    return slot;
}

// A dialogue without lines keeps its slot until the next update or pre-render pass
// releases it.
void CDialogue::StartFirstLine(int slot) {
    const strDialogue* dialogue = m_ActiveDialogues[slot].pDialogue;
    DialogueDebug("Przypisuje dialog do slotu " + std::to_string(slot));
    if (!dialogue->pLines) {
        Console.Print3("Dialog ", dialogue->szName, " nie ma linii!");
        return;
    }
    StartDialogueLine(slot, FindLine(dialogue, 0));
}

// --- Playing a line ---

bool CDialogue::ChooseRandomLine(int slot, strDialogueLine** line) {
    strActiveDialogue& active = m_ActiveDialogues[slot];
    DialogueDebug("Losuje kwestie.");
    for (int draw = 0; draw < kRandomDraws; ++draw) {
        const int count = active.pDialogue->iLineCount;
        // The count is tested first because a remainder by zero is undefined.
        strDialogueLine* drawn = count > 0 ? FindLine(active.pDialogue, qvplat::Rand() % count) : nullptr;
        if (!drawn || drawn == active.pLine) continue;
        *line = drawn;
        return true;
    }
    Console.Print("FATAL: NIE znaleziono nowej linii!");
    StopDialogue(slot, false);
    return false;
}

// The speaker of a line: its own actor in order, or for a random dialogue a drawn actor
// other than the one who spoke last; when no draw succeeds, actor 0.
strPostac* CDialogue::ChooseSpeaker(strActiveDialogue& active, strDialogueLine* line) {
    strPostac** actors = active.pActors;
    if (!active.pDialogue->bRandom) {
        DialogueDebug("Nie jest losowy, wybieram kwestie");
        // Actor 0 speaks for an actor 1 or 2 that was not given, so the speaker is not null here.
        strPostac* speaker = actors[0];
        if (line->iActor == 1 && actors[1]) speaker = actors[1];
        if (line->iActor == 2 && actors[2]) speaker = actors[2];
        line->iSpeaker = line->iActor;
        DialogueDebug(std::string("Kwestia aktora ") + speaker->szName);
        return speaker;
    }
    const int n = 1 + (actors[1] ? 1 : 0) + (actors[2] ? 1 : 0);
    for (int draw = 0; draw < kRandomDraws; ++draw) {
        const int k = qvplat::Rand() % n;
        if (!actors[k]) continue;
        // active.pLine is still the previous line at this point, and ChooseRandomLine has made
        // sure that the new line is a different record. Writing iSpeaker to the new line therefore
        // does not disturb the value compared here. If actor 1 spoke last, a draw of 1 is
        // rejected.
        if (!active.pLine || k != active.pLine->iSpeaker) {
            line->iSpeaker = k;
            return actors[k];
        }
    }
    // A lone actor reaches this from its second line on: the only possible draw is 0, which is
    // also the last speaker, so it goes on speaking.
    line->iSpeaker = 0;
    return actors[0];
}

// Starts a line in an active slot. The order matters: line and speaker are chosen while
// active.pLine still holds the previous line, then text and voice are started, and only then is
// pLine replaced.
void CDialogue::StartDialogueLine(int slot, strDialogueLine* line) {
    if (slot < 0 || slot >= MAX_ACTIVE_DIALOGUES || !m_ActiveDialogues[slot].bActive) return;
    strActiveDialogue& active = m_ActiveDialogues[slot];
    DialogueDebug("Start Dialogue Line dla i == " + std::to_string(slot));
    if (!active.pDialogue) {
        Console.Print("StartDialogueLine NIE MA pDialogue");
        return;
    }
    const bool onObject = active.hObject != nullptr;
    // A null line is allowed only for a random dialogue between actors, which draws its own. In an
    // object's dialogue it means the end, even with the random flag set.
    if (!line && (!active.pDialogue->bRandom || onObject)) {
        DialogueDebug("Starting dialogue line for pLine == NULL - stopping dialogue " + std::to_string(slot));
        StopDialogue(slot, false);
        return;
    }
    strPostac* speaker = nullptr;
    if (!onObject) {
        // A failed draw has already stopped the dialogue and cleared the slot, so nothing of it
        // may be used after this return.
        if (active.pDialogue->bRandom && !ChooseRandomLine(slot, &line)) return;
        speaker = ChooseSpeaker(active, line);
        TurnListenersTo(active, speaker);
    }
    const char* text = LineText(line->szId);
    if (!active.pDialogue->bNoSubtitle) ShowLineText(active, speaker, text);
    PlayLineVoice(active, speaker, line->szId);
    active.pLine = line;
    // Must follow the assignment of pLine, because the talking head is found through pLine's
    // iSpeaker.
    if (!onObject) StartTalkingHead(slot);
}

// The speaker looks ahead; every other actor turns its head to it.
void CDialogue::TurnListenersTo(const strActiveDialogue& active, strPostac* speaker) {
    for (strPostac* actor : active.pActors) {
        if (actor == speaker)
            PostacMgr.StopLookAt(actor);
        else if (actor)
            PostacMgr.LookAtCharacter(actor, speaker);
    }
}

// Range is tested once, when the line starts, so walking closer later does not bring up its text.
// The hero's marker is shown at any distance.
void CDialogue::ShowLineText(const strActiveDialogue& active, const strPostac* speaker, const char* text) {
    const float range = active.pDialogue->fRange;
    if (!speaker) {
        if (active.hObject->fCameraDistance < range) Panel.ShowSubtitle(text, nullptr);
        return;
    }
    const float distance = speaker->fDistToCamera;
    if (distance < range || speaker->bFakeHero) {
        // A null character asks the panel for a plain subtitle; otherwise the text belongs to the
        // speaker, whose label StopTalkingHead removes later.
        const bool asSubtitle = speaker->bFakeHero || active.pDialogue->bHeroSubtitle;
        Panel.ShowSubtitle(text, asSubtitle ? nullptr : const_cast<strPostac*>(speaker));
    } else {
        DialogueDebug("Poza zasiegiem: " + std::to_string(distance));
    }
    DialogueDebug(std::string("Linia: ") + text);
}

// The voice is set once per line: 3D at the speaker with a factor by its distance from
// the camera, or 2D for the hero's own marker character.
void CDialogue::PlayLineVoice(strActiveDialogue& active, const strPostac* speaker, const char* id) {
    // The previous line's voice is released before a new one takes its place, so a slot holds one
    // voice at a time.
    SoundMgr.Stop(active.pVoice);
    SoundMgr.DeleteSound(active.pVoice);
    active.pVoice = nullptr;
    const std::string file = VoiceFileOf(speaker, id);
    const float range = active.pDialogue->fRange;
    float factor = 1.0f;
    if (!speaker) {
        // Falls in a straight line from 1 at the camera to 0 at the range. With a range of 1000, a
        // distance of 250 gives 0.75, and 1200 gives -0.2, which is raised to 0. StartDialogue has
        // already refused a range that is not positive.
        factor = (range - active.hObject->fCameraDistance) / range;
        if (factor < 0.0f) factor = 0.0f;
        active.pVoice = SoundMgr.CreateSound3DAt(file.c_str(), &active.hObject->vPos, range, true, false);
    } else if (!speaker->bFakeHero) {
        factor = (range - speaker->fDistToCamera) / range;
        // Here a distance beyond the range ends at 0.001 instead of the 0 used for objects.
        if (factor < 0.0f) factor = kBehindRangeFactor;
        active.pVoice = SoundMgr.CreateSound3DAt(file.c_str(), &speaker->vEyePos, range, true, false);
    } else {
        active.pVoice = SoundMgr.CreateSound2D(file.c_str());
        SoundMgr.PlaySound(active.pVoice, false);
    }
    // Without a sound there is nothing to mark or to set a volume on; the line still counts as
    // started.
    if (!active.pVoice) return;
    active.pVoice->bVoice = 1;
    SoundMgr.SetVolumeFactor(active.pVoice, factor);
}

void CDialogue::StartTalkingHead(int slot) {
    if (slot < 0 || slot >= MAX_ACTIVE_DIALOGUES) return;
    const strActiveDialogue& active = m_ActiveDialogues[slot];
    if (!active.bActive || !active.pLine) return;
    SetTalking(active.pActors[active.pLine->iSpeaker], true);
}

void CDialogue::StopTalkingHead(int slot) {
    if (slot < 0 || slot >= MAX_ACTIVE_DIALOGUES) return;
    const strActiveDialogue& active = m_ActiveDialogues[slot];
    if (!active.bActive || !active.pLine) return;
    strPostac* speaker = active.pActors[active.pLine->iSpeaker];
    // The marker's text was shown as a subtitle and its face was never changed, so there is
    // nothing to undo.
    if (!speaker || speaker->bFakeHero) return;
    SetTalking(speaker, false);
    Panel.RemoveLabel(speaker);
}

// --- Per frame ---

void CDialogue::Update() {
    for (int slot = 0; slot < MAX_ACTIVE_DIALOGUES; ++slot)
        if (m_ActiveDialogues[slot].bActive) UpdateDialogue(slot);
    if (m_ActiveHeroDialogue.bActive) UpdateHeroDialogue();
}

void CDialogue::UpdateDialogue(int slot) {
    strActiveDialogue& active = m_ActiveDialogues[slot];
    if (!active.pDialogue) {
        DialogueDebug("UpdateDialogue - pDialogue==0 for i == " + std::to_string(slot));
        StopDialogue(slot, false);
        return;
    }
    if (!active.pLine) {
        DialogueDebug("UpdateDialogue - pDialogueLine==0 for i == " + std::to_string(slot));
        StopDialogue(slot, false);
        return;
    }
    // The voice alone sets the length of a line; no reading time is counted for the text.
    if (SoundMgr.IsPlaying(active.pVoice)) return;
    // Has to run while pLine is still the finished line, since that names the speaker to silence.
    StopTalkingHead(slot);
    strDialogueLine* next = active.pLine->pNewer;
    // Success comes only from the last line of a dialogue that is not random. A random one passes
    // this test and is never ended with success here.
    if (!next && !active.pDialogue->bRandom) {
        DialogueDebug("End of dialogue, i == " + std::to_string(slot));
        StopDialogue(slot, true);
        return;
    }
    if (active.pDialogue->bRandom) {
        // The first frame after the voice ends sets the pause, and later frames count it down.
        // With a pause of 1.0 and frames of 0.4 it goes 1.0, 0.6, 0.2, -0.2, and the next line
        // starts on the fourth frame. The value left is not positive, so the following line's end
        // sets the pause afresh.
        if (active.fPause <= 0.0f) {
            active.fPause = kRandomPause;
            return;
        }
        active.fPause -= Engine.fFrameTime;
        if (active.fPause > 0.0f) return;
    }
    strPostac* speaker = active.pActors[active.pLine->iSpeaker];
    // Tested only between lines, so a speaker that starts walking finishes the present one. The
    // last line of an ordinary dialogue has already ended with success above and does not get this
    // far.
    if (speaker && (speaker->bOnBezier || speaker->bRunningToMesh)) {
        DialogueDebug(std::string(speaker->szName) + " is walking. Stopping dialogue!");
        StopDialogueOfCharacter(speaker, false);
        return;
    }
    StartDialogueLine(slot, next);
}

// Makes the same two checks as UpdateDialogue without moving any dialogue forward, so a slot
// without a line is released by whichever of the two runs first.
void CDialogue::UpdateSoundsAndListeners() {
    for (int slot = 0; slot < MAX_ACTIVE_DIALOGUES; ++slot) {
        const strActiveDialogue& active = m_ActiveDialogues[slot];
        if (!active.bActive) continue;
        if (!active.pDialogue) {
            DialogueDebug("UpdateDialogueSoundsAndListeners - pDialogue==0 for i == " + std::to_string(slot));
            StopDialogue(slot, false);
        } else if (!active.pLine) {
            DialogueDebug("UpdateDialogueSoundsAndListeners - pDialogueLine==0 for i == " + std::to_string(slot));
            StopDialogue(slot, false);
        }
    }
}

// --- Stopping ---

void CDialogue::StopDialogue(int slot, bool success) {
    if (slot < 0 || slot >= MAX_ACTIVE_DIALOGUES) return;
    DialogueDebug("StopDialogue " + std::to_string(slot));
    Console.Trace(("StopDialogue " + std::to_string(slot)).c_str());
    strActiveDialogue& active = m_ActiveDialogues[slot];
    active.bActive = 0;
    SoundMgr.Stop(active.pVoice);
    SoundMgr.DeleteSound(active.pVoice);
    active.pVoice = nullptr;
    // Copied because the slot's pointers are cleared below, while the end phases still need the
    // actors.
    strPostac* actors[3] = {active.pActors[0], active.pActors[1], active.pActors[2]};
    for (int i = 0; i < 3; ++i) {
        if (!actors[i]) continue;
        if (!actors[i]->bUsed) Console.Print2(actors[i]->szName, " NOT USED!");
        DialogueDebug("Aktor" + std::to_string(i) + ": " + actors[i]->szName);
        // Silences every actor, not just the speaker, so the caller need not know whose line was
        // cut off.
        SetTalking(actors[i], false);
    }
    for (strPostac* actor : actors) PostacMgr.StopLookAt(actor);
    active.pLine = nullptr;
    active.pActors[0] = active.pActors[1] = active.pActors[2] = nullptr;
    active.hObject = nullptr;
    // A dialogue that was interrupted or refused skips this whole block. On success each phase
    // goes to the actor of the same number, and the action runs after all the phases.
    if (success) {
        const strDialogue* dialogue = active.pDialogue;
        if (!dialogue) {
            Console.Print("FATAL: !m_ActiveDialogues[iActiveDialogue].pDialogue");
        } else {
            DialogueDebug("Dialog zakonczony sukcesem, odpala fazy");
            for (int i = 0; i < 3; ++i)
                if (dialogue->szOnEndActorPhase[i][0]) PostacMgr.SetFaza(actors[i], dialogue->szOnEndActorPhase[i]);
            if (dialogue->szOnEndAction[0]) EEngine::RunActionOn(dialogue->szOnEndAction, false);
            DialogueDebug("Po odpaleniu faz z dialogu.");
        }
    }
    // Cleared last, since the end phases and the action are read from this record.
    active.pDialogue = nullptr;
    DialogueDebug("exiting StopDialogue " + std::to_string(slot));
}

void CDialogue::StopDialogueOfObject(HOBJECT object, bool success) {
    if (!object) return;
    for (int slot = 0; slot < MAX_ACTIVE_DIALOGUES; ++slot) {
        if (!m_ActiveDialogues[slot].bActive || m_ActiveDialogues[slot].hObject != object) continue;
        StopDialogue(slot, success);
        // One match is enough: StartDialogue ends an object's old dialogue before it starts
        // another, so an object holds at most one slot.
        return;
    }
}

// Ends every dialogue in which the character is one of the three actors, which also stops it for
// the others. Null is accepted because StartDialogueWithActors passes its optional actors straight
// in.
void CDialogue::StopDialogueOfCharacter(strPostac* character, bool success) {
    if (!character) return;
    Console.Trace("StopDialogue postac");
    for (int slot = 0; slot < MAX_ACTIVE_DIALOGUES; ++slot) {
        const strActiveDialogue& active = m_ActiveDialogues[slot];
        if (!active.bActive) continue;
        const bool takesPart = active.pActors[0] == character || active.pActors[1] == character ||
                               active.pActors[2] == character;
        if (!takesPart) continue;
        DialogueDebug(std::string(character->szName) + " zatrzymuje dialog!");
        StopDialogue(slot, success);
    }
    // Runs even when no dialogue was found, so the character's label goes in either case.
    Panel.RemoveLabel(character);
    Console.Trace("StopDialogue postac");
}

void CDialogue::StopAll() {
    for (int slot = 0; slot < MAX_ACTIVE_DIALOGUES; ++slot) StopDialogue(slot, false);
    StopHeroDialogue(false);
}

// --- Hero dialogues ---

void CDialogue::StartHeroDialogue(const char* name) {
    if (!name || GameStopped()) return;
    // The running hero dialogue is ended before the new name is looked up, so an unknown name
    // leaves none playing.
    if (m_ActiveHeroDialogue.bActive) StopHeroDialogue(false);
    strHeroDialogue* dialogue = FindHeroDialogue(name);
    if (!dialogue) {
        Console.Print3("Dialogue ", name, " NOT found!");
        return;
    }
    // Marked active before the lines are checked. A dialogue without lines stays active with a
    // null pLine until the next UpdateHeroDialogue stops it.
    m_ActiveHeroDialogue.bActive = 1;
    m_ActiveHeroDialogue.pDialogue = dialogue;
    DialogueDebug(std::string("Start hero dialogue ") + name);
    if (!dialogue->pLines) {
        Console.Print3("HeroDialog ", name, " nie ma linii!");
        return;
    }
    StartHeroDialogueLine(FirstLine(dialogue->pLines));
}

void CDialogue::StartHeroDialogueLine(strHeroDialogueLine* line) {
    // When the game stops between two lines, pLine stays on the finished one, so
    // UpdateHeroDialogue tries the next line again on each later call.
    if (GameStopped()) return;
    strActiveHeroDialogue& active = m_ActiveHeroDialogue;
    if (!active.pDialogue) {
        Console.Print("StartHeroDialogueLine NIE MA pDialogue");
        return;
    }
    if (!line) {
        DialogueDebug("Starting hero dialogue line for pLine == NULL - stopping dialogue ");
        StopHeroDialogue(false);
        return;
    }
    Console.Trace("StartHeroDialogueLine");
    const char* text = LineText(line->szId);
    Console.Trace(text);
    Panel.ShowSubtitle(text, nullptr);
    DialogueDebug(std::string("Linia: ") + text);
    Console.Trace("  01");
    SoundMgr.Stop(active.pVoice);
    SoundMgr.DeleteSound(active.pVoice);
    Console.Trace("  02");
    // Uses the path as FindVoiceFile gives it; the shared folders of the ordinary dialogues are
    // not tried.
    active.pVoice = SoundMgr.CreateSound2D(PostacMgr.FindVoiceFile(nullptr, line->szId, false).c_str());
    if (active.pVoice) {
        active.pVoice->bVoice = 1;
        SoundMgr.PlaySound(active.pVoice, false);
    }
    Console.Trace("  03");
    SetHeroFaces(line->iHero);
    Console.Trace("  04");
    active.pLine = line;
    Console.Trace("exiting StartHeroDialogueLine");
}

void CDialogue::UpdateHeroDialogue() {
    strActiveHeroDialogue& active = m_ActiveHeroDialogue;
    if (!active.pDialogue || !active.pLine) {
        DialogueDebug(!active.pDialogue ? "UpdateHeroDialogue - pDialogue==0" : "UpdateHeroDialogue - pDialogueLine==0");
        StopHeroDialogue(false);
        return;
    }
    if (SoundMgr.IsPlaying(active.pVoice)) return;
    // There is no pause and no random order: the next line in script order starts as soon as the
    // voice is silent, and running out of lines is the successful end.
    if (strHeroDialogueLine* next = active.pLine->pNewer) {
        StartHeroDialogueLine(next);
        return;
    }
    DialogueDebug("End of hero dialogue");
    StopHeroDialogue(true);
}

// Also called when no hero dialogue is active, by StopAll, so it has to work on an already cleared
// state.
void CDialogue::StopHeroDialogue(bool success) {
    strActiveHeroDialogue& active = m_ActiveHeroDialogue;
    DialogueDebug("StopHeroDialogue");
    active.bActive = 0;
    SoundMgr.Stop(active.pVoice);
    SoundMgr.DeleteSound(active.pVoice);
    active.pVoice = nullptr;
    active.pLine = nullptr;
    if (success) {
        if (!active.pDialogue) {
            Console.Print("FATAL: !m_ActiveHeroDialogue.pDialogue");
        } else {
            DialogueDebug("Dialog zakonczony sukcesem, odpala akcje");
            if (active.pDialogue->szOnEndAction[0]) EEngine::RunActionOn(active.pDialogue->szOnEndAction, false);
            DialogueDebug("Po odpaleniu faz z dialogu.");
        }
    }
    // Kept until now because the end action's name is read from the record.
    active.pDialogue = nullptr;
}

// --- Voice pre-loading ---

void CDialogue::CacheDialogueVoices(const char* name) {
    CacheVoicesOf(FindDialogue(name));
}

void CDialogue::CacheHeroDialogueVoices(const char* name) {
    CacheVoicesOf(FindHeroDialogue(name));
}

// --- Saved games ---

bool CDialogue::Save(FILE* file) {
    bool ok = true;
    for (const strActiveDialogue& active : m_ActiveDialogues) {
        // A slot that is active but has lost its record is written as not running, since there
        // would be no name to save.
        const bool running = active.bActive && active.pDialogue;
        // Each slot writes this flag, and the fields below follow only when it is true. Load must
        // read them in the same order. The current line is not written.
        ok &= WriteBool(file, running);
        if (!running) continue;
        ok &= WriteString(file, active.pDialogue->szName);
        for (const strPostac* actor : active.pActors) {
            ok &= WriteBool(file, actor != nullptr);
            if (actor) ok &= WriteString(file, actor->szName);
        }
        ok &= WriteBool(file, active.hObject != nullptr);
        if (active.hObject) ok &= WriteString(file, active.hObject->szName);
    }
    // ok gathers the results with &=, so writing goes on after a failure and the failure is still
    // returned.
    const bool heroRunning = m_ActiveHeroDialogue.bActive && m_ActiveHeroDialogue.pDialogue;
    ok &= WriteBool(file, heroRunning);
    if (heroRunning) ok &= WriteString(file, m_ActiveHeroDialogue.pDialogue->szName);
    return ok;
}

// Starts the saved dialogues again through the normal start methods, so their checks apply and a
// slot number may change. The scripts, characters and objects must exist by now, because
// everything is found by name.
bool CDialogue::Load(FILE* file) {
    const SaveSectionCheck check("Dialogue.cpp", "dialogue");
    for (int slot = 0; slot < MAX_ACTIVE_DIALOGUES; ++slot) {
        bool running = false;
        if (!ReadBool(file, &running) || !running) continue;
        char name[64] = {};
        ReadString(file, name);
        strPostac* actors[3] = {};
        bool anyActor = false;
        for (strPostac*& actor : actors) {
            bool present = false;
            if (!ReadBool(file, &present) || !present) continue;
            char actorName[64] = {};
            ReadString(file, actorName);
            actor = PostacMgr.FindCharacterByName(actorName, false);
            // A character that is no longer found leaves its place null; the dialogue is tried
            // with the others.
            anyActor |= actor != nullptr;
        }
        bool hasObject = false;
        HOBJECT object = nullptr;
        if (ReadBool(file, &hasObject) && hasObject) {
            char objectName[64] = {};
            ReadString(file, objectName);
            object = Engine.FindObject(objectName, false);
        }
        // After a read error the names cannot be relied on, so nothing more is started; the same
        // flag holds back the hero dialogue below.
        if (g_bSaveReadError) break;
        // Actors take precedence over an object when both were found.
        if (anyActor)
            StartDialogueWithActors(name, actors[0], actors[1], actors[2]);
        else if (object)
            StartDialogue(name, object);
        else
            Console.Print3("Dialogue load - no actors nor object for dialogue ", name, "!");
    }
    bool heroRunning = false;
    if (ReadBool(file, &heroRunning) && heroRunning) {
        char name[64] = {};
        ReadString(file, name);
        if (!g_bSaveReadError) StartHeroDialogue(name);
    }
    return check.Report();
}

/*
 * Reads radio definitions, each a named list of tracks, from text scripts and plays them as 3D
 * sounds at objects. ToggleForObject looks up the name in an object's action parameters and has
 * Start claim one of a fixed number of slots; Update then moves each slot on when its track ends.
 * A slot disposes of its sound but only points to its object and definition. Slots must therefore
 * be stopped before either goes away, through StopForObject or StopAll.
 */
#include "audio/Radio.h"

#include <cstdio>
#include <cstdlib>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "audio/SoundMgr.h"
#include "engine/ActionParams.h"
#include "platform/win/paths.h"

ERadio Radio;

namespace {

constexpr const char* kRadioAllocation = "strRadio";
constexpr int kRadioLineSize = 256;

} // namespace

ERadio::ERadio() : m_pRadios(nullptr), m_Slots{} {}

// --- Definitions ---

strRadio* ERadio::AddDefinition(const char* name) {
    auto* radio = new strRadio{};
    Debug.AddAllocation(kRadioAllocation);
    CopyStr(radio->szName, sizeof radio->szName, name ? name : "");
    // Every track gets its defaults now, so LoadFile writes only what a script states.
    for (int i = 0; i < strRadio::kMaxTracks; ++i) {
        radio->fRange[i] = strRadio::kDefaultRange;
        radio->fVolume[i] = 1.0f;
    }
    // New definitions go to the head of the list. LoadFile relies on this to find the one read
    // last, and FindDefinition therefore returns the newest of several with the same name.
    radio->pNext = m_pRadios;
    if (m_pRadios) m_pRadios->pPrev = radio;
    m_pRadios = radio;
    return radio;
}

strRadio* ERadio::FindDefinition(const char* name) {
    if (!name || !name[0]) return nullptr;
    for (strRadio* r = m_pRadios; r; r = r->pNext)
        if (StrCmpI(r->szName, name) == 0) return r;
    return nullptr;
}

// Active slots still point to these definitions, so StopAll empties the slots first.
void ERadio::FreeDefinitions() {
    while (m_pRadios) {
        strRadio* next = m_pRadios->pNext;
        delete m_pRadios;
        Debug.RemoveAllocation(kRadioAllocation);
        m_pRadios = next;
    }
}

// Lines before a file's first "radio" extend the definition read last.
void ERadio::LoadFile(const char* path) {
    FILE* file = qvplat::FileOpen(path, "rt");
    if (!file) {
        Console.Print3("Failed to open \"", path, "\"");
        return;
    }
    char line[kRadioLineSize];
    strRadio* radio = m_pRadios;
    while (ReadLine(file, line, kRadioLineSize - 1)) {
        if (IsKeyword(line, "radio")) {
            radio = AddDefinition(GetParam(line));
            continue;
        }
        // Nothing has been defined yet, so the line has no owner and is dropped.
        if (!radio) continue;
        // Range, loop and volume lines apply to the track named last, index 1 after two tracks.
        // With none yet this is -1 and such lines are skipped.
        const int last = int(radio->iNumTracks) - 1;
        if (IsKeyword(line, "track")) {
            // Tracks beyond kMaxTracks are ignored.
            if (radio->iNumTracks < strRadio::kMaxTracks)
                CopyStr(radio->szTracks[radio->iNumTracks++], sizeof radio->szTracks[0], GetParam(line));
        } else if (last < 0) {
            continue;
        } else if (IsKeyword(line, "range")) {
            radio->fRange[last] = float(std::atof(GetParam(line)));
        } else if (IsKeyword(line, "loop")) {
            radio->bLoop[last] = 1;
        } else if (IsKeyword(line, "volume")) {
            radio->fVolume[last] = float(std::atof(GetParam(line)));
        }
    }
    std::fclose(file);
}

void ERadio::LoadAll() {
    // Adds to the list without emptying it, so a second call without StopAll would define each
    // radio twice.
    for (const qvplat::DirEntry& entry : qvplat::ListDirectory("scripts\\radio\\*.txt")) {
        if (entry.isDirectory || entry.name.empty() || entry.name[0] == '.') continue;
        char path[MAX_PATH];
        std::snprintf(path, sizeof path, "%s\\%s", "scripts\\radio", entry.name.c_str());
        LoadFile(path);
    }
}

// --- Slots ---

strSound* ERadio::StartTrack(const strRadio* radio, DWORD track, HOBJECT object) {
    strSound* sound =
        SoundMgr.CreateSound3DAt(radio->szTracks[track], &object->vPos, radio->fRange[track], true, radio->bLoop[track]);
    // A failure is logged here and returned as null; Start then leaves its slot free, while
    // NextTrack gives its slot up.
    if (sound)
        SoundMgr.SetVolumeFactor(sound, radio->fVolume[track]);
    else
        Console.Print3("Radio sound \"", radio->szTracks[track], "\" NOT created!");
    return sound;
}

void ERadio::Start(HOBJECT object, strRadio* radio) {
    if (!object || !radio) return;
    if (radio->iNumTracks == 0) {
        Console.Print3("Radio \"", radio->szName, "\" has 0 tracks defined!");
        return;
    }
    for (strRadioSlot& slot : m_Slots) {
        if (slot.bActive) continue;
        // The slot is filled in only once the sound exists, so a failed start leaves nothing to
        // undo. Whether the object already has a radio is not tested here; ToggleForObject does
        // that.
        strSound* sound = StartTrack(radio, 0, object);
        if (!sound) return;
        slot.hSnd = sound;
        slot.iTrack = 0;
        slot.bActive = 1;
        slot.hObject = object;
        slot.pRadio = radio;
        return;
    }
    Console.Print("Radio playing limit overflow");
}

void ERadio::StopSlot(int index) {
    // An idle slot or a bad index is ignored, so callers such as StopAll need not check first.
    if (index < 0 || index >= kSlots || !m_Slots[index].bActive) return;
    strRadioSlot& slot = m_Slots[index];
    slot.bActive = 0;
    SoundMgr.Stop(slot.hSnd);
    SoundMgr.DeleteSound(slot.hSnd);
    slot.hSnd = nullptr;
    slot.hObject = nullptr;
    slot.pRadio = nullptr;
}

void ERadio::StopAll() {
    for (int i = 0; i < kSlots; ++i) StopSlot(i);
    FreeDefinitions();
}

// Has to run before an object is destroyed: its slot keeps a bare pointer, which the next track
// change would read through.
void ERadio::StopForObject(HOBJECT object) {
    if (!object) return;
    for (int i = 0; i < kSlots; ++i)
        if (m_Slots[i].bActive && m_Slots[i].hObject == object) StopSlot(i);
}

void ERadio::NextTrack(int index) {
    if (index < 0 || index >= kSlots || !m_Slots[index].bActive) return;
    strRadioSlot& slot = m_Slots[index];
    if (!slot.pRadio || !slot.hObject) {
        StopSlot(index);
        return;
    }
    SoundMgr.Stop(slot.hSnd);
    SoundMgr.DeleteSound(slot.hSnd);
    slot.hSnd = nullptr;
    // Wraps round: three tracks go 0, 1, 2, 0, and a single track starts over.
    if (++slot.iTrack >= slot.pRadio->iNumTracks) slot.iTrack = 0;
    slot.hSnd = StartTrack(slot.pRadio, slot.iTrack, slot.hObject);
    if (!slot.hSnd) StopSlot(index);
}

// The first call for an object starts its radio; later calls skip to the next track rather than
// silencing it.
void ERadio::ToggleForObject(HOBJECT object) {
    if (!object || !object->pActionParams) return;
    for (int i = 0; i < kSlots; ++i) {
        if (m_Slots[i].bActive && m_Slots[i].hObject == object) {
            NextTrack(i);
            return;
        }
    }
    const char* name = object->pActionParams->szRadio;
    if (strRadio* radio = FindDefinition(name))
        Start(object, radio);
    else
        Console.Print4(object->szName, " nie znalazl radia \"", name, "\"");
}

void ERadio::UpdateSlot(int index) {
    strRadioSlot& slot = m_Slots[index];
    if (!slot.pRadio || !slot.hObject) {
        StopSlot(index);
        return;
    }
    // A looping track stays until ToggleForObject skips it; any other moves on once its sound has
    // stopped playing.
    if (slot.hSnd && (slot.pRadio->bLoop[slot.iTrack] || SoundMgr.IsPlaying(slot.hSnd))) return;
    NextTrack(index);
}

void ERadio::Update() {
    // Slots are a fixed array, so UpdateSlot may free one during the pass without disturbing the
    // rest.
    for (int i = 0; i < kSlots; ++i)
        if (m_Slots[i].bActive) UpdateSlot(i);
}

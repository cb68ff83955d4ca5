// Radios: named lists of WAV tracks from "scripts\radio\*.txt" that play as positional
// sounds on world objects, in up to eight slots at once.
#pragma once

#include "engine/ObjectRecord.h"
#include "platform/win/wintypes.h"

struct strSound;

struct strRadio {
    static constexpr int kMaxTracks = 8;
    static constexpr float kDefaultRange = 640.0f;

    char szName[64];
    DWORD iNumTracks;
    char szTracks[kMaxTracks][256];
    BYTE bLoop[kMaxTracks];
    float fRange[kMaxTracks];
    float fVolume[kMaxTracks];
    strRadio* pPrev;
    strRadio* pNext;
};

struct strRadioSlot {
    BYTE bActive;
    strRadio* pRadio;
    DWORD iTrack;
    HOBJECT hObject;
    strSound* hSnd;
};

class ERadio {
public:
    static constexpr int kSlots = 8;

    ERadio();
    // Reads every file of "scripts\radio" (world entry).
    void Load() { LoadAll(); }
    void LoadAll();
    void LoadFile(const char* path);
    strRadio* AddDefinition(const char* name);
    strRadio* FindDefinition(const char* name);
    void FreeDefinitions();

    void Start(HOBJECT object, strRadio* radio);
    void StopSlot(int index);
    // Every slot, then the definitions (world exit).
    void StopAll();
    void StopForObject(HOBJECT object);
    void NextTrack(int index);
    // The object action: the next track when the object's radio plays, else starts it.
    void ToggleForObject(HOBJECT object);
    void UpdateSlot(int index);
    void Update();

    strRadio* m_pRadios;
    strRadioSlot m_Slots[kSlots];

private:
    strSound* StartTrack(const strRadio* radio, DWORD track, HOBJECT object);
};

extern ERadio Radio;

// Stand-in for the sound manager: stopping and freeing an object's sound, and the
// sound cache's preload. Calls are noted for tests (engine/StandInCalls.h).
#pragma once

// The sound handle; its fields come with the sound manager.
struct strSound {
    char szFileName[256];
};

class CSoundMgr {
public:
    void Stop(strSound* sound);
    void DeleteSound(strSound* sound);
};

extern CSoundMgr SoundMgr;

// Loads a sound into the sound cache.
void PreloadSound(const char* fileName);

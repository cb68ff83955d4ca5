// Stand-in for the sound manager: stopping and freeing an object's sound, and the
// sound cache's preload. Calls are noted for tests (engine/StandInCalls.h).
#pragma once

#include "platform/d3dx9/d3dx9math.h"

// The sound handle; its fields come with the sound manager.
struct strSound {
    char szFileName[256];
};

class CSoundMgr {
public:
    void Stop(strSound* sound);
    void DeleteSound(strSound* sound);
    // The listener (the camera); committed by CommitDeferredSettings.
    void SetListenerPosition(const D3DXVECTOR3* position);
    void SetListenerOrientation(const D3DXVECTOR3* front, const D3DXVECTOR3* top);
    void CommitDeferredSettings();
    // A one-shot two-dimensional sound, freed when it ends.
    void PlaySound2D(const char* fileName, float volume, float pan);
};

extern CSoundMgr SoundMgr;

// Loads a sound into the sound cache.
void PreloadSound(const char* fileName);

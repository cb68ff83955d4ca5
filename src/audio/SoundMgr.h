// Stand-in for the sound manager: stopping and freeing an object's sound, and the
// sound cache's preload. Calls are noted for tests (engine/StandInCalls.h).
#pragma once

#include "engine/StandInCalls.h"
#include "platform/win/wintypes.h"

#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

// The sound handle; its fields come with the sound manager.
struct strSound {
    char szFileName[256];
    float fVolume;
    BYTE bPlaying;
    BYTE bLoop;
};

class CSoundMgr {
public:
    void Init(HWND) {}
    void Update() {}
    void Release() { NoteStandInCall("CSoundMgr::Release"); }
    void StopOneShotSounds() { NoteStandInCall("CSoundMgr::StopOneShotSounds"); }
    void DeleteAllSounds() { NoteStandInCall("CSoundMgr::DeleteAllSounds"); }
    void FreeCache() { NoteStandInCall("CSoundMgr::FreeCache"); }
    void Stop(strSound* sound);
    void DeleteSound(strSound* sound);
    // The listener (the camera); committed by CommitDeferredSettings.
    void SetListenerPosition(const D3DXVECTOR3* position);
    void SetListenerOrientation(const D3DXVECTOR3* front, const D3DXVECTOR3* top);
    void CommitDeferredSettings();
    // A one-shot two-dimensional sound, freed when it ends.
    void PlaySound2D(const char* fileName, float volume, float pan);
    void PlaySound3D(const char* fileName, const D3DXVECTOR3* position, float range);
    strSound* CreateSound3DAt(const char* fileName, const D3DXVECTOR3* position, float range, bool play,
                              bool loop);
    strSound* CreateSound3D(const char* fileName);
    strSound* CreateSound2D(const char* fileName);
    void PlaySound(strSound* sound, bool loop);
    void SetVolume(strSound* sound, float volume);
    void SetPosition3D(strSound* sound, const D3DXVECTOR3* position);
    void SetRange(strSound* sound, float range);
    void DeleteWhenFinished(strSound* sound);
    bool IsPlaying(strSound* sound);
};

extern CSoundMgr SoundMgr;

// Loads a sound into the sound cache.
void PreloadSound(const char* fileName);

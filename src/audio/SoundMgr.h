// The sound manager: 2D and positional sounds from WAV files over DirectSound, the
// listener, the volume curves and the music thread.
#pragma once

#include "platform/d3dx9/d3dx9math.h"
#include "platform/dsound/dsound.h"
#include "platform/win/wintypes.h"

class CMusicThread;
class MusicLock;

// One playing or prepared sound. Callers keep the pointer as their handle; the
// manager's list owns the record.
struct strSound {
    char szFileName[256];
    IDirectSoundBuffer* pBuffer;
    WAVEFORMATEX wfx;
    BYTE bAutoDelete; // delete once it no longer plays (one-shots)
    BYTE bLoop;       // loop flag of the last PlaySound
    float fVolume;    // base volume, 1.0
    float fVolumeFactor;
    BYTE b3D;
    BYTE bVoice; // the file name contains "voices"
    D3DXVECTOR3 vPosition;
    float fRange;
    IDirectSound3DBuffer* p3DBuffer;
    strSound* pNext;
};

class CSoundMgr {
public:
    static constexpr float kDefaultRange = 640.0f;
    static constexpr DWORD kFlags2D = DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
    static constexpr DWORD kFlags3D = DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_MUTE3DATMAXDISTANCE;

    void Init(HWND window);
    void Release();

    strSound* LoadSound(const char* fileName, DWORD flags);
    strSound* CreateSound2D(const char* fileName);
    strSound* CreateSound3D(const char* fileName);
    strSound* CreateSound3DAt(const char* fileName, const D3DXVECTOR3* position, float range, bool play, bool loop);
    void PlaySound(strSound* sound, bool loop);
    void PlaySound2D(const char* fileName, float volume, float pan);
    void PlaySound3D(const char* fileName, const D3DXVECTOR3* position, float range);
    void Stop(strSound* sound);
    bool IsPlaying(strSound* sound);
    void DeleteSound(strSound* sound);
    void DeleteAll();
    void DeleteFinished();
    void StopNonLooping();
    void StopAll();

    void SetVolume(strSound* sound, float volume);
    void SetVolumeFactor(strSound* sound, float factor);
    void SetAttenuation(strSound* sound, double percent);
    void SetPan(strSound* sound, float pan);
    void SetRange(strSound* sound, float range);
    void SetMinRange(strSound* sound, float range);
    void SetPosition3D(strSound* sound, const D3DXVECTOR3* position);
    void Update3DVolume(strSound* sound);
    void SetMasterVolume(float volume);
    void Update();

    void SetListenerPosition(const D3DXVECTOR3* position);
    void SetListenerOrientation(const D3DXVECTOR3* front, const D3DXVECTOR3* top);
    void CommitDeferredSettings();

    void FreeSoundCache();

    void Music_Play(const char* fileName, BYTE loop);
    void SetMusicVolume(float volume);
    void MusicStop();
    void MusicResume();
    void StopMusicThread();
    bool IsMusicActive();
    void DeleteMusicThread();

    // The volume curve: hundredths of a decibel for a volume y in 0..1.
    static LONG VolumeToHundredths(double y);
    // The music curve: hundredths of a decibel the streaming buffer gets for a music volume.
    static LONG MusicVolumeToHundredths(float volume);
    // Records in the list.
    int CountSounds() const;

    IDirectSound8* m_pDS;
    IDirectSound3DListener* m_pDSListener;
    strSound* m_pSounds;
    float m_fMasterVolume;
    CMusicThread* m_pMusicThread;
    float m_fMusicVolume;
    D3DXVECTOR3 m_vListenerPos;

private:
    bool SoundsAllowed() const;
    MusicLock* Lock();
    bool CreatePrimaryBuffers();
    void FillBuffer(const BYTE* data, DWORD size, const WAVEFORMATEX& format, IDirectSoundBuffer* buffer);
    void ReportCreateFailure(const char* fileName, HRESULT result, bool wants3D, WORD channels);
    void SetBufferVolume(strSound* sound, LONG hundredths);
};

extern CSoundMgr SoundMgr;

// Loads a sound into the sound cache; false for a null name or an unreadable file.
bool PreloadSound(const char* fileName);

/*
 * Plays WAV files through DirectSound, either flat with a pan or placed in the world, and owns the
 * single music stream. LoadSound builds a record from the sound cache or straight from disk and
 * puts it at the head of the m_pSounds list, where it stays until DeleteSound unlinks and frees
 * it. Settings for 3D buffers and the listener are deferred, so they take effect only at
 * CommitDeferredSettings. The fade with distance is computed here, so Update has to run regularly,
 * after the listener has moved. Work on the sounds' buffers is done under the music thread's lock
 * while that thread exists.
 */
#include "audio/SoundMgr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "audio/MusicThread.h"
#include "audio/SoundWave.h"
#include "engine/Engine.h"
#include "game/Panel.h"
#include "platform/win/paths.h"

CSoundMgr SoundMgr;

namespace {

// Names under which Debug tracks allocations; the add and the remove for one object have to pass
// the same name.
constexpr const char* kSoundAllocation = "strSound";
constexpr const char* kListenerAllocation = "m_pDSListener";
constexpr const char* kMusicThreadAllocation = "CMusicThread";
constexpr const char* kWaveAllocationInMgr = "CSoundWave";

// Accepts null, so a handle from a failed create can be passed to the methods that test it and
// they do nothing.
bool IsUsable(const strSound* sound) {
    return sound && sound->pBuffer;
}

// A record whose 3D interface was refused has b3D set but no p3DBuffer. It fails this test and is
// treated as a plain buffer without position or range.
bool Is3DUsable(const strSound* sound) {
    return IsUsable(sound) && sound->b3D && sound->p3DBuffer;
}

// Gives null for a code outside this list, and ReportCreateFailure then prints no name.
const char* DirectSoundErrorName(HRESULT result) {
    switch (result) {
    case DSERR_ALLOCATED: return "DSERR_ALLOCATED";
    case DSERR_BADFORMAT: return "DSERR_BADFORMAT";
    case DSERR_BUFFERTOOSMALL: return "DSERR_BUFFERTOOSMALL";
    case DSERR_CONTROLUNAVAIL: return "DSERR_CONTROLUNAVAIL";
    case DSERR_DS8_REQUIRED: return "DSERR_DS8_REQUIRED";
    case DSERR_INVALIDCALL: return "DSERR_INVALIDCALL";
    case DSERR_INVALIDPARAM: return "DSERR_INVALIDPARAM";
    case DSERR_NOAGGREGATION: return "DSERR_NOAGGREGATION";
    case DSERR_OUTOFMEMORY: return "DSERR_OUTOFMEMORY";
    case DSERR_UNINITIALIZED: return "DSERR_UNINITIALIZED";
    case DSERR_UNSUPPORTED: return "DSERR_UNSUPPORTED";
    default: return nullptr;
    }
}

void PrintMusicError(const char* message, const char* fileName) {
    Console.Print(" ");
    Console.Print(message);
    Console.Printf("Music File: %s", fileName);
    Console.Print(" ");
}

} // namespace

// Gates only the loading and starting of sounds. Stopping, volume changes, deletion and the music
// methods do not ask it.
bool CSoundMgr::SoundsAllowed() const {
    return g_Settings.sound && !Engine.bStopCutsceneRequest;
}

// Looked up anew for each guard, because Music_Play replaces the thread object; without a thread
// the guard gets null.
MusicLock* CSoundMgr::Lock() {
    return m_pMusicThread ? m_pMusicThread->Lock() : nullptr;
}

// --- Start-up and shutdown ---

bool CSoundMgr::CreatePrimaryBuffers() {
    // The primary buffer is created twice: first plain, to set the output format, then with
    // DSBCAPS_CTRL3D, to get the listener interface. Only the first half can make the method fail.
    // Without a listener it still returns true and m_pDSListener stays null, which the listener
    // methods test for.
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBuffer* primary = nullptr;
    if (FAILED(m_pDS->CreateSoundBuffer(&desc, &primary, nullptr))) {
        Console.Print("Sound Initialize Failed (Create Primary Buffer)...");
        return false;
    }
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    // Follows from the fields above: 2 channels of 16 bits make 4 bytes per frame, and 44100
    // frames of 4 bytes make 176400 bytes per second.
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 176400;
    const HRESULT formatResult = primary->SetFormat(&format);
    primary->Release();
    if (FAILED(formatResult)) {
        Console.Print("Sound Initialize Failed (SetPrimaryBufferFormat)...");
        return false;
    }
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    if (SUCCEEDED(m_pDS->CreateSoundBuffer(&desc, &primary, nullptr))) {
        if (SUCCEEDED(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&m_pDSListener))))
            Debug.AddAllocation(kListenerAllocation);
        else
            m_pDSListener = nullptr;
        // The listener interface holds its own reference, so this one can be given up.
        primary->Release();
    }
    return true;
}

void CSoundMgr::Init(HWND window) {
    // Cleared before the first call that can fail, because each failure path runs Release, which
    // acts on whatever is not null.
    m_pSounds = nullptr;
    m_pDS = nullptr;
    m_pDSListener = nullptr;
    if (FAILED(DirectSoundCreate8(nullptr, &m_pDS, nullptr))) {
        m_pDS = nullptr;
        Console.Print("Sound Initialize Failed... (DirectSoundCreate8)");
        Release();
        return;
    }
    if (FAILED(m_pDS->SetCooperativeLevel(window, DSSCL_PRIORITY))) {
        Console.Print("Sound Initialize Failed... (SetCooperativeLevel)");
        Release();
        return;
    }
    if (!CreatePrimaryBuffers()) {
        Release();
        return;
    }
    if (m_pDSListener) {
        m_pDSListener->SetVelocity(0.0f, 0.0f, 0.0f, DS3D_DEFERRED);
        m_pDSListener->SetDistanceFactor(1.0f, DS3D_DEFERRED);
        m_pDSListener->SetRolloffFactor(0.4f, DS3D_DEFERRED);
    }
    CommitDeferredSettings();
    m_fMasterVolume = 1.0f;
    m_pMusicThread = nullptr;
    m_fMusicVolume = 1.0f;
}

// Also gives the device up, so that after a failed Init every call does nothing.
void CSoundMgr::Release() {
    // Everything that depends on the device goes before it: the sound buffers and the listener
    // came from m_pDS, and the music thread was constructed with it.
    DeleteAll();
    FreeSoundCache();
    if (m_pDSListener) {
        m_pDSListener->Release();
        Debug.RemoveAllocation(kListenerAllocation);
        m_pDSListener = nullptr;
    }
    DeleteMusicThread();
    if (m_pDS) {
        m_pDS->Release();
        m_pDS = nullptr;
    }
}

// --- Records ---

void CSoundMgr::ReportCreateFailure(const char* fileName, HRESULT result, bool wants3D, WORD channels) {
    Console.Print(" ");
    Console.Print("ERROR in SoundMgr:");
    Console.Printf("WaveFileName: %s", fileName);
    Console.Print("CreateSoundBuffer() failed...");
    if (const char* name = DirectSoundErrorName(result)) Console.Print(name);
    // DirectSound refuses 3D control for a buffer with more than one channel, so a stereo file is
    // the likely cause here.
    if (wants3D && channels > 1) Console.Print("---> 3D Sound has to be mono!");
    Console.Print(" ");
}

void CSoundMgr::FillBuffer(const BYTE* data, DWORD size, const WAVEFORMATEX& format, IDirectSoundBuffer* buffer) {
    if (!data || !buffer) return;
    void* bytes = nullptr;
    DWORD length = 0;
    if (FAILED(buffer->Lock(0, 0, &bytes, &length, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) return;
    // Silence is 128 for unsigned 8-bit samples and 0 for 16-bit ones. The whole buffer is filled
    // first, so a part that the wave data does not reach stays silent.
    std::fill_n(static_cast<BYTE*>(bytes), length, BYTE(format.wBitsPerSample == 8 ? 128 : 0));
    std::copy_n(data, std::min(size, length), static_cast<BYTE*>(bytes));
    buffer->Unlock(bytes, length, nullptr, 0);
}

strSound* CSoundMgr::LoadSound(const char* fileName, DWORD flags) {
    if (!SoundsAllowed() || !m_pDS || !fileName || !fileName[0]) return nullptr;
    // Clears out finished one-shots before another record is added. It stands ahead of the guard
    // because it takes the lock itself.
    DeleteFinished();
    MusicLockGuard guard(Lock());
    auto* sound = new strSound{};
    Debug.AddAllocation(kSoundAllocation);
    sound->fVolume = sound->fVolumeFactor = 1.0f;
    CopyStr(sound->szFileName, sizeof sound->szFileName, fileName);

    strSoundCacheEntry* entry = nullptr;
    CSoundWave* uncached = nullptr;
    const CSoundWave* wave = nullptr;
    // A cached wave stays the property of the cache, while one read here is held in uncached and
    // deleted below. Either way the samples are copied into the buffer, so the sound no longer
    // needs the wave afterwards.
    if (SoundCache.Find(fileName, &entry)) {
        wave = entry->pWave;
    } else {
        uncached = new CSoundWave;
        Debug.AddAllocation(kWaveAllocationInMgr);
        if (!uncached->LoadWaveFromFile(fileName)) {
            Console.Print("ERROR: SoundMgr  *** Sound loading problem!");
            Console.Printf("WaveFileName: %s", fileName);
            Console.Print(" ");
            delete uncached;
            Debug.RemoveAllocation(kWaveAllocationInMgr);
            delete sound;
            Debug.RemoveAllocation(kSoundAllocation);
            return nullptr;
        }
        wave = uncached;
    }
    sound->wfx = wave->wfx;
    sound->wfx.cbSize = 0;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = flags;
    desc.dwBufferBytes = wave->m_dwDataSize;
    desc.lpwfxFormat = &sound->wfx;
    desc.guid3DAlgorithm = DS3DALG_DEFAULT;
    const HRESULT result = m_pDS->CreateSoundBuffer(&desc, &sound->pBuffer, nullptr);
    if (FAILED(result)) {
        sound->pBuffer = nullptr;
        ReportCreateFailure(fileName, result, flags & DSBCAPS_CTRL3D, wave->wfx.nChannels);
    }
    // Does nothing after a failed creation, since pBuffer is null then. The record itself is
    // dropped below, once the wave has been freed.
    FillBuffer(wave->m_pReadedWaveData, wave->m_dwDataSize, wave->wfx, sound->pBuffer);
    if (uncached) {
        delete uncached;
        Debug.RemoveAllocation(kWaveAllocationInMgr);
    }
    if (!sound->pBuffer) {
        delete sound;
        Debug.RemoveAllocation(kSoundAllocation);
        return nullptr;
    }
    // Only a record with a buffer gets this far, so the failure paths above can delete theirs
    // without unlinking it.
    sound->pNext = m_pSounds;
    m_pSounds = sound;
    return sound;
}

strSound* CSoundMgr::CreateSound2D(const char* fileName) {
    strSound* sound = LoadSound(fileName, kFlags2D);
    if (sound) SetVolume(sound, 1.0f);
    return sound;
}

strSound* CSoundMgr::CreateSound3D(const char* fileName) {
    strSound* sound = LoadSound(fileName, kFlags3D);
    if (!sound) return nullptr;
    // Goes only into the record, for the fade in Update3DVolume; the buffer's own distances are
    // not set until SetRange.
    sound->fRange = kDefaultRange;
    sound->b3D = 1;
    sound->bVoice = 0;
    SetVolume(sound, 1.0f);
    sound->bVoice = StrStrI(fileName, "voices") ? 1 : 0;
    {
        MusicLockGuard guard(Lock());
        if (FAILED(sound->pBuffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&sound->p3DBuffer)))) {
            // The sound is still returned and can be played, but SetPosition3D, SetRange and
            // Update3DVolume will skip it.
            sound->p3DBuffer = nullptr;
            Console.Print("ERROR in CSoundMgr::CreateSound3D() problems with 3D buffer...");
        } else {
            sound->p3DBuffer->SetMode(DS3DMODE_NORMAL, DS3D_DEFERRED);
            sound->p3DBuffer->SetVelocity(0.0f, 0.0f, 0.0f, DS3D_DEFERRED);
        }
    }
    CommitDeferredSettings();
    return sound;
}

strSound* CSoundMgr::CreateSound3DAt(const char* fileName, const D3DXVECTOR3* position, float range, bool play,
                                     bool loop) {
    // The disk is checked before the cache is asked, so the file has to exist even when its wave
    // is cached.
    if (!fileName || !position || !FileExists(fileName)) return nullptr;
    strSound* sound = CreateSound3D(fileName);
    if (!sound) return nullptr;
    sound->bVoice = StrStrI(fileName, "voices") ? 1 : 0;
    SetPosition3D(sound, position);
    // SetPosition3D has just computed the volume with the default range, and SetRange does not
    // compute it again. PlaySound does so below; a sound that is only prepared gets it from the
    // next Update.
    SetRange(sound, range);
    if (play) {
        PlaySound(sound, loop);
        CommitDeferredSettings();
    }
    return sound;
}

// Buffers are never lost on this platform, so there is nothing to restore or refill.
void CSoundMgr::PlaySound(strSound* sound, bool loop) {
    if (!SoundsAllowed() || !IsUsable(sound)) return;
    Console.Trace("PlaySound hSnd");
    {
        MusicLockGuard guard(Lock());
        sound->bLoop = loop;
        sound->pBuffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
    }
    if (sound->b3D) {
        // The listener may have moved since the volume was last computed. The commit also sends
        // any position or range still pending.
        Update3DVolume(sound);
        CommitDeferredSettings();
    }
    Console.Trace("exiting PlaySound hSnd");
}

void CSoundMgr::PlaySound2D(const char* fileName, float volume, float pan) {
    if (!SoundsAllowed()) return;
    Console.Trace("PlaySound 2D");
    if (strSound* sound = CreateSound2D(fileName)) {
        // The caller gets no handle, so this flag is what frees the record: DeleteFinished, run by
        // Update and by the next LoadSound, deletes it once the buffer has stopped.
        sound->bAutoDelete = 1;
        SetVolume(sound, volume);
        SetPan(sound, pan);
        PlaySound(sound, false);
    }
    Console.Trace("exiting PlaySound 2D");
}

void CSoundMgr::PlaySound3D(const char* fileName, const D3DXVECTOR3* position, float range) {
    if (!SoundsAllowed()) return;
    Console.Trace("PlaySound D3DXVECTOR3");
    if (strSound* sound = CreateSound3D(fileName)) {
        sound->bAutoDelete = 1;
        // Without a position the record keeps its zeroed one, and the distance is measured from
        // the world origin.
        if (position) SetPosition3D(sound, position);
        SetRange(sound, range);
        SetVolume(sound, 1.0f);
        PlaySound(sound, false);
        CommitDeferredSettings();
    }
    Console.Trace("exiting PlaySound D3DXVECTOR3");
}

void CSoundMgr::Stop(strSound* sound) {
    if (!IsUsable(sound)) return;
    MusicLockGuard guard(Lock());
    // Stop leaves the play cursor where it is, so a later PlaySound goes on from there.
    sound->pBuffer->Stop();
}

bool CSoundMgr::IsPlaying(strSound* sound) {
    if (!IsUsable(sound)) return false;
    MusicLockGuard guard(Lock());
    DWORD status = 0;
    return SUCCEEDED(sound->pBuffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

// A record that is not in the list is still freed; the list stays as it is.
void CSoundMgr::DeleteSound(strSound* sound) {
    // The record is freed whether or not it was still playing, so the caller has to drop its
    // handle.
    if (!sound) return;
    MusicLockGuard guard(Lock());
    if (sound->pBuffer) {
        sound->pBuffer->Stop();
        sound->pBuffer->Release();
        sound->pBuffer = nullptr;
    }
    if (sound->p3DBuffer) {
        sound->p3DBuffer->Release();
        sound->p3DBuffer = nullptr;
    }
    if (m_pSounds == sound) {
        m_pSounds = sound->pNext;
    } else {
        for (strSound* s = m_pSounds; s; s = s->pNext) {
            if (s->pNext == sound) {
                s->pNext = sound->pNext;
                break;
            }
        }
    }
    delete sound;
    Debug.RemoveAllocation(kSoundAllocation);
}

void CSoundMgr::DeleteAll() {
    while (m_pSounds) DeleteSound(m_pSounds);
}

void CSoundMgr::DeleteFinished() {
    for (strSound* s = m_pSounds; s;) {
        // Read before the deletion, which frees s. A flagged record that never started counts as
        // finished too.
        strSound* next = s->pNext;
        if (s->bAutoDelete && !IsPlaying(s)) DeleteSound(s);
        s = next;
    }
}

void CSoundMgr::StopNonLooping() {
    for (strSound* s = m_pSounds; s; s = s->pNext)
        if (!s->bLoop) Stop(s);
}

void CSoundMgr::StopAll() {
    for (strSound* s = m_pSounds; s; s = s->pNext) Stop(s);
}

int CSoundMgr::CountSounds() const {
    int n = 0;
    for (const strSound* s = m_pSounds; s; s = s->pNext) ++n;
    return n;
}

// --- Volume, pan, placement ---

LONG CSoundMgr::VolumeToHundredths(double y) {
    // Four straight pieces that meet at their ends give the attenuation in decibels: 0 at y = 1,
    // 20 at 0.5, 45 at 0.25, 70 at 0.125 and 100 at 0. For y = 0.75, a is 40 * 0.25 = 10 and the
    // result is -1000. Changing one piece means changing its neighbour, or the volume jumps at the
    // border.
    double a;
    if (y > 0.5)
        a = std::clamp(40.0 * (1.0 - y), 0.0, 20.0);
    else if (y > 0.25)
        a = std::clamp(70.0 - 100.0 * y, 20.0, 45.0);
    else if (y > 0.125)
        a = std::clamp(95.0 - 200.0 * y, 45.0, 70.0);
    else
        a = std::clamp(100.0 - 240.0 * y, 70.0, 100.0);
    return std::clamp<LONG>(LONG(-100.0 * a), DSBVOLUME_MIN, DSBVOLUME_MAX);
}

LONG CSoundMgr::MusicVolumeToHundredths(float volume) {
    // The fourth root, which SetMusicVolume applies as well, lifts low settings: 0.0625 becomes
    // 0.5.
    return MusicBufferVolume(std::sqrt(std::sqrt(double(volume))));
}

void CSoundMgr::SetBufferVolume(strSound* sound, LONG hundredths) {
    MusicLockGuard guard(Lock());
    sound->pBuffer->SetVolume(hundredths);
}

void CSoundMgr::SetVolume(strSound* sound, float volume) {
    if (!IsUsable(sound)) return;
    // Volume, the sound's own factor and the master volume multiply into the y of the curve. With
    // 0.5, 1 and 1, y is 0.5 and the buffer gets -2000. The volume passed in is not stored in the
    // record.
    const double scaled = std::clamp(double(volume) * double(sound->fVolumeFactor), 0.0, 1.0);
    SetBufferVolume(sound, VolumeToHundredths(std::clamp(scaled * double(m_fMasterVolume), 0.0, 1.0)));
}

void CSoundMgr::SetVolumeFactor(strSound* sound, float factor) {
    // Only stored; it is heard from the next SetVolume on, which a 3D sound gets at each Update.
    if (sound) sound->fVolumeFactor = std::clamp(factor, 0.0f, 1.0f);
}

void CSoundMgr::SetAttenuation(strSound* sound, double percent) {
    if (!IsUsable(sound)) return;
    // Takes decibels directly, past the curve, the factor and the master volume: 20 gives -2000.
    // On a 3D sound it lasts until Update3DVolume next sets the volume.
    SetBufferVolume(sound, std::clamp<LONG>(LONG(-100.0 * std::clamp(percent, 0.0, 100.0)), DSBVOLUME_MIN, 0));
}

void CSoundMgr::SetPan(strSound* sound, float pan) {
    if (!IsUsable(sound)) return;
    MusicLockGuard guard(Lock());
    // Full left is -1 and full right is 1, which DirectSound takes as -10000 and 10000.
    sound->pBuffer->SetPan(LONG(std::clamp(pan, -1.0f, 1.0f) * 10000.0f));
}

void CSoundMgr::SetRange(strSound* sound, float range) {
    if (!Is3DUsable(sound)) return;
    // Keeps fRange above zero, since Update3DVolume divides by it.
    range = std::max(range, 1.0f);
    {
        MusicLockGuard guard(Lock());
        // With both distances equal, DirectSound does not attenuate inside the range, and
        // DSBCAPS_MUTE3DATMAXDISTANCE silences the sound beyond it. The fade in between comes from
        // Update3DVolume alone.
        sound->p3DBuffer->SetMaxDistance(range, DS3D_DEFERRED);
        sound->p3DBuffer->SetMinDistance(range, DS3D_DEFERRED);
    }
    sound->fRange = range;
}

void CSoundMgr::SetMinRange(strSound*, float) {}

void CSoundMgr::SetPosition3D(strSound* sound, const D3DXVECTOR3* position) {
    if (!Is3DUsable(sound) || !position) return;
    {
        MusicLockGuard guard(Lock());
        sound->p3DBuffer->SetPosition(position->x, position->y, position->z, DS3D_DEFERRED);
    }
    sound->vPosition = *position;
    Update3DVolume(sound);
}

// Full volume up to a tenth of the range, falling to 0.1 near its end, silent beyond;
// voices keep 0.95 while the letterbox is shown.
void CSoundMgr::Update3DVolume(strSound* sound) {
    if (!Is3DUsable(sound)) return;
    const D3DXVECTOR3 offset = sound->vPosition - m_vListenerPos;
    const float distance = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
    // With a range of 640 and a distance of 320, share is 0.5 and v is 0.55, which the curve turns
    // into about 18 dB of attenuation.
    const float share = 1.0f - distance / sound->fRange;
    float v = share * 1.1f;
    if (v < 0.1f) v = 0.0f;
    if (v > 1.0f) v = 1.0f;
    // Comes after the cut to zero, so a distant voice is raised as well.
    if (sound->bVoice && (Panel.WideScreen || Panel.bPanoramicScreen) && v < 0.95f) v = 0.95f;
    SetVolume(sound, v);
}

void CSoundMgr::SetMasterVolume(float volume) {
    // The square root lifts low settings, so 0.25 becomes 0.5. The loop then applies the new value
    // to the sounds already in the list.
    m_fMasterVolume = std::sqrt(volume);
    for (strSound* s = m_pSounds; s; s = s->pNext) SetVolume(s, s->fVolume);
}

void CSoundMgr::Update() {
    // Volumes are set from the current m_vListenerPos, so SetListenerPosition belongs before this
    // call.
    for (strSound* s = m_pSounds; s; s = s->pNext)
        if (s->b3D) Update3DVolume(s);
    CommitDeferredSettings();
    DeleteFinished();
}

// --- Listener ---

void CSoundMgr::SetListenerPosition(const D3DXVECTOR3* position) {
    if (!m_pDSListener || !position) return;
    {
        MusicLockGuard guard(Lock());
        m_pDSListener->SetPosition(position->x, position->y, position->z, DS3D_DEFERRED);
    }
    // Copied for the distance in Update3DVolume; the sounds' volumes follow at the next Update.
    m_vListenerPos = *position;
}

void CSoundMgr::SetListenerOrientation(const D3DXVECTOR3* front, const D3DXVECTOR3* top) {
    if (!m_pDSListener || !front || !top) return;
    MusicLockGuard guard(Lock());
    m_pDSListener->SetOrientation(front->x, front->y, front->z, top->x, top->y, top->z, DS3D_DEFERRED);
}

void CSoundMgr::CommitDeferredSettings() {
    if (!m_pDSListener) return;
    MusicLockGuard guard(Lock());
    // One commit on the listener applies the pending settings of the 3D buffers too.
    m_pDSListener->CommitDeferredSettings();
}

// --- Cache ---

void CSoundMgr::FreeSoundCache() {
    SoundCache.FreeAll();
}

bool PreloadSound(const char* fileName) {
    return fileName && SoundCache.LoadToCache(fileName);
}

// --- Music ---

void CSoundMgr::Music_Play(const char* fileName, BYTE loop) {
    if (!fileName) return;
    Console.Trace("Music_Play");
    // The old music ends before the new file is looked at, so a missing or unreadable file leaves
    // no music playing.
    StopMusicThread();
    DeleteMusicThread();
    if (!FileExists(fileName)) {
        PrintMusicError("ERROR in CSoundMgr::Music_Play(): Music file doesn't exist!", fileName);
        return;
    }
    if (m_pDS) {
        m_pMusicThread = new CMusicThread(m_pDS);
        Debug.AddAllocation(kMusicThreadAllocation);
        if (!m_pMusicThread->Open(fileName)) {
            PrintMusicError("ERROR in CSoundMgr::Music_Play(): loading failed...", fileName);
            DeleteMusicThread();
        } else {
            m_pMusicThread->Play(m_fMusicVolume, 0.0, loop);
        }
    }
    Console.Trace("exiting Music_Play");
}

void CSoundMgr::SetMusicVolume(float volume) {
    // Kept even without a thread, because Music_Play hands it to the next one.
    m_fMusicVolume = volume;
    if (m_pMusicThread) m_pMusicThread->SetVolume(std::sqrt(std::sqrt(double(volume))));
}

void CSoundMgr::MusicStop() {
    if (!m_pMusicThread) return;
    MusicLockGuard guard(Lock());
    // Only the buffer stops; the thread object stays, so MusicResume can carry on with it.
    m_pMusicThread->StopBuffer();
}

void CSoundMgr::MusicResume() {
    if (!m_pMusicThread) return;
    MusicLockGuard guard(Lock());
    m_pMusicThread->Resume();
}

void CSoundMgr::StopMusicThread() {
    if (m_pMusicThread) m_pMusicThread->Stop();
}

bool CSoundMgr::IsMusicActive() {
    return m_pMusicThread && m_pMusicThread->IsPlaying();
}

void CSoundMgr::DeleteMusicThread() {
    if (!m_pMusicThread) return;
    delete m_pMusicThread;
    Debug.RemoveAllocation(kMusicThreadAllocation);
    // Lock and the other music methods test this pointer, so it must not outlast the object.
    m_pMusicThread = nullptr;
}

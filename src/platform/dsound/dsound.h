// DirectSound 8 subset over OpenAL Soft: the device, the primary buffer's listener,
// static 2D and 3D secondary buffers, and the streaming ring the music plays through.
//
// Volumes are hundredths of a decibel (-10000..0), pans -10000..10000. 2D buffers are
// played as stereo with the pan baked into the data; 3D buffers are mono sources placed
// in a left-handed world (z is negated on the way to OpenAL). A 3D buffer with
// DSBCAPS_MUTE3DATMAXDISTANCE is silent beyond its maximum distance; 3D settings made
// with DS3D_DEFERRED take effect at the listener's CommitDeferredSettings.
// Every call is safe from any thread: the layer keeps its own lock.
#pragma once

#include <atomic>
#include <vector>

#include "platform/win/wintypes.h"

#define DS_OK ((HRESULT)0)
#define DSERR_ALLOCATED ((HRESULT)0x8878000A)
#define DSERR_CONTROLUNAVAIL ((HRESULT)0x8878001E)
#define DSERR_INVALIDPARAM ((HRESULT)0x80070057)
#define DSERR_INVALIDCALL ((HRESULT)0x88780032)
#define DSERR_GENERIC ((HRESULT)0x80004005)
#define DSERR_OUTOFMEMORY ((HRESULT)0x8007000E)
#define DSERR_BADFORMAT ((HRESULT)0x88780064)
#define DSERR_UNSUPPORTED ((HRESULT)0x80004001)
#define DSERR_NODRIVER ((HRESULT)0x88780078)
#define DSERR_NOAGGREGATION ((HRESULT)0x80040110)
#define DSERR_BUFFERLOST ((HRESULT)0x88780096)
#define DSERR_UNINITIALIZED ((HRESULT)0x887800AA)
#define DSERR_NOINTERFACE ((HRESULT)0x80004002)
#define DSERR_BUFFERTOOSMALL ((HRESULT)0x887800B4)
#define DSERR_DS8_REQUIRED ((HRESULT)0x887800BE)

#define DSSCL_PRIORITY 0x2

#define DSBCAPS_PRIMARYBUFFER 0x00000001
#define DSBCAPS_STATIC 0x00000002
#define DSBCAPS_CTRL3D 0x00000010
#define DSBCAPS_CTRLFREQUENCY 0x00000020
#define DSBCAPS_CTRLPAN 0x00000040
#define DSBCAPS_CTRLVOLUME 0x00000080
#define DSBCAPS_GETCURRENTPOSITION2 0x00010000
#define DSBCAPS_MUTE3DATMAXDISTANCE 0x00020000

#define DSBPLAY_LOOPING 0x1
#define DSBSTATUS_PLAYING 0x1
#define DSBSTATUS_BUFFERLOST 0x2
#define DSBSTATUS_LOOPING 0x4
#define DSBLOCK_ENTIREBUFFER 0x2

#define DSBVOLUME_MIN (-10000)
#define DSBVOLUME_MAX 0
#define DSBPAN_LEFT (-10000)
#define DSBPAN_RIGHT 10000

#define DS3D_IMMEDIATE 0x0
#define DS3D_DEFERRED 0x1
#define DS3DMODE_NORMAL 0x0

#define WAVE_FORMAT_PCM 1

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

// 3D algorithms are named by GUID; every buffer gets the default (plain panning).
extern const GUID DS3DALG_DEFAULT;
extern const GUID IID_IDirectSound3DBuffer;
extern const GUID IID_IDirectSound3DListener;

struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    GUID guid3DAlgorithm;
};

namespace qvplat::dsound {
struct Device;
struct BufferState;

// A reference on the object that made this one, held for this one's lifetime.
template <class Parent> class ParentRef {
public:
    explicit ParentRef(Parent* parent) : parent_(parent) { parent_->AddRef(); }
    ~ParentRef() { parent_->Release(); }
    ParentRef(const ParentRef&) = delete;
    ParentRef& operator=(const ParentRef&) = delete;
    Parent* operator->() const { return parent_; }
    Parent* get() const { return parent_; }

private:
    Parent* parent_;
};
} // namespace qvplat::dsound

// Reference-counted base of the layer's objects.
class DSObject {
public:
    ULONG AddRef();
    ULONG Release();

protected:
    DSObject();
    virtual ~DSObject();
    DSObject(const DSObject&) = delete;
    DSObject& operator=(const DSObject&) = delete;

private:
    std::atomic<ULONG> refs_{1};
};

class IDirectSound8;

class IDirectSoundBuffer : public DSObject {
public:
    HRESULT GetStatus(DWORD* status);
    HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                 DWORD flags);
    HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2);
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags);
    // Pauses: a later Play continues from here.
    HRESULT Stop();
    // Buffers are never lost here; nothing to restore.
    HRESULT Restore();
    HRESULT SetVolume(LONG volume);
    HRESULT GetVolume(LONG* volume);
    HRESULT SetPan(LONG pan);
    HRESULT GetPan(LONG* pan);
    HRESULT SetFormat(const WAVEFORMATEX* format);
    HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor);
    HRESULT SetCurrentPosition(DWORD position);
    // The 3D buffer of a CTRL3D buffer; the listener of a CTRL3D primary buffer.
    HRESULT QueryInterface(REFIID iid, void** object);

private:
    friend class IDirectSound8;
    friend class IDirectSound3DBuffer;
    friend class IDirectSound3DListener;
    IDirectSoundBuffer(IDirectSound8* owner, qvplat::dsound::BufferState* state);
    ~IDirectSoundBuffer() override;
    qvplat::dsound::ParentRef<IDirectSound8> owner_;
    qvplat::dsound::BufferState* state_;
};

class IDirectSound3DBuffer : public DSObject {
public:
    HRESULT SetPosition(float x, float y, float z, DWORD apply);
    HRESULT SetMinDistance(float distance, DWORD apply);
    HRESULT SetMaxDistance(float distance, DWORD apply);
    HRESULT SetMode(DWORD mode, DWORD apply);
    HRESULT SetVelocity(float x, float y, float z, DWORD apply);

private:
    friend class IDirectSoundBuffer;
    explicit IDirectSound3DBuffer(IDirectSoundBuffer* buffer);
    ~IDirectSound3DBuffer() override;
    qvplat::dsound::ParentRef<IDirectSoundBuffer> buffer_;
};

class IDirectSound3DListener : public DSObject {
public:
    HRESULT SetPosition(float x, float y, float z, DWORD apply);
    HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                           DWORD apply);
    HRESULT SetVelocity(float x, float y, float z, DWORD apply);
    HRESULT SetDistanceFactor(float factor, DWORD apply);
    HRESULT SetRolloffFactor(float factor, DWORD apply);
    HRESULT CommitDeferredSettings();

private:
    friend class IDirectSoundBuffer;
    explicit IDirectSound3DListener(IDirectSound8* owner);
    ~IDirectSound3DListener() override;
    qvplat::dsound::ParentRef<IDirectSound8> owner_;
};

class IDirectSound8 : public DSObject {
public:
    HRESULT SetCooperativeLevel(HWND window, DWORD level);
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer);

private:
    friend HRESULT DirectSoundCreate8(const GUID*, IDirectSound8**, void*);
    friend class IDirectSoundBuffer;
    friend class IDirectSound3DListener;
    explicit IDirectSound8(qvplat::dsound::Device* device);
    ~IDirectSound8() override;
    qvplat::dsound::Device* device_;
};

// Opens the default device (44,100 Hz, no HRTF). DSERR_NODRIVER when there is none.
HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** ds, void* outer);

namespace qvplat::test {

// The next DirectSoundCreate8 opens OpenAL Soft's loopback device, which mixes only
// when RenderSound asks: 44,100 Hz, 16-bit stereo.
void UseLoopbackSound(bool on);
// Mixes the next frames of the loopback device; interleaved left, right.
std::vector<short> RenderSound(int frames);
// The next DirectSoundCreate8 finds no device.
void SetNoSoundDevice(bool missing);
// Buffers (primary and secondary) alive now.
int LiveSoundBuffers();

} // namespace qvplat::test

/*
 * Plays DirectSound buffers through OpenAL, keeping each buffer's samples in memory and its OpenAL
 * source in a BufferState. Static buffers are uploaded whole on Unlock, while ring buffers are fed
 * to a source queue a few segments at a time by PumpRing. A source is created at the first Play,
 * and settings made earlier wait in the state until then. No thread runs here: a ring advances
 * only when the caller plays, stops, polls or repositions it. The public methods take
 * g_layerMutex, and the helpers in the namespace expect it to be held already where they touch
 * shared state.
 */
#include "platform/dsound/dsound.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>

const GUID DS3DALG_DEFAULT = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const GUID IID_IDirectSound3DBuffer = {0x51445331, 0x0003, 0x0001, {'3', 'D', 'B', 'U', 'F', 'F', 'E', 'R'}};
const GUID IID_IDirectSound3DListener = {0x51445331, 0x0003, 0x0002, {'L', 'I', 'S', 'T', 'E', 'N', 'E', 'R'}};

namespace qvplat::dsound {

// Every entry point takes this: the music thread streams while the main thread plays.
std::mutex g_layerMutex;

bool g_useLoopback = false;
bool g_noDevice = false;
int g_liveBuffers = 0;

constexpr ALCint kMixRate = 44100;
constexpr int kRingSegments = 8;     // a ring is handed to OpenAL in eighths
// Of eight segments at most three are queued, which leaves the writer the rest of the ring to
// refill.
constexpr size_t kQueuedAhead = 3;   // segments kept queued before the play cursor

// Fixed when the buffer is created. It decides how data reaches OpenAL: not at all, as one upload,
// or through a queue.
enum class BufferKind { Primary, Static2D, Static3D, Ring };

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Positions and directions are kept in the caller's left-handed coordinates; z is flipped only
// when they are passed to OpenAL.
struct Device {
    ALCdevice* alDevice = nullptr;
    ALCcontext* context = nullptr;
    Vec3 listenerPosition;
    Vec3 listenerFront{0.0f, 0.0f, 1.0f};
    Vec3 listenerTop{0.0f, 1.0f, 0.0f};
    std::vector<BufferState*> buffers3D;
};

// Non-null while a device is open, which is how DirectSoundCreate8 allows just one at a time.
Device* g_device = nullptr;

// Holds everything behind one IDirectSoundBuffer, which owns and deletes it. A source or alBuffer
// of 0 means that OpenAL object does not exist yet.
struct BufferState {
    Device* device = nullptr;
    BufferKind kind = BufferKind::Primary;
    DWORD flags = 0;
    WAVEFORMATEX format{};
    std::vector<BYTE> data;
    ALuint source = 0;
    ALuint alBuffer = 0;
    LONG volume = 0;
    LONG pan = 0;
    bool looping = false;
    // 3D
    Vec3 position;
    float maxDistance = 1.0e9f;
    bool muted = false;
    // Ring
    std::vector<ALuint> spareSegments;
    std::deque<std::pair<ALuint, DWORD>> queued; // AL buffer and its byte count
    DWORD queueHead = 0;                          // ring offset of the first queued byte
    DWORD queueEnd = 0;                           // ring offset after the last queued byte
    DWORD writtenEnd = 0;                         // ring offset after the last byte unlocked
    bool playing = false;                         // the ring plays, even while starved
};

// The input is in 1/100 dB: 0 gives 1.0, -600 gives 10^-0.3 or about 0.5, and -10000 gives
// 0.00001.
float GainOf(LONG hundredthsOfDecibel) {
    return std::pow(10.0f, float(hundredthsOfDecibel) / 2000.0f);
}

// Any sample size other than 8 is taken as 16, which holds because CheckFormat lets only these two
// through.
ALenum AlFormat(const WAVEFORMATEX& f, bool stereoOut) {
    const bool stereo = stereoOut || f.nChannels == 2;
    if (f.wBitsPerSample == 8) return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
    return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

// D3D is left-handed, OpenAL right-handed: z changes sign.
void SetAlVector(ALuint source, ALenum param, const Vec3& v) {
    alSource3f(source, param, v.x, v.y, -v.z);
}

void ApplyGain(BufferState& b) {
    // Before the first Play there is nothing to set; EnsureSource applies the stored volume once
    // the source exists.
    if (!b.source) return;
    alSourcef(b.source, AL_GAIN, b.muted ? 0.0f : GainOf(b.volume));
}

// Applies to static 3D buffers made with the mute flag. With maxDistance 50, a buffer 50 units
// from the listener is heard and one at 51 is silent; nothing fades in between.
void UpdateMute(BufferState& b) {
    if (b.kind != BufferKind::Static3D || !(b.flags & DSBCAPS_MUTE3DATMAXDISTANCE)) return;
    const Vec3& l = b.device->listenerPosition;
    const float dx = b.position.x - l.x, dy = b.position.y - l.y, dz = b.position.z - l.z;
    b.muted = std::sqrt(dx * dx + dy * dy + dz * dz) > b.maxDistance;
    ApplyGain(b);
}

void ApplyListener(const Device& d) {
    alListener3f(AL_POSITION, d.listenerPosition.x, d.listenerPosition.y, -d.listenerPosition.z);
    const ALfloat orientation[6] = {d.listenerFront.x, d.listenerFront.y, -d.listenerFront.z,
                                    d.listenerTop.x,   d.listenerTop.y,   -d.listenerTop.z};
    alListenerfv(AL_ORIENTATION, orientation);
}

// Pushes all stored 3D state at once. The deferral lets the listener and the sources change
// together, so no mix uses a new listener with old source positions.
void Commit(Device& d) {
    alDeferUpdatesSOFT();
    ApplyListener(d);
    for (BufferState* b : d.buffers3D) {
        if (b->source) SetAlVector(b->source, AL_POSITION, b->position);
        // Moving the listener changes every distance, so the mute is worked out again even for
        // buffers that did not move.
        UpdateMute(*b);
    }
    alProcessUpdatesSOFT();
}

// Stereo 16-bit copy of a 2D buffer's data with the pan applied: a positive pan
// attenuates the left channel by pan/100 dB, a negative one the right.
std::vector<short> BakePan(const BufferState& b) {
    const WAVEFORMATEX& f = b.format;
    const size_t bytesPerSample = f.wBitsPerSample / 8;
    const size_t frames = b.data.size() / f.nBlockAlign;
    // A pan of 600 gives left GainOf(-600), about 0.5, and leaves right at 1. Neither gain exceeds
    // 1, so the scaled samples still fit a short.
    const float left = b.pan > 0 ? GainOf(-b.pan) : 1.0f;
    const float right = b.pan < 0 ? GainOf(b.pan) : 1.0f;
    std::vector<short> out(frames * 2);
    auto sampleAt = [&](size_t frame, int channel) -> float {
        const BYTE* p = &b.data[frame * f.nBlockAlign + channel * bytesPerSample];
        // 8-bit samples are unsigned with silence at 128: 128 becomes 0, 0 becomes -32768 and 255
        // becomes 32512.
        if (bytesPerSample == 1) return float((int(p[0]) - 128) * 256);
        return float(short(WORD(p[0] | (p[1] << 8))));
    };
    for (size_t i = 0; i < frames; ++i) {
        const float l = sampleAt(i, 0);
        // A mono buffer feeds the same sample to both sides, so that pan can work on it.
        const float r = f.nChannels == 2 ? sampleAt(i, 1) : l;
        out[i * 2] = short(std::lround(l * left));
        out[i * 2 + 1] = short(std::lround(r * right));
    }
    return out;
}

// OpenAL refuses new data for a buffer that is attached to a source, so it must be stopped and
// detached before an upload.
void DetachBuffer(BufferState& b) {
    if (!b.source) return;
    alSourceStop(b.source);
    alSourcei(b.source, AL_BUFFER, 0);
}

// Replaces the whole sound, which stops playback and loses the position. The source gets the
// buffer back at the end but is not restarted.
void UploadStatic(BufferState& b) {
    DetachBuffer(b);
    if (!b.alBuffer) alGenBuffers(1, &b.alBuffer);
    if (b.kind == BufferKind::Static2D) {
        const std::vector<short> stereo = BakePan(b);
        alBufferData(b.alBuffer, AL_FORMAT_STEREO16, stereo.data(), ALsizei(stereo.size() * sizeof(short)),
                     ALsizei(b.format.nSamplesPerSec));
    } else {
        alBufferData(b.alBuffer, AlFormat(b.format, false), b.data.data(), ALsizei(b.data.size()),
                     ALsizei(b.format.nSamplesPerSec));
    }
    if (b.source) alSourcei(b.source, AL_BUFFER, ALint(b.alBuffer));
}

bool EnsureSource(BufferState& b) {
    if (b.source) return true;
    // Clears any older error, so that the check below speaks of alGenSources alone.
    alGetError();
    alGenSources(1, &b.source);
    if (alGetError() != AL_NO_ERROR) {
        // Back to 0, so the next Play tries again instead of using a bad name.
        b.source = 0;
        return false;
    }
    if (b.kind == BufferKind::Static2D || b.kind == BufferKind::Ring) {
        // Relative to the listener at distance zero, with channels sent straight to the speakers,
        // so moving or turning the listener does not change 2D sound.
        alSourcei(b.source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(b.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcei(b.source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    } else {
        alSourcei(b.source, AL_SOURCE_RELATIVE, AL_FALSE);
        SetAlVector(b.source, AL_POSITION, b.position);
        UpdateMute(b);
    }
    // A ring gets its data through the queue, and a source cannot take a queue while a static
    // buffer is attached.
    if (b.kind != BufferKind::Ring && b.alBuffer) alSourcei(b.source, AL_BUFFER, ALint(b.alBuffer));
    ApplyGain(b);
    return true;
}

// --- The streaming ring ---

DWORD RingSegmentBytes(const BufferState& b) {
    const DWORD align = b.format.nBlockAlign;
    // Rounds down to whole frames, and to one frame at least. A ring of 176400 bytes with 4-byte
    // frames gives 22050, cut to 22048.
    return std::max<DWORD>(align, DWORD(b.data.size() / kRingSegments) / align * align);
}

// Takes the segments OpenAL has played off the queue (advancing the play cursor),
// keeps kQueuedAhead segments queued from the ring, restarts a starved source.
void PumpRing(BufferState& b) {
    if (!b.source) return;
    ALint processed = 0;
    alGetSourcei(b.source, AL_BUFFERS_PROCESSED, &processed);
    const DWORD ringBytes = DWORD(b.data.size());
    // Each finished segment moves queueHead on by its own byte count, since segments can be
    // shorter than the usual size. Its OpenAL buffer is kept for reuse.
    for (; processed > 0 && !b.queued.empty(); --processed) {
        ALuint done = b.queued.front().first;
        alSourceUnqueueBuffers(b.source, 1, &done);
        b.queueHead = (b.queueHead + b.queued.front().second) % ringBytes;
        b.queued.pop_front();
        b.spareSegments.push_back(done);
    }
    // A stopped ring still has its played segments counted above, but gets no new ones and is not
    // restarted.
    if (!b.playing) return;
    const DWORD align = b.format.nBlockAlign;
    std::vector<BYTE> copy(RingSegmentBytes(b));
    while (b.queued.size() < kQueuedAhead) {
        // Only what the writer has unlocked ahead of the queue is handed on.
        const DWORD written = (b.writtenEnd + ringBytes - b.queueEnd) % ringBytes / align * align;
        // For a ring of 8000 bytes with queueEnd 7500 and writtenEnd 1000, 1500 bytes are ready. A
        // segment is 1000, so 1000 go out now and 500 remain for the next turn.
        const DWORD segment = std::min(DWORD(copy.size()), written);
        if (segment == 0) break;
        if (b.spareSegments.empty()) {
            ALuint fresh = 0;
            alGenBuffers(1, &fresh);
            b.spareSegments.push_back(fresh);
        }
        // A segment may wrap. In that example 500 bytes come from the end of the ring and 500 from
        // its start, leaving queueEnd at 500.
        const DWORD first = std::min(segment, ringBytes - b.queueEnd);
        std::memcpy(copy.data(), &b.data[b.queueEnd], first);
        std::memcpy(copy.data() + first, b.data.data(), segment - first);
        ALuint next = b.spareSegments.back();
        b.spareSegments.pop_back();
        // OpenAL takes its own copy of the data, so the writer may overwrite this part of the ring
        // afterwards.
        alBufferData(next, AlFormat(b.format, false), copy.data(), ALsizei(segment), ALsizei(b.format.nSamplesPerSec));
        alSourceQueueBuffers(b.source, 1, &next);
        b.queued.emplace_back(next, segment);
        b.queueEnd = (b.queueEnd + segment) % ringBytes;
    }
    if (b.queued.empty()) return;
    ALint state = 0;
    alGetSourcei(b.source, AL_SOURCE_STATE, &state);
    // A source that ran out of data stops by itself, and Stop pauses it; either way it needs
    // starting again once segments are queued.
    if (state != AL_PLAYING) alSourcePlay(b.source);
}

// Drops what is queued and restarts the ring at the given offset, rounded down to a frame: 1003
// becomes 1000 with 4-byte frames. writtenEnd stays, so the next PumpRing queues from there up to
// the last unlocked byte.
void FlushRing(BufferState& b, DWORD position) {
    if (b.source) {
        // Stopping marks all queued buffers as processed; OpenAL would not let the unplayed ones
        // be unqueued otherwise.
        alSourceStop(b.source);
        for (auto& [buffer, bytes] : b.queued) {
            alSourceUnqueueBuffers(b.source, 1, &buffer);
            b.spareSegments.push_back(buffer);
        }
    }
    b.queued.clear();
    const DWORD align = b.format.nBlockAlign ? b.format.nBlockAlign : 1;
    b.queueHead = b.queueEnd = position / align * align;
}

DWORD RingPlayCursor(const BufferState& b) {
    ALint offset = 0;
    // OpenAL counts this offset from the start of the queue, so queueHead is added to place it in
    // the ring.
    if (b.source && !b.queued.empty()) alGetSourcei(b.source, AL_BYTE_OFFSET, &offset);
    return DWORD((b.queueHead + DWORD(std::max(offset, 0))) % b.data.size());
}

void ReleaseAl(BufferState& b) {
    // The source goes first, because OpenAL does not delete buffers that a source still uses.
    if (b.source) {
        alSourceStop(b.source);
        alSourcei(b.source, AL_BUFFER, 0);
        alDeleteSources(1, &b.source);
    }
    for (auto& entry : b.queued) alDeleteBuffers(1, &entry.first);
    if (!b.spareSegments.empty()) alDeleteBuffers(ALsizei(b.spareSegments.size()), b.spareSegments.data());
    if (b.alBuffer) alDeleteBuffers(1, &b.alBuffer);
}

HRESULT CheckFormat(const WAVEFORMATEX* f) {
    if (!f || f->wFormatTag != WAVE_FORMAT_PCM) return DSERR_BADFORMAT;
    if (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) return DSERR_BADFORMAT;
    if (f->nChannels < 1 || f->nChannels > 2 || f->nSamplesPerSec == 0) return DSERR_BADFORMAT;
    return DS_OK;
}

Device* OpenDevice() {
    if (g_noDevice) return nullptr;
    auto* device = new Device;
    // A list of name and value pairs that must end with the 0 added below, after the loopback
    // entries.
    std::vector<ALCint> attributes = {ALC_FREQUENCY, kMixRate,      ALC_HRTF_SOFT,       ALC_FALSE,
                                      ALC_MONO_SOURCES, 1024,       ALC_STEREO_SOURCES, 256};
    if (g_useLoopback) {
        // A loopback device plays nothing by itself; its sound is mixed only when RenderSound asks
        // for it.
        device->alDevice = alcLoopbackOpenDeviceSOFT(nullptr);
        attributes.insert(attributes.end(),
                          {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT});
    } else {
        device->alDevice = alcOpenDevice(nullptr);
    }
    attributes.push_back(0);
    if (device->alDevice) device->context = alcCreateContext(device->alDevice, attributes.data());
    // One exit for all failures: undoes whichever steps succeeded, the context before its device.
    if (!device->context || !alcMakeContextCurrent(device->context)) {
        if (device->context) alcDestroyContext(device->context);
        if (device->alDevice) alcCloseDevice(device->alDevice);
        delete device;
        return nullptr;
    }
    // OpenAL then never changes volume with distance, so loudness comes from ApplyGain and the
    // cut-off from UpdateMute.
    alDistanceModel(AL_NONE);
    alDopplerFactor(0.0f);
    ApplyListener(*device);
    return device;
}

void CloseDevice(Device* device) {
    // A context should not be current when it is destroyed, so it is released first.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(device->context);
    alcCloseDevice(device->alDevice);
    // Lets a later DirectSoundCreate8 open a device again.
    if (g_device == device) g_device = nullptr;
    delete device;
}

} // namespace qvplat::dsound

using namespace qvplat::dsound;
using LayerLock = std::lock_guard<std::mutex>;

// --- DSObject ---

DSObject::DSObject() = default;
DSObject::~DSObject() = default;

ULONG DSObject::AddRef() {
    return ++refs_;
}

ULONG DSObject::Release() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// --- IDirectSound8 ---

HRESULT DirectSoundCreate8(const GUID*, IDirectSound8** ds, void*) {
    if (!ds) return DSERR_INVALIDPARAM;
    *ds = nullptr;
    LayerLock lock(g_layerMutex);
    if (g_device) return DSERR_ALLOCATED;
    Device* device = OpenDevice();
    if (!device) return DSERR_NODRIVER;
    g_device = device;
    *ds = new IDirectSound8(device);
    return DS_OK;
}

IDirectSound8::IDirectSound8(Device* device) : device_(device) {}

IDirectSound8::~IDirectSound8() {
    // The mutex is not recursive, so the last reference must not be dropped by code that already
    // holds it.
    LayerLock lock(g_layerMutex);
    CloseDevice(device_);
}

HRESULT IDirectSound8::SetCooperativeLevel(HWND, DWORD) {
    return DS_OK;
}

HRESULT IDirectSound8::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer) {
    if (!buffer || !desc) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    auto* state = new BufferState;
    state->device = device_;
    state->flags = desc->dwFlags;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        state->kind = BufferKind::Primary;
    } else {
        if (const HRESULT format = CheckFormat(desc->lpwfxFormat); format != DS_OK) {
            delete state;
            return format;
        }
        state->format = *desc->lpwfxFormat;
        // Worked out here instead of taking the caller's value: 2 channels of 16 bits give 4.
        // Later divisions and frame arithmetic rely on it being nonzero and consistent.
        state->format.nBlockAlign = WORD(state->format.nChannels * state->format.wBitsPerSample / 8);
        state->format.cbSize = 0;
        const bool is3D = desc->dwFlags & DSBCAPS_CTRL3D;
        // OpenAL places only mono sounds in space, so a stereo 3D buffer is refused.
        if (is3D && state->format.nChannels != 1) {
            delete state;
            return DSERR_INVALIDPARAM;
        }
        // Only whole frames are kept: 1003 bytes of 4-byte frames become 1000. Less than one frame
        // gives 0 and is refused, so a secondary buffer is never empty.
        const DWORD bytes = desc->dwBufferBytes / state->format.nBlockAlign * state->format.nBlockAlign;
        if (bytes == 0) {
            delete state;
            return DSERR_INVALIDPARAM;
        }
        // Starts as silence, which is 128 for unsigned 8-bit samples and 0 for 16-bit ones.
        state->data.assign(bytes, state->format.wBitsPerSample == 8 ? 128 : 0);
        // The position flag wins over the 3D flag, so a buffer with both becomes a ring and is not
        // positioned in space.
        state->kind = (desc->dwFlags & DSBCAPS_GETCURRENTPOSITION2) ? BufferKind::Ring
                      : is3D                                        ? BufferKind::Static3D
                                                                    : BufferKind::Static2D;
    }
    LayerLock lock(g_layerMutex);
    // Commit walks this list, and the buffer's destructor takes the entry out again before
    // deleting the state.
    if (state->kind == BufferKind::Static3D) device_->buffers3D.push_back(state);
    ++g_liveBuffers;
    *buffer = new IDirectSoundBuffer(this, state);
    return DS_OK;
}

// --- IDirectSoundBuffer ---

IDirectSoundBuffer::IDirectSoundBuffer(IDirectSound8* owner, BufferState* state) : owner_(owner), state_(state) {}

// The owner's reference is let go with the members, after the lock is released.
IDirectSoundBuffer::~IDirectSoundBuffer() {
    LayerLock lock(g_layerMutex);
    ReleaseAl(*state_);
    auto& list = state_->device->buffers3D;
    // Removes nothing for the kinds that were never listed.
    list.erase(std::remove(list.begin(), list.end(), state_), list.end());
    --g_liveBuffers;
    delete state_;
}

HRESULT IDirectSoundBuffer::GetStatus(DWORD* status) {
    if (!status) return DSERR_INVALIDPARAM;
    LayerLock lock(g_layerMutex);
    BufferState& b = *state_;
    bool playing = false;
    if (b.kind == BufferKind::Ring) {
        // Polling the status also feeds the ring. It reports playing even while starved, since the
        // caller has not stopped it.
        PumpRing(b);
        playing = b.playing;
    } else if (b.source) {
        ALint state = 0;
        alGetSourcei(b.source, AL_SOURCE_STATE, &state);
        playing = state == AL_PLAYING;
    }
    *status = playing ? (DSBSTATUS_PLAYING | (b.looping ? DSBSTATUS_LOOPING : 0)) : 0;
    return DS_OK;
}

// Hands out pointers straight into the stored data, in two parts when the range wraps. For a size
// of 1000, offset 900 and 300 bytes, part1 gets 100 bytes and part2 the first 200. The mutex is
// not held between Lock and Unlock.
HRESULT IDirectSoundBuffer::Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2,
                                 DWORD* bytes2, DWORD flags) {
    if (!part1 || !bytes1) return DSERR_INVALIDPARAM;
    LayerLock lock(g_layerMutex);
    BufferState& b = *state_;
    const DWORD size = DWORD(b.data.size());
    if (size == 0) return DSERR_INVALIDCALL;
    if (flags & DSBLOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = size;
    }
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    const DWORD first = std::min(bytes, size - offset);
    *part1 = &b.data[offset];
    *bytes1 = first;
    if (part2) *part2 = bytes > first ? b.data.data() : nullptr;
    if (bytes2) *bytes2 = bytes - first;
    // A wrapping range needs somewhere to put its second part.
    if (!part2 && bytes > first) return DSERR_INVALIDPARAM;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) {
    LayerLock lock(g_layerMutex);
    BufferState& b = *state_;
    // The whole buffer is uploaded again, however small the locked range was.
    if (b.kind == BufferKind::Static2D || b.kind == BufferKind::Static3D) UploadStatic(b);
    if (b.kind == BufferKind::Ring && part1 && !b.data.empty()) {
        // The written range ends in part2 if that was used, otherwise in part1. An end exactly at
        // the buffer's end wraps to 0.
        const BYTE* end = part2 && bytes2 ? static_cast<BYTE*>(part2) + bytes2 : static_cast<BYTE*>(part1) + bytes1;
        b.writtenEnd = DWORD(end - b.data.data()) % DWORD(b.data.size());
    }
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Play(DWORD, DWORD, DWORD flags) {
    LayerLock lock(g_layerMutex);
    BufferState& b = *state_;
    if (b.kind == BufferKind::Primary) return DS_OK;
    // OpenAL has a limited number of sources, so a buffer can exist and still fail to play.
    if (!EnsureSource(b)) return DSERR_ALLOCATED;
    b.looping = flags & DSBPLAY_LOOPING;
    if (b.kind == BufferKind::Ring) {
        b.playing = true;
        // Queues what has been unlocked so far and starts the source. With nothing written yet,
        // the ring counts as playing and sound begins at a later pump.
        PumpRing(b);
        return DS_OK;
    }
    alSourcei(b.source, AL_LOOPING, b.looping ? AL_TRUE : AL_FALSE);
    ALint state = 0;
    alGetSourcei(b.source, AL_SOURCE_STATE, &state);
    // alSourcePlay would restart a sound that is already playing, so a repeated Play only updates
    // the looping flag.
    if (state != AL_PLAYING) alSourcePlay(b.source);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Stop() {
    LayerLock lock(g_layerMutex);
    BufferState& b = *state_;
    if (b.kind == BufferKind::Ring) {
        PumpRing(b);
        b.playing = false;
    }
    // Pausing keeps the position, so the next Play carries on from here.
    if (b.source) alSourcePause(b.source);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Restore() {
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetVolume(LONG volume) {
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    LayerLock lock(g_layerMutex);
    if (!(state_->flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    state_->volume = volume;
    ApplyGain(*state_);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetVolume(LONG* volume) {
    if (!volume) return DSERR_INVALIDPARAM;
    LayerLock lock(g_layerMutex);
    *volume = state_->volume;
    return DS_OK;
}

// Re-bakes a 2D buffer's data; a playing buffer keeps what it plays.
HRESULT IDirectSoundBuffer::SetPan(LONG pan) {
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    LayerLock lock(g_layerMutex);
    BufferState& b = *state_;
    if (!(b.flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (b.pan == pan) return DS_OK;
    b.pan = pan;
    if (b.kind != BufferKind::Static2D) return DS_OK;
    ALint state = AL_INITIAL;
    if (b.source) alGetSourcei(b.source, AL_SOURCE_STATE, &state);
    // An upload would cut off a playing sound and lose the place of a paused one. In those states
    // the pan is only stored, and the next upload bakes it in.
    if (state != AL_PLAYING && state != AL_PAUSED) UploadStatic(b);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetPan(LONG* pan) {
    if (!pan) return DSERR_INVALIDPARAM;
    LayerLock lock(g_layerMutex);
    *pan = state_->pan;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetFormat(const WAVEFORMATEX* format) {
    // The format is checked but not applied: the mix rate is set when the device opens.
    if (state_->kind != BufferKind::Primary) return DSERR_INVALIDCALL;
    return CheckFormat(format);
}

HRESULT IDirectSoundBuffer::GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) {
    LayerLock lock(g_layerMutex);
    BufferState& b = *state_;
    DWORD play = 0, write = 0;
    if (b.kind == BufferKind::Ring) {
        PumpRing(b);
        play = RingPlayCursor(b);
        // Bytes between the two cursors have already been copied to OpenAL, so changes to them
        // would not be heard in this pass.
        write = b.queueEnd;
    } else if (b.source && !b.data.empty()) {
        ALint frame = 0;
        alGetSourcei(b.source, AL_SAMPLE_OFFSET, &frame);
        // OpenAL counts frames here, so the original frame size gives the right byte even though
        // 2D data was uploaded as 16-bit stereo. Frame 500 of an 8-bit mono buffer is byte 500.
        play = write = DWORD(frame) * b.format.nBlockAlign % DWORD(b.data.size());
    }
    if (playCursor) *playCursor = play;
    if (writeCursor) *writeCursor = write;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetCurrentPosition(DWORD position) {
    LayerLock lock(g_layerMutex);
    BufferState& b = *state_;
    if (b.kind == BufferKind::Primary) return DSERR_INVALIDCALL;
    if (position >= b.data.size()) return DSERR_INVALIDPARAM;
    if (b.kind == BufferKind::Ring) {
        // The playing flag survives the flush, so a playing ring goes on from the new position as
        // soon as it is pumped.
        FlushRing(b, position);
        PumpRing(b);
    } else if (b.source) {
        alSourcei(b.source, AL_SAMPLE_OFFSET, ALint(position / b.format.nBlockAlign));
    }
    return DS_OK;
}

// The 3D interface exists for static 3D buffers, and the listener for a primary buffer made with
// the 3D flag. Other combinations get DSERR_NOINTERFACE and a null pointer.
HRESULT IDirectSoundBuffer::QueryInterface(REFIID iid, void** object) {
    if (!object) return DSERR_INVALIDPARAM;
    *object = nullptr;
    const bool wants3D = std::memcmp(&iid, &IID_IDirectSound3DBuffer, sizeof(GUID)) == 0;
    const bool wantsListener = std::memcmp(&iid, &IID_IDirectSound3DListener, sizeof(GUID)) == 0;
    if (wants3D && state_->kind == BufferKind::Static3D) {
        *object = new IDirectSound3DBuffer(this);
        return DS_OK;
    }
    if (wantsListener && state_->kind == BufferKind::Primary && (state_->flags & DSBCAPS_CTRL3D)) {
        *object = new IDirectSound3DListener(owner_.get());
        return DS_OK;
    }
    return DSERR_NOINTERFACE;
}

// --- IDirectSound3DBuffer ---

IDirectSound3DBuffer::IDirectSound3DBuffer(IDirectSoundBuffer* buffer) : buffer_(buffer) {}

IDirectSound3DBuffer::~IDirectSound3DBuffer() = default;

HRESULT IDirectSound3DBuffer::SetPosition(float x, float y, float z, DWORD apply) {
    LayerLock lock(g_layerMutex);
    BufferState& b = *buffer_->state_;
    // Stored in either case; a deferred change reaches OpenAL with the next Commit.
    b.position = {x, y, z};
    if (apply == DS3D_IMMEDIATE) {
        if (b.source) SetAlVector(b.source, AL_POSITION, b.position);
        UpdateMute(b);
    }
    return DS_OK;
}

// Inside the range nothing attenuates (the distance model is off); the minimum
// distance is taken and has no effect.
HRESULT IDirectSound3DBuffer::SetMinDistance(float distance, DWORD) {
    return distance > 0.0f ? DS_OK : DSERR_INVALIDPARAM;
}

HRESULT IDirectSound3DBuffer::SetMaxDistance(float distance, DWORD apply) {
    // Written as a negation so that NaN is refused as well.
    if (!(distance > 0.0f)) return DSERR_INVALIDPARAM;
    LayerLock lock(g_layerMutex);
    BufferState& b = *buffer_->state_;
    b.maxDistance = distance;
    if (apply == DS3D_IMMEDIATE) UpdateMute(b);
    return DS_OK;
}

HRESULT IDirectSound3DBuffer::SetMode(DWORD mode, DWORD) {
    return mode == DS3DMODE_NORMAL ? DS_OK : DSERR_INVALIDPARAM;
}

// Doppler is off: velocities have no effect.
HRESULT IDirectSound3DBuffer::SetVelocity(float, float, float, DWORD) {
    return DS_OK;
}

// --- IDirectSound3DListener ---

IDirectSound3DListener::IDirectSound3DListener(IDirectSound8* owner) : owner_(owner) {}

IDirectSound3DListener::~IDirectSound3DListener() = default;

HRESULT IDirectSound3DListener::SetPosition(float x, float y, float z, DWORD apply) {
    LayerLock lock(g_layerMutex);
    Device& d = *owner_->device_;
    d.listenerPosition = {x, y, z};
    // Commit pushes all stored state, so an immediate listener change also applies the deferred
    // positions and distances of the 3D buffers.
    if (apply == DS3D_IMMEDIATE) Commit(d);
    return DS_OK;
}

HRESULT IDirectSound3DListener::SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY,
                                               float topZ, DWORD apply) {
    LayerLock lock(g_layerMutex);
    Device& d = *owner_->device_;
    d.listenerFront = {frontX, frontY, frontZ};
    d.listenerTop = {topX, topY, topZ};
    if (apply == DS3D_IMMEDIATE) Commit(d);
    return DS_OK;
}

HRESULT IDirectSound3DListener::SetVelocity(float, float, float, DWORD) {
    return DS_OK;
}

// Recorded only: the distance model is off, so neither factor changes anything.
HRESULT IDirectSound3DListener::SetDistanceFactor(float factor, DWORD) {
    return factor > 0.0f ? DS_OK : DSERR_INVALIDPARAM;
}

HRESULT IDirectSound3DListener::SetRolloffFactor(float factor, DWORD) {
    return factor >= 0.0f ? DS_OK : DSERR_INVALIDPARAM;
}

HRESULT IDirectSound3DListener::CommitDeferredSettings() {
    LayerLock lock(g_layerMutex);
    Commit(*owner_->device_);
    return DS_OK;
}

// --- Test hooks ---

namespace qvplat::test {

// Read when a device is opened, so it must be set before DirectSoundCreate8 and does not affect an
// open device.
void UseLoopbackSound(bool on) {
    LayerLock lock(g_layerMutex);
    g_useLoopback = on;
}

// Returns interleaved stereo, so 100 frames give 200 values. Without a device they are all zero,
// and a negative count gives an empty result. An open device must be a loopback one.
std::vector<short> RenderSound(int frames) {
    LayerLock lock(g_layerMutex);
    std::vector<short> out(size_t(std::max(frames, 0)) * 2);
    if (g_device && frames > 0) alcRenderSamplesSOFT(g_device->alDevice, out.data(), frames);
    return out;
}

// Makes the next DirectSoundCreate8 answer DSERR_NODRIVER; a device that is already open keeps
// working.
void SetNoSoundDevice(bool missing) {
    LayerLock lock(g_layerMutex);
    g_noDevice = missing;
}

int LiveSoundBuffers() {
    LayerLock lock(g_layerMutex);
    return g_liveBuffers;
}

} // namespace qvplat::test

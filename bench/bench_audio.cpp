// Audio: decoding the demo music through the game's stream beside libvorbisfile,
// a one-shot 3D sound from the cache beside the bare OpenAL calls, and the per-frame
// update of many live 3D sounds. Run on the loopback device (nothing is heard).
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <vorbis/vorbisfile.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_data.h"
#include "audio/MusicThread.h"
#include "audio/SoundMgr.h"
#include "audio/SoundWave.h"
#include "platform/win/paths.h"

namespace {

constexpr const char* kMusic = "music\\demo.ogg";
constexpr const char* kDoor = "sounds\\objects\\door_open.wav";

// Must run before a path such as kMusic is opened, since those paths are relative to the data
// root. QV_BENCH_DATA_DIR is a function call, so the first use in the process also pays for making
// the data copy; here that falls outside the timed loops.
void UseDemoData() {
    qvplat::SetDataRoot(QV_BENCH_DATA_DIR);
}

void BM_DecodeMusicStream(benchmark::State& state) {
    UseDemoData();
    CMusicSource source;
    source.Open(kMusic);
    std::vector<BYTE> pcm(4096);
    for (auto _ : state) {
        // A new stream for each pass, so its set-up is timed just as ov_fopen and ov_clear are in
        // the libvorbisfile counterpart.
        OGG_Stream stream(&source);
        size_t bytes = 0;
        while (!stream.IsEOF()) bytes += stream.Read(pcm.data(), DWORD(pcm.size()));
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_DecodeMusicStream)->Unit(benchmark::kMillisecond);

void BM_DecodeMusicVorbisfile(benchmark::State& state) {
    UseDemoData();
    std::string path;
    // ov_fopen goes straight to the file system, so the backslashed game path has to be turned
    // into a real one first.
    qvplat::ResolvePath(kMusic, path);
    std::vector<char> pcm(4096);
    for (auto _ : state) {
        OggVorbis_File file;
        if (ov_fopen(path.c_str(), &file) != 0) {
            state.SkipWithError("ov_fopen failed");
            return;
        }
        int section = 0;
        size_t bytes = 0;
        // Signed, because ov_read returns 0 at the end and a negative code on an error. Both end
        // the loop before the value is cast to size_t. The arguments 0, 2, 1 ask for
        // little-endian, 16-bit, signed samples.
        long got;
        while ((got = ov_read(&file, pcm.data(), int(pcm.size()), 0, 2, 1, &section)) > 0) bytes += size_t(got);
        benchmark::DoNotOptimize(bytes);
        ov_clear(&file);
    }
}
BENCHMARK(BM_DecodeMusicVorbisfile)->Unit(benchmark::kMillisecond);

// The sound manager on the loopback device for one benchmark.
struct LoopbackManager {
    LoopbackManager() {
        UseDemoData();
        // The loopback choice comes before Init, which brings the manager up, and is undone only
        // after Release has shut it down.
        qvplat::test::UseLoopbackSound(true);
        SoundMgr.Init(nullptr);
        // Loaded here so that reading the file stays out of the timed loops.
        PreloadSound(kDoor);
    }
    ~LoopbackManager() {
        SoundMgr.Release();
        qvplat::test::UseLoopbackSound(false);
    }
};

void BM_PlaySound3DFromCache(benchmark::State& state) {
    LoopbackManager manager;
    const D3DXVECTOR3 at(100.0f, 0.0f, 50.0f);
    for (auto _ : state) {
        SoundMgr.PlaySound3D(kDoor, &at, 1000.0f);
        // Part of the timed work: without it the sounds of earlier iterations would pile up, and
        // the bare version frees its source and buffer too.
        SoundMgr.DeleteAll();
    }
}
BENCHMARK(BM_PlaySound3DFromCache);

// The same work in bare OpenAL: a buffer with the wave, a placed source, play, free.
void BM_PlaySound3DBareOpenAL(benchmark::State& state) {
    UseDemoData();
    ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
    // A loopback device has no output format of its own, so the context must name rate, channels
    // and sample type. The list is pairs ended by 0.
    const ALCint attributes[] = {ALC_FREQUENCY, 44100, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    alcMakeContextCurrent(context);
    CSoundWave wave;
    wave.LoadWaveFromFile(kDoor);
    for (auto _ : state) {
        ALuint buffer = 0, source = 0;
        alGenBuffers(1, &buffer);
        // alBufferData copies the samples, so the one wave loaded before the loop serves all
        // iterations. The format is mono because OpenAL does not place stereo buffers in space.
        alBufferData(buffer, AL_FORMAT_MONO16, wave.m_pReadedWaveData, ALsizei(wave.m_dwDataSize),
                     ALsizei(wave.wfx.nSamplesPerSec));
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, ALint(buffer));
        // The same place as the (100, 0, 50) given to the manager: OpenAL's axes are right-handed
        // and Direct3D's left-handed, hence the negated z.
        alSource3f(source, AL_POSITION, 100.0f, 0.0f, -50.0f);
        alSourcef(source, AL_GAIN, 1.0f);
        alSourcePlay(source);
        alSourceStop(source);
        // The source goes first, since OpenAL refuses to delete a buffer still attached to one.
        alDeleteSources(1, &source);
        alDeleteBuffers(1, &buffer);
    }
    // A context must not be current when it is destroyed, and the device closes only after its
    // context is gone.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(BM_PlaySound3DBareOpenAL);

void BM_UpdateLive3DSounds(benchmark::State& state) {
    LoopbackManager manager;
    for (int i = 0; i < state.range(0); ++i) {
        // A grid 16 sounds wide with 64 units between them: i = 17 lands at (64, 0, 64), and 256
        // sounds fill 16 rows.
        const D3DXVECTOR3 at(float(i % 16) * 64.0f, 0.0f, float(i / 16) * 64.0f);
        SoundMgr.CreateSound3DAt(kDoor, &at, 2000.0f, true, true);
    }
    float x = 0.0f;
    for (auto _ : state) {
        const D3DXVECTOR3 listener(x += 1.0f, 0.0f, 0.0f);
        SoundMgr.SetListenerPosition(&listener);
        SoundMgr.Update();
    }
}
BENCHMARK(BM_UpdateLive3DSounds)->Arg(256);

} // namespace

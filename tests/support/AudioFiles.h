// WAV files made in tests, a sound device on OpenAL Soft's loopback for the test's
// duration, and level measurements of what it mixed.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/SoundMgr.h"
#include "platform/dsound/dsound.h"

namespace qvtest {

inline void PutLE(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// One RIFF chunk: identifier, size, body and the pad byte of an odd size.
inline std::string WavChunk(const char* id, const std::string& body, bool pad = true) {
    std::string out(id, 4);
    PutLE(out, std::uint32_t(body.size()), 4);
    out += body;
    if (pad && (body.size() & 1)) out.push_back('\0');
    return out;
}

inline std::string WavFormat(int rate, int channels, int bits, int tag = 1) {
    std::string body;
    PutLE(body, std::uint32_t(tag), 2);
    PutLE(body, std::uint32_t(channels), 2);
    PutLE(body, std::uint32_t(rate), 4);
    PutLE(body, std::uint32_t(rate * channels * bits / 8), 4);
    PutLE(body, std::uint32_t(channels * bits / 8), 2);
    PutLE(body, std::uint32_t(bits), 2);
    return WavChunk("fmt ", body);
}

inline std::string Riff(const std::string& chunks) {
    std::string out = "RIFF";
    PutLE(out, std::uint32_t(4 + chunks.size()), 4);
    return out + "WAVE" + chunks;
}

// PCM frames of a 440 Hz tone at half scale (8-bit unsigned or 16-bit signed).
inline std::string TonePcm(int rate, int channels, int bits, int frames) {
    std::string body;
    for (int i = 0; i < frames; ++i) {
        const double v = 0.5 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / rate);
        for (int c = 0; c < channels; ++c) {
            if (bits == 8)
                body.push_back(char(std::uint8_t(128 + std::lround(v * 127.0))));
            else
                PutLE(body, std::uint32_t(std::uint16_t(std::int16_t(std::lround(v * 32767.0)))), 2);
        }
    }
    return body;
}

inline std::string ToneWav(int rate, int channels, int bits, int frames) {
    return Riff(WavFormat(rate, channels, bits) + WavChunk("data", TonePcm(rate, channels, bits, frames)));
}

// The sound manager on a loopback device, released at the end of the scope.
class LoopbackSound {
public:
    LoopbackSound() {
        qvplat::test::UseLoopbackSound(true);
        SoundMgr.Init(nullptr);
    }
    ~LoopbackSound() {
        SoundMgr.Release();
        qvplat::test::UseLoopbackSound(false);
    }
    LoopbackSound(const LoopbackSound&) = delete;
    LoopbackSound& operator=(const LoopbackSound&) = delete;
};

// OpenAL Soft dithers its 16-bit output: a few steps of noise are silence.
constexpr int kDitherLevel = 16;

struct Levels {
    double left = 0.0, right = 0.0; // RMS
    int soundingFrames = 0;         // frames with a sample above the mixer's dither
};

inline Levels Measure(const std::vector<short>& stereo) {
    Levels l;
    double sl = 0.0, sr = 0.0;
    const size_t frames = stereo.size() / 2;
    for (size_t i = 0; i < frames; ++i) {
        sl += double(stereo[2 * i]) * stereo[2 * i];
        sr += double(stereo[2 * i + 1]) * stereo[2 * i + 1];
        if (std::abs(stereo[2 * i]) > kDitherLevel || std::abs(stereo[2 * i + 1]) > kDitherLevel) ++l.soundingFrames;
    }
    if (frames) {
        l.left = std::sqrt(sl / double(frames));
        l.right = std::sqrt(sr / double(frames));
    }
    return l;
}

inline double Decibels(double a, double b) {
    return 20.0 * std::log10(a / b);
}

} // namespace qvtest

namespace qvtest {

// The volume the manager last handed to the sound's buffer, in hundredths of a decibel.
inline LONG BufferVolume(const strSound* sound) {
    LONG volume = 1;
    if (sound && sound->pBuffer) sound->pBuffer->GetVolume(&volume);
    return volume;
}

} // namespace qvtest

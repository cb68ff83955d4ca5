// Writes the demo world's sounds: the door's creak (sounds\objects\door_open.wav) and
// the yard machine's hum (sounds\ambient\hum.wav), 16-bit mono PCM at 22,050 Hz, as
// positional sounds want. Deterministic: the same bytes every run.
//
//   gen_sounds <data folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

constexpr int kRate = 22050;

void PutLittleEndian(std::vector<char>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

bool SaveWav(const std::filesystem::path& file, const std::vector<std::int16_t>& samples) {
    const std::uint32_t dataBytes = std::uint32_t(samples.size() * 2);
    std::vector<char> bytes = {'R', 'I', 'F', 'F'};
    PutLittleEndian(bytes, 36 + dataBytes, 4);
    for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) bytes.push_back(c);
    PutLittleEndian(bytes, 16, 4);
    PutLittleEndian(bytes, 1, 2); // PCM
    PutLittleEndian(bytes, 1, 2); // mono
    PutLittleEndian(bytes, kRate, 4);
    PutLittleEndian(bytes, kRate * 2, 4);
    PutLittleEndian(bytes, 2, 2);
    PutLittleEndian(bytes, 16, 2);
    for (char c : {'d', 'a', 't', 'a'}) bytes.push_back(c);
    PutLittleEndian(bytes, dataBytes, 4);
    for (std::int16_t sample : samples) PutLittleEndian(bytes, std::uint16_t(sample), 2);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

std::int16_t ToSample(double value) {
    value = std::fmax(-1.0, std::fmin(1.0, value));
    return std::int16_t(std::lround(value * 32000.0));
}

// A creak: a falling pitch with a rasp, fading in and out over 0.8 s.
std::vector<std::int16_t> DoorCreak() {
    const int count = kRate * 8 / 10;
    std::vector<std::int16_t> samples(count);
    double phase = 0.0;
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / count;
        phase += (420.0 - 260.0 * t) / kRate;
        const double envelope = std::sin(3.14159265 * t);
        const double rasp = std::fmod(phase * 7.0, 1.0) - 0.5;
        samples[i] = ToSample(envelope * (0.5 * std::sin(6.2831853 * phase) + 0.3 * rasp));
    }
    return samples;
}

// A machine's hum that loops cleanly: whole periods of 60 Hz and its harmonics in 1 s.
std::vector<std::int16_t> Hum() {
    std::vector<std::int16_t> samples(kRate);
    for (int i = 0; i < kRate; ++i) {
        const double t = double(i) / kRate;
        samples[i] = ToSample(0.35 * std::sin(6.2831853 * 60.0 * t) + 0.15 * std::sin(6.2831853 * 120.0 * t) +
                              0.05 * std::sin(6.2831853 * 180.0 * t));
    }
    return samples;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_sounds <data folder>\n");
        return 2;
    }
    const std::filesystem::path data = argv[1];
    const bool ok = SaveWav(data / "sounds/objects/door_open.wav", DoorCreak()) &&
                    SaveWav(data / "sounds/ambient/hum.wav", Hum());
    if (!ok) std::fprintf(stderr, "gen_sounds: cannot write into %s\n", data.string().c_str());
    return ok ? 0 : 1;
}

// Writes the demo sounds: mono tones and sweeps for positional use, and (with
// --music) the music and test tracks as WAV files for oggenc. Deterministic.
//
//   gen_audio <data dir>          sounds\objects, ambient, radio, hero, steps, weapons, pickup; voices
//   gen_audio --music <dir>       demo.wav, maintheme.wav, mexico.wav (then oggenc into music\)
//   gen_audio --fixtures <dir>    short.wav, twin44.wav, twin22.wav, stereo.wav
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Track {
    int rate;
    int channels;
    std::vector<double> samples; // interleaved, -1..1
};

void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

void PutU16(std::string& out, std::uint16_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}

// Canonical RIFF PCM 16-bit.
bool WriteWav(const std::filesystem::path& file, const Track& t) {
    std::string data;
    for (double s : t.samples) {
        const double clamped = s < -1.0 ? -1.0 : (s > 1.0 ? 1.0 : s);
        PutU16(data, std::uint16_t(std::int16_t(std::lround(clamped * 32000.0))));
    }
    std::string out = "RIFF";
    PutU32(out, std::uint32_t(36 + data.size()));
    out += "WAVEfmt ";
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, std::uint16_t(t.channels));
    PutU32(out, std::uint32_t(t.rate));
    PutU32(out, std::uint32_t(t.rate * t.channels * 2));
    PutU16(out, std::uint16_t(t.channels * 2));
    PutU16(out, 16);
    out += "data";
    PutU32(out, std::uint32_t(data.size()));
    out += data;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream stream(file, std::ios::binary);
    stream << out;
    return bool(stream);
}

// A soft attack and release keeps notes from clicking.
double Envelope(double t, double length) {
    const double edge = 0.01;
    if (t < edge) return t / edge;
    if (t > length - edge) return std::max(0.0, (length - t) / edge);
    return 1.0;
}

Track Tone(int rate, double seconds, double hz, double level) {
    Track t{rate, 1, {}};
    const int n = int(seconds * rate);
    for (int i = 0; i < n; ++i) t.samples.push_back(level * std::sin(2.0 * kPi * hz * i / rate));
    return t;
}

Track DoorSweep() {
    Track t{22050, 1, {}};
    const double length = 0.6;
    const int n = int(length * t.rate);
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double time = double(i) / t.rate;
        phase += 2.0 * kPi * (200.0 + 400.0 * time / length) / t.rate;
        t.samples.push_back(0.7 * Envelope(time, length) * std::exp(-2.0 * time) * std::sin(phase));
    }
    return t;
}

// Whole periods of both partials in one second, so the loop joins without a click.
Track Hum() {
    Track t{22050, 1, {}};
    for (int i = 0; i < t.rate; ++i) {
        const double time = double(i) / t.rate;
        t.samples.push_back(0.35 * std::sin(2.0 * kPi * 110.0 * time) + 0.15 * std::sin(2.0 * kPi * 220.0 * time));
    }
    return t;
}

Track Melody(int rate, int channels, const std::vector<double>& notes, double noteSeconds, double level) {
    Track t{rate, channels, {}};
    const int perNote = int(noteSeconds * rate);
    for (size_t k = 0; k < notes.size(); ++k) {
        for (int i = 0; i < perNote; ++i) {
            const double time = double(i) / rate;
            const double v = level * Envelope(time, noteSeconds) * std::sin(2.0 * kPi * notes[k] * time);
            for (int c = 0; c < channels; ++c) {
                // The second channel gets the fifth above, quieter.
                t.samples.push_back(c == 0 ? v : 0.6 * level * Envelope(time, noteSeconds) *
                                                       std::sin(2.0 * kPi * notes[k] * 1.5 * time));
            }
        }
    }
    return t;
}

// A burst of noise under a falling rumble, decaying; the seed and the rumble's pitch make
// the five explosions differ.
Track Explosion(std::uint32_t seed, double rumbleHz) {
    Track t{22050, 1, {}};
    const double length = 1.2;
    const int n = int(length * t.rate);
    std::uint32_t state = seed;
    double low = 0.0;
    for (int i = 0; i < n; ++i) {
        const double time = double(i) / t.rate;
        state = state * 214013u + 2531011u;
        const double noise = double((state >> 16) & 0x7FFF) / 16384.0 - 1.0;
        low += 0.08 * (noise - low); // smoothed: a dull roar
        const double rumble = std::sin(2.0 * kPi * rumbleHz * time * (1.0 - 0.3 * time / length));
        t.samples.push_back(Envelope(time, length) * std::exp(-3.0 * time) * (0.9 * low + 0.4 * rumble));
    }
    return t;
}

// A short knock: noise from a fixed generator under a fast decay, coloured by a tone;
// every seed gives its own variant of the same sound.
Track Knock(double seconds, double hz, double noise, unsigned seed) {
    Track t{22050, 1, {}};
    const int n = int(seconds * t.rate);
    std::uint32_t state = seed * 2654435761u + 1u;
    for (int i = 0; i < n; ++i) {
        state = state * 214013u + 2531011u;
        const double white = double((state >> 16) & 0x7FFF) / 16383.5 - 1.0;
        const double time = double(i) / t.rate;
        const double body = std::sin(2.0 * kPi * hz * time);
        t.samples.push_back(0.6 * Envelope(time, seconds) * std::exp(-12.0 * time / seconds) *
                            (noise * white + (1.0 - noise) * body));
    }
    return t;
}

// A shell hitting the floor: two high partials dying within a fifth of a second.
Track ShellClink() {
    Track t{22050, 1, {}};
    const double length = 0.2;
    const int n = int(length * t.rate);
    for (int i = 0; i < n; ++i) {
        const double time = double(i) / t.rate;
        const double v = 0.5 * std::sin(2.0 * kPi * 3100.0 * time) + 0.3 * std::sin(2.0 * kPi * 4700.0 * time);
        t.samples.push_back(Envelope(time, length) * std::exp(-25.0 * time) * v);
    }
    return t;
}

// A voice-like call: a gliding tone with a vowel-ish overtone.
Track Call(double seconds, double from, double to) {
    Track t{22050, 1, {}};
    const int n = int(seconds * t.rate);
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double time = double(i) / t.rate;
        phase += 2.0 * kPi * (from + (to - from) * time / seconds) / t.rate;
        t.samples.push_back(0.5 * Envelope(time, seconds) * (std::sin(phase) + 0.3 * std::sin(3.0 * phase)));
    }
    return t;
}

bool WriteEffectSounds(const std::filesystem::path& root) {
    bool ok = true;
    for (int i = 1; i <= 5; ++i)
        ok = WriteWav(root / ("sounds/weapons/exp" + std::to_string(i) + ".wav"), Explosion(std::uint32_t(i), 40.0 + 8.0 * i)) && ok;
    return WriteWav(root / "sounds/weapons/luska1.wav", ShellClink()) && ok;
}

// The hero's weapons: the pistol's shot, reload and draw, the rocket launcher's launch
// and redraw, the grenade pin, the five
// ricochets (a tone gliding down) and the pick-up of ammunition.
bool WriteWeaponSounds(const std::filesystem::path& root) {
    const std::filesystem::path weapons = root / "sounds/weapons";
    bool ok = WriteWav(weapons / "pistol_shot.wav", Knock(0.25, 90.0, 0.95, 71));
    for (int i = 0; i < 5; ++i)
        ok = WriteWav(weapons / ("ryko" + std::to_string(i) + ".wav"), Call(0.3, 3000.0 + 300.0 * i, 1200.0)) && ok;
    ok = WriteWav(weapons / "pistol_reload.wav", Knock(0.3, 900.0, 0.5, 72)) && ok;
    ok = WriteWav(weapons / "pistol_draw.wav", Knock(0.2, 600.0, 0.4, 73)) && ok;
    ok = WriteWav(weapons / "rlauncher_shot.wav", Knock(0.6, 60.0, 0.9, 76)) && ok;
    ok = WriteWav(weapons / "rlauncher_reload.wav", Knock(0.4, 500.0, 0.5, 77)) && ok;
    ok = WriteWav(weapons / "granat_wyjecie_zawleczki.wav", Knock(0.15, 1400.0, 0.3, 74)) && ok;
    return WriteWav(root / "sounds/pickup/ammo.wav", Knock(0.2, 700.0, 0.3, 75)) && ok;
}

// The hero's sounds: footsteps by floor (left and right feet, five each), ladder steps
// and slide, jump, landing, heartbeat, bullet hits, and the voices of both heroes.
bool WriteHeroSounds(const std::filesystem::path& root) {
    bool ok = true;
    const struct {
        const char* folder;
        double hz, noise;
    } floors[] = {{"concrete", 90.0, 0.8}, {"metal", 640.0, 0.4}, {"wood", 220.0, 0.6}};
    unsigned seed = 1;
    for (const auto& f : floors)
        for (const char* foot : {"L", "R"})
            for (int i = 1; i <= 5; ++i)
                ok = WriteWav(root / "sounds/steps" / (std::string(f.folder) + foot + std::to_string(i) + ".wav"),
                              Knock(0.12, f.hz * (1.0 + 0.03 * i), f.noise, seed++)) && ok;
    const std::filesystem::path hero = root / "sounds/hero";
    for (const char* foot : {"L", "R"})
        for (int i = 1; i <= 3; ++i)
            ok = WriteWav(hero / (std::string("drabina") + foot + std::to_string(i) + ".wav"),
                          Knock(0.1, 480.0 + 40.0 * i, 0.3, seed++)) && ok;
    ok = WriteWav(hero / "drabina_zjazd.wav", Knock(1.0, 300.0, 0.9, seed++)) && ok;
    ok = WriteWav(hero / "skok.wav", Knock(0.15, 150.0, 0.7, seed++)) && ok;
    ok = WriteWav(hero / "spad.wav", Knock(0.3, 70.0, 0.6, seed++)) && ok;
    ok = WriteWav(hero / "serducho.wav", Knock(0.25, 55.0, 0.1, seed++)) && ok;
    for (int i = 1; i <= 3; ++i)
        ok = WriteWav(hero / ("wcialo" + std::to_string(i) + ".wav"), Knock(0.15, 120.0, 0.9, seed++)) && ok;
    const struct {
        const char* folder;
        const char* prefix;
        double pitch;
    } voices[] = {{"Dazar", "hero1", 1.0}, {"Rovu", "hero0", 0.8}};
    for (const auto& v : voices) {
        const std::filesystem::path dir = root / "voices" / v.folder;
        auto call = [&](const char* kind, int i, double seconds, double from, double to) {
            return WriteWav(dir / (std::string(v.prefix) + kind + std::to_string(i) + ".wav"),
                            Call(seconds, from * v.pitch, to * v.pitch));
        };
        for (int i = 0; i < 3; ++i) ok = call("jump", i, 0.2, 220.0 + 10.0 * i, 300.0) && ok;
        for (int i = 0; i < 4; ++i) ok = call("fall", i, 0.3, 260.0 + 10.0 * i, 160.0) && ok;
        for (int i = 1; i <= 2; ++i) ok = call("breath", i, 0.6, 180.0, 170.0 - 10.0 * i) && ok;
        for (int i = 0; i < 5; ++i) ok = call("ouch", i, 0.25, 320.0 + 15.0 * i, 200.0) && ok;
    }
    return ok;
}

// The characters' steps: sand and glass floors, and the ring of a metal plate underfoot.
bool WriteCharacterStepSounds(const std::filesystem::path& root) {
    bool ok = true;
    const struct {
        const char* folder;
        double hz, noise;
    } floors[] = {{"sand", 60.0, 0.95}, {"glass", 1800.0, 0.3}};
    unsigned seed = 901;
    for (const auto& f : floors)
        for (const char* foot : {"L", "R"})
            for (int i = 1; i <= 5; ++i)
                ok = WriteWav(root / "sounds/steps" / (std::string(f.folder) + foot + std::to_string(i) + ".wav"),
                              Knock(0.12, f.hz * (1.0 + 0.03 * i), f.noise, seed++)) && ok;
    for (const char* foot : {"L", "R"})
        ok = WriteWav(root / "sounds/hero" / (std::string("Metal") + foot + ".wav"), Knock(0.2, 900.0, 0.2, seed++)) &&
             ok;
    return ok;
}

bool WriteSounds(const std::filesystem::path& root) {
    bool ok = WriteHeroSounds(root);
    ok = WriteCharacterStepSounds(root) && ok;
    ok = WriteWav(root / "sounds/objects/door_open.wav", DoorSweep()) && ok;
    ok = WriteWav(root / "sounds/ambient/hum.wav", Hum()) && ok;
    ok = WriteWav(root / "sounds/radio/tune1.wav", Melody(22050, 1, {262, 330, 392, 523, 392, 330}, 0.3, 0.6)) && ok;
    ok = WriteWav(root / "sounds/radio/tune2.wav", Melody(22050, 1, {440, 392, 349, 330, 294, 262}, 0.3, 0.6)) && ok;
    // Voices of the intro, the guard's dialogue and the heroes' remarks: short mono
    // phrases, one pitch each, so lines are told apart by ear.
    const struct {
        const char* file;
        double pitch;
    } voices[] = {{"cs01", 180}, {"D01", 150}, {"D02", 210}, {"D03", 150}, {"HD01", 240}, {"HD02", 300}};
    for (const auto& v : voices)
        ok = WriteWav(root / "voices/Other" / (std::string(v.file) + ".wav"),
                      Melody(22050, 1, {v.pitch, v.pitch * 1.12, v.pitch * 0.94}, 0.25, 0.5)) &&
             ok;
    // A guard's call when its post is alerted, "EA40" .. "EA44": rising shouts; a
    // civilian's call for the guards, "EA30" .. "EA34": higher, falling cries.
    for (int line = 0; line < 5; ++line) {
        ok = WriteWav(root / "voices/Other" / ("EA4" + std::to_string(line) + ".wav"),
                      Melody(22050, 1, {200.0 + 20 * line, 260.0 + 20 * line}, 0.2, 0.6)) &&
             ok;
        ok = WriteWav(root / "voices/Other" / ("EA3" + std::to_string(line) + ".wav"),
                      Melody(22050, 1, {420.0 + 20 * line, 340.0 + 20 * line}, 0.2, 0.6)) &&
             ok;
    }
    // The enemies' pain cries (EnOuch1..20, falling) and rage shouts (EnRage1..20,
    // rising), and the thud of a falling body.
    for (int i = 1; i <= 20; ++i) {
        const double pitch = 110.0 + 7.0 * i;
        const std::string n = std::to_string(i);
        ok = WriteWav(root / "voices/Other" / ("EnOuch" + n + ".wav"), Melody(22050, 1, {pitch * 1.3, pitch}, 0.12, 0.5)) &&
             ok;
        ok = WriteWav(root / "voices/Other" / ("EnRage" + n + ".wav"),
                      Melody(22050, 1, {pitch, pitch * 1.25, pitch * 1.4}, 0.12, 0.5)) &&
             ok;
    }
    ok = WriteWav(root / "sounds/special/body_fall.wav", Tone(22050, 0.2, 70, 0.6)) && ok;
    // The first arena boss's trance hum, "aktrans1" .. "aktrans7": low drones of 1.5 s.
    for (int take = 1; take <= 7; ++take)
        ok = WriteWav(root / "voices/Other" / ("aktrans" + std::to_string(take) + ".wav"),
                      Melody(22050, 1, {70.0 + 6 * take, 66.0 + 6 * take, 74.0 + 6 * take}, 0.5, 0.5)) &&
             ok;
    // The second arena boss's steps, stomp, jump and scream.
    const std::pair<const char*, double> bossSounds[] = {
        {"sounds/temple/temple_jeden_krok_potwora.wav", 45}, {"sounds/temple/boss_tupniecie.wav", 55},
        {"sounds/temple/boss_skok.wav", 38},                 {"sounds/temple/boss_krzyk.wav", 330},
    };
    for (const auto& [file, pitch] : bossSounds) ok = WriteWav(root / file, Knock(0.4, pitch, 0.5, unsigned(pitch))) && ok;
    // The mini-games' clicks, slides and blasts: short tones of their own pitch.
    const std::pair<const char*, double> puzzleSounds[] = {
        {"sounds/temple/temple_mini_game_wysuwanie.wav", 196}, {"sounds/temple/temple_mini_game_wsuwanie.wav", 147},
        {"sounds/temple/temple_mini_game_duzyobrot.wav", 110},  {"sounds/temple/temple_mini_game_malyobrot.wav", 220},
        {"sounds/special/klodka_ok.wav", 880},                 {"sounds/special/klodka_obrot.wav", 440},
        {"sounds/special/c4_podswietlenie_liczby.wav", 1320},   {"sounds/special/c4_wybranie_liczby.wav", 990},
        {"sounds/special/c4_sprawdzenie.wav", 660},             {"sounds/metro_train/uruchomienie_mechanizmu.wav", 82},
        {"sounds/mansion/laptop/strzal.wav", 1760},             {"sounds/mansion/laptop/wybuch.wav", 65},
    };
    for (const auto& [file, pitch] : puzzleSounds) ok = WriteWav(root / file, Tone(22050, 0.15, pitch, 0.4)) && ok;
    ok = WriteWeaponSounds(root) && ok;
    return WriteEffectSounds(root) && ok;
}

bool WriteMusic(const std::filesystem::path& dir) {
    std::vector<double> demo, theme;
    for (int bar = 0; bar < 4; ++bar) {
        for (double n : {220.0, 277.2, 329.6, 277.2}) demo.push_back(n * (bar % 2 ? 1.122 : 1.0));
        for (double n : {196.0, 246.9, 293.7, 392.0}) theme.push_back(n * (bar % 2 ? 0.891 : 1.0));
    }
    bool ok = WriteWav(dir / "demo.wav", Melody(44100, 2, demo, 0.5, 0.5));
    ok = WriteWav(dir / "maintheme.wav", Melody(44100, 2, theme, 0.5, 0.5)) && ok;
    // The end-of-game music.
    ok = WriteWav(dir / "mexico.wav", Melody(44100, 2, {294.0, 370.0, 440.0, 587.3, 440.0, 370.0, 294.0}, 0.4, 0.5)) &&
         ok;
    return ok;
}

bool WriteFixtures(const std::filesystem::path& dir) {
    bool ok = WriteWav(dir / "short.wav", Tone(44100, 0.1, 440.0, 0.5));
    ok = WriteWav(dir / "twin44.wav", Tone(44100, 0.5, 440.0, 0.5)) && ok;
    ok = WriteWav(dir / "twin22.wav", Tone(22050, 0.5, 440.0, 0.5)) && ok;
    ok = WriteWav(dir / "stereo.wav", Melody(44100, 2, {330, 440}, 0.25, 0.5)) && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2) return WriteSounds(argv[1]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "--music") == 0) return WriteMusic(argv[2]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "--fixtures") == 0) return WriteFixtures(argv[2]) ? 0 : 1;
    std::fprintf(stderr, "usage: gen_audio <data dir> | --music <dir> | --fixtures <dir>\n");
    return 2;
}

// A WAV file read into memory, as the sound cache and the sound manager read them.
#include "FuzzSupport.h"
#include "audio/SoundWave.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string name = qvfuzz::WriteInput("sounds\\fuzz.wav", data, size);
    CSoundWave wave;
    if (wave.LoadWaveFromFile(name.c_str()) && wave.m_dwDataSize) {
        volatile BYTE last = wave.m_pReadedWaveData[wave.m_dwDataSize - 1];
        (void)last;
    }
    qvfuzz::ClearLogs();
    return 0;
}

/*
 * Reads WAV files into memory and keeps a fixed number of them for reuse by name. LoadWaveFromFile
 * takes in the whole file, walks its chunks and keeps the format and the sample bytes in the
 * CSoundWave, which owns them until Clear. The cache owns the waves in its entries: LoadToCache
 * fills one, Find hands out a pointer into the table, and FreeEntry deletes the wave.
 */
#include "audio/SoundWave.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "engine/Engine.h"
#include "platform/win/paths.h"

CSoundCache SoundCache;

namespace {

constexpr const char* kWaveDataAllocation = "m_pReadedWaveData";
constexpr const char* kWaveAllocation = "CSoundWave";

// Builds the value byte by byte in WAV's little-endian order, so p needs no alignment.
DWORD WaveReadU32(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

WORD WaveReadU16(const BYTE* p) {
    return WORD(p[0] | p[1] << 8);
}

// The whole file, or false when it does not open.
bool ReadWholeFile(const char* fileName, std::vector<BYTE>& bytes) {
    FILE* file = qvplat::FileOpen(fileName, "rb");
    if (!file) return false;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    // A failed ftell gives -1 and is treated as an empty file, for which the function still
    // returns true. The later resize to got drops the tail after a short read.
    bytes.resize(size > 0 ? size_t(size) : 0);
    const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    bytes.resize(got);
    std::fclose(file);
    return true;
}

} // namespace

// --- CSoundWave ---

CSoundWave::CSoundWave() : szFileName{}, wfx{}, m_dwDataSize(0), m_pReadedWaveData(nullptr) {}

CSoundWave::~CSoundWave() {
    Clear();
}

void CSoundWave::Clear() {
    if (m_pReadedWaveData) {
        delete[] m_pReadedWaveData;
        Debug.RemoveAllocation(kWaveDataAllocation);
    }
    // Reset along with the size, so a second Clear or the destructor finds nothing left to free.
    m_pReadedWaveData = nullptr;
    m_dwDataSize = 0;
    wfx = {};
    szFileName[0] = '\0';
}

void CSoundWave::ReadFormat(const BYTE* body, DWORD size) {
    // A format chunk shorter than 16 bytes leaves its missing fields zero; bytes past the
    // sixteenth are ignored.
    BYTE field[16] = {};
    std::memcpy(field, body, size < sizeof field ? size : sizeof field);
    wfx.wFormatTag = WaveReadU16(field);
    wfx.nChannels = WaveReadU16(field + 2);
    wfx.nSamplesPerSec = WaveReadU32(field + 4);
    wfx.nAvgBytesPerSec = WaveReadU32(field + 8);
    wfx.nBlockAlign = WaveReadU16(field + 12);
    wfx.wBitsPerSample = WaveReadU16(field + 14);
    wfx.cbSize = 0;
}

// A chunk that claims more bytes than the file has keeps the bytes there.
void CSoundWave::ReadData(const BYTE* body, DWORD size) {
    // A file with several data chunks ends up with the last one, so the earlier block is freed
    // first.
    if (m_pReadedWaveData) {
        delete[] m_pReadedWaveData;
        Debug.RemoveAllocation(kWaveDataAllocation);
    }
    // At least one byte is allocated, so the pointer is not null even for an empty chunk.
    m_pReadedWaveData = new BYTE[size ? size : 1];
    Debug.AddAllocation(kWaveDataAllocation);
    if (size) std::memcpy(m_pReadedWaveData, body, size);
    m_dwDataSize = size;
}

bool CSoundWave::LoadWaveFromFile(const char* fileName) {
    std::vector<BYTE> file;
    if (!fileName || !ReadWholeFile(fileName, file)) {
        Console.Print("ERR #1: There's no disk file!");
        return false;
    }
    // Runs only once the file has been read, so a file that does not open leaves the previous wave
    // in place.
    Clear();
    CopyStr(szFileName, sizeof szFileName, fileName);
    const size_t fileSize = file.size();
    bool formatFound = false, dataFound = false;
    size_t pos = 12; // "RIFF", size, "WAVE": not tested
    while (pos + 8 <= fileSize) {
        const BYTE* header = &file[pos];
        DWORD size = WaveReadU32(header + 4);
        const size_t body = pos + 8;
        // With 1000 bytes claimed and 600 left in the file, 600 are used. The loop condition keeps
        // body within fileSize, so the subtraction cannot wrap.
        const DWORD present = DWORD(std::min<size_t>(size, fileSize - body));
        if (std::memcmp(header, "fmt ", 4) == 0) {
            ReadFormat(&file[0] + body, present);
            formatFound = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            ReadData(&file[0] + body, present);
            dataFound = true;
        }
        // RIFF pads chunks to an even length: after a chunk of 5 bytes the next header starts 6
        // bytes past body.
        if (size & 1) ++size;
        pos = body + size;
    }
    if (!formatFound) Console.Print("ERR #2: format chunk wrong");
    if (!formatFound || !dataFound) {
        Console.Print("ERR #3: data chunk wrong");
        Clear();
        return false;
    }
    return true;
}

// --- CSoundCache ---

void CSoundCache::FreeEntry(int index) {
    if (index < 0 || index >= kEntries || !m_Entries[index].bUsed) return;
    strSoundCacheEntry& entry = m_Entries[index];
    if (entry.pWave) {
        delete entry.pWave;
        Debug.RemoveAllocation(kWaveAllocation);
    }
    // Clears bUsed as well, which makes the entry free for TakeEntry and a repeated FreeEntry
    // harmless.
    entry = {};
}

void CSoundCache::FreeAll() {
    for (int i = 0; i < kEntries; ++i) FreeEntry(i);
}

bool CSoundCache::Find(const char* fileName, strSoundCacheEntry** entry) {
    if (!fileName) return false;
    for (strSoundCacheEntry& e : m_Entries) {
        // Names match without regard to case, but the path has to be spelled the same. The pointer
        // handed out is good only until the entry is freed or reused.
        if (e.bUsed && StrCmpI(e.szName, fileName) == 0) {
            if (entry) *entry = &e;
            return true;
        }
    }
    return false;
}

bool CSoundCache::IsInCache(const char* fileName) {
    return Find(fileName, nullptr);
}

int CSoundCache::UsedEntries() const {
    int used = 0;
    for (const strSoundCacheEntry& e : m_Entries) used += e.bUsed;
    return used;
}

// The first free entry; when all are used, the one loaded earliest (the lowest index
// among equal times) is freed for the new wave.
int CSoundCache::TakeEntry() {
    int oldest = 0;
    for (int i = 0; i < kEntries; ++i) {
        if (!m_Entries[i].bUsed) return i;
        // Find does not renew dLoadTime, so age counts from loading, not from last use.
        if (m_Entries[i].dLoadTime < m_Entries[oldest].dLoadTime) oldest = i;
    }
    FreeEntry(oldest);
    return oldest;
}

bool CSoundCache::LoadToCache(const char* fileName) {
    if (!fileName) return false;
    if (IsInCache(fileName)) return true;
    // Taken before the file is read, so with a full cache the oldest wave is gone even if the load
    // then fails. The entry stays unused in that case, because bUsed is set only after success.
    const int index = TakeEntry();
    auto* wave = new CSoundWave;
    Debug.AddAllocation(kWaveAllocation);
    if (!wave->LoadWaveFromFile(fileName)) {
        Console.Print("ERROR in CSoundCache::LoadToCache(): LoadWaveFromFile() failed...");
        Console.Printf("%s", fileName);
        delete wave;
        Debug.RemoveAllocation(kWaveAllocation);
        return false;
    }
    strSoundCacheEntry& entry = m_Entries[index];
    entry.bUsed = 1;
    CopyStr(entry.szName, 256, fileName);
    entry.pWave = wave;
    entry.dLoadTime = Engine.fLevelTime;
    return true;
}

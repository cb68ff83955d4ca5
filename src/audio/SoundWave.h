// WAV files in memory (CSoundWave) and the cache of the world's waves (CSoundCache).
#pragma once

#include "platform/dsound/dsound.h"
#include "platform/win/wintypes.h"

class CSoundWave {
public:
    CSoundWave();
    ~CSoundWave();
    CSoundWave(const CSoundWave&) = delete;
    CSoundWave& operator=(const CSoundWave&) = delete;

    // Frees the data and zeroes the format, size and name.
    void Clear();
    // Reads a RIFF WAVE file: its "fmt " and "data" chunks; other chunks are skipped.
    // Prints the reader's error lines and returns false on failure.
    bool LoadWaveFromFile(const char* fileName);

    char szFileName[260];
    WAVEFORMATEX wfx;
    DWORD m_dwDataSize;
    BYTE* m_pReadedWaveData;

private:
    void ReadFormat(const BYTE* body, DWORD size);
    void ReadData(const BYTE* body, DWORD size);
};

struct strSoundCacheEntry {
    BYTE bUsed;
    char szName[263];
    double dLoadTime; // the level time when it was loaded
    CSoundWave* pWave;
};

class CSoundCache {
public:
    static constexpr int kEntries = 550;

    void FreeEntry(int index);
    void FreeAll();
    bool IsInCache(const char* fileName);
    bool Find(const char* fileName, strSoundCacheEntry** entry);
    // True when the file is cached afterwards; the oldest entry makes room when full.
    bool LoadToCache(const char* fileName);
    int UsedEntries() const;

    strSoundCacheEntry m_Entries[kEntries];

private:
    int TakeEntry();
};

extern CSoundCache SoundCache;

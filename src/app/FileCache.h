// Whole small text files kept in memory and read line by line through handles, so a
// file that many models share is read from disk once. A file stays cached until its
// owner releases it by name.
#pragma once

#include <cstddef>

#include "platform/win/wintypes.h"

#define MAX_FILECACHE_ENTRIES 500
#define MAX_FILECACHE_HANDLES 500
// Longest file name an entry holds.
constexpr size_t MAX_FILECACHE_NAME = 262;

struct FileCacheEntry {
    BYTE bUsed;
    char szFileName[MAX_FILECACHE_NAME + 1];
    DWORD dwSize;
    BYTE* pData; // the file's bytes, no terminator
};

struct FileCacheHandle {
    BYTE bUsed;
    FileCacheEntry* pEntry;
    DWORD dwPos; // byte offset of the next read
};

class FileCacheManager {
public:
    constexpr FileCacheManager() = default;
    ~FileCacheManager();
    FileCacheManager(const FileCacheManager&) = delete;
    FileCacheManager& operator=(const FileCacheManager&) = delete;

    // Index of a new entry holding the whole file, or -1.
    int LoadFile(const char* fileName);
    // Frees the first entry of that name (case ignored); refused while a handle reads it.
    void ReleaseFile(const char* fileName);
    // A handle at the start of the cached file, loading it first if needed; null on failure.
    FileCacheHandle* Open(const char* fileName);

    // The next line, without its line end (LF, CR LF or a lone CR), cut to size - 1
    // characters (the rest comes with the next call); an empty text at the end.
    static void ReadLine(FileCacheHandle* handle, char* buffer, DWORD size);
    static bool Eof(FileCacheHandle* handle);
    // Frees the handle; the file stays cached.
    static void Close(FileCacheHandle* handle);

private:
    FileCacheEntry* FindEntry(const char* fileName);
    bool HasOpenHandle(const FileCacheEntry* entry) const;

    FileCacheEntry m_Cache[MAX_FILECACHE_ENTRIES] = {};
    FileCacheHandle m_Handles[MAX_FILECACHE_HANDLES] = {};
};

extern FileCacheManager FileCache;

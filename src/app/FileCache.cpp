/*
 * Holds whole files in a fixed table of entries and reads them through a second table of handles,
 * each pointing at an entry and keeping its own byte offset. Open finds the entry by name or loads
 * it, then takes a free handle; ReadLine moves the offset, and Close gives back the handle but not
 * the data. Data goes away through ReleaseFile, which refuses while a handle is open on it, or in
 * the destructor. Loading and freeing both report to the debug counters.
 */
#include "app/FileCache.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "platform/win/paths.h"

FileCacheManager FileCache;

namespace {

// Blocks are counted by name, so adding and removing must use this same text for the count to
// balance.
const char DATA_ALLOCATION[] = "m_Cache[i].pData";

void PrintError(const char* problem, const char* fileName) {
    char message[256];
    snprintf(message, sizeof message, "ERROR in FileCacheManager: %s! file: %s", problem, fileName);
    Console.Print(message);
}

// Close zeroes the handle, so reading through it afterwards does nothing until Open hands the slot
// out again.
bool IsReadable(const FileCacheHandle* handle) {
    return handle && handle->bUsed && handle->pEntry && handle->pEntry->bUsed;
}

// The whole file into a new buffer; false when it cannot be read whole.
bool ReadWholeFile(const char* fileName, BYTE*& data, DWORD& size) {
    if (!FileExists(fileName)) return false;
    FILE* file = qvplat::FileOpen(fileName, "rb");
    if (!file) return false;
    long end = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
    bool ok = end >= 0 && std::uintmax_t(end) <= UINT32_MAX && fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        size = DWORD(end);
        data = new BYTE[size];
        // An empty file succeeds: zero bytes are asked for and zero are read. After a short read
        // the buffer is freed here, so the caller must not use data when the result is false.
        ok = fread(data, 1, size, file) == size;
        if (!ok) delete[] data;
    }
    fclose(file);
    return ok;
}

void FreeEntry(FileCacheEntry& entry) {
    Debug.RemoveAllocation(DATA_ALLOCATION);
    delete[] entry.pData;
    // Clearing bUsed with the rest makes the slot free for the next LoadFile.
    entry = FileCacheEntry{};
}

} // namespace

FileCacheManager::~FileCacheManager() {
    for (FileCacheEntry& entry : m_Cache)
        if (entry.bUsed) FreeEntry(entry);
}

int FileCacheManager::LoadFile(const char* fileName) {
    if (!fileName) return -1;
    // A name of 262 characters still fits with its terminator; 263 is refused, since a cut name
    // would no longer match in FindEntry.
    if (strlen(fileName) > MAX_FILECACHE_NAME) {
        PrintError("file name too long", fileName);
        return -1;
    }
    // Takes the first free slot without looking for the name, so loading a file twice makes two
    // entries. Open avoids that by calling FindEntry first.
    int index = 0;
    while (index < MAX_FILECACHE_ENTRIES && m_Cache[index].bUsed) ++index;
    if (index == MAX_FILECACHE_ENTRIES) {
        PrintError("no more free space in cache", fileName);
        return -1;
    }
    FileCacheEntry& entry = m_Cache[index];
    if (!ReadWholeFile(fileName, entry.pData, entry.dwSize)) return -1;
    Debug.AddAllocation(DATA_ALLOCATION);
    CopyStr(entry.szFileName, sizeof entry.szFileName, fileName);
    // Set last, so a failed read leaves the slot free.
    entry.bUsed = 1;
    return index;
}

FileCacheEntry* FileCacheManager::FindEntry(const char* fileName) {
    for (FileCacheEntry& entry : m_Cache)
        if (entry.bUsed && strcasecmp(entry.szFileName, fileName) == 0) return &entry;
    return nullptr;
}

bool FileCacheManager::HasOpenHandle(const FileCacheEntry* entry) const {
    for (const FileCacheHandle& handle : m_Handles)
        if (handle.bUsed && handle.pEntry == entry) return true;
    return false;
}

void FileCacheManager::ReleaseFile(const char* fileName) {
    FileCacheEntry* entry = fileName ? FindEntry(fileName) : nullptr;
    if (!entry) return;
    // Freeing data a handle still reads would leave it reading freed memory.
    if (HasOpenHandle(entry)) {
        PrintError("file still open, not released", fileName);
        return;
    }
    FreeEntry(*entry);
}

FileCacheHandle* FileCacheManager::Open(const char* fileName) {
    if (!fileName) return nullptr;
    FileCacheEntry* entry = FindEntry(fileName);
    if (!entry) {
        int index = LoadFile(fileName);
        if (index < 0) return nullptr;
        entry = &m_Cache[index];
    }
    for (FileCacheHandle& handle : m_Handles) {
        if (handle.bUsed) continue;
        handle = FileCacheHandle{1, entry, 0};
        return &handle;
    }
    // A file loaded by this call stays cached even though no handle was left for it.
    PrintError("no more free file handles", fileName);
    return nullptr;
}

void FileCacheManager::ReadLine(FileCacheHandle* handle, char* buffer, DWORD size) {
    if (!IsReadable(handle) || !buffer || size == 0) return;
    const FileCacheEntry& entry = *handle->pEntry;
    // A reference, so each step moves the handle itself and the next call goes on from there.
    DWORD& pos = handle->dwPos;
    DWORD length = 0;
    while (true) {
        if (pos >= entry.dwSize) {
            pos = entry.dwSize;
            break;
        }
        BYTE c = entry.pData[pos];
        if (c == '\r') {
            // CR LF counts as one line end. From "ab\r\ncd" the first call gives "ab" and moves to
            // offset 4, the next gives "cd".
            bool lineFeedFollows = pos + 1 < entry.dwSize && entry.pData[pos + 1] == '\n';
            pos += lineFeedFollows ? 2 : 1;
            break;
        }
        if (c == '\n') {
            ++pos;
            break;
        }
        // Tested after the line ends, so a line that exactly fills the buffer still has its end
        // consumed. With size 4, "abc\n" gives "abc" and no empty line follows.
        if (length + 1 >= size) break;
        buffer[length++] = char(c);
        ++pos;
    }
    buffer[length] = '\0';
}

bool FileCacheManager::Eof(FileCacheHandle* handle) {
    // An unreadable handle gives false, not true, so check what Open returned before looping until
    // Eof.
    if (!IsReadable(handle)) return false;
    if (handle->dwPos < handle->pEntry->dwSize) return false;
    handle->dwPos = handle->pEntry->dwSize;
    return true;
}

void FileCacheManager::Close(FileCacheHandle* handle) {
    if (handle) *handle = FileCacheHandle{};
}

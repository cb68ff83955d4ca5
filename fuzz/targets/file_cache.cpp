// A file read whole into the file cache and read back line by line through a handle,
// with a small and a large line buffer, then released.
#include "FuzzSupport.h"
#include "app/FileCache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = qvfuzz::WriteInput("scripts\\fuzz.txt", data, size);
    for (DWORD lineSize : {DWORD(7), DWORD(512)}) {
        FileCacheHandle* handle = FileCache.Open(name.c_str());
        if (!handle) break;
        char line[512];
        for (int lines = 0; !FileCacheManager::Eof(handle) && lines < 100000; ++lines)
            FileCacheManager::ReadLine(handle, line, lineSize);
        FileCacheManager::Close(handle);
    }
    FileCache.ReleaseFile(name.c_str());
    qvfuzz::ClearLogs();
    return 0;
}

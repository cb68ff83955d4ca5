// The one path resolver. Every file name the game uses passes through here.
//
// Game names use backslashes and any letter case ("Worlds\Intro.W"); the disk holds
// whatever spelling the data tree has. Names are relative to a virtual current
// directory inside the data tree (the start-up directory); nothing resolves outside it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/wintypes.h"

namespace qvplat {

// The data tree's root: the process's working directory unless set (tests set it).
// Setting it also moves the virtual current directory back to the root.
void SetDataRoot(const std::string& hostDir);
const std::string& DataRoot();

enum class PathMode {
    Existing, // the file or folder must exist
    Create,   // the folders must exist; the last component may be new
};

// Maps a game name to a host path. False when the name leaves the data tree, is
// absolute, or (Existing) names nothing on disk.
bool ResolvePath(const char* name, std::string& hostPath, PathMode mode = PathMode::Existing);

// fopen through the resolver: modes beginning with 'r' need an existing file,
// 'w' and 'a' create one (folders are never created). Only regular files open: a folder,
// pipe or device gives null in every mode. Text and binary modes are the same.
FILE* FileOpen(const char* name, const char* mode);
// fopen of a host path ResolvePath gave, with FileOpen's rules.
FILE* HostFileOpen(const std::string& hostPath, const char* mode);
// True when a host path names a regular file (not a link) straight in the data root: a
// path resolved earlier still names that file, inside the tree.
bool NamesPlainFileInRoot(const std::string& hostPath);

bool FileExists(const char* name);
// The whole file, appended to `bytes`; false when it does not open.
bool ReadWholeFile(const char* name, std::vector<std::uint8_t>& bytes);
// A read-only stream over bytes in memory (which must outlive it); null for no bytes.
FILE* MemoryFileOpen(const std::vector<std::uint8_t>& bytes);

// The whole content of a file through the resolver; false when it cannot be opened or
// holds more than `maxBytes`.
bool ReadFileText(const char* name, std::string& content, size_t maxBytes);
bool DirectoryExists(const char* name);

// Game-visible current directory, in backslash form relative to the root ("" = root).
bool SetCurrentDir(const char* name);
std::string CurrentDir();

// Sorted listing of a folder matching a wildcard pattern ("scripts\ai\*.txt").
// "." and ".." never appear; order is ASCII case-folded, then by bytes;
// symlinked folders count as files; names over 259 bytes are skipped.
struct DirEntry {
    std::string name;
    bool isDirectory = false;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0; // last modification, nanoseconds since 1970
};
std::vector<DirEntry> ListDirectory(const char* pattern);

// Case-insensitive wildcard match of '*' and '?'.
bool WildcardMatch(const char* pattern, const char* name);

// ASCII-only case-insensitive ordering: upper-case fold first, then raw bytes.
bool FoldedLess(const std::string& a, const std::string& b);

} // namespace qvplat

// The Win32 file calls the game makes, over the resolver.
BOOL DeleteFileA(LPCSTR name);
BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists);
BOOL CreateDirectoryA(LPCSTR name, void* securityAttributes);
// Renames a file; with MOVEFILE_REPLACE_EXISTING an existing target is replaced
// atomically (a reader sees the old file or the new one, never a part). With
// MOVEFILE_WRITE_THROUGH the file and its folder reach the disk before the rename and
// the folder again after it, so that a power loss leaves the old file or the whole new one.
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
#define MOVEFILE_REPLACE_EXISTING 0x1
#define MOVEFILE_WRITE_THROUGH 0x8
BOOL SetCurrentDirectoryA(LPCSTR name);
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);

#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define FILE_ATTRIBUTE_NORMAL 0x80
#define INVALID_HANDLE_VALUE ((HANDLE)(std::intptr_t)-1)

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    CHAR cFileName[MAX_PATH];
};

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

/*
 * Turns game file names into host paths and builds the file, folder and search calls on top of
 * that. A name is split into components against the virtual current directory, then each component
 * is looked up on disk, through cached folder listings when the exact spelling is missing. The
 * root and current directory live in one global state, filled on first use or by SetDataRoot, and
 * neither it nor the listing cache is locked. The Win32 functions at the end resolve their names
 * here first and then make the POSIX call on the host path.
 */
#include "platform/win/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <memory>

namespace qvplat {
namespace {

struct ResolverState {
    std::string root;                    // host path of the data tree, no trailing slash
    std::string rootReal;                // its canonical form, for containment checks
    std::vector<std::string> currentDir; // virtual current directory, components
};

ResolverState g_state;

// Trailing slashes are cut because paths are built as root + "/" + name and SetCurrentDir strips
// the root by its length; a lone "/" stays. If realpath fails, the given spelling serves as the
// canonical form.
void InitState(ResolverState& state, const std::string& hostDir) {
    state.root = hostDir;
    while (state.root.size() > 1 && state.root.back() == '/') state.root.pop_back();
    char real[PATH_MAX];
    state.rootReal = realpath(state.root.c_str(), real) ? real : state.root;
    state.currentDir.clear();
}

ResolverState& State() {
    // An empty root means nothing has been set yet. The working directory is read once here, so a
    // later chdir of the process does not move the data tree.
    if (g_state.root.empty()) {
        char cwd[PATH_MAX];
        InitState(g_state, getcwd(cwd, sizeof cwd) ? cwd : ".");
    }
    return g_state;
}

// Folds ASCII letters only, whatever the locale; other bytes pass unchanged, so accented letters
// must match byte for byte.
char FoldChar(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool EqualsFolded(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldChar(a[i]) != FoldChar(b[i])) return false;
    return true;
}

// Folder listings, kept until the folder's modification time changes.
struct Listing {
    timespec mtime{};
    std::vector<std::string> names; // sorted, without "." and ".."
};

std::map<std::string, Listing>& ListingCache() {
    static std::map<std::string, Listing> cache;
    return cache;
}

// `read` (optional) tells whether the folder was read now rather than taken from the cache.
const std::vector<std::string>* ListFolder(const std::string& hostDir, bool refresh = false, bool* read = nullptr) {
    struct stat st;
    if (stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    // The returned pointer refers into this map entry. Adding other folders leaves it in place,
    // but reading the same folder again rewrites the names, so callers use it at once and do not
    // keep it.
    Listing& listing = ListingCache()[hostDir];
    // An empty list never counts as cached: that covers an entry just created by the lookup above,
    // and an empty folder is simply read each time.
    const bool cached = listing.mtime.tv_sec == st.st_mtim.tv_sec && listing.mtime.tv_nsec == st.st_mtim.tv_nsec &&
                        !listing.names.empty();
    if (read) *read = refresh || !cached;
    if (!refresh && cached) return &listing.names;
    listing.names.clear();
    // This is the time taken before the read. If the folder changes during the read, the stored
    // time is the older one and the next call sees the difference.
    listing.mtime = st.st_mtim;
    if (DIR* dir = opendir(hostDir.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
            listing.names.emplace_back(entry->d_name);
        }
        closedir(dir);
    }
    std::sort(listing.names.begin(), listing.names.end(), FoldedLess);
    return &listing.names;
}

// Splits a game name into components; false for absolute names and ".." above the root.
bool SplitName(const char* name, std::vector<std::string>& parts) {
    if (!name || !*name) return false;
    if (name[0] == '\\' || name[0] == '/') return false;
    if (((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':')
        return false;
    // Starts from the current directory, so ".." can climb out of it but not past the root. In
    // "Worlds", the name "..\Sky\.\a.tga" removes "Worlds" and leaves "Sky", "a.tga".
    parts = State().currentDir;
    std::string part;
    // Ends one component. Empty ones are dropped, so doubled or trailing separators do no harm;
    // the result is false only for ".." with nothing left to remove.
    auto flush = [&]() {
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else {
            parts.push_back(part);
        }
        part.clear();
        return true;
    };
    for (const char* p = name; *p; ++p) {
        if (*p == '\\' || *p == '/') {
            if (!flush()) return false;
        } else {
            part += *p;
        }
    }
    return flush();
}

// Finds one component inside a host folder: exact spelling first, then the first
// case-insensitive match in sorted order. `link` tells whether it is a symbolic link.
bool FindComponent(const std::string& hostDir, const std::string& part, std::string& found, bool& link) {
    struct stat st;
    // lstat looks at the entry itself, so a link is reported as a link even when its target is
    // missing; ResolvePath needs that to decide on its containment check.
    if (lstat((hostDir + "/" + part).c_str(), &st) == 0) {
        found = part;
        link = S_ISLNK(st.st_mode);
        return true;
    }
    // A folder changed twice within one timestamp tick can hide behind its cached
    // listing, so a miss or a vanished match in a cached listing reads the folder again
    // once; a listing read just now is not read twice.
    for (bool refresh : {false, true}) {
        bool read = false;
        const std::vector<std::string>* names = ListFolder(hostDir, refresh, &read);
        if (!names) return false;
        for (const std::string& name : *names)
            if (EqualsFolded(name, part) && lstat((hostDir + "/" + name).c_str(), &st) == 0) {
                found = name;
                link = S_ISLNK(st.st_mode);
                return true;
            }
        if (read) return false;
    }
    return false;
}

bool InsideRoot(const std::string& hostPath) {
    char real[PATH_MAX];
    if (!realpath(hostPath.c_str(), real)) return false;
    const std::string& root = State().rootReal;
    size_t n = root.size();
    // The character after the prefix must end the path or be a slash: with root "/data", "/data/a"
    // is inside but "/data2/a" is not, though it begins with the same text.
    return strncmp(real, root.c_str(), n) == 0 && (real[n] == '\0' || real[n] == '/');
}

} // namespace

bool FoldedLess(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char fa = FoldChar(a[i]), fb = FoldChar(b[i]);
        // Compared as unsigned so that bytes above 0x7F sort after ASCII whether or not char is
        // signed.
        if (fa != fb) return (unsigned char)fa < (unsigned char)fb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    // Names that differ only in case are ordered by bytes, "A.TXT" before "a.txt". This makes the
    // first match in FindComponent the same whatever order readdir gave.
    return a < b;
}

bool WildcardMatch(const char* pattern, const char* name) {
    // Iterative matcher with one backtrack point for the last '*'.
    const char* star = nullptr;
    // Where the last '*' stops taking characters; it moves one further on each retry.
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && FoldChar(*pattern) == FoldChar(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            // On a mismatch the last '*' takes one more character. For "*.txt" and "a.t.txt" the
            // first ".t" matches, then 'x' meets '.', and the retries move on until the final
            // ".txt" fits. Earlier stars need no retry, since the last one can absorb whatever
            // they would have taken.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    // The name is used up, so only trailing stars may be left over: "a*" matches "a", but "a?"
    // does not.
    return *pattern == '\0';
}

void SetDataRoot(const std::string& hostDir) {
    // Cached listings are kept: they are keyed by host path and checked against the folder's time,
    // so they do not depend on the root.
    InitState(g_state, hostDir);
}

const std::string& DataRoot() {
    return State().root;
}

// Walks down from the root one component at a time, replacing each with the spelling on disk.
// `hostPath` is written only on success. A name that reduces to no components, such as "." at the
// root, gives the root itself.
bool ResolvePath(const char* name, std::string& hostPath, PathMode mode) {
    std::vector<std::string> parts;
    if (!SplitName(name, parts)) return false;
    // Components are plain names (no "." or ".."), so only a symbolic link among them
    // can lead outside the tree: the canonical-path check runs only then.
    std::string host = State().root;
    bool throughLink = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string found;
        bool last = i + 1 == parts.size(), link = false;
        if (FindComponent(host, parts[i], found, link)) {
            host += "/" + found;
            // Stays set once a link has been passed, because everything below that link may lie
            // elsewhere too.
            throughLink = throughLink || link;
        } else if (last && mode == PathMode::Create) {
            // The new component does not exist yet and realpath would fail on it, so the folder
            // that will hold it is checked instead.
            if (throughLink && !InsideRoot(host)) return false;
            hostPath = host + "/" + parts[i];
            return true;
        } else {
            return false;
        }
    }
    if (throughLink && !InsideRoot(host)) return false;
    hostPath = host;
    return true;
}

bool NamesPlainFileInRoot(const std::string& hostPath) {
    const std::string& root = State().root;
    const size_t n = root.size();
    // Needs the root, a slash and at least one more character with no further slash: with root
    // "/data", "/data/a.sav" passes and "/data/s/a.sav" does not.
    if (hostPath.size() <= n + 1 || hostPath.compare(0, n, root) != 0 || hostPath[n] != '/' ||
        hostPath.find('/', n + 1) != std::string::npos)
        return false;
    struct stat st;
    return lstat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FILE* FileOpen(const char* name, const char* mode) {
    if (!mode) return nullptr;
    bool create = mode[0] == 'w' || mode[0] == 'a';
    std::string host;
    if (!ResolvePath(name, host, create ? PathMode::Create : PathMode::Existing)) return nullptr;
    return HostFileOpen(host, mode);
}

FILE* HostFileOpen(const std::string& host, const char* mode) {
    if (!mode) return nullptr;
    const bool create = mode[0] == 'w' || mode[0] == 'a';
    // Only regular files: a folder opens for reading on Linux but never reads, and a
    // pipe or device would block or never end.
    struct stat st;
    // An existing path must be a regular file; a path that stat cannot reach is accepted only in
    // the creating modes. stat follows links, so a link to a regular file opens.
    if (stat(host.c_str(), &st) == 0 ? !S_ISREG(st.st_mode) : !create) return nullptr;
    // The C library ignores 't'; keep only what fopen understands.
    char hostMode[8] = {};
    size_t n = 0;
    // Stops one short of the array size so the zero fill always leaves a terminator; "rt" becomes
    // "r".
    for (const char* m = mode; *m && n < sizeof hostMode - 1; ++m)
        if (*m != 't') hostMode[n++] = *m;
    return fopen(host.c_str(), hostMode);
}

bool ReadFileText(const char* name, std::string& content, size_t maxBytes) {
    content.clear();
    FILE* file = name ? FileOpen(name, "rb") : nullptr;
    if (!file) return false;
    char chunk[16384];
    size_t got = 0;
    bool fits = true;
    while (fits && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // Checked before appending, so `content` never grows past the limit, and a file of exactly
        // `maxBytes` still fits. After a false result it may hold the beginning of the file.
        fits = content.size() + got <= maxBytes;
        if (fits) content.append(chunk, got);
    }
    std::fclose(file);
    return fits;
}

bool FileExists(const char* name) {
    std::string host;
    struct stat st;
    return ResolvePath(name, host) && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadWholeFile(const char* name, std::vector<std::uint8_t>& bytes) {
    FILE* file = name ? FileOpen(name, "rb") : nullptr;
    if (!file) return false;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        // The size only reserves memory; the loop below decides what is read, so a failed seek or
        // a size that changes meanwhile does no harm.
        if (size > 0) bytes.reserve(bytes.size() + std::size_t(size));
        std::rewind(file);
    }
    std::uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return true;
}

FILE* MemoryFileOpen(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return nullptr;
    // fmemopen takes a non-const pointer, but a stream opened with "rb" does not write through it.
    return fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
}

bool DirectoryExists(const char* name) {
    std::string host;
    struct stat st;
    return ResolvePath(name, host) && stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SetCurrentDir(const char* name) {
    std::vector<std::string> parts;
    std::string host;
    // All checks come before the state is touched, so a failed call leaves the current directory
    // as it was.
    if (!SplitName(name, parts) || !ResolvePath(name, host) || !DirectoryExists(name)) return false;
    // Keep the disk's spelling so later names join cleanly.
    std::string rel = host.substr(State().root.size());
    parts.clear();
    std::string part;
    // The added slash flushes the last component. For root "/data" and host "/data/Worlds/Intro"
    // the text is "/Worlds/Intro/", and the empty part before the first slash is skipped.
    for (char c : rel + "/") {
        if (c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    State().currentDir = parts;
    return true;
}

std::string CurrentDir() {
    std::string out;
    for (const std::string& part : State().currentDir) {
        if (!out.empty()) out += '\\';
        out += part;
    }
    return out;
}

std::vector<DirEntry> ListDirectory(const char* pattern) {
    std::vector<DirEntry> entries;
    if (!pattern) return entries;
    std::string text = pattern;
    size_t cut = text.find_last_of("\\/");
    // "scripts\ai\*.txt" splits into the folder "scripts\ai" and the mask "*.txt"; without a
    // separator "." stands for the current directory. Wildcards work only in the last component.
    std::string folder = cut == std::string::npos ? "." : text.substr(0, cut);
    std::string mask = cut == std::string::npos ? text : text.substr(cut + 1);
    if (folder.empty()) return entries; // absolute
    std::string host;
    if (!ResolvePath(folder.c_str(), host)) return entries;
    const std::vector<std::string>* names = ListFolder(host);
    if (!names) return entries;
    for (const std::string& name : *names) {
        // FillFindData copies the name and its terminator into an array of MAX_PATH characters and
        // relies on this limit.
        if (name.size() > MAX_PATH - 1 || !WildcardMatch(mask.c_str(), name.c_str())) continue;
        struct stat st;
        std::string full = host + "/" + name;
        // A cached name may have vanished from the disk since; it is left out.
        if (lstat(full.c_str(), &st) != 0) continue;
        DirEntry entry;
        entry.name = name;
        entry.isDirectory = S_ISDIR(st.st_mode); // a symlink is never a folder here
        entry.size = S_ISLNK(st.st_mode) ? 0 : std::uint64_t(st.st_size);
        entry.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        entries.push_back(entry);
    }
    return entries;
}

} // namespace qvplat

BOOL DeleteFileA(LPCSTR name) {
    std::string host;
    // unlink removes a link itself, not its target, and fails on a folder.
    return qvplat::ResolvePath(name, host) && unlink(host.c_str()) == 0;
}

BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
    if (failIfExists && qvplat::FileExists(to)) return FALSE;
    FILE* in = qvplat::FileOpen(from, "rb");
    if (!in) return FALSE;
    FILE* out = qvplat::FileOpen(to, "wb");
    bool ok = out != nullptr;
    char buffer[65536];
    size_t n;
    while (ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0) ok = fwrite(buffer, 1, n, out) == n;
    fclose(in);
    // Buffered data may reach the disk only at fclose, so a full disk can show up here for the
    // first time.
    if (out && fclose(out) != 0) ok = false;
    return ok ? TRUE : FALSE;
}

BOOL CreateDirectoryA(LPCSTR name, void*) {
    std::string host;
    // Create mode lets the last component be new, but its parents must exist. An existing folder
    // also resolves, and then mkdir fails, giving FALSE.
    if (!qvplat::ResolvePath(name, host, qvplat::PathMode::Create)) return FALSE;
    return mkdir(host.c_str(), 0755) == 0 ? TRUE : FALSE;
}

namespace {

// fsync of a file or folder by its host path.
bool SyncHostPath(const std::string& hostPath, int openFlags) {
    const int descriptor = open(hostPath.c_str(), openFlags | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool synced = fsync(descriptor) == 0;
    // close stands first so that the descriptor is released even when fsync failed.
    return close(descriptor) == 0 && synced;
}

std::string HostFolderOf(const std::string& hostPath) {
    const size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

} // namespace

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    std::string hostFrom, hostTo;
    if (!qvplat::ResolvePath(from, hostFrom) || !qvplat::ResolvePath(to, hostTo, qvplat::PathMode::Create))
        return FALSE;
    if (!(flags & MOVEFILE_REPLACE_EXISTING) && access(hostTo.c_str(), F_OK) == 0) return FALSE;
    const bool writeThrough = flags & MOVEFILE_WRITE_THROUGH;
    // The data must be on disk before the new name points to it, so a failed sync here stops the
    // move with both files unchanged.
    if (writeThrough &&
        !(SyncHostPath(hostFrom, O_RDONLY) && SyncHostPath(HostFolderOf(hostFrom), O_RDONLY | O_DIRECTORY)))
        return FALSE;
    if (rename(hostFrom.c_str(), hostTo.c_str()) != 0) return FALSE;
    // The rename has already taken effect, so the result stays TRUE whatever this sync returns.
    if (writeThrough) SyncHostPath(HostFolderOf(hostTo), O_RDONLY | O_DIRECTORY);
    return TRUE;
}

BOOL SetCurrentDirectoryA(LPCSTR name) {
    return qvplat::SetCurrentDir(name) ? TRUE : FALSE;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    std::string dir = qvplat::CurrentDir();
    // A short buffer is left untouched and the needed size, terminator included, is returned;
    // success returns the length without it. "Worlds\Intro" has 12 characters: size 12 returns 13,
    // size 13 copies and returns 12.
    if (!buffer || size <= dir.size()) return DWORD(dir.size() + 1);
    memcpy(buffer, dir.c_str(), dir.size() + 1);
    return DWORD(dir.size());
}

namespace {
// The object behind a find handle: a snapshot of the matches, so files created or deleted during
// the search do not change it.
struct FindState {
    std::vector<qvplat::DirEntry> entries;
    size_t next = 0;
};

void FillFindData(const qvplat::DirEntry& entry, WIN32_FIND_DATAA* data) {
    memset(data, 0, sizeof *data);
    data->dwFileAttributes = entry.isDirectory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    data->nFileSizeHigh = DWORD(entry.size >> 32);
    data->nFileSizeLow = DWORD(entry.size);
    memcpy(data->cFileName, entry.name.c_str(), entry.name.size() + 1); // listing skips long names
}
} // namespace

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data) {
    auto state = std::make_unique<FindState>();
    // As on Windows, "*.*" matches every name, those without a dot too.
    std::string mask = pattern ? pattern : "";
    // Dropping the last two characters leaves the star: "maps\*.*" becomes "maps\*".
    if (mask.size() >= 3 && mask.compare(mask.size() - 3, 3, "*.*") == 0) mask.resize(mask.size() - 2);
    state->entries = qvplat::ListDirectory(mask.c_str());
    if (state->entries.empty() || !data) return INVALID_HANDLE_VALUE;
    FillFindData(state->entries[0], data);
    state->next = 1;
    // Ownership passes to the caller, who must give the handle to FindClose; on the failure return
    // above, the unique_ptr frees the state.
    return state.release();
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) {
    if (!find || find == INVALID_HANDLE_VALUE || !data) return FALSE;
    auto* state = static_cast<FindState*>(find);
    if (state->next >= state->entries.size()) return FALSE;
    FillFindData(state->entries[state->next++], data);
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    if (!find || find == INVALID_HANDLE_VALUE) return FALSE;
    delete static_cast<FindState*>(find);
    return TRUE;
}

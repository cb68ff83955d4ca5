/*
 * Moves single values between memory and a file, with the typed helpers all ending in WriteBytes
 * or ReadBytes, where the counters advance. A short read raises the shared error flag but does not
 * block later reads, so each call still reports its own result. Skips and text lengths are checked
 * against BytesLeft first, because seeking past the end of a file succeeds. A SaveSectionCheck
 * must be built before its section's first read, since it compares the flag then and at Report.
 */
#include "app/SaveStream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/Console.h"

DWORD g_dwSaveBytesWritten = 0;
DWORD g_dwSaveBytesRead = 0;
bool g_bSaveReadError = false;

namespace {

// Bytes between the read position and the end of the file; 0 when unknown.
std::int64_t BytesLeft(FILE* file) {
    const off_t position = ftello(file);
    if (position < 0) return 0;
    struct stat info;
    const int descriptor = fileno(file);
    if (descriptor >= 0 && fstat(descriptor, &info) == 0)
        return std::max<std::int64_t>(0, static_cast<std::int64_t>(info.st_size) - position);
    // A stream over memory has no descriptor: its end is found by seeking there and back.
    if (fseeko(file, 0, SEEK_END) != 0) return 0;
    const off_t end = ftello(file);
    if (fseeko(file, position, SEEK_SET) != 0) return 0;
    // The position was restored above, so measuring leaves the caller's place in the stream
    // unchanged.
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(end) - position);
}

// Only called for bytes known to be there.
bool SkipKnownBytes(FILE* file, DWORD n) {
    if (n == 0) return true;
    g_dwSaveBytesRead += n;
    if (fseeko(file, n, SEEK_CUR) == 0) return true;
    g_bSaveReadError = true;
    return false;
}

} // namespace

bool SkipBytes(FILE* file, DWORD n) {
    if (!file) return false;
    const std::int64_t left = BytesLeft(file);
    if (n <= left) return SkipKnownBytes(file, n);
    // The cast cannot lose bits, as left is below n here. With 10 bytes asked and 4 left, it moves
    // and counts 4, then flags the error.
    SkipKnownBytes(file, static_cast<DWORD>(left));
    g_bSaveReadError = true;
    return false;
}

bool WriteBytes(FILE* file, const void* data, DWORD n) {
    if (!file || (!data && n != 0)) return false;
    if (n == 0) return true;
    // Counts the bytes requested, even if fwrite then writes fewer.
    g_dwSaveBytesWritten += n;
    return fwrite(data, 1, n, file) == n;
}

bool ReadBytes(FILE* file, void* out, DWORD n) {
    if (!file || (!out && n != 0)) return false;
    if (n == 0) return true;
    g_dwSaveBytesRead += n;
    if (fread(out, 1, n, file) == n) return true;
    // fread may have filled part of the target; clearing it all keeps a half-read value from being
    // used.
    std::memset(out, 0, n);
    g_bSaveReadError = true;
    return false;
}

bool WriteBool(FILE* file, bool value) {
    const std::uint8_t byte = value ? 1 : 0;
    return WriteBytes(file, &byte, 1);
}

bool ReadBool(FILE* file, bool* out) {
    if (!file || !out) return false;
    std::uint8_t byte = 0;
    const bool read = ReadBytes(file, &byte, 1);
    *out = byte != 0;
    return read;
}

bool WriteInt(FILE* file, std::int32_t value) {
    return WriteBytes(file, &value, sizeof value);
}

bool ReadInt(FILE* file, std::int32_t* out) {
    return out && ReadBytes(file, out, sizeof *out);
}

bool WriteDword(FILE* file, DWORD value) {
    return WriteBytes(file, &value, sizeof value);
}

bool ReadDword(FILE* file, DWORD* out) {
    return out && ReadBytes(file, out, sizeof *out);
}

bool WriteFloat(FILE* file, float value) {
    return WriteBytes(file, &value, sizeof value);
}

bool ReadFloat(FILE* file, float* out) {
    return out && ReadBytes(file, out, sizeof *out);
}

bool WriteString(FILE* file, const char* text) {
    if (!file || !text) return false;
    const std::size_t length = std::strlen(text);
    const bool header = WriteInt(file, static_cast<std::int32_t>(length));
    // The text is written even if the length failed; testing header first would skip that call.
    return WriteBytes(file, text, static_cast<DWORD>(length)) && header;
}

bool ReadString(FILE* file, char* buffer, DWORD size) {
    if (!file || !buffer || size == 0) return false;
    buffer[0] = '\0';
    std::int32_t length = 0;
    if (!ReadInt(file, &length)) return false;
    // Rejecting the length here keeps a damaged value from driving the read and skip below; the
    // stream stays just after the length.
    if (length < 0 || length > BytesLeft(file)) {
        g_bSaveReadError = true;
        return false;
    }
    // One byte is reserved for the terminator: with size 8 and length 10, 7 characters are kept
    // and 3 skipped.
    const DWORD kept = std::min(static_cast<DWORD>(length), size - 1);
    const bool read = ReadBytes(file, buffer, kept);
    buffer[read ? kept : 0] = '\0';
    // The skip stands before read so that it runs even after a failed read.
    return SkipKnownBytes(file, static_cast<DWORD>(length) - kept) && read;
}

bool WriteObjectRef(FILE* file, HOBJECT object) {
    if (!file) return false;
    static constexpr DWORD kNoObject[3] = {};
    const DWORD* pesel = object ? object->PESEL : kNoObject;
    bool written = true;
    // The write comes before the && so that all three words are attempted after a failure.
    for (int i = 0; i < 3; ++i) written = WriteDword(file, pesel[i]) && written;
    return written;
}

bool ReadObjectRef(FILE* file, HOBJECT* out) {
    if (!file || !out) return false;
    DWORD pesel[3];
    bool read = true;
    for (DWORD& word : pesel) read = ReadDword(file, &word) && read;
    *out = read ? Engine.FindObjectByPesel(pesel) : nullptr;
    return read;
}

bool WriteVector(FILE* file, const D3DXVECTOR3* v) {
    if (!v) return false;
    const bool x = WriteFloat(file, v->x);
    const bool y = WriteFloat(file, v->y);
    return WriteFloat(file, v->z) && x && y;
}

bool ReadVector(FILE* file, D3DXVECTOR3* v) {
    if (!file || !v) return false;
    const bool x = ReadFloat(file, &v->x);
    const bool y = ReadFloat(file, &v->y);
    return ReadFloat(file, &v->z) && x && y;
}

bool WriteTransform(FILE* file, const ERotation* rotation) {
    return rotation && WriteBytes(file, rotation, kSavedTransformBytes);
}

// A failed read leaves the whole orientation zero, which is not the identity rotation.
bool ReadTransform(FILE* file, ERotation* rotation) {
    return rotation && ReadBytes(file, rotation, kSavedTransformBytes);
}

SaveSectionCheck::SaveSectionCheck(const char* source, const char* section)
    : source_(source), section_(section), damagedBefore_(g_bSaveReadError) {}

bool SaveSectionCheck::Report() const {
    // The flag stays set once raised, so damage from before this section returns false without a
    // message blaming this one.
    if (damagedBefore_ || !g_bSaveReadError) return !g_bSaveReadError;
    char text[160];
    std::snprintf(text, sizeof text, "ERROR in %s: the saved game's %s section is damaged", source_, section_);
    Console.Print(text);
    return false;
}

// Binary save primitives for saved games and save\keys.cfg.
//
// Values are written back to back as they lie in memory (little-endian), with no tags,
// sizes or padding, so a reader calls the matching reads in the order of the writes.
// The caller opens and closes the file (binary mode, through qvplat::FileOpen); a
// writer that replaces a file writes "<name>.tmp", checks ferror and fclose, then renames.
//
// Reads never run past the end: a value that cannot be read whole yields zero (false,
// null, empty text) and sets g_bSaveReadError. Readers clear the flag before a load and
// test it afterwards; a reader with fallbacks for short files tests it per value.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "app/Rotation.h"
#include "engine/Engine.h"
#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

static_assert(std::endian::native == std::endian::little, "values are saved as they lie in memory");

// Bytes moved by the primitives since the caller last set the counter to 0 (wraps).
extern DWORD g_dwSaveBytesWritten;
extern DWORD g_dwSaveBytesRead;

// Set by a read past the end of the file or a damaged text length; cleared only by callers.
extern bool g_bSaveReadError;

// Every primitive returns true when the whole value went through; a null file or
// target does nothing and returns false.
bool WriteBytes(FILE* file, const void* data, DWORD n);
bool ReadBytes(FILE* file, void* out, DWORD n);

// Moves past n bytes; when fewer are left, moves to the end and sets the error flag.
bool SkipBytes(FILE* file, DWORD n);

bool WriteBool(FILE* file, bool value); // 1 byte: 1 or 0
bool ReadBool(FILE* file, bool* out);   // any non-zero byte is true

bool WriteInt(FILE* file, std::int32_t value);
bool ReadInt(FILE* file, std::int32_t* out);
bool WriteDword(FILE* file, DWORD value);
bool ReadDword(FILE* file, DWORD* out);
bool WriteFloat(FILE* file, float value);
bool ReadFloat(FILE* file, float* out);

// Text: i32 length n, then the n characters without terminator.
bool WriteString(FILE* file, const char* text);
// Keeps at most size - 1 characters and skips the rest (a cut, not an error). A length
// below 0 or beyond the bytes left sets the error flag and yields empty text.
bool ReadString(FILE* file, char* buffer, DWORD size);
template <std::size_t N> bool ReadString(FILE* file, char (&buffer)[N]) {
    return ReadString(file, buffer, static_cast<DWORD>(N));
}

// A saved-game section's reader keeps this from its start: when its reads set the error
// flag, Report prints "ERROR in <source>: the saved game's <section> section is damaged".
class SaveSectionCheck {
public:
    SaveSectionCheck(const char* source, const char* section);
    // True when the section read whole.
    bool Report() const;

private:
    const char* source_;
    const char* section_;
    bool damagedBefore_;
};

// An object is saved as its PESEL (three u32, 12 bytes); null as three zeros. Reading
// looks the PESEL up among the live objects: true when the 12 bytes were read, even
// if no object has that PESEL (out is then null).
bool WriteObjectRef(FILE* file, HOBJECT object);
bool ReadObjectRef(FILE* file, HOBJECT* out);

// Vector: x, y, z as f32 (12 bytes).
bool WriteVector(FILE* file, const D3DXVECTOR3* v);
bool ReadVector(FILE* file, D3DXVECTOR3* v);

// Orientation: 116 bytes of f32 in field order: quaternion x, y, z, w; the 4 x 4 matrix
// row by row; forward, right, up. Read back as it is: nothing is recomputed.
inline constexpr DWORD kSavedTransformBytes = 116;
static_assert(sizeof(ERotation) == kSavedTransformBytes && std::is_trivially_copyable_v<ERotation>);
bool WriteTransform(FILE* file, const ERotation* rotation);
bool ReadTransform(FILE* file, ERotation* rotation);

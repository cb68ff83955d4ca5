// The object record in saved games: every field of the record in its order, through
// the binary save primitives. Pointer and handle fields are written as a zero u32 and
// read back as null, so no address reaches a file; fixed-width values keep their
// widths, so the entry has the same size on every build.
#pragma once

#include <cstdio>

#include "engine/ObjectRecord.h"

// The sound bound to an object, as saved games hold it: 328 bytes, the handle as 0.
constexpr DWORD OBJECT_SOUND_SAVED_SIZE = 328;
bool WriteObjectSound(FILE* file, const strObjectSound* sound);
// The handle comes back null; the texts are terminated at their last byte.
bool ReadObjectSound(FILE* file, strObjectSound* sound);

// Bytes one record takes in a saved game.
DWORD SavedObjectRecordSize();

// True when every byte was written.
bool WriteObjectRecord(FILE* file, const EObjectRecord* record);
// Fills a record copy; its pointer and handle fields come back null. False when the
// file ended first (the save primitives' error flag is then set too).
bool ReadObjectRecord(FILE* file, EObjectRecord* record);

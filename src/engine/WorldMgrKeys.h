// The world loader's key tables, shared by the loader and the writer. Each key says
// when it acts (whatever is open, for the current record, or for an open object of
// some types) and what it does with the split line.
#pragma once

#include <cstdio>
#include <span>

#include "engine/ObjectRecord.h"
#include "platform/win/wintypes.h"

class WorldLine;

// State of one LoadWorld call.
struct WorldLoadState {
    EObjectDesc desc;          // of the last object line
    HOBJECT current = nullptr; // the last object line's record
    bool open = false;         // object keys apply to current
    // Coordinates of current gathered from consecutive position keys: the object is
    // moved once, before the next key acts or when the file ends, and not once a key.
    bool placing = false;
    D3DXVECTOR3 place;
};

// Moves current to the gathered place, if any.
void FinishPlacement(WorldLoadState& state);

enum class KeyScope : BYTE {
    World,       // world-wide, whatever is open
    WorldCloses, // world-wide; the open object is closed first
    ObjectLine,  // opens a new object
    AnyRecord,   // the current record, open or not
    OpenObject,  // the open object, when its type is one of the key's types
};

// Types of open object a key serves.
constexpr DWORD FOR_MESH = 1u << OT_MESH;
constexpr DWORD FOR_PROJECTOR = 1u << OT_PROJECTOR;
constexpr DWORD FOR_LIGHT = 1u << OT_LIGHT;
constexpr DWORD FOR_SKINMESH = 1u << OT_SKINMESH;
constexpr DWORD FOR_MODELS = FOR_MESH | FOR_SKINMESH;
constexpr DWORD FOR_LIGHTS = FOR_LIGHT | FOR_PROJECTOR;
constexpr DWORD FOR_ALL = FOR_MODELS | FOR_LIGHTS;

struct WorldKey {
    const char* keyword;
    KeyScope scope;
    DWORD types; // OpenObject keys
    void (*apply)(const WorldLine& line, WorldLoadState& state);
    bool gathersPlace = false; // a coordinate of the gathered place; others finish it first
};

// World keys and object lines; keys of objects.
std::span<const WorldKey> WorldKeys();
std::span<const WorldKey> ObjectKeys();

class BlockValues;

// Sub-parsers: the block ones with the values of a line of one of their keys, the
// others on a split line.
void ApplyActionKey(const BlockValues& values, HOBJECT h);
void ApplyDeathKey(const BlockValues& values, HOBJECT h);
void ApplyRigidBodyKey(const BlockValues& values, HOBJECT h);
void ApplyObjectLightControl(const WorldLine& line, HOBJECT h);
void ApplyBezierMoving(const WorldLine& line, HOBJECT h);
void ApplySetFx(const WorldLine& line, HOBJECT h);

// Writer parts: an object's block of lines, and the world keys.
void WriteObject(FILE* file, HOBJECT h);
void WriteWorldKeys(FILE* file);

// An index read from the file outside its table: "ERROR in WorldMgr.cpp: index %i out
// of range" on the console; the caller ignores the line.
void ReportIndexOutOfRange(DWORD index);

// The rotation angles a render object keeps as the world file gave them (degrees);
// null for types without them.
D3DXVECTOR3* RotationAnglesOf(HOBJECT h);

// Helpers shared by the engine-object manager's files: console lines, debug lines and
// the checks every behaviour makes.
#pragma once

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

#include "app/Console.h"
#include "app/Settings.h"
#include "engine/ObjectRecord.h"

namespace engine_object {

// Flag bits that several of the manager's files test.
constexpr DWORD FLAG_CASTS_SHADOWS = 0x10;
constexpr DWORD FLAG_NOT_IMPORTANT = 0x40;
constexpr DWORD FLAG_NOT_UPDATED = 0x400;
constexpr DWORD FLAG2_NO_SHADOW_REDRAW = 1u << 27;
constexpr DWORD FLAG2_FLOOR_LIGHTS = 1u << 29; // lit by the lights of the floor below
constexpr DWORD FLAG3_LIVING_CHARACTER = 2;

inline void Say(const std::string& text) {
    Console.Print(text.c_str());
}

// Printed only while the settings' Debug level is not 0.
inline void DebugLine(const std::string& text) {
    if (g_Settings.Debug) Console.Print(text.c_str());
}

inline bool Has(const char* text) {
    return text && text[0];
}

inline bool IsLightType(const EObjectRecord* h) {
    return h->dwType == OT_LIGHT || h->dwType == OT_PROJECTOR;
}

// The object's light list; entries may be null.
inline std::span<const HOBJECT> LightsOf(const EObjectRecord* h) {
    return {h->pLights, std::min<DWORD>(h->dwNumLights, MAX_OBJECT_LIGHTS)};
}

inline float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d = a - b;
    return D3DXVec3Length(&d);
}

inline std::string Format(const char* format, double value) {
    char text[256];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

} // namespace engine_object

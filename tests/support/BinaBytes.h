// BINA animation files built byte by byte, independently of the project's writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9math.h"

namespace qvtest {

class BinaBytes {
public:
    BinaBytes& Raw(const void* data, size_t n) {
        bytes.append(static_cast<const char*>(data), n);
        return *this;
    }
    template <class T> BinaBytes& Put(T value) { return Raw(&value, sizeof value); }
    BinaBytes& Name(const char* name) {
        char field[128] = {};
        std::strncpy(field, name, sizeof field - 1);
        return Raw(field, sizeof field);
    }
    // A track with translation keys only; rest values identity.
    BinaBytes& TranslationTrack(const char* name, const std::vector<float>& times,
                                const std::vector<D3DXVECTOR3>& keys) {
        Name(name);
        for (float f : {0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f}) Put(f);
        Put<std::uint32_t>(std::uint32_t(times.size())).Put<std::uint32_t>(0).Put<std::uint32_t>(0);
        for (float t : times) Put(t);
        for (const D3DXVECTOR3& k : keys) Put(k.x).Put(k.y).Put(k.z);
        return *this;
    }
    std::string bytes;
};

// The 240-byte clip: one track "Bip01", T (0,0,0) at tick 0 and (10,0,0) at tick 30,
// 30 ticks per second, period 1 s.
inline std::string OneTrackClip() {
    BinaBytes b;
    b.Raw("BINA", 4).Put<std::uint32_t>(2).Put<std::uint32_t>(1).Put(30.0).Put(1.0);
    b.TranslationTrack("Bip01", {0.0f, 30.0f}, {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(10, 0, 0)});
    return b.bytes;
}

} // namespace qvtest

// The program's one random generator. Gameplay spreads assume 15-bit results, so
// this is the classic LCG s = s * 214013 + 2531011, result (s >> 16) & 0x7FFF.
// The C library's rand() is never used (a source check enforces it).
#pragma once

#include <cstdint>

#define QV_RAND_MAX 32767

namespace qvplat {

int Rand();                        // 0 .. QV_RAND_MAX
void SeedRand(std::uint32_t seed); // seed 1 is the state before any seeding

} // namespace qvplat

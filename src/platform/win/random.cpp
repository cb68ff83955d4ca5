/*
 * Advances one shared 32-bit state per draw, so equal seeds replay equal sequences.
 */
#include "platform/win/random.h"

namespace qvplat {
namespace {
std::uint32_t g_randState = 1;
}

int Rand() {
    g_randState = g_randState * 214013u + 2531011u;
    return int((g_randState >> 16) & 0x7FFF);
}

void SeedRand(std::uint32_t seed) {
    g_randState = seed;
}

} // namespace qvplat

// A model's older "physics.txt" (spheres only), read when it has no "collisions.txt",
// bound to an instance, moved with its pose and crossed by segments.
#include "HitZoneFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qvfuzz::RunHitZoneFile(data, size, true);
    return 0;
}

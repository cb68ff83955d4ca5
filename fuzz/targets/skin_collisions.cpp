// A model's "collisions.txt" read into its hit-zone template (mesh zones loaded from
// their prefabs), bound to an instance, moved with its pose, crossed by segments and
// written back.
#include "HitZoneFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qvfuzz::RunHitZoneFile(data, size, false);
    return 0;
}

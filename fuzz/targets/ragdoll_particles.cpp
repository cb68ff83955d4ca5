// A ragdoll's "particles.txt" (the other two files of its folder well formed) loaded,
// started from a standing pose, stepped, its state saved and loaded, destroyed.
#include "RagDollFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qvfuzz::RunRagDollFiles(qvfuzz::kParticlesFile, data, size);
    return 0;
}

// A saved ragdoll block read by LoadState into a ragdoll built from its files (the demo
// guard's, copied into the scratch tree), which then runs a few steps.
#include "RagDollFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool guardFiles = qvfuzz::CopyGuardRagDollFiles();
    const std::string name = qvfuzz::WriteInput("ragdoll_state.bin", data, size);
    {
        ESkinMesh skin;
        ECharacterRagDoll ragDoll;
        if (guardFiles && ragDoll.Load(qvfuzz::kRagDollFolder, &skin)) {
            if (FILE* file = qvplat::FileOpen(name.c_str(), "rb")) {
                ragDoll.LoadState(file);
                std::fclose(file);
            }
            Engine.fFrameTime = 0.03f;
            for (int frame = 0; frame < 2; ++frame) ragDoll.Update();
        }
        ragDoll.Destroy();
    }
    qvfuzz::ClearLogs();
    return 0;
}

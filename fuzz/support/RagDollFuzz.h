// Shared by the ragdoll fuzz targets: the three files of a "death" folder in the scratch
// tree (a body of the 122 named particles with rods between neighbours, unless the input
// replaces one of them), and one pass through what the game does with them: load, start
// from a standing pose, a few steps, save and load the state, destroy.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/FileCache.h"
#include "engine/Engine.h"
#include "mesh/SkinMesh.h"
#include "physics/CharacterRagDoll.h"
#include "platform/win/paths.h"
#include "support/RagDollBody.h"

namespace qvfuzz {

inline constexpr const char* kRagDollFolder = "models\\fuzz\\death";
inline constexpr const char* kParticlesFile = "models\\fuzz\\death\\particles.txt";
inline constexpr const char* kRodsFile = "models\\fuzz\\death\\distance_constraints.txt";
inline constexpr const char* kPairsFile = "models\\fuzz\\death\\selfcollision_constraints.txt";

// The 122 named particles, one line each; successive names joined by rods; two pair limits.
inline std::string DefaultRagDollFile(const char* which) {
    const std::vector<const char*>& names = qvtest::RagDollNames();
    std::string text;
    const std::string file = which;
    for (size_t i = 0; i < names.size(); ++i) {
        if (file == kParticlesFile) text += std::string(names[i]) + " Bip01 1 2.5 second\n";
        if (file == kRodsFile && i > 0)
            text += std::string(names[i - 1]) + " " + names[i] + " 0.5 0.5 0 0 0 rod\n";
    }
    if (file == kPairsFile)
        text = "glowa5 P_tulow1 0.5 0.5 glowa5 P_tulow1 2\nL_lydka3 P_lydka3 0.5 0.5 L_udo1 P_udo1 0\n";
    return text;
}

// Copies the demo guard's ragdoll files into the scratch tree's ragdoll folder; false
// when the data tree has none.
inline bool CopyGuardRagDollFiles() {
    const std::filesystem::path from = std::filesystem::path(QV_FUZZ_DATA_DIR) / "models" / "guard" / "death";
    const std::filesystem::path to = std::filesystem::path(ScratchRoot()) / "models" / "fuzz" / "death";
    std::error_code ec;
    std::filesystem::create_directories(to, ec);
    using std::filesystem::copy_options;
    std::filesystem::copy(from, to, copy_options::recursive | copy_options::overwrite_existing, ec);
    return !ec && std::filesystem::exists(to / "particles.txt");
}

// Writes the three files, `fuzzed` (one of them) with the input's bytes, and runs them.
inline void RunRagDollFiles(const char* fuzzed, const std::uint8_t* data, std::size_t size) {
    for (const char* file : {kParticlesFile, kRodsFile, kPairsFile}) {
        if (file == fuzzed) {
            WriteInput(file, data, size);
        } else {
            const std::string text = DefaultRagDollFile(file);
            WriteInput(file, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        }
    }
    {
        ESkinMesh skin;
        ECharacterRagDoll ragDoll;
        if (ragDoll.Load(kRagDollFolder, &skin)) {
            ragDoll.StartFromPose(qvtest::StandingPose(), 0.9f, false);
            Engine.fFrameTime = 0.03f;
            for (int frame = 0; frame < 3; ++frame) ragDoll.Update();
            if (FILE* file = qvplat::FileOpen("ragdoll.bin", "w+b")) {
                ragDoll.SaveState(file);
                std::rewind(file);
                ragDoll.LoadState(file);
                std::fclose(file);
            }
        }
        ragDoll.Destroy();
    }
    for (const char* file : {kParticlesFile, kRodsFile, kPairsFile}) FileCache.ReleaseFile(file);
    ClearLogs();
}

} // namespace qvfuzz

// Shared by the ragdoll fuzz targets: the three files of a "death" folder in the scratch
// tree (a body of the 122 named particles with rods between neighbours, unless the input
// replaces one of them), and one pass through what the game does with them: load, start
// from a standing pose, a few steps, save and load the state, destroy.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "app/FileCache.h"
#include "engine/Engine.h"
#include "mesh/SkinMesh.h"
#include "physics/CharacterRagDoll.h"
#include "platform/win/paths.h"

namespace qvfuzz {

inline constexpr const char* kRagDollFolder = "models\\fuzz\\death";
inline constexpr const char* kParticlesFile = "models\\fuzz\\death\\particles.txt";
inline constexpr const char* kRodsFile = "models\\fuzz\\death\\distance_constraints.txt";
inline constexpr const char* kPairsFile = "models\\fuzz\\death\\selfcollision_constraints.txt";

// The 122 named particles, one line each; successive names joined by rods; two pair limits.
inline std::string DefaultRagDollFile(const char* which) {
    static const char* const names[] = {
#define QV_FUZZ_NAME(name) #name,
        QV_RAGDOLL_PARTICLES(QV_FUZZ_NAME)
#undef QV_FUZZ_NAME
    };
    std::string text;
    const std::string file = which;
    for (size_t i = 0; i < std::size(names); ++i) {
        if (file == kParticlesFile) text += std::string(names[i]) + " Bip01 1 2.5 second\n";
        if (file == kRodsFile && i > 0)
            text += std::string(names[i - 1]) + " " + names[i] + " 0.5 0.5 0 0 0 rod\n";
    }
    if (file == kPairsFile)
        text = "glowa5 P_tulow1 0.5 0.5 glowa5 P_tulow1 2\nL_lydka3 P_lydka3 0.5 0.5 L_udo1 P_udo1 0\n";
    return text;
}

inline ECharacterRagDoll::Pose StandingPose() {
    ECharacterRagDoll::Pose pose;
    pose.LThigh = {-10, 90, 0}, pose.RThigh = {10, 90, 0};
    pose.LCalf = {-10, 50, 0}, pose.RCalf = {10, 50, 0};
    pose.LFoot = {-10, 10, 0}, pose.RFoot = {10, 10, 0};
    pose.LUpperArm = {-20, 140, 0}, pose.RUpperArm = {20, 140, 0};
    pose.LForearm = {-50, 140, 0}, pose.RForearm = {50, 140, 0};
    pose.LHand = {-75, 140, 0}, pose.RHand = {75, 140, 0};
    pose.Spine = {0, 100, 0}, pose.Neck = {0, 150, 0}, pose.HeadNub = {0, 175, 0};
    return pose;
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
            ragDoll.StartFromPose(StandingPose(), 0.9f, false);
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

// A first-person weapon's folder (models\!bronie\<name>\): the demo pistol's model with its
// side files, one of which the input replaces: its first byte picks the file (sockets.txt,
// animations\animations_desc.txt or one of the four clips), the rest is its content. The
// model is loaded as a held model is, every clip the weapon plays is started and run to
// its end test, and the muzzle socket is read as the shots, the taser and the laser read
// it; then everything is released, so that the next input reads the files again.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzSupport.h"
#include "app/FileCache.h"
#include "mesh/SkinMesh.h"
#include "mesh/SkinMeshMgr.h"

namespace {

constexpr const char* kFolder = "models\\!bronie\\fuzz\\";
constexpr const char* kSideFiles[] = {"sockets.txt",          "animations\\animations_desc.txt",
                                      "animations\\idle.bin", "animations\\shoot.bin",
                                      "animations\\reload.bin", "animations\\select.bin"};
constexpr const char* kClips[] = {"idle", "shoot", "reload", "select"};

std::string HostPath(const std::string& game) {
    std::string host = game;
    for (char& c : host)
        if (c == '\\') c = '/';
    return host;
}

// The demo pistol's file, read once.
const std::string& DemoFile(const std::string& relative) {
    static std::string files[std::size(kSideFiles) + 1];
    static bool read[std::size(kSideFiles) + 1] = {};
    size_t i = 0;
    while (i < std::size(kSideFiles) && relative != kSideFiles[i]) ++i;
    if (!read[i]) {
        const auto path = std::filesystem::path(QV_FUZZ_DATA_DIR) / "models" / "!bronie" / "pistol" / HostPath(relative);
        std::ifstream in(path, std::ios::binary);
        files[i].assign(std::istreambuf_iterator<char>(in), {});
        read[i] = true;
    }
    return files[i];
}

void WriteFile(const std::string& relative, const std::uint8_t* data, std::size_t size) {
    qvfuzz::WriteInput((kFolder + relative).c_str(), data, size);
}

void WriteDemoFile(const std::string& relative) {
    const std::string& text = DemoFile(relative);
    WriteFile(relative, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void IgnoreMeshMessage(const char*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    qvplat::SetMeshMessageHook(IgnoreMeshMessage);
    WriteDemoFile("pistol.x");
    const size_t fuzzed = data[0] % std::size(kSideFiles);
    for (size_t i = 0; i < std::size(kSideFiles); ++i) {
        if (i == fuzzed)
            WriteFile(kSideFiles[i], data + 1, size - 1);
        else
            WriteDemoFile(kSideFiles[i]);
    }
    {
        EObjectRecord record{};
        record.dwType = OT_SKINMESH;
        record.bUsed = 1;
        ESkinMesh skin;
        record.Object = &skin;
        skin.m_hObject = &record;
        skin.Create((std::string(kFolder) + "pistol.x").c_str());
        if (skin.m_bCreated) {
            for (const char* clip : kClips) {
                skin.SetAnimation(clip, false, 0.0, 1.0);
                for (int step = 0; step < 3 && !skin.IsAnimationFinished(); ++step) skin.Update();
                D3DXVECTOR3 muzzle;
                ERotation orientation;
                skin.GetSocketTransform("lufa", &muzzle, &orientation);
            }
        }
        skin.Destroy();
    }
    SkinMeshMgr.Release();
    FileCache.ReleaseFile((std::string(kFolder) + "sockets.txt").c_str());
    qvfuzz::ClearLogs();
    return 0;
}

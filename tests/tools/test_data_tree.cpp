// The checked-in data tree holds together: every mesh, texture, script and sound a world
// or its scripts name exists, every texture a mesh names exists, and no two textures
// share a base name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/Locations.h"
#include "support/ShippedData.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = QV_DATA_DIR;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The shipped files of the tree with the extension, lower case.
std::vector<fs::path> FilesWithExtension(const std::string& extension) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(kData))
        if (entry.is_regular_file() && Lower(entry.path().extension().string()) == extension &&
            !qvdata::IsRuntimeFile(entry.path().lexically_relative(kData)))
            files.push_back(entry.path());
    return files;
}

// Shipped names are lower case on disk, so a game path maps to one host path.
fs::path HostPath(const std::string& gamePath) {
    std::string path = Lower(gamePath);
    std::replace(path.begin(), path.end(), '\\', '/');
    return kData / path;
}

// The quoted names of the TextureFilename templates of a text .x file.
std::vector<std::string> TextureFileNames(const std::string& text) {
    std::vector<std::string> names;
    for (size_t at = text.find("TextureFilename"); at != std::string::npos;
         at = text.find("TextureFilename", at + 1)) {
        const size_t open = text.find('"', at);
        const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        if (close == std::string::npos) break;
        names.push_back(text.substr(open + 1, close - open - 1));
    }
    return names;
}

} // namespace

TEST(DataTree, EveryMeshAWorldNamesExists) {
    const std::set<std::string> meshKeys = {"mesh", "skinmesh", "sky_mesh"};
    int meshes = 0;
    for (const fs::path& world : FilesWithExtension(".w")) {
        std::istringstream lines(ReadFile(world));
        std::string line, key, file;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            if (!(words >> key >> file) || !meshKeys.count(Lower(key))) continue;
            EXPECT_TRUE(fs::is_regular_file(HostPath(file))) << world.filename() << " names " << file;
            ++meshes;
        }
    }
    EXPECT_GT(meshes, 0);
}

// Textures are found by base name anywhere in the tree; scripts and sounds by path.
TEST(DataTree, EveryTextureScriptAndSoundTheDemoWorldNamesExists) {
    std::set<std::string> textures;
    for (const std::string extension : {".tga", ".dds"})
        for (const fs::path& file : FilesWithExtension(extension)) textures.insert(Lower(file.stem().string()));
    const auto textureExists = [&](std::string name) {
        name = name.substr(name.find_last_of("\\/") + 1);
        return textures.count(Lower(fs::path(name).stem().string())) > 0;
    };
    EXPECT_TRUE(textureExists("bialy.tga")) << "the engine's own white, the projectors' default";

    // key -> word holding the file; a texture or a path
    const std::map<std::string, std::pair<int, bool>> fileKeys = {
        {"texture_for_projector", {1, true}},   {"lensflare_script", {1, false}},
        {"action_sounds_activate", {1, false}}, {"action_sounds_deactivate", {1, false}},
        {"sound_for_mesh", {2, false}},
    };
    int checked = 0;
    std::istringstream lines(ReadFile(kData / "worlds/test.w"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> word{std::istream_iterator<std::string>(words), {}};
        if (word.empty()) continue;
        const auto key = fileKeys.find(Lower(word[0]));
        if (key == fileKeys.end() || int(word.size()) <= key->second.first) continue;
        const std::string& file = word[size_t(key->second.first)];
        if (key->second.second)
            EXPECT_TRUE(textureExists(file)) << line;
        else
            EXPECT_TRUE(fs::is_regular_file(HostPath(file))) << line;
        ++checked;
    }
    EXPECT_GE(checked, 4);

    // The lens flare: 11 entries of 5 lines, each beginning with its texture.
    std::istringstream flare(ReadFile(HostPath("scripts\\lensflare\\sun.txt")));
    std::vector<std::string> flareLines;
    while (std::getline(flare, line)) flareLines.push_back(line);
    ASSERT_EQ(flareLines.size(), 55u);
    for (size_t entry = 0; entry < 11; ++entry) EXPECT_TRUE(textureExists(flareLines[entry * 5])) << entry;
}

TEST(DataTree, EveryMeshTextureExistsAndTextureNamesAreUnique) {
    std::map<std::string, fs::path> textures; // lower-case file name -> file
    std::map<std::string, fs::path> stems;
    for (const std::string extension : {".tga", ".dds"}) {
        for (const fs::path& file : FilesWithExtension(extension)) {
            textures[Lower(file.filename().string())] = file;
            const auto [known, added] = stems.emplace(Lower(file.stem().string()), file);
            EXPECT_TRUE(added) << file << " shares its base name with " << known->second;
        }
    }
    int names = 0;
    for (const fs::path& mesh : FilesWithExtension(".x")) {
        for (std::string name : TextureFileNames(ReadFile(mesh))) {
            name = name.substr(name.find_last_of("\\/") + 1);
            EXPECT_TRUE(textures.count(Lower(name))) << mesh.lexically_relative(kData) << " names " << name;
            ++names;
        }
    }
    EXPECT_GT(names, 0);
}

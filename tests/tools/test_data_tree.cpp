// The checked-in data tree holds together: every mesh a world names exists, every
// texture a mesh names exists, and no two textures share a base name.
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

// The files of the tree with the extension, lower case.
std::vector<fs::path> FilesWithExtension(const std::string& extension) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(kData))
        if (entry.is_regular_file() && Lower(entry.path().extension().string()) == extension)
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

// The generators reproduce the checked-in data byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/TempTree.h"

namespace {

// A file that cannot be opened reads as an empty string, which the test reports as not checked in.
std::string ReadDataFile(const std::filesystem::path& relative) {
    std::ifstream in(std::filesystem::path(QV_DATA_DIR) / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class GeneratorTest : public testing::TestWithParam<const char*> {};

} // namespace

// Runs one generator into an empty tree and checks only what it wrote, so data files that no
// generator produces go unnoticed.
TEST_P(GeneratorTest, EveryWrittenFileMatchesTheDataTree) {
    qvtest::TempTree tree;
    std::string command = std::string(GetParam()) + " '" + tree.Path().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.Path())) {
        if (!entry.is_regular_file()) continue;
        // The same relative path names the file in both trees, e.g. sounds/hero/skok.wav.
        const std::filesystem::path relative = entry.path().lexically_relative(tree.Path());
        const std::string expected = ReadDataFile(relative);
        EXPECT_FALSE(expected.empty()) << relative << " is not checked in";
        // Comparing inside EXPECT_TRUE keeps binary contents out of the failure message.
        EXPECT_TRUE(tree.Read(relative.string()) == expected) << relative;
        ++files;
    }
    // Without this, a generator that exits with 0 but writes nothing would pass.
    EXPECT_GT(files, 0);
}

INSTANTIATE_TEST_SUITE_P(Generators, GeneratorTest, testing::Values(QV_GEN_TEXTURES, QV_GEN_MESHES, QV_GEN_AUDIO, QV_GEN_SKINNED),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores here, and
                             // each name must be unique.
                             return std::filesystem::path(info.param).filename().string();
                         });

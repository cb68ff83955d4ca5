// The generators reproduce the checked-in data byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/TempTree.h"

namespace {

std::string ReadDataFile(const std::string& relative) {
    std::ifstream in(std::filesystem::path(QV_DATA_DIR) / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(Generators, PicturesMatchTheDataTree) {
    qvtest::TempTree tree;
    std::string command = std::string(QV_GEN_TEXTURES) + " '" + tree.Path().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* file : {"misc/launcher/launcher.bmp", "misc/launcher/video.bmp", "misc/icon.bmp"}) {
        std::string expected = ReadDataFile(file);
        EXPECT_FALSE(expected.empty()) << file;
        EXPECT_TRUE(tree.Read(file) == expected) << file;
    }
}

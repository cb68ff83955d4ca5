// A fresh folder per test, made the data root for the test's duration, so tests
// that write files can run in parallel without meeting each other.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/paths.h"
#include "support/Locations.h"
#include "support/ShippedData.h"

namespace qvtest {

class TempTree {
public:
    TempTree() {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "tree";
        for (char& c : name)
            if (c == '/') c = '_';
        path_ =
            std::filesystem::temp_directory_path() / ("qvtest-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        qvplat::SetDataRoot(path_.string());
    }
    ~TempTree() {
        qvplat::SetDataRoot(std::filesystem::current_path().string());
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // Writes a file below the tree (host spelling, forward slashes), making folders.
    void Write(const std::string& relative, const std::string& content) const {
        std::filesystem::path file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }

    std::string Read(const std::string& relative) const {
        std::ifstream in(path_ / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    bool Exists(const std::string& relative) const { return std::filesystem::exists(path_ / relative); }

    // Copies a folder or file of tests/fixtures or data/ into the tree; from data/ only
    // what is shipped, not what the game or a player's run left there.
    void CopyFrom(const std::filesystem::path& source, const std::string& relative = "") const {
        if (InDataTree(source)) {
            qvdata::CopyShipped(QV_DATA_DIR, source, path_ / relative);
            return;
        }
        std::filesystem::copy(source, path_ / relative,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }

private:
    static bool InDataTree(const std::filesystem::path& source) {
        const std::filesystem::path relative = std::filesystem::weakly_canonical(source).lexically_relative(
            std::filesystem::weakly_canonical(QV_DATA_DIR));
        return !relative.empty() && *relative.begin() != "..";
    }

    std::filesystem::path path_;
};

inline std::filesystem::path Fixture(const std::string& relative) {
    return std::filesystem::path(QV_FIXTURES_DIR) / relative;
}

// The text with Windows line ends, as files made on Windows have them.
inline std::string WithCrlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

} // namespace qvtest

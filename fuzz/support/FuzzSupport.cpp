/*
 * Gives the process its own temporary folder as data root and stores input bytes there under
 * game-style names. The first use of ScratchRoot, directly or through WriteInput or ClearLogs,
 * makes the tree and registers its removal at exit.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/win/paths.h"

namespace qvfuzz {
namespace {

std::string MakeScratchRoot() {
    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("qvfuzz-" + std::to_string(::getpid()));
    // Process ids get reused, so a killed run may have left a folder of this name.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    qvplat::SetDataRoot(root.string());
    return root.string();
}

void RemoveScratchRoot() {
    // The error code keeps a failed removal from throwing inside an exit handler, which would
    // terminate the process.
    std::error_code ec;
    std::filesystem::remove_all(ScratchRoot(), ec);
}

} // namespace

const std::string& ScratchRoot() {
    // Never destroyed: the exit handler that removes the tree still reads it.
    static const std::string* root = [] {
        auto* made = new std::string(MakeScratchRoot());
        std::atexit(RemoveScratchRoot);
        return made;
    }();
    return *root;
}

std::string WriteInput(const char* relative, const std::uint8_t* data, std::size_t size) {
    std::string host = relative;
    for (char& c : host)
        if (c == '\\') c = '/';
    std::filesystem::path file = std::filesystem::path(ScratchRoot()) / host;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the caller gets the name.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    return relative;
}

void ClearLogs() {
    static const char* const logs[] = {"!console.txt", "!error.txt", "!techs.txt", "!variables.txt"};
    std::error_code ec;
    for (const char* log : logs) std::filesystem::remove(std::filesystem::path(ScratchRoot()) / log, ec);
}

} // namespace qvfuzz

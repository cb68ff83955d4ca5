// What fuzz targets share: a scratch data tree for the process, so readers that take a
// file name read the fuzzer's bytes through the real path resolver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvfuzz {

// The scratch tree (made once per process, removed at exit); it is the data root.
const std::string& ScratchRoot();

// Writes the bytes to `relative` (game spelling, backslashes allowed) below the scratch
// tree, making its folders, and returns the game's name for it.
std::string WriteInput(const char* relative, const std::uint8_t* data, std::size_t size);

// Removes the logs the game appends to (console, errors, traces), so a long run does not
// grow them without bound.
void ClearLogs();

} // namespace qvfuzz

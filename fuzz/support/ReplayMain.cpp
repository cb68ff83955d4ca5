// Runs a fuzz target over files and folders named on the command line: the seeds and the
// saved crash inputs, so the suite replays every input that ever broke a reader.
// A folder that does not exist is skipped; no input at all is a failure.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void CollectInputs(const std::filesystem::path& path, std::vector<std::filesystem::path>& inputs) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        inputs.push_back(path);
        return;
    }
    if (!std::filesystem::is_directory(path, ec)) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) CollectInputs(argv[i], inputs);
    std::sort(inputs.begin(), inputs.end());
    for (const auto& input : inputs) {
        std::vector<std::uint8_t> bytes = ReadBytes(input);
        std::printf("replaying %s (%zu bytes)\n", input.string().c_str(), bytes.size());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return inputs.empty() ? 1 : 0;
}

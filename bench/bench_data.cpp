/*
 * Makes a private data tree in a folder named by the process id when DemoDataDir is first called,
 * and hands out its path. A function-local static owns the tree and deletes it at program exit, so
 * the returned reference must not be used later.
 */
#include "bench_data.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "support/ShippedData.h"

namespace bench {

namespace {

class DemoDataCopy {
public:
    DemoDataCopy()
        : path_(std::filesystem::temp_directory_path() / ("qvbench-data-" + std::to_string(::getpid()))) {
        const char* chosen = std::getenv("QV_BENCH_DATA");
        const std::filesystem::path source = chosen ? std::filesystem::absolute(chosen) : QV_BENCH_CHECKOUT_DATA;
        std::error_code ignored;
        // Clears leftovers of an earlier process that had the same id.
        std::filesystem::remove_all(path_, ignored);
        if (std::filesystem::is_directory(source)) qvdata::CopyShipped(source, source, path_);
    }
    ~DemoDataCopy() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    DemoDataCopy(const DemoDataCopy&) = delete;
    DemoDataCopy& operator=(const DemoDataCopy&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

const std::filesystem::path& DemoDataDir() {
    static const DemoDataCopy copy;
    return copy.Path();
}

} // namespace bench

// The demo data as shipped: data/ without the files the game writes into its data tree
// as it runs (the names .gitignore keeps out of version control there). Tests and
// benchmarks copy only the shipped files, so a tree a player has played in, saved in
// or run the benchmarks on gives them the same start as a fresh checkout.
#pragma once

#include <filesystem>
#include <string>

namespace qvdata {

// `relative` is a path below the root of a data tree: the logs and caches whose names
// start with "!" at the root (but for the mesh cache's folder itself, which the game
// expects, and the .gitignore that keeps it in the checkout), save\, the worlds' path,
// grass and respawner caches, screenshots and the configuration's backup.
inline bool IsRuntimeFile(const std::filesystem::path& relative) {
    if (relative.empty()) return false;
    const std::string top = relative.begin()->string();
    const std::string name = relative.filename().string();
    const std::string extension = relative.extension().string();
    if (top.starts_with('!')) return relative != "!opt" && relative != "!opt/.gitignore";
    return top == "save" || top == "qv.bak" || extension == ".grs" || extension == ".gen" ||
           extension == ".pth" || (name.starts_with("qv_screen") && extension == ".bmp");
}

// Copies `source` (the data tree `data`, a folder or a file in it) to `target`, without
// the runtime files.
inline void CopyShipped(const std::filesystem::path& data, const std::filesystem::path& source,
                        const std::filesystem::path& target) {
    namespace fs = std::filesystem;
    const fs::path below = fs::weakly_canonical(source).lexically_relative(fs::weakly_canonical(data));
    if (!fs::is_directory(source)) {
        if (!IsRuntimeFile(below)) fs::copy_file(source, target, fs::copy_options::overwrite_existing);
        return;
    }
    fs::create_directories(target);
    for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = it->path().lexically_relative(source);
        if (IsRuntimeFile((below / relative).lexically_normal())) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_directory())
            fs::create_directories(target / relative);
        else
            fs::copy_file(it->path(), target / relative, fs::copy_options::overwrite_existing);
    }
}

} // namespace qvdata

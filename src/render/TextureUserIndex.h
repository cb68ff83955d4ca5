// The entries each mesh holds in the texture records' user lists, so that releasing a
// mesh unlinks its own entries without walking every texture: a level change releases
// its meshes in time linear in their entries.
#pragma once

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "render/TextureRecord.h"

template <typename Owner, typename Entry> class TextureUserIndex {
public:
    struct Held {
        strtexture* texture;
        Entry* entry;
    };

    void Add(const Owner* owner, strtexture* texture, Entry* entry) { held_[owner].push_back({texture, entry}); }

    // The owner's entries, oldest first, forgotten here.
    std::vector<Held> Take(const Owner* owner) {
        auto found = held_.find(owner);
        if (found == held_.end()) return {};
        std::vector<Held> entries = std::move(found->second);
        held_.erase(found);
        return entries;
    }

    // An entry its texture frees with its whole list.
    void Forget(const Owner* owner, const Entry* entry) {
        auto found = held_.find(owner);
        if (found == held_.end()) return;
        std::erase_if(found->second, [entry](const Held& held) { return held.entry == entry; });
        if (found->second.empty()) held_.erase(found);
    }

    void Clear() { held_.clear(); }

private:
    std::unordered_map<const Owner*, std::vector<Held>> held_;
};

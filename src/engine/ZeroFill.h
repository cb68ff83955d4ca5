// Zeroes every byte of a plain record, padding included, so that records written or
// compared byte for byte never carry stale bytes.
#pragma once

#include <cstring>
#include <type_traits>

template <class T> void ZeroFill(T* object) {
    static_assert(std::is_trivially_copyable_v<T>, "only plain records are zero-filled");
    std::memset(static_cast<void*>(object), 0, sizeof(T));
}

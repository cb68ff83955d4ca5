// Numbers from files and callers turned into integers without undefined behaviour.
#pragma once

#include <climits>

namespace qvplat {

// A float from a file, the console or a caller truncated toward zero, held at the int
// limits (NaN gives 0): a plain conversion of an out-of-range value is undefined.
inline int TruncateToInt(float value) {
    if (value != value) return 0;
    if (value <= float(INT_MIN)) return INT_MIN;
    if (value >= float(INT_MAX)) return INT_MAX;
    return int(value);
}

} // namespace qvplat

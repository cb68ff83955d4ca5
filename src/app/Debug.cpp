#include "app/Debug.h"

#include <algorithm>

#include "app/Settings.h"
#include "platform/d3d9/d3d9.h"

EDebug Debug;

// The counters are not kept yet.
void EDebug::AddAllocation(const char*) {}
void EDebug::RemoveAllocation(const char*) {}

namespace {
DWORD ClampToDword(std::uint64_t bytes) {
    return DWORD(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu));
}
} // namespace

DWORD EDebug::GetTotalVideoMemory() {
    if (g_Settings.bEditor) return 0;
    std::uint64_t total = 0;
    qvplat::QueryVideoMemory(&total, nullptr);
    return ClampToDword(total);
}

DWORD EDebug::GetFreeVideoMemory() {
    if (g_Settings.bEditor) return 0;
    std::uint64_t free = 0;
    qvplat::QueryVideoMemory(nullptr, &free);
    return ClampToDword(free);
}

void EDebug::RecordStartVideoMemory() {
    if (!g_Settings.bEditor) m_dwStartFreeVideoMemory = GetFreeVideoMemory();
}

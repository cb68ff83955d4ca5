/*
 * Keeps the program's debugging figures: named allocation counts, video memory use, timers and
 * frame statistics. Allocations are counted by name only while SystemDebug is on, but the overall
 * block counter always runs. Video memory is measured indirectly, as the fall in free memory
 * between two moments, and the editor setting turns those queries off. The results go to the
 * console or into text lines the caller provides.
 */
#include "app/Debug.h"

#include <algorithm>
#include <cstdio>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win/timer.h"

// constinit makes the object ready before any constructor of a global runs, so such constructors
// can already use it.
constinit EDebug Debug;
// Moves with every add and remove, even with SystemDebug off or a null name.
int g_nTrackedBlocks = 0;

// Ignores case. The used flag is tested first because a freed slot still holds its old name.
int EDebug::FindAllocation(const char* name) const {
    for (int i = 0; i < kAllocationSlots; ++i)
        if (m_AllocationUsed[i] && StrCmpI(m_AllocationNames[i], name) == 0) return i;
    return -1;
}

void EDebug::AddAllocation(const char* name) {
    ++g_nTrackedBlocks;
    if (!g_Settings.SystemDebug || !name) return;
    int slot = FindAllocation(name);
    if (slot >= 0) {
        ++m_AllocationCounts[slot];
        return;
    }
    // A new name takes the first free slot. When the table is full it goes unrecorded, without a
    // message.
    for (int i = 0; i < kAllocationSlots; ++i) {
        if (m_AllocationUsed[i]) continue;
        CopyStr(m_AllocationNames[i], kAllocationNameSize, name);
        m_AllocationUsed[i] = 1;
        m_AllocationCounts[i] = 1;
        return;
    }
}

void EDebug::RemoveAllocation(const char* name) {
    --g_nTrackedBlocks;
    if (!g_Settings.SystemDebug || !name) return;
    int slot = FindAllocation(name);
    // This also happens when SystemDebug was off during the matching AddAllocation; the block
    // counter has already gone down by then.
    if (slot < 0) {
        Console.Print3("Remove ", name, " nie ma odpowiednika!");
        return;
    }
    // The slot is freed when its count runs out: two adds and two removes of one name leave it
    // open for another.
    if (--m_AllocationCounts[slot] <= 0) m_AllocationUsed[slot] = 0;
}

void EDebug::PrintAllocations() const {
    if (!g_Settings.SystemDebug) return;
    Console.Print("*** Current memory allocations:");
    for (int i = 0; i < kAllocationSlots; ++i)
        if (m_AllocationUsed[i]) Console.Printf("%s: %i", m_AllocationNames[i], m_AllocationCounts[i]);
}

namespace {
// Stops at the largest DWORD instead of wrapping: 6 GB would otherwise come out as 2 GB.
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

// Opens a measurement that EndVideoMemoryMeasure closes. There is one category and one start
// value, so a second Begin replaces the first and pairs cannot be nested.
void EDebug::BeginVideoMemoryMeasure(DWORD category) {
    if (g_Settings.bEditor) return;
    m_dwMeasureCategory = category;
    m_dwMeasureStartFree = GetFreeVideoMemory();
}

void EDebug::EndVideoMemoryMeasure() {
    if (g_Settings.bEditor || m_dwMeasureCategory >= DWORD(kVideoMemoryCategories)) return;
    // Adds the fall in free memory: 500 before and 460 after add 40. If free memory rose, the
    // unsigned arithmetic wraps and the sum goes down by the difference.
    m_dwVideoMemory[m_dwMeasureCategory] += m_dwMeasureStartFree - GetFreeVideoMemory();
}

void EDebug::RefreshVideoMemory() {
    if (!g_Settings.bEditor) GetFreeVideoMemory();
}

void EDebug::StartTimer(unsigned slot) {
    if (slot < kTimers) m_Timers[slot] = DXUtil_Timer(TIMER_GETABSOLUTETIME);
}

double EDebug::GetTimerElapsed(unsigned slot) const {
    // An invalid slot reads as 0.0, just as StartTimer ignores it.
    if (slot >= kTimers) return 0.0;
    return DXUtil_Timer(TIMER_GETABSOLUTETIME) - m_Timers[slot];
}

void EDebug::RenderPerformance() const {
    double total = fUpdateTime + fRenderTime;
    // Written as a negation so that NaN is caught along with zero and negative totals.
    if (!(total > 0.0)) {
        Console.Print("fTotal==0");
        return;
    }
    if (!(fUpdateTime > 0.0) || !(fRenderTime > 0.0) || !(fEngineUpdateTime > 0.0)) {
        Console.Print("Szczatkowe == 0");
        return;
    }
    // Engine time that none of the three parts accounts for: of 8 units with parts 2, 3 and 1, 2
    // remain and print as 0.25. Each indented line is a share of its parent, not of the frame.
    double engineRest = fEngineUpdateTime - fEngineObjectTime - fRendererTime - fMovableTime;
    Console.Print("Debug performance");
    Console.PrintDouble("Update: ", fUpdateTime / total);
    Console.PrintDouble("  MainGame: ", fGameUpdateTime / fUpdateTime);
    Console.PrintDouble("  Engine: ", fEngineUpdateTime / fUpdateTime);
    Console.PrintDouble("    EngineObject: ", fEngineObjectTime / fEngineUpdateTime);
    Console.PrintDouble("    Renderer: ", fRendererTime / fEngineUpdateTime);
    Console.PrintDouble("    Movable: ", fMovableTime / fEngineUpdateTime);
    Console.PrintDouble("    ----: ", engineRest / fEngineUpdateTime);
    Console.PrintDouble("Render: ", fRenderTime / total);
    LARGE_INTEGER frequency;
    if (QueryPerformanceFrequency(&frequency))
        Console.Printf("Using QPF with timer %lld", (long long)frequency.QuadPart);
    else
        Console.Print("NOT Using QPF");
}

// Fills ten lines, so the caller must pass at least that many; longer text is cut to the line
// size.
void EDebug::FormatPolygonStats(char (*lines)[kPageLineSize]) const {
    int switched = iSwitchedSubsets;
    // The largest class is not counted but left over: 200 switched with 50, 80 and 40 in the
    // others gives 30, or 15%.
    int large = switched - iSubsetsBelow100 - iSubsets100To499 - iSubsets500To999;
    // 100LL widens the product before it can overflow. Division rounds down, so the shares may add
    // up to less than 100, and no subsets gives 0.
    auto share = [switched](int n) { return switched ? int(100LL * n / switched) : 0; };
    int average = switched ? iRenderedMeshPolygons / switched : 0;
    snprintf(lines[0], kPageLineSize, "Visible mesh polygons: %i", iVisibleMeshPolygons);
    snprintf(lines[1], kPageLineSize, "Rendered mesh polygons: %i", iRenderedMeshPolygons);
    snprintf(lines[2], kPageLineSize, "Visible mesh shadow polygons: %i", iVisibleMeshShadowPolygons);
    snprintf(lines[3], kPageLineSize, "Switched subsets: %i", switched);
    snprintf(lines[4], kPageLineSize, "Average faces per subset: %i", average);
    snprintf(lines[5], kPageLineSize, "Subsets with less than 100 faces: %i (%i%%)", iSubsetsBelow100,
             share(iSubsetsBelow100));
    snprintf(lines[6], kPageLineSize, "Subsets 100-499 faces: %i (%i%%)", iSubsets100To499,
             share(iSubsets100To499));
    snprintf(lines[7], kPageLineSize, "Subsets 500-999 faces: %i (%i%%)", iSubsets500To999,
             share(iSubsets500To999));
    snprintf(lines[8], kPageLineSize, "Subsets 1000 faces and above: %i (%i%%)", large, share(large));
    snprintf(lines[9], kPageLineSize, "Technique switches: %i", iTechniqueSwitches);
}

void EDebug::FormatVideoMemoryStats(char (*lines)[kPageLineSize]) {
    DWORD targets = m_dwVideoMemory[kVideoMemoryRenderTargets];
    DWORD postProcess = m_dwVideoMemory[kVideoMemoryPostProcess];
    // Everything gone since RecordStartVideoMemory, whoever took it.
    DWORD taken = m_dwStartFreeVideoMemory - GetFreeVideoMemory();
    snprintf(lines[0], kPageLineSize, "Render targets (sky+projectors): %i", int(targets));
    snprintf(lines[1], kPageLineSize, "Post processing surfaces: %i", int(postProcess));
    // Whatever the two measured categories do not explain. The cast lets a shortfall show as
    // negative: 90 taken against 60 and 40 prints -10.
    snprintf(lines[2], kPageLineSize, "Other resources (screen+meshes+textures): %i",
             int(taken - targets - postProcess));
    snprintf(lines[3], kPageLineSize, "Total video memory taken: %i", int(taken));
}

// Debug counters: live heap blocks by type name, a bank of timers, video memory by
// category and the frame statistics that the renderer and the engine fill in. None of
// it changes what the game does; with the switches off it costs almost nothing.
#pragma once

#include "platform/d3dx9/d3dx9math.h"
#include "platform/win/wintypes.h"

struct EObjectRecord;
typedef EObjectRecord* HOBJECT;

// What the light page tells of one light of an object.
struct EDebugLightInfo {
    bool bNull;           // the light slot holds no object
    bool bUsed;           // the light's record is in use
    bool bIsLight;        // the record is a light or a projector
    bool bRender;         // the light may be drawn
    bool bTurnedOn;       // switched on
    bool bRenderApproved; // among the lights approved for this frame
    bool bShadowCaster;
    bool bHasDepthBuffer; // holds a shadow map
    bool bRendered;       // drawn this frame
    char szName[64];
    float fRadius;
    D3DXVECTOR3 vPos;
};

// What the light page tells of the object under the view.
struct EDebugLitObject {
    static constexpr int kMaxLights = 9;
    char szName[64];
    float fRadius;
    bool bForceLightControl; // its light-control block forces its lights
    bool bOcclusionApproved;
    D3DXVECTOR3 vPos;
    int nLights; // 0..kMaxLights
    EDebugLightInfo Lights[kMaxLights];
};

class EDebug {
public:
    static constexpr int kAllocationSlots = 1024;
    static constexpr int kAllocationNameSize = 64;
    static constexpr unsigned kTimers = 512;
    static constexpr int kVideoMemoryCategories = 10;

    // Timer slots of the main loop's frame profile.
    static constexpr unsigned kTimerUpdate = 400;
    static constexpr unsigned kTimerGameUpdate = 401;
    static constexpr unsigned kTimerEngineUpdate = 407;
    static constexpr unsigned kTimerRender = 410;

    // Every tracked heap block reports its type name right after new and right before
    // delete. Counted only while SystemDebug is non-zero.
    void AddAllocation(const char* name);
    void RemoveAllocation(const char* name);
    // Console report of every type with live blocks (SystemDebug only).
    void PrintAllocations() const;

    // Bytes of local video memory, total and free (0 in the editor).
    DWORD GetTotalVideoMemory();
    DWORD GetFreeVideoMemory();
    // The free video memory right after the device is made.
    void RecordStartVideoMemory();
    // Owners of render targets bracket their creation with these two calls; the video
    // memory taken in between is added to the category.
    static constexpr DWORD kVideoMemoryPostProcess = 1;
    static constexpr DWORD kVideoMemoryRenderTargets = 2; // sky shadow and projectors
    void BeginVideoMemoryMeasure(DWORD category);
    void EndVideoMemoryMeasure();
    // Asks for the free video memory and drops the answer (a world was entered).
    void RefreshVideoMemory();

    void StartTimer(unsigned slot);
    double GetTimerElapsed(unsigned slot) const;

    // Shares of the last measured frame's timings, printed to the console.
    void RenderPerformance() const;

    // The lines of the polygon statistics page.
    static constexpr int kPolygonStatsLines = 10;
    static constexpr int kPageLineSize = 128;
    void FormatPolygonStats(char (*lines)[kPageLineSize]) const;
    // The lines of the video memory page (bytes).
    static constexpr int kVideoMemoryStatsLines = 4;
    void FormatVideoMemoryStats(char (*lines)[kPageLineSize]);
    // The lines of the light statistics page: three about the object, then one per
    // light. Returns how many were written.
    static constexpr int kLightStatsLines = 3 + EDebugLitObject::kMaxLights;
    static int FormatLightStats(const EDebugLitObject& object, char (*lines)[kPageLineSize]);

    // On-screen pages, drawn by the game's render while their switches are on.
    void RenderVideoMemoryStats();
    void RenderPolygonStats() const;
    // Effect and light counts, and the light statistics of the object under the view.
    void RenderDebugLights();
    void RenderLightStats(HOBJECT object);
    // The page's text, and a line from each light to the object.
    void RenderLightStats(const EDebugLitObject& object);

    void Render() {}      // the general page: nothing to show
    void OnExitWorld() {} // nothing is kept per world

    DWORD m_dwStartFreeVideoMemory = 0;

    // Frame statistics, filled by the renderer while PrintPolygonCount is on.
    int iVisibleMeshPolygons = 0;
    int iRenderedMeshPolygons = 0;
    int iVisibleMeshShadowPolygons = 0;
    int iSwitchedSubsets = 0;
    int iSubsetsBelow100 = 0;
    int iSubsets100To499 = 0;
    int iSubsets500To999 = 0;
    int iTechniqueSwitches = 0;

    // Frame timings in seconds, filled while DebugPerformance is on.
    double fUpdateTime = 0.0;       // engine and game update
    double fGameUpdateTime = 0.0;   // game update with the lens flare
    double fEngineUpdateTime = 0.0; // engine update
    double fEngineObjectTime = 0.0; // inside the engine update: the engine objects
    double fMovableTime = 0.0;      // inside the engine update: input handling
    double fRendererTime = 0.0;     // inside the engine update: the renderer
    double fRenderTime = 0.0;       // frame render

    // Sources of the light page: live effects; records of the light and projector slots
    // in use and rendered this frame; the mesh or skinned mesh under the view; an
    // object's name, radius, light control, occlusion result and lights.
    int CountLiveEffects() const;
    int CountRenderedLights() const;
    HOBJECT FindObjectUnderView() const;
    void DescribeLitObject(HOBJECT object, EDebugLitObject* out) const;

private:
    int FindAllocation(const char* name) const;
    void DrawLightLines(const EDebugLitObject& object) const;

    char m_AllocationNames[kAllocationSlots][kAllocationNameSize] = {};
    int m_AllocationCounts[kAllocationSlots] = {};
    BYTE m_AllocationUsed[kAllocationSlots] = {};
    double m_Timers[kTimers] = {};
    DWORD m_dwVideoMemory[kVideoMemoryCategories] = {};
    DWORD m_dwMeasureCategory = 0;
    DWORD m_dwMeasureStartFree = 0;
};

extern constinit EDebug Debug;

// Live tracked blocks, kept next to the named counters whatever SystemDebug says.
extern int g_nTrackedBlocks;

// A bezier path file read, linked and sampled, one rider started on its first node and
// moved for a frame, then the paths cleared.
#include <cstring>

#include "FuzzSupport.h"
#include "engine/BezierMgr.h"
#include "engine/Engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = qvfuzz::WriteInput("worlds\\fuzz.bzr", data, size);
    BezierMgr.Load(name.c_str());
    if (const BezierNode* first = BezierMgr.Nodes()) {
        EObjectDesc desc;
        desc.dwType = OT_LIGHT;
        HOBJECT rider = Engine.AddObject(&desc);
        EBezierMovingParams params;
        params.bEnabled = 1;
        std::memcpy(params.szStartNode, first->szName, sizeof params.szStartNode);
        params.szStartNode[sizeof params.szStartNode - 1] = '\0';
        EEngine::SetBezierMovingParams(rider, &params);
        EEngine::StartBezierMoving(rider);
        Engine.fFrameTime = 0.05f;
        BezierMgr.StartObjectOnPath();
    }
    BezierMgr.Clear();
    Engine.Release();
    qvfuzz::ClearLogs();
    return 0;
}

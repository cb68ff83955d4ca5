// An inertia-tensor cache file, read as world entry reads the cache folder, then looked
// up by the name it gives.
#include "FuzzSupport.h"
#include "physics/RigidBodyParametersMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string name = qvfuzz::WriteInput("!opt\\rigid_body_physics_parameters\\fuzz.txt", data, size);
    RigidBodyParametersMgr.Release();
    if (RigidBodyParametersMgr.LoadFile(name.c_str())) {
        const strRigidBodyParameters& entry = RigidBodyParametersMgr.m_Entries[0];
        // Every map entry lies inside the other table, as the bodies rely on.
        volatile DWORD sum = 0;
        for (DWORD i = 0; i < entry.iNumOldVertices && entry.pMapOldToNew; ++i) sum = sum + entry.pMapOldToNew[i];
        for (DWORD i = 0; i < entry.iNumNewVertices && entry.pMapNewToOld; ++i) sum = sum + entry.pMapNewToOld[i];
        double ibody[3][3];
        RigidBodyParametersMgr.GetInertia(entry.szMeshFilename, ibody, nullptr);
    }
    RigidBodyParametersMgr.Release();
    qvfuzz::ClearLogs();
    return 0;
}

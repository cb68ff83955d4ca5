// A mesh physics parameter file (collision sounds and range of one mesh), looked up by
// the name it gives.
#include "FuzzSupport.h"
#include "physics/RigidBodyMeshParamsMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string name = qvfuzz::WriteInput("scripts\\mesh_physics_params\\fuzz.txt", data, size);
    RigidBodyMeshParamsMgr.m_iNumFiles = 0;
    if (RigidBodyMeshParamsMgr.LoadFile(name.c_str())) {
        char sounds[6][128];
        float range = 0.0f;
        RigidBodyMeshParamsMgr.GetParams(RigidBodyMeshParamsMgr.m_Entries[0].szMeshFilename, &sounds[0][0],
                                         sizeof sounds, &range);
    }
    qvfuzz::ClearLogs();
    return 0;
}

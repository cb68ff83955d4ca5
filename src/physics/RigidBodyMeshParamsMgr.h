// Per-mesh collision sounds read from "scripts\mesh_physics_params\": up to six sound
// files and a range for each mesh file name. A complete reader that the game does not
// call (bodies take their sounds from the world file).
#pragma once

#include "platform/win/wintypes.h"

constexpr DWORD MAX_FILES_WITH_RIGIDBODYPHYSICS_PARAMS = 100;

struct strMeshPhysicsParams {
    char szMeshFilename[256];
    char szSoundOnCollision[6][128];
    double dSoundRange;
};

class ERigidBodyMeshParamsMgr {
public:
    static constexpr const char* FOLDER = "scripts\\mesh_physics_params";
    static constexpr int LINE_CHARS = 5000;
    // Characters of a sound name that are kept.
    static constexpr size_t SOUND_NAME_CHARS = 126;

    void Init();
    bool LoadFile(const char* path);
    // Copies min(size, 768) bytes of the six sound places and the range, each only when
    // its output is given; false when no entry has that name (case ignored).
    bool GetParams(const char* meshFileName, char* sounds, DWORD size, float* range) const;

    DWORD m_iNumFiles = 0;
    strMeshPhysicsParams m_Entries[MAX_FILES_WITH_RIGIDBODYPHYSICS_PARAMS] = {};

private:
    static void AddSound(strMeshPhysicsParams* entry, const char* line);
};

extern ERigidBodyMeshParamsMgr RigidBodyMeshParamsMgr;

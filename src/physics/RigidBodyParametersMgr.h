// Inertia-tensor files: per prefab, the unit-mass inertia tensor, its inverse and a
// welded vertex list, cached as text in "!opt\rigid_body_physics_parameters\" and kept
// in memory. A prefab without a file is computed (inside tests on a 42^3 grid) and
// written on the spot.
#pragma once

#include <cstdio>

#include "engine/ObjectRecord.h"
#include "platform/win/wintypes.h"

struct strMeshGeometry;

constexpr DWORD MAX_FILES_WITH_PARAMETERS = 200;
// Vertex counts beyond this mark a damaged file, which is then computed again.
constexpr long long MAX_INERTIA_FILE_VERTICES = 1000000;

struct strRigidBodyParameters {
    char szMeshFilename[256];
    double Ibody[3][3];
    double Ibodyinv[3][3];
    DWORD iNumOldVertices;
    DWORD* pMapOldToNew;
    DWORD iNumNewVertices;
    DWORD* pMapNewToOld;
};

class ERigidBodyParametersMgr {
public:
    static constexpr const char* FOLDER = "!opt\\rigid_body_physics_parameters";
    static constexpr int LINE_CHARS = 5000;

    ERigidBodyParametersMgr();
    ~ERigidBodyParametersMgr() { Release(); }
    ERigidBodyParametersMgr(const ERigidBodyParametersMgr&) = delete;
    ERigidBodyParametersMgr& operator=(const ERigidBodyParametersMgr&) = delete;

    void Init();
    void Release();
    bool LoadFile(const char* path);
    bool FindParameters(const char* meshFileName, strRigidBodyParameters** out);
    bool GetInertia(const char* meshFileName, double ibody[3][3], double ibodyinv[3][3]);
    void ComputeAndSaveInertiaTensor(const char* meshFileName);
    void SaveFile(HOBJECT h);
    void ComputeInertiaTensor(HOBJECT h, double I[3][3]);
    static void WriteVertexMaps(FILE* file, const strMeshGeometry& mesh);
    // The cache file's name for a mesh file name: both separators become '_', the last
    // component's extension is cut, ".txt" follows, inside FOLDER.
    static void CacheFileName(const char* meshFileName, char* out, size_t size);

    static double Cofactor(const double M[3][3], int r, int c);
    static double Determinant(const double M[3][3]);
    static bool Inverse3x3(double out[3][3], const double M[3][3]);
    static void MatMul3x3(double out[3][3], const double a[3][3], const double b[3][3]);

    DWORD m_iNumFiles;
    strRigidBodyParameters m_Entries[MAX_FILES_WITH_PARAMETERS];

private:
    static void ClearEntry(strRigidBodyParameters* entry);
    static bool ApplyLine(strRigidBodyParameters* entry, const char* line);
};

extern ERigidBodyParametersMgr RigidBodyParametersMgr;

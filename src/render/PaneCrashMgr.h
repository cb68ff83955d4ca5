// Breaking panes: a dying mesh object whose death block asks for it breaks into shards.
// Every triangle of its mesh, optionally subdivided, becomes a thin prism that flies off
// with a random velocity and spin, falls, may bounce off the triangles gathered around
// it at the break, and vanishes with the whole pane when the pane's lifetime ends.
#pragma once

#include <vector>

#include "engine/ObjectRecord.h"
#include "engine/ShakeParams.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"
#include "render/TextureRecord.h"

struct strCollisionTrojkat;
struct strFinder;

// One triangle of a shard: world corners, corners relative to the shard's centre at the
// break, texture coordinates.
struct strShardTriangle {
    D3DXVECTOR3 vWorld[3];
    D3DXVECTOR3 vRelative[3];
    float uv[3][2];
};

// One shard: a prism of eight triangles (front, back, three sides of two).
struct strPaneShard {
    static constexpr DWORD kTriangles = 8;

    DWORD dwTriangles = kTriangles;
    strShardTriangle Triangles[kTriangles]{};
    D3DXVECTOR3 vNormal{0, 0, 0}; // unit normal of the source triangle
    BYTE bMoving = 0;             // cleared for good by a slow bounce
    D3DXVECTOR3 vAcceleration{0, 0, 0};
    D3DXVECTOR3 vVelocity{0, 0, 0}; // units per second
    D3DXVECTOR3 vCentre{0, 0, 0};
    D3DXVECTOR3 vSpinAxis{0, 0, 0}; // not normalised
    float fAngle = 0.0f;            // radians about the spin axis, 0 at the break
    float fSpin = 0.0f;             // radians per second
};

// A source triangle of the cut: three corners with their texture coordinates.
struct strPaneTriangle {
    D3DXVECTOR3 v[3];
    float uv[3][2];
    D3DXVECTOR3 vNormal;
};

class CPaneCrash {
public:
    static constexpr DWORD MAX_SHARDS = 2999;
    static constexpr DWORD MAX_COLLISION_TRIANGLES = 500;
    static constexpr DWORD MAX_SUBDIVISIONS = 5;
    static constexpr DWORD kVertexFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1; // 0x112

    // Position, an unwritten normal, texture coordinates: 32 bytes.
    struct Vertex {
        float x, y, z;
        float nx, ny, nz;
        float u, v;
    };

    CPaneCrash() = default;
    ~CPaneCrash() { Release(); }
    CPaneCrash(const CPaneCrash&) = delete;
    CPaneCrash& operator=(const CPaneCrash&) = delete;

    // Cuts the object's mesh into shards; false when the object is not a mesh with
    // faces, its buffers cannot be read, its block is off or the vertex buffer fails.
    bool Init(HOBJECT h);
    void Show() { m_bVisible = m_bActive; }
    // Moves the shards by the engine's frame time and ages the pane.
    void Update();
    void Render();
    void Release();

    EPaneCrashParams m_Params{};
    BYTE m_bActive = 0;
    BYTE m_bVisible = 0;
    float m_fAge = 0.0f;
    DWORD m_dwShards = 0;
    std::vector<strPaneShard> m_Shards;
    IDirect3DVertexBuffer9* m_pVB = nullptr;
    DWORD m_dwTriangles = 0;
    DWORD m_dwCollisionTriangles = 0;
    strCollisionTrojkat* m_pCollisionTriangles = nullptr;
    D3DXVECTOR3 m_vBoxMin{0, 0, 0}, m_vBoxMax{0, 0, 0};
    strFinder* m_pFinder = nullptr;
    TextureId m_Texture = 0;

private:
    // The cut, from source triangles in world space: subdivision, the shard prisms and
    // their start motion.
    void CutShards(std::vector<strPaneTriangle> triangles);
    void MoveShards(float dt);
    static bool ReadMeshTriangles(HOBJECT h, std::vector<strPaneTriangle>* triangles);
    static std::vector<strPaneTriangle> Subdivide(const std::vector<strPaneTriangle>& triangles);
    void SetShard(strPaneShard* shard, const strPaneTriangle& source) const;
    void StartShardMotion(strPaneShard* shard) const;
    void GatherCollisionTriangles(const D3DXVECTOR3& objectPosition);
    bool Bounce(strPaneShard* shard, const D3DXVECTOR3& to) const;
    void FillVB();
    static TextureId FindObjectTexture(HOBJECT h);
};

class CPaneCrashMgr {
public:
    static constexpr DWORD MAX_PANECRASH_OBJECTS = 80;

    CPaneCrashMgr() = default;
    CPaneCrashMgr(const CPaneCrashMgr&) = delete;
    CPaneCrashMgr& operator=(const CPaneCrashMgr&) = delete;

    // Breaks the object into a pane that is shown at once; null, with a console line,
    // when it cannot.
    CPaneCrash* Start(HOBJECT h);
    CPaneCrash* Init(HOBJECT h);
    void UpdatePanes();
    void Render();
    void Delete(DWORD index);
    void Clear();

    DWORD m_dwCount = 0; // high-water mark of the used slots
    CPaneCrash* m_pPanes[MAX_PANECRASH_OBJECTS] = {};
};

extern CPaneCrashMgr PaneCrashMgr;

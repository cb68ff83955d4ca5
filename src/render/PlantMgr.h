// Grass: tufts planted on a regular grid over the box of the world object named "grass",
// each standing where a downward cast meets ground whose texture has a `grow` companion.
// The planted grid is cached beside the world file ("<world>.grs") and read at later
// entries. The tufts of a 128 x 128-cell window round the camera are written into one
// vertex buffer, refilled when the camera enters another 192-unit block; their tops
// sway through two blended world matrices.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"
#include "render/TextureRecord.h"

// One grid cell: 48 bytes, the same in memory and in the grass cache.
struct strPlant {
    D3DXVECTOR3 position; // centre of the tuft
    D3DXVECTOR3 facing;   // unit, horizontal: the first quad spreads along it
    float width;
    float height;
    float depth; // written by planting, never drawn
    std::uint32_t texture; // the grow texture when the cell was planted
    std::uint8_t atlasRow; // 0 lower row of the atlas, else upper row
    std::uint8_t slot;     // grass slot (0 in files; assigned at every entry)
    std::uint8_t planted;
    std::uint8_t border; // removed by the border rule
    float swayWeight;    // 0 <= w < 1
};
static_assert(sizeof(strPlant) == 48);
static_assert(offsetof(strPlant, texture) == 36 && offsetof(strPlant, atlasRow) == 40 &&
              offsetof(strPlant, swayWeight) == 44);

class EPlantMgr {
public:
    static constexpr DWORD kSlots = 1;
    static constexpr DWORD kWindowCells = 128;
    static constexpr DWORD kVerticesPerCell = 12;
    static constexpr DWORD kHeaderBytes = 32;
    static constexpr DWORD kVertexFVF = D3DFVF_XYZB2 | D3DFVF_DIFFUSE | D3DFVF_TEX1; // 0x148

    // Position, two blend weights, colour, texture coordinates: 32 bytes.
    struct Vertex {
        float x, y, z;
        float weight0, weight1;
        D3DCOLOR color;
        float u, v;
    };
    static constexpr DWORD kBufferBytes = kWindowCells * kWindowCells * kVerticesPerCell * sizeof(Vertex);

    EPlantMgr();
    virtual ~EPlantMgr() = default;
    EPlantMgr(const EPlantMgr&) = delete;
    EPlantMgr& operator=(const EPlantMgr&) = delete;

    void OnEnterWorld();
    void Update();
    void Render();
    void OnExitWorld() { Clear(); }

    // "<current world>.grs".
    static void CacheFileName(char* out, size_t size);
    bool LoadGrs();
    void SaveGrs() const;
    void Clear();
    void FillGrassVB();

    strPlant* m_pPlants = nullptr;
    TextureId m_GrassTextures[kSlots] = {};
    DWORD m_dwQuadCount[kSlots] = {};
    IDirect3DVertexBuffer9* m_pGrassVB[kSlots] = {};
    DWORD m_dwWindowSize = 0;
    D3DXMATRIX m_mSway[3];
    DWORD m_dwCellSize = 48;
    float m_fTuftSize = 128.0f;
    float m_fTime = 0.0f;
    D3DXVECTOR3 m_vOrigin{0, 0, 0};
    D3DXVECTOR3 m_vExtents{0, 0, 0};
    DWORD m_dwColumns = 0, m_dwRows = 0;
    std::int32_t m_iBlockX = 480000, m_iBlockZ = 480000;
    // The grid came from the cache: its cells take the world's grass texture.
    BYTE m_bCellTexturesFromWorld = 0;

private:
    static bool GrassEnabled();
    void Build();
    void Plant(HOBJECT grass);
    void PlantCell(DWORD column, DWORD row);
    void RemoveBorders();
    void AssignSlots();
    void UpdateSwayMatrices();
    bool CreateVertexBuffer();
    void WriteTuft(Vertex* out, const strPlant& plant, DWORD column, DWORD row, D3DCOLOR color) const;
    size_t CellCount() const { return size_t(m_dwColumns) * m_dwRows; }
    bool Planted(DWORD column, DWORD row) const { return m_pPlants[size_t(row) * m_dwColumns + column].planted; }
};

extern EPlantMgr PlantMgr;

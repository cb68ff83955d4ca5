/*
 * Plants tufts of grass over the box of a world's "grass" mesh and draws those near the camera as
 * swaying, alpha-blended crossed quads. Entering a world fills a grid of cells, either read from a
 * cache file or planted by downward casts, and then ties the cells to texture slots. Update
 * advances the sway and, when the camera enters another block of cells, rewrites the vertex buffer
 * from the grid. Render draws what the last fill left, with the quad counts as the only link
 * between the two. The order is therefore OnEnterWorld, Update, Render.
 */
#include "render/PlantMgr.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "app/SaveStream.h"
#include "app/Settings.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "physics/IntersectSegment.h"
#include "platform/win/paths.h"
#include "platform/win/random.h"
#include "render/Renderer.h"
#include "render/SavedRenderStates.h"

EPlantMgr PlantMgr;

namespace {

constexpr float kSlopeLimit = 0.45f;   // the least normal y that grows grass
constexpr float kJitter = 16.0f;       // random offset of each planting cast
constexpr float kFullDensity = 1536.0f; // beyond: every other cell, fading
constexpr float kCutDistance = 3072.0f;
constexpr float kHeightCut = 512.0f;
constexpr float kSinkOnSlope = 16.0f;
// The window follows the camera in steps of this many cells, so a move within one block costs no
// refill.
constexpr DWORD kBlockCells = 4;

// The window visits 0, 127, 1, 126, ... 63, 64: edges first, the camera's cells last.
DWORD WindowStep(DWORD k) {
    // Tufts are blended in buffer order, so writing the far cells first lets the near ones blend
    // over them. The order is by cell index and only roughly by distance.
    return (k & 1) ? EPlantMgr::kWindowCells - 1 - k / 2 : k / 2;
}

// Rounds down to a multiple of blockSize. Integer division rounds towards zero, so a negative
// value between multiples needs one more step: with blockSize 64, 70 gives 64, -64 stays -64, and
// -10 first gives 0 and then -64.
std::int32_t BlockOf(float coordinate, std::int32_t blockSize) {
    const std::int32_t whole = TruncateToInt(coordinate);
    std::int32_t block = whole / blockSize * blockSize;
    if (whole < 0 && block != whole) block -= blockSize;
    return block;
}

// White with a fading alpha, so the texture keeps its colours. Alpha falls from 255 at 1536 to 0
// at 3072; 2304 gives 0.5 * 255, cut to 127. The caller drops anything beyond kCutDistance, which
// keeps the value from going negative.
D3DCOLOR TuftColor(float distance) {
    DWORD alpha = 255;
    if (distance > kFullDensity) alpha = DWORD(TruncateToInt((kCutDistance - distance) / kFullDensity * 255.0f));
    return D3DCOLOR((alpha & 0xFF) << 24 | 0x00FFFFFF);
}

} // namespace

EPlantMgr::EPlantMgr() {
    for (D3DXMATRIX& m : m_mSway) D3DXMatrixIdentity(&m);
}

bool EPlantMgr::GrassEnabled() {
    return g_Settings.iWorldTextureQuality < 2;
}

void EPlantMgr::CacheFileName(char* out, size_t size) {
    std::snprintf(out, size, "%s.grs", Engine.szCurrentWorld);
}

void EPlantMgr::OnEnterWorld() {
    if (!GrassEnabled()) return;
    // AssignSlots looks for grow companions in the renderer's texture list, so the world's
    // textures must be in that list before this call.
    Build();
    if (m_pPlants) AssignSlots();
}

// The grid from the cache, or planted anew and cached when the world has a "grass" mesh.
void EPlantMgr::Build() {
    // Clear has to come before LoadGrs and Plant, as both overwrite m_pPlants without freeing it.
    // A cache that loads is enough by itself; the mesh matters only for planting anew.
    HOBJECT grass = Engine.FindObject("grass", false);
    Clear();
    if (LoadGrs()) return;
    if (!grass || grass->dwType != OT_MESH) return;
    Plant(grass);
    if (m_pPlants) SaveGrs();
}

void EPlantMgr::Plant(HOBJECT grass) {
    // The object's position is used as the centre of the box and its scale as the full side
    // lengths, hence the halves taken from them wherever a corner is needed.
    EEngine::GetObjectPosition(grass, &m_vOrigin);
    EEngine::GetObjectScale(grass, &m_vExtents);
    // A negative extent becomes 0 before the unsigned conversion, which would otherwise make it a
    // huge count. A remainder smaller than a cell is dropped: an extent of 1000 with cells of 64
    // gives 15 columns.
    m_dwColumns = DWORD(std::max(0, TruncateToInt(m_vExtents.x))) / m_dwCellSize;
    m_dwRows = DWORD(std::max(0, TruncateToInt(m_vExtents.z))) / m_dwCellSize;
    if (CellCount() == 0) return;
    // The trailing parentheses zero the cells, so one that PlantCell turns down stays unplanted.
    m_pPlants = new (std::nothrow) strPlant[CellCount()]();
    if (!m_pPlants) return;
    Debug.AddAllocation("m_pPlants");
    for (DWORD row = 0; row < m_dwRows; ++row)
        for (DWORD column = 0; column < m_dwColumns; ++column) PlantCell(column, row);
    RemoveBorders();
}

// One downward cast from the top of the box, jittered within the cell's corner; the cell
// is planted on ground that is flat enough and whose texture grows grass.
void EPlantMgr::PlantCell(DWORD column, DWORD row) {
    D3DXVECTOR3 start;
    start.x = m_vOrigin.x - m_vExtents.x / 2.0f + float(column * m_dwCellSize) + RandomSignedFloat(kJitter);
    start.z = m_vOrigin.z - m_vExtents.z / 2.0f + float(row * m_dwCellSize) + RandomSignedFloat(kJitter);
    // The cast starts one unit below the top and runs the box's full height, ending one unit below
    // the bottom: a box from -50 to 50 is searched from 49 to -51.
    start.y = m_vOrigin.y + m_vExtents.y / 2.0f - 1.0f;
    const D3DXVECTOR3 end(start.x, start.y - m_vExtents.y, start.z);
    SegmentQuery query;
    query.pStart = &start;
    query.pEnd = &end;
    SegmentHit hit;
    if (!IntersectSegment.Intersect(&query, &hit)) return;
    float length = std::sqrt(D3DXVec3Dot(&hit.vNormal, &hit.vNormal));
    // Avoids a division by zero. A zero normal then has y = 0 and fails the slope test, which
    // passes ground tilted up to about 63 degrees.
    if (length == 0.0f) length = 1.0f;
    const D3DXVECTOR3 normal = hit.vNormal / length;
    const strtexture* ground = Renderer.GetTexture(hit.dwMaterial);
    if (normal.y < kSlopeLimit || !ground || !ground->grow) return;

    strPlant& plant = m_pPlants[size_t(row) * m_dwColumns + column];
    plant.atlasRow = std::uint8_t(qvplat::Rand() & 1);
    plant.planted = 1;
    plant.position = hit.vPoint;
    // Two separate statements fix the order of the random draws; as constructor arguments their
    // order would be left to the compiler.
    const float facingX = RandomSignedFloat(64.0f);
    const float facingZ = RandomSignedFloat(64.0f);
    D3DXVECTOR3 facing(facingX, 0.0f, facingZ);
    const float facingLength = std::sqrt(D3DXVec3Dot(&facing, &facing));
    plant.facing = facingLength > 0.0f ? facing / facingLength : facing;
    plant.swayWeight = RandomFloat(1.0f);
    plant.width = m_fTuftSize + RandomSignedFloat(m_fTuftSize / 4.0f);
    plant.height = m_fTuftSize / 2.0f + RandomSignedFloat(m_fTuftSize / 8.0f);
    plant.depth = m_fTuftSize + RandomSignedFloat(m_fTuftSize / 4.0f);
    // Tufts on slopes sink into the ground.
    plant.position.y += plant.height / 2.0f - kSinkOnSlope * (1.0f - normal.y);
    plant.texture = ground->grow->TextureId;
}

// Drops the outer ring of every planted area and every planted cell on the grid's edge.
void EPlantMgr::RemoveBorders() {
    // Marking and removing are separate passes because each test reads the neighbours' planted
    // flags. Removing at once would spread: in a full 5 by 5 grid the loss of row 0 would take row
    // 1, then row 2 and so on, while two passes keep the inner 3 by 3.
    for (DWORD row = 0; row < m_dwRows; ++row)
        for (DWORD column = 0; column < m_dwColumns; ++column) {
            strPlant& plant = m_pPlants[size_t(row) * m_dwColumns + column];
            if (!plant.planted) continue;
            const bool inner = row > 0 && column > 0 && row + 1 < m_dwRows && column + 1 < m_dwColumns &&
                               Planted(column - 1, row) && Planted(column + 1, row) && Planted(column, row - 1) &&
                               Planted(column, row + 1);
            plant.border = inner ? 0 : 1;
        }
    for (size_t i = 0; i < CellCount(); ++i)
        if (m_pPlants[i].planted && m_pPlants[i].border) m_pPlants[i].planted = 0;
}

// The cache is used only when its length is that of its header's grid; a short, long or
// damaged file is planted anew (and then replaced).
bool EPlantMgr::LoadGrs() {
    char name[320];
    CacheFileName(name, sizeof name);
    FILE* file = qvplat::FileOpen(name, "rb");
    if (!file) return false;
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    // Cleared first, so that a read error left from earlier does not condemn this file.
    g_bSaveReadError = false;
    D3DXVECTOR3 origin, extents;
    DWORD columns = 0, rows = 0;
    ReadVector(file, &origin);
    ReadVector(file, &extents);
    ReadDword(file, &columns);
    ReadDword(file, &rows);
    // The cell count is checked against the bytes after the header, never multiplied
    // out, so that huge counts cannot wrap round to the file's length.
    const std::uint64_t cells = std::uint64_t(columns) * rows;
    const std::uint64_t body = length >= long(kHeaderBytes) ? std::uint64_t(length) - kHeaderBytes : 0;
    // The limit on body keeps the DWORD byte count passed to ReadBytes from wrapping. Cells are
    // stored as raw strPlant memory and only the length is compared, so a layout change that keeps
    // the struct's size is not noticed here.
    const bool fits = !g_bSaveReadError && length >= long(kHeaderBytes) && body % sizeof(strPlant) == 0 &&
                      cells == body / sizeof(strPlant) && body <= 0xFFFFFFFFu;
    strPlant* plants = nullptr;
    if (fits && cells > 0) {
        plants = new (std::nothrow) strPlant[cells]();
        if (plants && !ReadBytes(file, plants, DWORD(cells * sizeof(strPlant)))) {
            delete[] plants;
            plants = nullptr;
        }
    }
    std::fclose(file);
    // Members are untouched up to here, so a failed load leaves the cleared state that Plant
    // expects. A file with a valid header and no cells counts as loaded, with m_pPlants null.
    if (!fits || (cells > 0 && !plants)) return false;
    m_vOrigin = origin;
    m_vExtents = extents;
    m_dwColumns = columns;
    m_dwRows = rows;
    m_pPlants = plants;
    if (m_pPlants) Debug.AddAllocation("m_pPlants");
    // Texture ids belong to the session that planted: the world's grass texture is used.
    for (size_t i = 0; i < CellCount(); ++i) m_pPlants[i].texture = 0;
    m_bCellTexturesFromWorld = 1;
    return true;
}

// Written to "<name>.tmp" and renamed over the cache only when every byte went out; a
// failure leaves the grid in memory and the next entry plants again.
void EPlantMgr::SaveGrs() const {
    char name[320];
    CacheFileName(name, sizeof name);
    const std::string temporary = std::string(name) + ".tmp";
    FILE* file = qvplat::FileOpen(temporary.c_str(), "wb");
    if (!file) return;
    bool written = WriteVector(file, &m_vOrigin) && WriteVector(file, &m_vExtents) &&
                   WriteDword(file, m_dwColumns) && WriteDword(file, m_dwRows) &&
                   WriteBytes(file, m_pPlants, DWORD(CellCount() * sizeof(strPlant)));
    written = !std::ferror(file) && written;
    // Closing flushes buffered bytes and can itself fail, so its result counts too. It also has to
    // happen before the move, while the file is no longer held open.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || !MoveFileExA(temporary.c_str(), name, MOVEFILE_REPLACE_EXISTING))
        DeleteFileA(temporary.c_str());
}

// One grass slot: the grow companion of the first texture in the renderer's list that
// has one. Every planted cell is drawn with its slot's texture.
void EPlantMgr::AssignSlots() {
    for (strtexture* texture = Renderer.m_pTextureList; texture; texture = texture->next) {
        strtexture* grow = texture->grow;
        if (!grow || grow->TextureId == 0) continue;
        for (DWORD slot = 0; slot < kSlots; ++slot) {
            // A slot is taken when it is empty or already holds the same texture, so grounds that
            // share a grow companion share its slot. A companion that finds no slot keeps its
            // grassSlot as it was.
            if (m_GrassTextures[slot] != 0 && m_GrassTextures[slot] != grow->TextureId) continue;
            m_GrassTextures[slot] = grow->TextureId;
            grow->grassSlot = slot;
            break;
        }
    }
    for (size_t i = 0; i < CellCount(); ++i) {
        strPlant& plant = m_pPlants[i];
        if (!plant.planted) continue;
        // Cached cells carry no usable texture id, so they all take slot 0's; freshly planted
        // cells keep the companion of the ground they were cast on.
        if (m_bCellTexturesFromWorld) plant.texture = m_GrassTextures[0];
        if (const strtexture* texture = Renderer.GetTexture(plant.texture))
            plant.slot = std::uint8_t(texture->grassSlot & 0xFF);
    }
}

void EPlantMgr::Clear() {
    if (m_pPlants) {
        delete[] m_pPlants;
        m_pPlants = nullptr;
        Debug.RemoveAllocation("m_pPlants");
    }
    m_dwColumns = m_dwRows = 0;
    m_bCellTexturesFromWorld = 0;
    for (DWORD slot = 0; slot < kSlots; ++slot) {
        // Releasing the buffer also makes the next Update create a new one and refill it, even if
        // the camera is still in the same block of the new world.
        if (m_pGrassVB[slot]) {
            m_pGrassVB[slot]->Release();
            m_pGrassVB[slot] = nullptr;
            Debug.RemoveAllocation("TrawyVB");
        }
        m_GrassTextures[slot] = 0;
        m_dwQuadCount[slot] = 0;
    }
}

bool EPlantMgr::CreateVertexBuffer() {
    if (m_pGrassVB[0]) {
        m_pGrassVB[0]->Release();
        m_pGrassVB[0] = nullptr;
        Debug.RemoveAllocation("TrawyVB");
    }
    if (!g_pD3DInterface || FAILED(g_pD3DInterface->CreateVertexBuffer(kBufferBytes, D3DUSAGE_WRITEONLY, kVertexFVF,
                                                                       D3DPOOL_MANAGED, &m_pGrassVB[0], nullptr))) {
        m_pGrassVB[0] = nullptr;
        return false;
    }
    Debug.AddAllocation("TrawyVB");
    return true;
}

void EPlantMgr::Update() {
    if (!GrassEnabled()) return;
    if (m_dwWindowSize != kWindowCells || !m_pGrassVB[0]) {
        m_dwWindowSize = kWindowCells;
        // Set before the creation is tried. If that fails, slot 0 stays null and the next Update
        // tries again.
        m_iBlockX = 999999999; // the next test refills
        if (!CreateVertexBuffer()) return;
    }
    m_fTime += Engine.fFrameTime;
    UpdateSwayMatrices();
    const std::int32_t blockSize = std::int32_t(kBlockCells * m_dwCellSize);
    D3DXVECTOR3 camera;
    Camera.GetPosition(&camera);
    const std::int32_t blockX = BlockOf(camera.x, blockSize), blockZ = BlockOf(camera.z, blockSize);
    // Distance, fade and height cuts are worked out only at a refill, so between refills they
    // belong to the camera position of the last one. Vertical movement alone does not cause one.
    if (blockX == m_iBlockX && blockZ == m_iBlockZ) return;
    m_iBlockX = blockX;
    m_iBlockZ = blockZ;
    FillGrassVB();
}

void EPlantMgr::UpdateSwayMatrices() {
    const float t = m_fTime;
    // Each matrix slides on x and z with unequal frequencies, so the sway does not trace a simple
    // loop. The third stays the identity to hold the tufts' feet still.
    D3DXMatrixTranslation(&m_mSway[0], 3.0f * std::sin(2.25f * t), 0.0f, -4.0f * std::sin(1.35f * t));
    D3DXMatrixTranslation(&m_mSway[1], -3.0f * std::cos(2.35f * t), 0.0f, 4.0f * std::cos(2.0f * t));
    D3DXMatrixIdentity(&m_mSway[2]);
}

void EPlantMgr::FillGrassVB() {
    // Zeroed before any early return, so that Render draws nothing when there is no grid or a lock
    // fails.
    for (DWORD& count : m_dwQuadCount) count = 0;
    if (!m_pPlants) return;
    Vertex* locked[kSlots] = {};
    for (DWORD slot = 0; slot < kSlots; ++slot) {
        if (!m_GrassTextures[slot]) continue;
        void* data = nullptr;
        if (!m_pGrassVB[slot] || FAILED(m_pGrassVB[slot]->Lock(0, 0, &data, 0)) || !data) {
            // A failed lock gives back the slots locked before it, since a buffer left locked
            // could not be drawn from.
            for (DWORD done = 0; done < slot; ++done)
                if (locked[done]) m_pGrassVB[done]->Unlock();
            return;
        }
        locked[slot] = static_cast<Vertex*>(data);
    }
    D3DXVECTOR3 camera;
    Camera.GetPosition(&camera);
    const float cell = float(m_dwCellSize);
    const float left = m_vOrigin.x - m_vExtents.x / 2.0f, right = m_vOrigin.x + m_vExtents.x / 2.0f;
    const float back = m_vOrigin.z - m_vExtents.z / 2.0f, front = m_vOrigin.z + m_vExtents.z / 2.0f;
    const float half = float(kWindowCells / 2) * cell;
    for (DWORD kb = 0; kb < kWindowCells; ++kb) {
        const float z = float(m_iBlockZ) - half + float(WindowStep(kb)) * cell;
        // These bounds tests keep z - back and x - left from being negative, which the unsigned
        // conversions below could not represent. A point exactly on the far edge still passes and
        // is caught by the column and row check.
        if (z < back || z > front) continue;
        for (DWORD ka = 0; ka < kWindowCells; ++ka) {
            const float x = float(m_iBlockX) - half + float(WindowStep(ka)) * cell;
            if (x < left || x > right) continue;
            const DWORD column = DWORD(TruncateToInt(x - left)) / m_dwCellSize;
            const DWORD row = DWORD(TruncateToInt(z - back)) / m_dwCellSize;
            if (column >= m_dwColumns || row >= m_dwRows) continue;
            const strPlant& plant = m_pPlants[size_t(row) * m_dwColumns + column];
            if (!plant.planted || plant.slot >= kSlots || !locked[plant.slot]) continue;
            const D3DXVECTOR3 offset = plant.position - camera;
            const float distance = std::sqrt(D3DXVec3Dot(&offset, &offset));
            if (distance > kCutDistance) continue;
            // Leaves a checkerboard of cells in the far zone, half the tufts. It goes by grid
            // indices and not window steps, so the same cells survive when the window moves.
            if (distance > kFullDensity && (column + row) % 2 == 0) continue;
            if (std::fabs(offset.y) > kHeightCut) continue;
            DWORD& count = m_dwQuadCount[plant.slot];
            // The count is in quads of six vertices, two to a tuft: after two tufts it is 4 and
            // the next one starts at vertex 24.
            WriteTuft(locked[plant.slot] + size_t(count) * 6, plant, column, row, TuftColor(distance));
            count += 2;
        }
    }
    for (DWORD slot = 0; slot < kSlots; ++slot)
        if (locked[slot]) m_pGrassVB[slot]->Unlock();
}

// Two crossed quads of six vertices. Bottoms stay (weights 0, 0 follow the identity);
// tops follow a blend of the two sway matrices, mirrored on alternate cells.
void EPlantMgr::WriteTuft(Vertex* out, const strPlant& plant, DWORD column, DWORD row, D3DCOLOR color) const {
    const D3DXVECTOR3 up(0.0f, plant.height / 2.0f, 0.0f);
    const float halfWidth = plant.width / 2.0f;
    // The second side is the facing turned a quarter circle about the vertical axis, which makes
    // the quads cross at right angles.
    const D3DXVECTOR3 sides[2] = {plant.facing * halfWidth,
                                  D3DXVECTOR3(-plant.facing.z, plant.facing.y, plant.facing.x) * halfWidth};
    const float w = plant.swayWeight;
    const bool even = (column + row) % 2 == 0;
    // The two weights add up to 1, which leaves nothing for the identity matrix. With w = 0.3 an
    // even cell gets 0.7 and 0.3, an odd one 0.3 and 0.7, so neighbours lean differently.
    const float top0 = even ? 1.0f - w : w, top1 = even ? w : 1.0f - w;
    // The texture is read as a two by two atlas: atlasRow picks the upper or lower half and the
    // quad picks the left or right. The small insets keep filtering from drawing in the
    // neighbouring picture.
    const float vTop = plant.atlasRow ? 0.01f : 0.51f, vBottom = plant.atlasRow ? 0.47f : 0.97f;
    for (int quad = 0; quad < 2; ++quad) {
        const D3DXVECTOR3& side = sides[quad];
        const float uA = quad == 0 ? 0.01f : 0.51f, uB = quad == 0 ? 0.49f : 0.99f;
        const D3DXVECTOR3 topA = plant.position + up - side, topB = plant.position + up + side;
        const D3DXVECTOR3 bottomB = plant.position + side - up, bottomA = plant.position - side - up;
        const Vertex tA{topA.x, topA.y, topA.z, top0, top1, color, uA, vTop};
        const Vertex tB{topB.x, topB.y, topB.z, top0, top1, color, uB, vTop};
        const Vertex bB{bottomB.x, bottomB.y, bottomB.z, 0.0f, 0.0f, color, uB, vBottom};
        const Vertex bA{bottomA.x, bottomA.y, bottomA.z, 0.0f, 0.0f, color, uA, vBottom};
        Vertex* q = out + quad * 6;
        q[0] = tA, q[1] = tB, q[2] = bB, q[3] = bB, q[4] = bA, q[5] = tA;
    }
}

void EPlantMgr::Render() {
    IDirect3DDevice9* device = g_pD3DInterface;
    if (!device || !GrassEnabled() || !m_pPlants || !m_pGrassVB[0] || m_dwQuadCount[0] == 0) return;
    const SavedRenderStates saved(device, {D3DRS_BLENDOP, D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND,
                                           D3DRS_ALPHATESTENABLE, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC, D3DRS_LIGHTING,
                                           D3DRS_ZENABLE, D3DRS_ZWRITEENABLE});
    // Vertex blending is not in the saved list, so it is kept by hand; left on, it would distort
    // later geometry that has no blend weights. Cull mode is not saved either and is set to
    // counter-clockwise at the end.
    DWORD vertexBlend = 0;
    device->GetRenderState(D3DRS_VERTEXBLEND, &vertexBlend);
    // Each quad is a single sheet seen from both sides, so culling would hide it from one of them.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    // The test sees texture alpha times the fade. 0x77 is 119, so even a fully opaque texel stops
    // passing at a distance of about 2355, where the fade drops below 119.
    device->SetRenderState(D3DRS_ALPHAREF, 0x77);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    // Two stored weights blend three matrices, the third weight being 1 minus their sum. The
    // vertices are already in world space, so the sway matrices are the whole world transform.
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_2WEIGHTS);
    for (DWORD i = 0; i < 3; ++i) device->SetTransform(D3DTS_WORLDMATRIX(i), &m_mSway[i]);
    device->SetFVF(kVertexFVF);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    for (DWORD slot = 0; slot < kSlots; ++slot) {
        if (!m_GrassTextures[slot] || !m_dwQuadCount[slot]) continue;
        Renderer.SetTexture(0, m_GrassTextures[slot]);
        device->SetStreamSource(0, m_pGrassVB[slot], 0, sizeof(Vertex));
        // The count holds quads, and a quad is two triangles.
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2 * m_dwQuadCount[slot]);
    }
    device->SetRenderState(D3DRS_VERTEXBLEND, vertexBlend);
    saved.Restore();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

/*
 * Breaks a mesh object into shards that fly, spin, bounce and vanish after a set time. The manager
 * owns the panes in a table: Start builds and shows one, UpdatePanes advances them and deletes
 * those no longer visible, and Render draws them under one set of device states. Building a pane
 * copies the mesh triangles into world space, splits them, thickens each into a prism, gives it
 * random motion and, unless collision is off, gathers the scene triangles it may hit. Only an
 * update fills the vertex buffer, so it must come before the first drawing.
 */
#include "render/PaneCrashMgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Geometry.h"
#include "engine/DeathParams.h"
#include "engine/Engine.h"
#include "mesh/Mesh.h"
#include "physics/CollisionMgr.h"
#include "platform/win/random.h"
#include "render/Renderer.h"
#include "render/SavedRenderStates.h"

CPaneCrashMgr PaneCrashMgr;

namespace {

// Also the smallest stride accepted: the coordinates at 48 take 8 bytes and so end at 56.
constexpr DWORD kMeshStride = 56;    // the static meshes' vertex: position at 0
constexpr DWORD kMeshUvOffset = 48;  // texture coordinates at 48
constexpr float kGravity = -224.0f;
constexpr float kSpinDrag = 4.9f;    // radians per second lost each second
constexpr float kBounceKeep = 0.15f; // share of the speed a bounce keeps
// With 15 % of the speed kept, a shard has to hit at 160 or faster to go on, since 24 / 0.15 =
// 160.
constexpr float kRestSpeed = 24.0f;  // slower after a bounce: the shard rests
constexpr float kShardSpeed = 42.0f;

float Length(const D3DXVECTOR3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The vector divided by its length; a zero length is taken as 1.
D3DXVECTOR3 UnitOrZero(const D3DXVECTOR3& v) {
    float length = Length(v);
    if (length == 0.0f) length = 1.0f;
    return v / length;
}

// -1 .. almost 1 from a draw of 0..999.
float SignedDraw() {
    return float(qvplat::Rand() % 1000 - 500) / 500.0f;
}

// One corner of a triangle being subdivided: position and texture coordinates.
struct PaneCorner {
    D3DXVECTOR3 v;
    float u, w;
};

PaneCorner CornerOf(const strPaneTriangle& t, int i) {
    return {t.v[i], t.uv[i][0], t.uv[i][1]};
}

PaneCorner Middle(const PaneCorner& a, const PaneCorner& b) {
    return {(a.v + b.v) * 0.5f, (a.u + b.u) * 0.5f, (a.w + b.w) * 0.5f};
}

strPaneTriangle MakeTriangle(const PaneCorner (&corners)[3], const D3DXVECTOR3& normal) {
    strPaneTriangle t{};
    for (int i = 0; i < 3; ++i) {
        t.v[i] = corners[i].v;
        t.uv[i][0] = corners[i].u;
        t.uv[i][1] = corners[i].w;
    }
    t.vNormal = normal;
    return t;
}

// Corners with their texture coordinates; a null uv gives (0, 0).
void SetShardTriangle(strShardTriangle* out, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                      const float* uvA = nullptr, const float* uvB = nullptr, const float* uvC = nullptr) {
    out->vWorld[0] = a;
    out->vWorld[1] = b;
    out->vWorld[2] = c;
    const float* uvs[3] = {uvA, uvB, uvC};
    for (int i = 0; i < 3; ++i) {
        out->uv[i][0] = uvs[i] ? uvs[i][0] : 0.0f;
        out->uv[i][1] = uvs[i] ? uvs[i][1] : 0.0f;
    }
}

void GrowBox(D3DXVECTOR3* low, D3DXVECTOR3* high, const D3DXVECTOR3& v) {
    low->x = std::min(low->x, v.x), low->y = std::min(low->y, v.y), low->z = std::min(low->z, v.z);
    high->x = std::max(high->x, v.x), high->y = std::max(high->y, v.y), high->z = std::max(high->z, v.z);
}

// Touching counts as overlapping, so the flat box of a triangle lying in a level floor can still
// be met.
bool BoxesOverlap(const D3DXVECTOR3& minA, const D3DXVECTOR3& maxA, const D3DXVECTOR3& minB,
                  const D3DXVECTOR3& maxB) {
    return minA.x <= maxB.x && minB.x <= maxA.x && minA.y <= maxB.y && minB.y <= maxA.y && minA.z <= maxB.z &&
           minB.z <= maxA.z;
}

} // namespace

// --- The pane ---

bool CPaneCrash::Init(HOBJECT h) {
    Release();
    EDeathParams death;
    EEngine::GetDeathParams(h, &death);
    m_Params = death.PaneCrash;
    // Just the low byte decides, so a value of 0x100 counts as off.
    if (!(m_Params.bOn & 0xFF)) return false;
    std::vector<strPaneTriangle> triangles;
    if (!ReadMeshTriangles(h, &triangles)) return false;
    D3DXVECTOR3 position;
    EEngine::GetObjectPosition(h, &position);
    m_Texture = FindObjectTexture(h);
    if (!m_Texture) Console.Print("CPaneCrash::Init(): nie znalazlem textury obiektu!");
    CutShards(std::move(triangles));
    // FillVB writes three vertices for each entry of Triangles in each shard, so the buffer size
    // must follow the same count.
    m_dwTriangles = m_dwShards * strPaneShard::kTriangles;
    if (!g_pD3DInterface ||
        FAILED(g_pD3DInterface->CreateVertexBuffer(m_dwTriangles * 3 * sizeof(Vertex), D3DUSAGE_WRITEONLY, kVertexFVF,
                                                   D3DPOOL_MANAGED, &m_pVB, nullptr))) {
        // Nulled first so that Release does not try to free a buffer that was never made.
        m_pVB = nullptr;
        Release();
        return false;
    }
    if (!m_Params.bNoCollision) GatherCollisionTriangles(position);
    m_fAge = 0.0f;
    m_bVisible = 0;
    m_bActive = 1;
    return true;
}

// The mesh's faces in world space, at most as many as can become shards. False for an
// object that is not a mesh with faces, or whose buffers cannot be read.
bool CPaneCrash::ReadMeshTriangles(HOBJECT h, std::vector<strPaneTriangle>* triangles) {
    if (!h || h->dwType != OT_MESH || !h->Object) return false;
    const EMesh* mesh = static_cast<const EMesh*>(h->Object);
    ID3DXMesh* geometry = mesh->pMesh;
    if (!geometry || geometry->GetNumFaces() == 0 || geometry->GetNumVertices() == 0) return false;
    const DWORD stride = geometry->GetNumBytesPerVertex();
    if (stride < kMeshStride) return false;
    void* vertexData = nullptr;
    void* indexData = nullptr;
    if (FAILED(geometry->LockVertexBuffer(D3DLOCK_READONLY, &vertexData))) return false;
    if (FAILED(geometry->LockIndexBuffer(D3DLOCK_READONLY, &indexData))) {
        // The vertex lock has already succeeded, so it must be undone before leaving.
        geometry->UnlockVertexBuffer();
        return false;
    }
    D3DXMATRIX world;
    mesh->GetWorldMatrix(&world);
    const auto* vertices = static_cast<const BYTE*>(vertexData);
    const bool wideIndices = (geometry->GetOptions() & D3DXMESH_32BIT) != 0;
    const DWORD vertexCount = geometry->GetNumVertices();
    const DWORD faces = std::min(geometry->GetNumFaces(), MAX_SHARDS);
    triangles->reserve(faces);
    for (DWORD face = 0; face < faces; ++face) {
        strPaneTriangle t{};
        bool inside = true;
        for (int corner = 0; corner < 3; ++corner) {
            const DWORD at = face * 3 + DWORD(corner);
            const DWORD index = wideIndices ? static_cast<const DWORD*>(indexData)[at]
                                            : static_cast<const WORD*>(indexData)[at];
            // Such an index would read outside the locked vertices; the whole face is dropped and
            // the remaining ones are still read.
            if (index >= vertexCount) {
                inside = false;
                break;
            }
            const BYTE* vertex = vertices + size_t(index) * stride;
            D3DXVECTOR3 local;
            std::memcpy(&local, vertex, sizeof local);
            // World space from here on, so the shards no longer depend on the object's matrix.
            D3DXVec3TransformCoord(&t.v[corner], &local, &world);
            std::memcpy(t.uv[corner], vertex + kMeshUvOffset, sizeof t.uv[corner]);
        }
        if (!inside) continue;
        // The winding decides the side: corners (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0, 0, 1). A
        // face without area gets a zero normal and so a prism without thickness.
        D3DXVECTOR3 ab = t.v[1] - t.v[0], ac = t.v[2] - t.v[0], normal;
        D3DXVec3Cross(&normal, &ab, &ac);
        t.vNormal = UnitOrZero(normal);
        triangles->push_back(t);
    }
    geometry->UnlockIndexBuffer();
    geometry->UnlockVertexBuffer();
    return !triangles->empty();
}

// Each triangle becomes six round its centroid. Only the first MAX_SHARDS of the result
// can become shards, and they come from the first MAX_SHARDS / 6 sources, so the list
// is cut at MAX_SHARDS after every round.
std::vector<strPaneTriangle> CPaneCrash::Subdivide(const std::vector<strPaneTriangle>& triangles) {
    std::vector<strPaneTriangle> out;
    out.reserve(std::min<size_t>(triangles.size() * 6, MAX_SHARDS));
    for (const strPaneTriangle& t : triangles) {
        if (out.size() >= MAX_SHARDS) break;
        const PaneCorner a = CornerOf(t, 0), b = CornerOf(t, 1), c = CornerOf(t, 2);
        const PaneCorner ab = Middle(a, b), bc = Middle(b, c), ca = Middle(c, a);
        const PaneCorner g = {(a.v + b.v + c.v) / 3.0f, (a.u + b.u + c.u) / 3.0f, (a.w + b.w + c.w) / 3.0f};
        // The children go round the outline from a through b to c, so they keep the parent's
        // winding and can share its normal. Two triangles give 12 after one round and 72 after
        // two, as far as MAX_SHARDS allows.
        const PaneCorner children[6][3] = {{ca, a, g}, {a, ab, g}, {ab, b, g}, {b, bc, g}, {bc, c, g}, {c, ca, g}};
        for (const auto& child : children) {
            if (out.size() >= MAX_SHARDS) break;
            out.push_back(MakeTriangle(child, t.vNormal));
        }
    }
    return out;
}

void CPaneCrash::CutShards(std::vector<strPaneTriangle> triangles) {
    const DWORD rounds = std::min(m_Params.dwSubdivisions, MAX_SUBDIVISIONS);
    for (DWORD round = 0; round < rounds; ++round) triangles = Subdivide(triangles);
    if (triangles.size() > MAX_SHARDS) triangles.resize(MAX_SHARDS);
    m_dwShards = DWORD(triangles.size());
    m_Shards.assign(m_dwShards, strPaneShard{});
    for (DWORD i = 0; i < m_dwShards; ++i) SetShard(&m_Shards[i], triangles[i]);
    for (strPaneShard& shard : m_Shards) StartShardMotion(&shard);
}

// The prism of a source triangle: front, back (reversed), and the three sides.
void CPaneCrash::SetShard(strPaneShard* shard, const strPaneTriangle& t) const {
    shard->vNormal = t.vNormal;
    // The back lies against the normal: with normal (0, 0, 1) and thickness 2, a corner at z 0
    // gets its partner at z -2.
    const D3DXVECTOR3 depth = t.vNormal * m_Params.fThickness;
    const D3DXVECTOR3 &a = t.v[0], &b = t.v[1], &c = t.v[2];
    const D3DXVECTOR3 a2 = a - depth, b2 = b - depth, c2 = c - depth;
    strShardTriangle* out = shard->Triangles;
    SetShardTriangle(&out[0], a, b, c, t.uv[0], t.uv[1], t.uv[2]);
    // Reversed corners turn the back the other way; the texture coordinates are swapped with them,
    // so each corner keeps its own.
    SetShardTriangle(&out[1], a2, c2, b2, t.uv[0], t.uv[2], t.uv[1]);
    // The sides are wound to face outwards as the front does, which matters when back faces are
    // culled. Their corners all sample the texture at (0, 0).
    SetShardTriangle(&out[2], a, c, c2);
    SetShardTriangle(&out[3], c2, a2, a);
    SetShardTriangle(&out[4], b, b2, c2);
    SetShardTriangle(&out[5], c2, c, b);
    SetShardTriangle(&out[6], a2, b2, b);
    SetShardTriangle(&out[7], a2, b, a);
}

void CPaneCrash::StartShardMotion(strPaneShard* shard) const {
    shard->bMoving = 1;
    D3DXVECTOR3 low = shard->Triangles[0].vWorld[0], high = low;
    for (const strShardTriangle& t : shard->Triangles)
        for (const D3DXVECTOR3& v : t.vWorld) GrowBox(&low, &high, v);
    shard->vCentre = (low + high) * 0.5f;
    // These offsets stay fixed. MoveShards turns them afresh by the full angle each time, so
    // rounding errors do not build up in the shape.
    for (strShardTriangle& t : shard->Triangles)
        for (int i = 0; i < 3; ++i) t.vRelative[i] = t.vWorld[i] - shard->vCentre;
    shard->fAngle = 0.0f;
    D3DXVECTOR3 direction;
    direction.x = SignedDraw();
    direction.y = SignedDraw();
    direction.z = SignedDraw();
    // Ranges from 0 to 3.996. Direction (0.5, 0, 0) with magnitude 2 and fSpeed 1 gives 42 units a
    // second along x; the direction is not normalised, so its length counts too.
    const float magnitude = float(qvplat::Rand() % 1000) / 250.0f;
    shard->vVelocity = direction * (kShardSpeed * magnitude * m_Params.fSpeed);
    shard->vSpinAxis.x = SignedDraw();
    shard->vSpinAxis.y = SignedDraw();
    shard->vSpinAxis.z = SignedDraw();
    const int spinMin = std::clamp(m_Params.iSpinMin, 0, 500), spinMax = std::clamp(m_Params.iSpinMax, 0, 500);
    shard->fSpin = float(spinMin);
    // With limits 2 and 5 the draw is 0 to 29 and adds 0 to 2.9, so the upper limit itself is not
    // reached. Equal or reversed limits leave the minimum and avoid a remainder by zero.
    if (spinMax - spinMin >= 1) shard->fSpin += float(qvplat::Rand() % (10 * (spinMax - spinMin))) / 10.0f;
}

// The triangles the shards can hit: those of the collidable objects in a box round the
// object and every shard, reaching far down. Gathered once.
void CPaneCrash::GatherCollisionTriangles(const D3DXVECTOR3& objectPosition) {
    m_pCollisionTriangles = new strCollisionTrojkat[MAX_COLLISION_TRIANGLES]();
    m_vBoxMin = m_vBoxMax = objectPosition;
    for (const strPaneShard& shard : m_Shards)
        for (const strShardTriangle& t : shard.Triangles)
            for (const D3DXVECTOR3& v : t.vWorld) GrowBox(&m_vBoxMin, &m_vBoxMax, v);
    // Shards fall, hence the long reach down: from rest, 999 units take about three seconds at
    // this gravity. Geometry that was not gathered here does not stop a shard.
    m_vBoxMin -= D3DXVECTOR3(100.0f, 999.0f, 100.0f);
    m_vBoxMax += D3DXVECTOR3(100.0f, 100.0f, 100.0f);
    if (m_pFinder)
        CollisionMgr.MoveBoxFinder(m_pFinder, &m_vBoxMin, &m_vBoxMax);
    else
        m_pFinder = CollisionMgr.AddBoxFinder(&m_vBoxMin, &m_vBoxMax);
    m_dwCollisionTriangles = 0;
    CollisionMgr.CollideFinder(m_pFinder, &m_dwCollisionTriangles, m_pCollisionTriangles, MAX_COLLISION_TRIANGLES,
                               COLLIDE_RIGID_BODY);
}

// Searches the mesh users of each texture; if several textures list the object, the first one
// wins. 0 means that none was found.
TextureId CPaneCrash::FindObjectTexture(HOBJECT h) {
    for (const strtexture* texture = Renderer.m_pTextureList; texture; texture = texture->next)
        for (const strlistameshy* user = texture->meshUsers; user; user = user->next)
            if (user->hObject == h) return texture->TextureId;
    return 0;
}

void CPaneCrash::Update() {
    if (!m_bActive || !m_bVisible) return;
    const float dt = Engine.fFrameTime;
    MoveShards(dt);
    FillVB();
    m_fAge += dt;
    // UpdatePanes deletes the pane right after the call that hides it. A lifetime of 0 ends with
    // the first update.
    if (m_fAge >= m_Params.fLifetime) m_bVisible = 0;
}

void CPaneCrash::MoveShards(float dt) {
    for (strPaneShard& shard : m_Shards) {
        if (shard.bMoving) {
            shard.fAngle += dt * shard.fSpin;
            // Clamped at zero so that drag stops the spin without reversing it: in 0.1 s a spin of
            // 10 becomes 9.51 and one of 0.3 becomes 0.
            const float slower = std::max(0.0f, std::fabs(shard.fSpin) - kSpinDrag * dt);
            shard.fSpin = std::copysign(slower, shard.fSpin);
            shard.vAcceleration = D3DXVECTOR3(0.0f, kGravity, 0.0f);
            // The new velocity already moves the shard in this step: from rest with dt 0.1 it
            // reaches 22.4 downwards and drops 2.24.
            const D3DXVECTOR3 velocity = shard.vVelocity + shard.vAcceleration * dt;
            const D3DXVECTOR3 to = shard.vCentre + velocity * dt;
            // After a bounce neither value is taken over, because Bounce has set the shard's
            // centre and velocity itself.
            if (m_Params.bNoCollision || !Bounce(&shard, to)) {
                shard.vVelocity = velocity;
                shard.vCentre = to;
            }
        }
        D3DXMATRIX spin;
        D3DXMatrixRotationAxis(&spin, &shard.vSpinAxis, shard.fAngle);
        for (strShardTriangle& t : shard.Triangles)
            for (int i = 0; i < 3; ++i) {
                // Turned about its own centre first and moved afterwards; the other order would
                // swing the shard round the world's origin.
                D3DXVec3TransformCoord(&t.vWorld[i], &t.vRelative[i], &spin);
                t.vWorld[i] += shard.vCentre;
            }
    }
}

// The shard's step against the gathered triangles that face its motion: at the first
// hit it stops on the triangle with its speed reflected and cut to 15 %.
bool CPaneCrash::Bounce(strPaneShard* shard, const D3DXVECTOR3& to) const {
    const D3DXVECTOR3 d = UnitOrZero(to - shard->vCentre);
    // Half a unit more at each end, so a shard placed exactly on a triangle by its last bounce is
    // still tested against it.
    const D3DXVECTOR3 from = shard->vCentre - d * 0.5f, end = to + d * 0.5f;
    D3DXVECTOR3 segMin = from, segMax = from;
    GrowBox(&segMin, &segMax, end);
    for (DWORD i = 0; i < m_dwCollisionTriangles; ++i) {
        const strCollisionTrojkat& t = m_pCollisionTriangles[i];
        if (!BoxesOverlap(segMin, segMax, t.vMin, t.vMax)) continue;
        D3DXVECTOR3 point;
        float at = 0.0f;
        if (!IntersectSegmentTriangleEx(&from, &end, &t.vA, &t.vB, &t.vC, &point, &at)) continue;
        // Triangles that face along the motion are passed over, so a shard just reflected off a
        // surface can leave it.
        if (D3DXVec3Dot(&t.vNormal, &shard->vVelocity) >= 0.0f) continue;
        shard->vCentre = point;
        const D3DXVECTOR3 n = -UnitOrZero(t.vNormal);
        const D3DXVECTOR3& v = shard->vVelocity;
        // Velocity (100, -100, 0) on a floor with normal (0, 1, 0) reflects to (100, 100, 0),
        // length 141.4; 15 % leaves (15, 15, 0), length 21.2, and the shard rests. The sign of n
        // does not change the result.
        const D3DXVECTOR3 reflected = v - n * (2.0f * D3DXVec3Dot(&v, &n));
        // v refers to the member being assigned, so its length has to be read before the
        // assignment, as it is here.
        shard->vVelocity = UnitOrZero(reflected) * (kBounceKeep * Length(v));
        if (Length(shard->vVelocity) < kRestSpeed) shard->bMoving = 0;
        return true;
    }
    return false;
}

void CPaneCrash::FillVB() {
    void* data = nullptr;
    if (!m_pVB || FAILED(m_pVB->Lock(0, 0, &data, 0)) || !data) return;
    Vertex* out = static_cast<Vertex*>(data);
    for (const strPaneShard& shard : m_Shards)
        for (const strShardTriangle& t : shard.Triangles)
            for (int i = 0; i < 3; ++i) {
                *out++ = Vertex{t.vWorld[i].x, t.vWorld[i].y, t.vWorld[i].z, 0.0f, 0.0f, 0.0f, t.uv[i][0], t.uv[i][1]};
            }
    m_pVB->Unlock();
}

void CPaneCrash::Render() {
    if (!m_bActive || !m_bVisible || !m_pVB || !g_pD3DInterface) return;
    // A pane whose texture was not found draws with the white texture.
    if (Renderer.GetTexture(m_Texture))
        Renderer.SetTexture(0, m_Texture);
    else
        g_pD3DInterface->SetTexture(0, Renderer.m_pWhiteTexture);
    g_pD3DInterface->SetStreamSource(0, m_pVB, 0, sizeof(Vertex));
    g_pD3DInterface->DrawPrimitive(D3DPT_TRIANGLELIST, 0, m_dwTriangles);
}

// Can be called repeatedly and on a half-built pane, since the pointers are cleared once their
// resources are freed. Init relies on this at its start and when the vertex buffer fails.
void CPaneCrash::Release() {
    if (m_pFinder) CollisionMgr.ReleaseFinder(m_pFinder);
    m_pFinder = nullptr;
    if (m_pVB) m_pVB->Release();
    m_pVB = nullptr;
    delete[] m_pCollisionTriangles;
    m_pCollisionTriangles = nullptr;
    m_dwCollisionTriangles = 0;
    m_Shards.clear();
    m_dwShards = 0;
    m_dwTriangles = 0;
    m_bActive = 0;
}

// --- The manager ---

CPaneCrash* CPaneCrashMgr::Start(HOBJECT h) {
    // Null also comes back for an object whose pane effect is switched off, and the error is
    // printed then too. The manager keeps ownership of the pane, and the pointer dies when
    // UpdatePanes or Clear deletes it.
    CPaneCrash* pane = Init(h);
    if (!pane) {
        Console.Print("ERROR in PaneCrashMgr.cpp:: Start() failed...");
        return nullptr;
    }
    pane->Show();
    return pane;
}

// m_dwCount is one past the highest slot taken since the last Clear, not the number of live panes.
// With slots 0 to 2 used and 1 freed, the new pane goes into 1 and the count stays 3.
CPaneCrash* CPaneCrashMgr::Init(HOBJECT h) {
    if (!h) return nullptr;
    DWORD slot = 0;
    while (slot < m_dwCount && m_pPanes[slot]) ++slot;
    // At most 79 slots are ever used.
    if (slot == m_dwCount && m_dwCount + 1 >= MAX_PANECRASH_OBJECTS) {
        Console.Print("ERROR in PaneCrashMgr.cpp:: MAX_PANECRASH_OBJECTS exceeded!");
        return nullptr;
    }
    EDeathParams death;
    EEngine::GetDeathParams(h, &death);
    if (!(death.PaneCrash.bOn & 0xFF)) return nullptr;
    CPaneCrash* pane = new CPaneCrash;
    m_pPanes[slot] = pane;
    if (!pane->Init(h)) {
        Console.Print("ERROR in PaneCrashMgr.cpp:: Init() failed...");
        delete pane;
        m_pPanes[slot] = nullptr;
        return nullptr;
    }
    // Raised only after success, so a failed attempt at the end leaves the table as it was.
    if (slot == m_dwCount) ++m_dwCount;
    return pane;
}

void CPaneCrashMgr::UpdatePanes() {
    for (DWORD i = 0; i < MAX_PANECRASH_OBJECTS; ++i) {
        if (!m_pPanes[i]) continue;
        m_pPanes[i]->Update();
        // Also removes a pane that was initialised but not shown before this call.
        if (!m_pPanes[i]->m_bVisible) Delete(i);
    }
}

void CPaneCrashMgr::Render() {
    IDirect3DDevice9* device = g_pD3DInterface;
    if (!device) return;
    const SavedRenderStates saved(device, {D3DRS_BLENDOP, D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND,
                                           D3DRS_ALPHATESTENABLE, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC, D3DRS_ZENABLE,
                                           D3DRS_ZWRITEENABLE});
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_RANGEFOGENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // FillVB writes world positions already, so the world matrix must not move them again.
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetVertexDeclaration(nullptr);
    // Comes after the declaration is cleared, because setting either one replaces the other.
    device->SetFVF(CPaneCrash::kVertexFVF);
    for (CPaneCrash* pane : m_pPanes)
        if (pane) pane->Render();
    saved.Restore();
}

// Leaves m_dwCount alone; Init finds the freed slot by its null pointer. Empty slots are ignored,
// which lets Clear run over the whole table.
void CPaneCrashMgr::Delete(DWORD index) {
    if (index >= MAX_PANECRASH_OBJECTS || !m_pPanes[index]) return;
    delete m_pPanes[index];
    m_pPanes[index] = nullptr;
}

void CPaneCrashMgr::Clear() {
    for (DWORD i = 0; i < MAX_PANECRASH_OBJECTS; ++i) Delete(i);
    m_dwCount = 0;
}

/*
 * Gives one placed mesh its own state on top of shared geometry. Create asks MeshMgr for the
 * record of a file name, borrows its mesh and material buffer, copies bounds and materials, and
 * gets a texture per named subset from Renderer. Owner position, base orientation and scale then
 * meet in UpdateWorldMatrix, which SetRotation and SetScale also call: it derives rotation, world
 * matrix and box corners, then hands the owner to the collision services. Without an owner that
 * step does nothing. The inverse waits until WorldInverse is asked, and Destroy frees the
 * instance's share, not the borrowed geometry.
 */
#include "mesh/Mesh.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Geometry.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "mesh/MeshMgr.h"
#include "physics/CollisionMgr.h"
#include "physics/IntersectSegment.h"

namespace {

// Compares signed components: a scale of (1, 2, 0.5) gives 2, the factor by which radii grow.
float MeshLargestComponent(const D3DXVECTOR3& v) {
    return std::max({v.x, v.y, v.z});
}

// The corners of the box lo..hi in GetBoxEdges order, each through m by the very operations
// of TransformCoord: each product of a corner coordinate with an element of m, and each sum
// of the first two products, is made once and serves every corner that uses it. Their bounds
// as std::min(bound, corner) and std::max(bound, corner) take them from the first corner on,
// a corner's three coordinates at once: _mm_min_ps(corner, bound) and _mm_max_ps(corner,
// bound) keep the bound unless the corner is strictly beyond it, equal values and values
// that are not numbers included.
void TransformBoxCorners(const D3DXVECTOR3& lo, const D3DXVECTOR3& hi, const D3DXMATRIX& m, D3DXVECTOR3 out[8],
                         D3DXVECTOR3* boundsMin, D3DXVECTOR3* boundsMax) {
    // Whether a corner takes hi or lo in x and y; z is lo for corners 0..3 and hi for 4..7, by c
    // >> 2. Corner 5 is thus (hi.x, lo.y, hi.z).
    static constexpr int kHiX[8] = {0, 1, 1, 0, 0, 1, 1, 0}, kHiY[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    const float x[2] = {lo.x, hi.x}, y[2] = {lo.y, hi.y}, z[2] = {lo.z, hi.z};
    alignas(16) float w[8][4] = {}; // a corner a row; the fourth lane is loaded and never kept
    // j is the output coordinate, so column j of m is used and row 3 adds the translation. The
    // fourth column is not read and nothing is divided by w: m has to be affine.
    for (int j = 0; j < 3; ++j) {
        float two[2][2];
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) two[a][b] = x[a] * m.m[0][j] + y[b] * m.m[1][j];
        const float pz[2] = {z[0] * m.m[2][j], z[1] * m.m[2][j]};
        for (int c = 0; c < 8; ++c) w[c][j] = two[kHiX[c]][kHiY[c]] + pz[c >> 2] + m.m[3][j];
    }
    for (int c = 0; c < 8; ++c) out[c] = D3DXVECTOR3(w[c][0], w[c][1], w[c][2]);
    // The aligned loads and stores need the 16-byte alignment of w and bounds.
    __m128 least = _mm_load_ps(w[0]), most = least;
    for (int c = 1; c < 8; ++c) {
        const __m128 corner = _mm_load_ps(w[c]);
        least = _mm_min_ps(corner, least);
        most = _mm_max_ps(corner, most);
    }
    alignas(16) float bounds[2][4];
    _mm_store_ps(bounds[0], least);
    _mm_store_ps(bounds[1], most);
    *boundsMin = D3DXVECTOR3(bounds[0][0], bounds[0][1], bounds[0][2]);
    *boundsMax = D3DXVECTOR3(bounds[1][0], bounds[1][1], bounds[1][2]);
}

// Every mesh starts turned a quarter turn in pitch.
const D3DXQUATERNION& StartRotation() {
    // Worked out on the first call only; later meshes copy the same quaternion.
    static const D3DXQUATERNION rotation = [] {
        D3DXMATRIX matrix;
        D3DXMatrixRotationYawPitchRoll(&matrix, 0.0f, D3DX_PI / 2.0f, 0.0f);
        D3DXQUATERNION quaternion;
        D3DXQuaternionRotationMatrix(&quaternion, &matrix);
        return quaternion;
    }();
    return rotation;
}

} // namespace

// The scale stays zero until Create succeeds and sets it to 1.
EMesh::EMesh() {
    Debug.AddAllocation("::EMesh");
    D3DXMatrixIdentity(&mWorld);
    D3DXMatrixIdentity(&m_WorldInverse);
    qRotation = qBaseRotation = StartRotation();
    vScale = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

// Only balances the constructor's count. The material copy and the renderer's entry are released
// by Destroy, which has to run before.
EMesh::~EMesh() {
    Debug.RemoveAllocation("::EMesh");
}

void EMesh::Create(const char* fileName) {
    Console.Trace("EMesh::Create");
    pRecord = nullptr;
    if (!fileName || !fileName[0]) return;
    if (bCreated) {
        Console.Print2("*** Mesh already created! *** ", fileName);
        Destroy(); // a second Create replaces the content instead of leaking it
    }
    Console.StepProgress();
    Console.AddLoadingProgress(1);
    iMeshIndex = MeshMgr.AddMesh(fileName);
    // From here on each early return leaves bCreated at 0, so Destroy and GetFaces treat the mesh
    // as empty.
    if (iMeshIndex == -1) {
        Console.Print("MeshMgr returns INVALID code");
        return;
    }
    pMesh = MeshMgr.GetMesh(iMeshIndex);
    pVideoMesh = MeshMgr.GetMesh2(iMeshIndex);
    if (!pMesh) return Console.Print("No mesh object returned!");
    if (!pVideoMesh) return Console.Print("No video mesh object returned!");
    pRecord = MeshMgr.GetMeshByIndex(iMeshIndex);
    CopyStr(szFileName, sizeof szFileName, fileName);
    if (!pRecord) return Console.Print("No mesh in mesh table!");
    if (!pRecord->pMesh) return Console.Print("Mesh from mesh table has no body!");
    pMaterials = pRecord->pMaterials;
    // The cap keeps subset numbers inside the fixed arrays of MAX_SUBSETS entries.
    dwNumMaterials = std::min(pRecord->dwNumMaterials, MAX_SUBSETS);
    vMin = pRecord->vMin;
    vMax = pRecord->vMax;
    vCentre = pRecord->vCentre;
    fRadius = fBaseRadius = pRecord->fRadius;
    if (m_hObject) m_hObject->fRange = fRadius;
    // Sized by the declared count, which may exceed the capped one, and zero-filled. At least one
    // entry exists even for a mesh without materials.
    m_pMeshMaterials = new D3DMATERIAL9[std::max<DWORD>(pRecord->dwDeclaredMaterials, 1)]();
    Debug.AddAllocation("m_pMeshMaterials");
    if (g_Settings.raportsubsets) ReportSubsets();
    CreateSubsets();
    bCreated = 1;
    // Has to come before the probe, which multiplies by the scale: with the constructor's zero the
    // scaled radius would come out as 0. The world matrix is not computed here; that waits for the
    // next UpdateWorldMatrix.
    vScale = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    ComputeSubsetsBoundProbes();
}

void EMesh::ReportSubsets() {
    const auto* materials = static_cast<const D3DXMATERIAL*>(pMaterials->GetBufferPointer());
    char line[320];
    LogToFile("", "!subsets.txt");
    std::snprintf(line, sizeof line, "mesh name: %s", szFileName);
    LogToFile(line, "!subsets.txt");
    std::snprintf(line, sizeof line, "ilosc subsetow: %i", int(dwNumMaterials));
    LogToFile(line, "!subsets.txt");
    // A material without a texture has a null name, which must not reach %s.
    for (DWORD i = 0; i < dwNumMaterials; ++i) {
        const char* texture = materials[i].pTextureFilename;
        std::snprintf(line, sizeof line, "subset #%i, name: %s", int(i), texture ? texture : "");
        LogToFile(line, "!subsets.txt");
    }
}

void EMesh::CreateSubsets() {
    const auto* materials = static_cast<const D3DXMATERIAL*>(pMaterials->GetBufferPointer());
    for (DWORD i = 0; i < pRecord->dwDeclaredMaterials && i < pRecord->dwNumMaterials; ++i) {
        m_pMeshMaterials[i] = materials[i].MatD3D;
        m_pMeshMaterials[i].Ambient = m_pMeshMaterials[i].Diffuse;
    }
    // Adds up, so an id found in several ranges gets the sum of their faces; this relies on the
    // counts being zero, as Destroy leaves them.
    for (const D3DXATTRIBUTERANGE& range : pRecord->AttribTable)
        if (range.AttribId < MAX_SUBSETS) m_MeshPolygons[range.AttribId] += range.FaceCount;
    for (DWORD i = 0; i < dwNumMaterials; ++i) {
        const char* texture = materials[i].pTextureFilename;
        if (!texture || !texture[0]) {
            char line[320];
            std::snprintf(line, sizeof line, "Mesh %s - empty subset %i!", szFileName, int(i));
            LogToFile(line);
            SubsetTextures[i] = 0;
            continue;
        }
        SubsetTextures[i] = Renderer.CreateTextureForMesh(texture, this, i);
        const strtexture* record = Renderer.GetTexture(SubsetTextures[i]);
        // With no texture record both flags stay 0, and the subset counts as neither blended nor
        // transparent.
        if (!record) continue;
        if (record->translucent || record->additive || record->stain || record->do_not_render)
            bBlendedSubset[i] = 1;
        if (record->transparent) bTransparentSubset[i] = 1;
    }
}

// Walks the index buffer by attribute range, so vertices that no subset refers to do not widen the
// result. Squared lengths are compared and one root is taken at the end: a farthest vertex at (3,
// 4, 0) gives 25 and 5, and under a largest scale of 2 the scaled square is 100.
void EMesh::ComputeSubsetsBoundProbes() {
    if (!pMesh) return;
    const std::uint8_t* vertices = nullptr;
    const WORD* indices = nullptr;
    pMesh->LockVertexBuffer(D3DLOCK_READONLY, (void**)&vertices);
    pMesh->LockIndexBuffer(D3DLOCK_READONLY, (void**)&indices);
    const DWORD stride = pMesh->GetNumBytesPerVertex(), count = pMesh->GetNumVertices();
    // The attribute table, on the stack for the usual few subsets.
    constexpr DWORD STACK_RANGES = 16;
    D3DXATTRIBUTERANGE stackTable[STACK_RANGES];
    std::vector<D3DXATTRIBUTERANGE> heapTable;
    DWORD ranges = 0;
    // The first call, with no table, only asks for the number of ranges; the second one fills the
    // table.
    pMesh->GetAttributeTable(nullptr, &ranges);
    D3DXATTRIBUTERANGE* table = stackTable;
    if (ranges > STACK_RANGES) {
        heapTable.resize(ranges);
        table = heapTable.data();
    }
    pMesh->GetAttributeTable(table, &ranges);
    float largest = 0.0f;
    for (const D3DXATTRIBUTERANGE& range : std::span(table, ranges))
        for (DWORD f = range.FaceStart; f < range.FaceStart + range.FaceCount && f < pMesh->GetNumFaces(); ++f)
            for (int c = 0; c < 3; ++c) {
                const WORD v = indices[f * 3 + c];
                if (v >= count) continue;
                // The position is taken from the first bytes of each vertex.
                const auto* p = reinterpret_cast<const D3DXVECTOR3*>(vertices + std::size_t(v) * stride);
                largest = std::max(largest, D3DXVec3LengthSq(p));
            }
    pMesh->UnlockIndexBuffer();
    pMesh->UnlockVertexBuffer();
    fMaxVertexDistSq = largest;
    fMaxVertexDist = std::sqrt(largest);
    const float m = MeshLargestComponent(vScale);
    fScaledRadiusSq = fMaxVertexDistSq * m * m;
}

void EMesh::Destroy() {
    // Makes a second Destroy, or one after a failed Create, do nothing; otherwise the allocation
    // count would be lowered twice.
    if (!bCreated) return;
    Renderer.RemoveMesh(this);
    delete[] m_pMeshMaterials;
    m_pMeshMaterials = nullptr;
    Debug.RemoveAllocation("m_pMeshMaterials");
    std::fill(std::begin(SubsetTextures), std::end(SubsetTextures), 0);
    std::fill(std::begin(bTransparentSubset), std::end(bTransparentSubset), 0);
    std::fill(std::begin(bBlendedSubset), std::end(bBlendedSubset), 0);
    std::fill(std::begin(m_MeshPolygons), std::end(m_MeshPolygons), 0);
    bCreated = 0;
}

void EMesh::UpdateWorldMatrix() {
    if (!m_hObject) return;
    // A new stamp is taken on each call with an owner, even if ComputeWorldMatrix then finds its
    // inputs unchanged.
    m_hObject->qwPlacementStamp = NewPlacementStamp();
    vTranslation = m_hObject->vPos;
    qRotation = qBaseRotation;
    // The action's turn angles (degrees) turn the base orientation, each about an axis of
    // the unturned one. A linked object was turned by the socket-link pass already.
    const float* angles = m_hObject->afTurnAngles;
    const bool linked = m_hObject->bLinked && m_hObject->hLinkParent;
    if (!linked && (angles[0] != 0.0f || angles[1] != 0.0f || angles[2] != 0.0f)) {
        ERotation turned;
        turned.Set(&qBaseRotation);
        // The axes are copied before the first turn, so the second and third turns do not follow
        // the axes already moved. The factor is pi/180: 90 degrees become about 1.5708 radians.
        const D3DXVECTOR3 axes[3] = {turned.vForward, turned.vRight, turned.vUp};
        for (int i = 0; i < 3; ++i) turned.RotateAxisAngle(&axes[i], angles[i] * 0.017453292f);
        qRotation = turned.qRotation;
    }
    // Must precede ComputeWorldMatrix, which is given the matrix that Set derives from qRotation.
    m_hObject->Rotation.Set(&qRotation);
    ComputeWorldMatrix(m_hObject->Rotation.mRotation);
    // The services are told last, when matrix, corners and bounds agree with the new placement.
    IntersectSegment.UpdateEngineObject(m_hObject);
    CollisionMgr.UpdateObject(m_hObject);
}

void EMesh::ComputeWorldMatrix(const D3DXMATRIX& turn) {
    const WorldInputs inputs{vTranslation, vScale, vMin, vMax, qRotation};
    // Compares bits, not values: 0 and -0 count as different and merely cost a new computation,
    // while a value that is not a number matches itself. The struct holds nothing but floats, so
    // no padding disturbs the comparison.
    if (m_bWorldInputsKnown && std::memcmp(&inputs, &m_WorldInputs, sizeof inputs) == 0) return;
    m_WorldInputs = inputs;
    m_bWorldInputsKnown = true;
    // The toolkit's general transformation serves when the shorter way returns false; its null
    // arguments mean no scaling or rotation centre and no scaling rotation.
    if (!TransformationAboutOrigin(&mWorld, vScale, turn, vTranslation))
        D3DXMatrixTransformation(&mWorld, nullptr, nullptr, &vScale, nullptr, &qRotation, &vTranslation);
    TransformBoxCorners(vMin, vMax, mWorld, vCorners, &vWorldMin, &vWorldMax);
    // Sight and stick-marker queries read the inverse of few meshes: it is taken when read.
    // A singular matrix leaves the inverse of the one before, as inverting it would.
    if (D3DXMatrixDeterminant(&mWorld) != 0.0f) m_InverseOwed = mWorld, m_bInverseOwed = true;
}

const D3DXMATRIX& EMesh::WorldInverse() const {
    // Several moves between two reads cost one inversion, that of the latest invertible matrix.
    // Although the method is const, this read writes the cached members.
    if (m_bInverseOwed) D3DXMatrixInverse(&m_WorldInverse, nullptr, &m_InverseOwed);
    m_bInverseOwed = false;
    return m_WorldInverse;
}

const D3DXVECTOR3* EMesh::WorldCornersOf(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) const {
    // Checked against the inputs of the last computation, not against vMin and vMax: Create may
    // have replaced those since, while vCorners still belongs to the old box.
    const bool same = m_bWorldInputsKnown && std::memcmp(&boxMin, &m_WorldInputs.vMin, sizeof boxMin) == 0 &&
                      std::memcmp(&boxMax, &m_WorldInputs.vMax, sizeof boxMax) == 0;
    return same ? vCorners : nullptr;
}

void EMesh::GetWorldMatrix(D3DXMATRIX* out) const {
    if (out) *out = mWorld;
}

DWORD EMesh::GetFaces(D3DXVECTOR3 (*corners)[3], DWORD maxFaces) const {
    if (!bCreated || !corners || !pMesh) return 0;
    const std::uint8_t* vertices = nullptr;
    const WORD* indices = nullptr;
    pMesh->LockVertexBuffer(D3DLOCK_READONLY, (void**)&vertices);
    pMesh->LockIndexBuffer(D3DLOCK_READONLY, (void**)&indices);
    const DWORD count = std::min(maxFaces, pMesh->GetNumFaces()), stride = pMesh->GetNumBytesPerVertex();
    // Face f owns three consecutive indices: face 2 uses entries 6, 7 and 8. Only the position at
    // the start of each vertex is copied, untransformed.
    for (DWORD f = 0; f < count; ++f)
        for (int c = 0; c < 3; ++c)
            std::memcpy(&corners[f][c], vertices + std::size_t(indices[f * 3 + c]) * stride, sizeof(D3DXVECTOR3));
    pMesh->UnlockIndexBuffer();
    pMesh->UnlockVertexBuffer();
    return count;
}

void EMesh::SetRotation(const D3DXQUATERNION* rotation) {
    if (!rotation) return;
    // Only the base is replaced; UpdateWorldMatrix derives qRotation from it. GetRotation returns
    // that derived value, which includes the owner's turn angles and can differ from what was set
    // here.
    qBaseRotation = *rotation;
    UpdateWorldMatrix();
}

void EMesh::GetRotation(ERotation* out) {
    if (out) out->Set(&qRotation);
}

void EMesh::SetScale(const D3DXVECTOR3* scale) {
    if (!scale) return;
    vScale = *scale;
    // Both radii start from unscaled values, so repeated calls do not accumulate. With a base
    // radius of 2, scale (1, 3, 1) gives radius 6, and the squared distance grows by 9.
    const float m = MeshLargestComponent(vScale);
    fScaledRadiusSq = fMaxVertexDistSq * m * m;
    fRadius = fBaseRadius * m;
    if (m_hObject) m_hObject->fRange = fRadius;
    UpdateWorldMatrix(); // the vertex probe is of mesh space: the scale leaves it as it is
}

void EMesh::GetScale(D3DXVECTOR3* out) {
    if (out) *out = vScale;
}

void EMesh::SetPhysicsParams(const strRigidBodyPhysicsParams* params) {
    if (params) RigidBodyPhysicsParams = *params;
}

void EMesh::GetPhysicsParams(strRigidBodyPhysicsParams* out) {
    if (out) *out = RigidBodyPhysicsParams;
}

void EMesh::SetPathGenerationParams(const ::PathGenerationParams* params) {
    if (params) PathGenerationParams = *params;
}

void EMesh::GetPathGenerationParams(::PathGenerationParams* out) {
    if (out) *out = PathGenerationParams;
}

bool EMesh::IntersectEdgeWithBox(const D3DXVECTOR3* from, const D3DXVECTOR3* to) {
    if (!from || !to) return false;
    // Tests the corners kept in the collision record, not this mesh's vCorners; an owner without a
    // record gives false.
    const strCollisionObject* record = CollisionMgr.GetRecord(m_hObject);
    return record && IntersectEdgeBoxFaces(from, to, record->vWorldCorners);
}

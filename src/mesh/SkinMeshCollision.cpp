// Hit zones of one instance: bound to its nodes, moved with its pose, crossed by the
// segment queries.
#include "mesh/SkinMeshCollision.h"

#include <algorithm>
#include <cfloat>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Geometry.h"
#include "app/Helpers.h"
#include "mesh/SkinMesh.h"
#include "physics/CollisionMgr.h"
#include "physics/IntersectSegment.h"

namespace {

D3DXVECTOR3 Lowest(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}

D3DXVECTOR3 Highest(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

// The box around everything placed so far; empty until the first point.
struct RunningBox {
    // The inverted limits make the first point replace both corners. Until then they are no usable
    // box, which is what bPlaced tells.
    D3DXVECTOR3 vMin{FLT_MAX, FLT_MAX, FLT_MAX};
    D3DXVECTOR3 vMax{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool bPlaced = false;

    void Add(const D3DXVECTOR3& p) {
        vMin = Lowest(vMin, p);
        vMax = Highest(vMax, p);
        bPlaced = true;
    }
};

// The node of that name on the instance; a missing one is reported and gives null.
strSkinMeshNode* BindNode(ESkinMesh* skin, HOBJECT owner, const char* name) {
    // Stays null unless FindNode sets it. The zone keeps that null, and the Place functions and
    // the segment query then pass it by, apart from a capsule that lacks only its finish node.
    strSkinMeshNode* node = nullptr;
    skin->FindNode(name, &node);
    if (node) return node;
    Console.Print("ERROR in SkinMeshCollisions.cpp: Node not found!");
    if (skin->m_pSkinMeshBase)
        Console.Printf("skin mesh: %s", skin->m_pSkinMeshBase->szFileName);
    else
        Console.Printf("object name: %s", owner->szName);
    Console.Printf("bad node name: %s", name);
    return nullptr;
}

template <typename T> T* NewStates(DWORD count, const char* allocationName) {
    // A count of 0 gives null and records no allocation, matching FreeStates, which does nothing
    // for null. The parentheses below zero the new states.
    if (count == 0) return nullptr;
    Debug.AddAllocation(allocationName);
    return new T[count]();
}

template <typename T> void FreeStates(T*& states, const char* allocationName) {
    if (!states) return;
    delete[] states;
    Debug.RemoveAllocation(allocationName);
    states = nullptr;
}

void PlaceSphere(strSphereZoneState& zone, RunningBox& box) {
    // An unbound zone adds nothing to the instance's box, so it can't stretch that box towards a
    // place where no node is.
    if (!zone.pNode) return;
    const float radius = float(zone.dRadius);
    const D3DXVECTOR3 extent(radius, radius, radius);
    zone.vCentre = NodeWorldPosition(*zone.pNode);
    zone.vMin = zone.vCentre - extent;
    zone.vMax = zone.vCentre + extent;
    box.Add(zone.vMin);
    box.Add(zone.vMax);
}

// A capsule without its finish node shrinks to a sphere around its start node.
void PlaceCylinder(strCylinderZoneState& zone, RunningBox& box) {
    if (!zone.pStartNode) return;
    const float thickness = float(zone.dThickness);
    const D3DXVECTOR3 extent(thickness, thickness, thickness);
    zone.vStart = NodeWorldPosition(*zone.pStartNode);
    zone.vEnd = zone.pFinishNode ? NodeWorldPosition(*zone.pFinishNode) : zone.vStart;
    // The box of both axis ends, widened by the thickness, encloses the whole capsule: ends at x =
    // 1 and x = 4 with a thickness of 0.5 give 0.5 to 4.5.
    zone.vMin = Lowest(zone.vStart, zone.vEnd) - extent;
    zone.vMax = Highest(zone.vStart, zone.vEnd) + extent;
    box.Add(zone.vMin);
    box.Add(zone.vMax);
}

void PlaceMesh(strMeshZoneState& zone, RunningBox& box) {
    if (!zone.pTieNode) return;
    const strHitZoneMesh& element = *zone.pElement;
    D3DXMATRIX local = element.mLocal, world;
    // The fourth row holds the translation in a D3DX matrix, and vTranslation replaces whatever
    // mLocal has there. Multiplying by the tie node's mCombined carries the vertices along with
    // the node, so the combined matrices must be current before Update is called.
    local._41 = element.vTranslation.x;
    local._42 = element.vTranslation.y;
    local._43 = element.vTranslation.z;
    D3DXMatrixMultiply(&world, &local, &zone.pTieNode->mCombined);
    RunningBox zoneBox;
    for (DWORD i = 0; i < zone.iNumVertices; ++i) {
        TransformCoord(&zone.pWorldVertices[i], &element.pVertices[i], &world);
        zoneBox.Add(zone.pWorldVertices[i]);
        box.Add(zone.pWorldVertices[i]);
    }
    // Without vertices zoneBox still has its inverted limits, which must not reach the zone.
    if (zoneBox.bPlaced) zone.vMin = zoneBox.vMin, zone.vMax = zoneBox.vMax;
    // The vertices are unindexed, three in a row for each triangle: triangle 2 uses 6, 7 and 8.
    // The small boxes let IntersectSegment pass over most exact tests when the segment crosses
    // only part of the mesh.
    for (DWORD t = 0; t < zone.iNumTriangles; ++t) {
        const D3DXVECTOR3* corner = &zone.pWorldVertices[t * 3];
        zone.pTriMin[t] = Lowest(Lowest(corner[0], corner[1]), corner[2]);
        zone.pTriMax[t] = Highest(Highest(corner[0], corner[1]), corner[2]);
    }
}

// The segment of the current query and the best crossing found so far.
class ZoneCrossing {
public:
    // m_Query refers to the global ::IntersectSegment object, not to the member function of the
    // same name. The segment's ends, box, direction and length must be set there before a
    // ZoneCrossing is used.
    ZoneCrossing(HOBJECT owner, SkinMeshHit* hit)
        : m_hOwner(owner), m_pHit(hit), m_Query(::IntersectSegment) {}

    // The zone's box against the segment's, bounds included, written out here so that the
    // test stays cheaper than the exact tests it spares: out at the first axis that
    // separates them.
    bool BoxMeets(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) const {
        // Touching counts: in x, a zone from 2 to 3 meets a segment box from 3 to 5. The negated
        // comparisons also reject a box with NaN in it.
        const D3DXVECTOR3& lo = m_Query.m_vBoxMin;
        const D3DXVECTOR3& hi = m_Query.m_vBoxMax;
        if (!(boxMin.x <= hi.x && lo.x <= boxMax.x)) return false;
        if (!(boxMin.y <= hi.y && lo.y <= boxMax.y)) return false;
        return boxMin.z <= hi.z && lo.z <= boxMax.z;
    }

    void Sphere(const strSphereZoneState& zone) {
        const float radius = float(zone.dRadius);
        float u = 0.0f;
        // The first test only tells whether the segment meets the sphere, the second gives u, the
        // fraction of the segment at the crossing. m_vDir isn't normalised, so start + direction *
        // u is the point itself.
        if (!IntersectSegmentSphere(&m_Query.m_vStart, &m_Query.m_vEnd, &zone.vCentre, radius) ||
            !IntersectSegmentSphereAt(&m_Query.m_vStart, &m_Query.m_vEnd, &zone.vCentre, radius, &u))
            return;
        const D3DXVECTOR3 point = m_Query.m_vStart + m_Query.m_vDir * u;
        const D3DXVECTOR3 travelled = point - m_Query.m_vStart;
        Offer(point, D3DXVec3Length(&travelled), zone.pElement->szNodeName, zone.pElement->szHitZoneName);
    }

    // The crossing is the point of the segment nearest the capsule's axis.
    void Cylinder(const strCylinderZoneState& zone) {
        const float thickness = float(zone.dThickness);
        float u = 0.0f;
        // The result is a squared distance, hence the squared thickness: 0.2 is compared as 0.04.
        // A segment that only touches the surface is no crossing. The u asked for belongs to the
        // query segment; the place on the capsule's axis isn't needed, so null is passed for it.
        if (DistanceSegmentSegment(&m_Query.m_vStart, &m_Query.m_vEnd, &zone.vStart, &zone.vEnd, &u,
                                   nullptr) >= thickness * thickness)
            return;
        Offer(m_Query.m_vStart + m_Query.m_vDir * u, m_Query.m_fLength * u, zone.pElement->szStartNodeName,
              zone.pElement->szHitZoneName);
    }

    void MeshTriangle(const strMeshZoneState& zone, DWORD t) {
        const D3DXVECTOR3* corner = &zone.pWorldVertices[t * 3];
        D3DXVECTOR3 point;
        float u = 0.0f;
        if (!IntersectSegmentTriangleEx(&m_Query.m_vStart, &m_Query.m_vEnd, &corner[0], &corner[1],
                                        &corner[2], &point, &u))
            return;
        // Point and distance are worked out from u as for a capsule, so crossings of different
        // zone kinds can be compared: a length of 10 and a u of 0.25 give 2.5.
        Offer(m_Query.m_vStart + m_Query.m_vDir * u, m_Query.m_fLength * u, zone.pElement->szTieNodeName,
              zone.pElement->szHitZoneName);
    }

private:
    // A tie keeps the earlier crossing.
    void Offer(const D3DXVECTOR3& point, float distance, const char* node, const char* zone) {
        // A crossing already in the hit also competes, whichever zone or instance it came from.
        // The caller must therefore clear bHit before a new segment, and may pass the same hit
        // through several instances to get the nearest crossing of them.
        if (m_pHit->bHit && !(m_pHit->fDistance > distance)) return;
        m_pHit->bHit = 1;
        m_pHit->hObject = m_hOwner;
        m_pHit->vPoint = point;
        m_pHit->fDistance = distance;
        // This is the unit vector back along the segment, not the normal of the surface that was
        // crossed. A segment of zero length is divided by 1, which gives a zero vector instead of
        // NaN.
        m_pHit->vNormal = -m_Query.m_vDir / (m_Query.m_fLength == 0.0f ? 1.0f : m_Query.m_fLength);
        CopyStr(m_pHit->szNode, sizeof m_pHit->szNode, node);
        CopyStr(m_pHit->szZone, sizeof m_pHit->szZone, zone);
    }

    HOBJECT m_hOwner;
    SkinMeshHit* m_pHit;
    const EIntersectSegment& m_Query;
};

} // namespace

void ESkinMeshCollision::BindToNodes(HOBJECT owner, ESkinMeshCollision* state,
                                     const strHitZoneTemplate* hitZones) {
    if (!owner || owner->dwType != OT_SKINMESH || !owner->Object || !state || !hitZones) return;
    // Frees an earlier binding and sets the counts to 0, which the filling loop needs because it
    // uses them as the next free index.
    ReleaseInstance(state);
    auto* skin = static_cast<ESkinMesh*>(owner->Object);
    state->hObject = owner;
    // The state keeps pointers into the template, here and in the pElement of each zone, so the
    // template and its elements must outlive the binding.
    state->pTemplate = hitZones;
    // Counting first lets each array be allocated once at the size it needs, so zones don't move
    // while they are filled in.
    DWORD spheres = 0, cylinders = 0, meshes = 0;
    for (const strHitZoneSlot& slot : hitZones->Slots) {
        spheres += slot.Sphere() != nullptr;
        cylinders += slot.Cylinder() != nullptr;
        meshes += slot.Mesh() != nullptr;
    }
    state->pSpheres = NewStates<strSphereZoneState>(spheres, "strSphereZoneState");
    state->pCylinders = NewStates<strCylinderZoneState>(cylinders, "strCylinderZoneState");
    state->pMeshZones = NewStates<strMeshZoneState>(meshes, "strMeshZoneState");
    for (const strHitZoneSlot& slot : hitZones->Slots) {
        if (const strHitZoneSphere* element = slot.Sphere()) {
            strSphereZoneState& zone = state->pSpheres[state->iNumSpheres++];
            zone.pElement = element;
            zone.dRadius = element->dRadius;
            zone.pNode = BindNode(skin, owner, element->szNodeName);
        } else if (const strHitZoneCylinder* element = slot.Cylinder()) {
            strCylinderZoneState& zone = state->pCylinders[state->iNumCylinders++];
            zone.pElement = element;
            zone.dThickness = element->dThickness;
            zone.pStartNode = BindNode(skin, owner, element->szStartNodeName);
            zone.pFinishNode = BindNode(skin, owner, element->szFinishNodeName);
        } else if (const strHitZoneMesh* element = slot.Mesh()) {
            strMeshZoneState& zone = state->pMeshZones[state->iNumMeshZones++];
            zone.pElement = element;
            zone.pTieNode = BindNode(skin, owner, element->szTieNodeName);
            zone.iNumVertices = element->pVertices ? element->iNumVertices : 0;
            // An incomplete last triangle is dropped: 7 vertices give 2 triangles, though the
            // seventh vertex still widens the boxes in PlaceMesh.
            zone.iNumTriangles = zone.iNumVertices / 3;
            // An empty mesh keeps its counted entry with null arrays; the loops over 0 vertices
            // and 0 triangles do nothing, and ReleaseInstance skips it.
            if (zone.iNumVertices == 0) continue;
            zone.pWorldVertices = new D3DXVECTOR3[zone.iNumVertices];
            // These are still untransformed vertices and the zone's boxes are still zero, so
            // Update has to run before a query gives meaningful results.
            std::copy(element->pVertices, element->pVertices + zone.iNumVertices, zone.pWorldVertices);
            zone.pTriMin = new D3DXVECTOR3[zone.iNumTriangles]();
            zone.pTriMax = new D3DXVECTOR3[zone.iNumTriangles]();
            // The three arrays are recorded as one allocation, which ReleaseInstance takes back
            // once.
            Debug.AddAllocation("strMeshZoneState::pWorldVertices");
        }
    }
}

void ESkinMeshCollision::ReleaseInstance(ESkinMeshCollision* state) {
    if (!state) return;
    // The arrays inside the mesh zones go first, since freeing pMeshZones loses the pointers to
    // them.
    for (DWORD i = 0; i < state->iNumMeshZones; ++i) {
        strMeshZoneState& zone = state->pMeshZones[i];
        if (!zone.pWorldVertices) continue;
        delete[] zone.pWorldVertices;
        delete[] zone.pTriMin;
        delete[] zone.pTriMax;
        Debug.RemoveAllocation("strMeshZoneState::pWorldVertices");
    }
    FreeStates(state->pSpheres, "strSphereZoneState");
    FreeStates(state->pCylinders, "strCylinderZoneState");
    FreeStates(state->pMeshZones, "strMeshZoneState");
    *state = ESkinMeshCollision{};
}

void ESkinMeshCollision::Update(ESkinMeshCollision* state, D3DXVECTOR3* outMin, D3DXVECTOR3* outMax) {
    if (!state) return;
    RunningBox box;
    for (DWORD i = 0; i < state->iNumSpheres; ++i) PlaceSphere(state->pSpheres[i], box);
    for (DWORD i = 0; i < state->iNumCylinders; ++i) PlaceCylinder(state->pCylinders[i], box);
    for (DWORD i = 0; i < state->iNumMeshZones; ++i) PlaceMesh(state->pMeshZones[i], box);
    // With nothing placed the box shrinks to the instance's position, so the caller doesn't
    // receive the inverted limits. If there is no instance either, the outputs keep their values.
    if (!box.bPlaced) {
        const auto* skin = state->hObject ? static_cast<const ESkinMesh*>(state->hObject->Object) : nullptr;
        if (!skin) return;
        box.vMin = box.vMax = skin->m_vPosition;
    }
    if (outMin) *outMin = box.vMin;
    if (outMax) *outMax = box.vMax;
}

void ESkinMeshCollision::IntersectSegment(const ESkinMeshCollision* state, SkinMeshHit* hit) {
    if (!state || !hit) return;
    ZoneCrossing crossing(state->hObject, hit);
    // A zone without its node was not placed, and its zeroed box would sit at the world origin,
    // hence the node tests here and below. Spheres come before cylinders and cylinders before
    // meshes, so at equal distance the earlier kind is the one reported.
    for (DWORD i = 0; i < state->iNumSpheres; ++i) {
        const strSphereZoneState& zone = state->pSpheres[i];
        if (zone.pNode && crossing.BoxMeets(zone.vMin, zone.vMax)) crossing.Sphere(zone);
    }
    for (DWORD i = 0; i < state->iNumCylinders; ++i) {
        const strCylinderZoneState& zone = state->pCylinders[i];
        if (zone.pStartNode && crossing.BoxMeets(zone.vMin, zone.vMax)) crossing.Cylinder(zone);
    }
    for (DWORD i = 0; i < state->iNumMeshZones; ++i) {
        const strMeshZoneState& zone = state->pMeshZones[i];
        if (!zone.pTieNode || !crossing.BoxMeets(zone.vMin, zone.vMax)) continue;
        for (DWORD t = 0; t < zone.iNumTriangles; ++t)
            if (crossing.BoxMeets(zone.pTriMin[t], zone.pTriMax[t])) crossing.MeshTriangle(zone, t);
    }
}

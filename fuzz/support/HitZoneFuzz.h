// Shared by the hit-zone fuzz targets: a small skeleton and a plate prefab in the
// scratch tree, and one pass of a zone file through what the game does with it.
#pragma once

#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "mesh/SkinMesh.h"
#include "physics/IntersectSegment.h"
#include "render/Renderer.h"

namespace qvfuzz {

// Bip01 with a head above it and an arm to the side; one triangle follows Bip01.
inline const char* kZoneSkeletonX = R"(xof 0303txt 0032
Frame Scene_Root {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
 Frame Bip01 {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,60,0,1;; }
  Frame Bip01_Head { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,40,0,1;; } }
  Frame Bip01_L_UpperArm {
   FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 11,30,0,1;; }
   Frame Bip01_L_Hand { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,-30,0,1;; } }
  }
 }
 Frame Body {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
  Mesh BodyMesh {
   3; 0;0;0;, 1;0;0;, 0;1;0;;
   1; 3;0,1,2;;
   MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }
   XSkinMeshHeader { 1; 1; 1; }
   SkinWeights { "Bip01"; 3; 0, 1, 2; 1.0, 1.0, 1.0; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,-60,0,1;; }
  }
 }
}
)";

inline const char* kPlateX = R"(xof 0303txt 0032
Mesh Plate {
 4; -10;-10;0;, -10;10;0;, 10;10;0;, 10;-10;0;;
 2; 3;0,1,2;, 3;0,2,3;;
 MeshMaterialList { 1; 2; 0,0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }
}
)";

// A posed instance of the skeleton, made once: every input binds to its nodes.
inline ESkinMesh& Skeleton() {
    static ESkinMesh* skin = [] {
        const std::uint8_t* plate = reinterpret_cast<const std::uint8_t*>(kPlateX);
        WriteInput("meshes\\plate.x", plate, std::char_traits<char>::length(kPlateX));
        const std::uint8_t* skeleton = reinterpret_cast<const std::uint8_t*>(kZoneSkeletonX);
        WriteInput("models\\skeleton\\m.x", skeleton, std::char_traits<char>::length(kZoneSkeletonX));
        Renderer.Init();
        static EObjectRecord record{};
        record.dwType = OT_SKINMESH;
        record.bUsed = 1;
        auto* made = new ESkinMesh;
        record.Object = made;
        made->m_hObject = &record;
        made->Create("models\\skeleton\\m.x");
        made->UpdateCollisions();
        return made;
    }();
    return *skin;
}

// Reads the bytes as a zone file into a template (mesh zones from their prefabs), binds
// it to the skeleton, moves the zones with its pose, crosses them with a few segments,
// writes the template back and frees everything.
inline void RunHitZoneFile(const std::uint8_t* data, std::size_t size, bool oldFormat) {
    ESkinMesh& skin = Skeleton();
    const std::string name = WriteInput("models\\skeleton\\zones.txt", data, size);
    static strHitZoneTemplate zones{};
    if (oldFormat)
        ESkinMeshCollision::LoadOldFormat(name.c_str(), &zones);
    else
        ESkinMeshCollision::LoadFile(name.c_str(), &zones);
    ESkinMeshCollision state{};
    ESkinMeshCollision::BindToNodes(skin.m_hObject, &state, &zones);
    D3DXVECTOR3 boxMin, boxMax;
    ESkinMeshCollision::Update(&state, &boxMin, &boxMax);
    const D3DXVECTOR3 ends[][2] = {
        {{0, 100, -50}, {0, 100, 50}}, {{-50, 75, 0}, {50, 75, 0}}, {{0, -10, 0}, {0, 200, 0}}};
    for (const auto& segment : ends) {
        IntersectSegment.m_vStart = segment[0];
        IntersectSegment.m_vEnd = segment[1];
        IntersectSegment.m_vDir = segment[1] - segment[0];
        IntersectSegment.m_fLength = D3DXVec3Length(&IntersectSegment.m_vDir);
        IntersectSegment.m_vBoxMin = D3DXVECTOR3(-50, -10, -50);
        IntersectSegment.m_vBoxMax = D3DXVECTOR3(50, 200, 50);
        SkinMeshHit hit;
        ESkinMeshCollision::IntersectSegment(&state, &hit);
    }
    ESkinMeshCollision::SaveFile(&zones, "written.txt");
    ESkinMeshCollision::ReleaseInstance(&state);
    ESkinMeshCollision::ReleaseTemplate(&zones);
    ClearLogs();
}

} // namespace qvfuzz

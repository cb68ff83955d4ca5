// A small real static mesh for tests whose worlds name meshes: an octahedron with its
// corners 40 units out on each axis (box ±40, radius 40), one textured material.
#pragma once

namespace qvtest {

inline const char* kProbeMeshX = R"(xof 0303txt 0032
Frame Root {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
 Mesh Probe {
  6;
  40;0;0;, -40;0;0;, 0;40;0;, 0;-40;0;, 0;0;40;, 0;0;-40;;
  8;
  3;0,2,4;, 3;2,1,4;, 3;1,3,4;, 3;3,0,4;, 3;2,0,5;, 3;1,2,5;, 3;3,1,5;, 3;0,3,5;;
  MeshTextureCoords { 6; 0;0;, 1;0;, 0;1;, 1;1;, 0.5;0;, 0.5;1;; }
  MeshMaterialList { 1; 8; 0,0,0,0,0,0,0,0;;
   Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { "bialy.tga"; } }
  }
 }
}
)";

// A visibility blocker's quad: corners (±40, ±40, 0), faces (0, 1, 2) and (0, 2, 3).
inline const char* kProbeQuadX = R"(xof 0303txt 0032
Mesh Quad {
 4;
 -40;-40;0;, -40;40;0;, 40;40;0;, 40;-40;0;;
 2;
 3;0,1,2;, 3;0,2,3;;
 MeshTextureCoords { 4; 0;1;, 0;0;, 1;0;, 1;1;; }
 MeshMaterialList { 1; 2; 0,0;;
  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { "bialy.tga"; } }
 }
}
)";

} // namespace qvtest

// A small real skinned model for tests whose worlds name skinned meshes: a root with a
// three-bone chain (Bip01 at 40 above the root, Bip01_Spine 20 above it, Bip01_R_Hand
// 10 to the side of the spine) and a skinned quad whose lower corners follow Bip01 and
// upper corners Bip01_Spine.
#pragma once

namespace qvtest {

inline const char* kProbeSkinX = R"(xof 0303txt 0032
Frame Scene_Root {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
 Frame Bip01 {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,40,0,1;; }
  Frame Bip01_Spine {
   FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,20,0,1;; }
   Frame Bip01_R_Hand { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1;; } }
  }
 }
 Frame Body {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
  Mesh BodyMesh {
   4; -10;40;0;, 10;40;0;, 10;60;0;, -10;60;0;;
   2; 3;0,1,2;, 3;0,2,3;;
   MeshNormals { 1; 0;0;-1;; 2; 3;0,0,0;, 3;0,0,0;; }
   MeshTextureCoords { 4; 0;1;, 1;1;, 1;0;, 0;0;; }
   MeshMaterialList { 1; 2; 0, 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { "bialy.tga"; } } }
   XSkinMeshHeader { 1; 1; 2; }
   SkinWeights { "Bip01"; 2; 0, 1; 1.0, 1.0; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,-40,0,1;; }
   SkinWeights { "Bip01_Spine"; 2; 2, 3; 1.0, 1.0; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,-60,0,1;; }
  }
 }
}
)";

// Its hit zones: one capsule of radius 10 from Bip01 down to the root, named "tulow".
inline const char* kProbeSkinZones = "cylinder tulow\nstart_node_name Bip01\nfinish_node_name Scene_Root\n"
                                     "hit_zone_name tulow\nthickness 10\n";

} // namespace qvtest

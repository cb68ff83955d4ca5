// A textured square at y = 0 for the world-effect tests (grass ground, pane floors),
// its faces pointing up, or down when asked.
#pragma once

#include <string>

namespace qvtest {

inline std::string FloorMesh(const char* texture, int half, bool facingUp = true) {
    const std::string h = std::to_string(half);
    const std::string faces = facingUp ? " 3;0,1,2;, 3;0,2,3;;\n" : " 3;0,2,1;, 3;0,3,2;;\n";
    return "xof 0303txt 0032\nMesh Floor {\n 4;\n -" + h + ";0;-" + h + ";, -" + h + ";0;" + h + ";, " + h + ";0;" +
           h + ";, " + h + ";0;-" + h + ";;\n 2;\n" + faces +
           " MeshTextureCoords { 4; 0;1;, 0;0;, 1;0;, 1;1;; }\n MeshMaterialList { 1; 2; 0,0;;\n  Material { "
           "1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"" +
           texture + "\"; } }\n }\n}\n";
}

} // namespace qvtest

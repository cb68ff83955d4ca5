// What the point-light and projector passes share on top of the scene-pass skeleton:
// the cleared stages they start from, the technique, ambient and fog they remember
// within a call, and the parameters of a texture's surface features.
#pragma once

#include "render/ScenePass.h"

namespace lit_pass {

constexpr DWORD FLAG_NO_FRESNEL = 0x80000;
constexpr int kTechniqueNameSize = 32;

// No texture on any of the 16 stages, no FVF and no shaders.
void ClearStages();
// The same with the effect's open pass ended between the stages and the shaders: the
// effect's End restores the textures it bound, which the cleared stages must not undo.
void ClearStagesAndEndPass(ID3DXEffect* effect);

// The frame's parameters of the point-light passes: matrices, the camera, and the
// texture features off; "cShadowResolution" when asked.
void SetLitFrame(strefekt* record, bool withShadowResolution);

// A static-mesh user of the point-light passes: shown, unoccluded with its subset
// visible, lit by shadow-casting lights, left in the scene, with its mesh.
inline bool ShadowcasterMeshUser(const strlistameshy* user) {
    HOBJECT h = user->hObject;
    return h && user->pMesh && h->bShown && h->bOccluderVisible && user->subset < EMesh::MAX_SUBSETS &&
           h->bSubsetVisible[user->subset] && h->bNeedsLightPass &&
           !(h->dwFlag2 & scene_pass::FLAG2_NOT_IN_SCENE) && h->pMeshGeometry;
}

// "cShadowResolution" = (S, 1 / S, 0, 0), S the face size of the cube shadow maps.
void SetShadowResolution(strefekt* record);

// Samplers of the shadow maps and the sky detail map at their base level.
void SharpenShadowSamplers();

// Within one call of a pass: the technique begun last, and the ambient and fog indices
// last sent.
class Remembered {
public:
    // Begins the technique when its name differs (case aside) from the current one;
    // true when it did.
    bool ChooseTechnique(strefekt* record, const char* name, bool resetState = true);
    // The object's own ambient and fog values (static meshes); an animated texture
    // sends its ambient for every object.
    void SendObjectAmbientAndFog(strefekt* record, HOBJECT h, bool animatedTexture);
    // Ambient and fog from the environment by the object's indices (skinned meshes).
    void SendEnvironmentAmbientAndFog(strefekt* record, HOBJECT h);
    // The ambient colour when the index differs from the one sent last, and for every
    // object of an animated texture (after which no index is remembered).
    void SendAmbient(strefekt* record, int index, bool animatedTexture, const D3DXVECTOR4& colour);
    // Fog off for a no-fog object; else the object's own fog values, or the environment's
    // of its index, when the index differs from the one sent last.
    void SendObjectFog(strefekt* record, HOBJECT h);
    void SendEnvironmentFog(strefekt* record, HOBJECT h);

private:
    bool SendNoFog(strefekt* record, HOBJECT h);

    char technique_[kTechniqueNameSize] = "";
    int ambient_ = -1;
    int fog_ = 255;
};

// The environment's ambient colour of the index over 255, w 1.
D3DXVECTOR4 EnvironmentAmbient(int index);

// The environment's fog of the index: the colour over 255 with the pass's w, far and near.
struct EnvironmentFogValues {
    D3DXVECTOR4 colour;
    float fogFar = 0.0f, fogNear = 0.0f;
};
EnvironmentFogValues EnvironmentFog(int index, float w);

// Which blend mode a texture's parameters set first.
enum class BlendOrder { TranslucentFirst, TransparentFirst };

// The translucent and transparent modes the texture asks for; true when either changed.
bool SetBlendModes(strefekt* record, const strtexture& t, BlendOrder order);
void SetSpecular(strefekt* record, const strtexture& t);
void SetTextureDensity(strefekt* record, const strtexture& t);
// Stage 2 and its values with a detail map and DrawDetail; otherwise detail off.
void SetDetail(strefekt* record, const strtexture& t);

// What differs between the passes in the static-mesh surface parameters.
struct SurfaceOptions {
    bool bumpHeight;               // "g_fBumpHeight" is sent
    bool environmentOfMultitexture; // a multitexture texture binds its environment map too
    BlendOrder blendOrder;
};

// Every surface parameter of a static-mesh texture, once per texture and call; true
// when its blend mode changed.
bool SetMeshTextureParameters(strefekt* record, strtexture* t, const SurfaceOptions& options);

constexpr int kObjectLights = 3;

// A light set's values: the three use flags always; power, range, colour, position,
// shadow and scatter flags of the counted lights; the negative lights likewise.
void SendLightSet(strefekt* record, const EObjectLightSet& set);

// A static mesh's prepared light set: the cube maps of its shadow-casting lights on
// stages 3 to 5, both counts clamped to 3 (the clamp kept), then its values.
void SetObjectLightSet(strefekt* record, EObjectLightSet& set);

// One static-mesh user of the point-light passes: its matrices and camera position, its
// ambient and fog, its light set; counted as a draw call with its polygons.
void SendShadowcasterMeshUser(strefekt* record, Remembered& remembered, strlistameshy* user, bool animatedTexture);

} // namespace lit_pass

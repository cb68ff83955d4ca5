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
    bool ChooseTechnique(strefekt* record, const char* name);
    // The object's own ambient and fog values (static meshes); an animated texture
    // sends its ambient for every object.
    void SendObjectAmbientAndFog(strefekt* record, HOBJECT h, bool animatedTexture);
    // Ambient and fog from the environment by the object's indices (skinned meshes).
    void SendEnvironmentAmbientAndFog(strefekt* record, HOBJECT h);

private:
    bool SendNoFog(strefekt* record, HOBJECT h);

    char technique_[kTechniqueNameSize] = "";
    int ambient_ = -1;
    int fog_ = 255;
};

// Which blend mode a texture's parameters set first.
enum class BlendOrder { TranslucentFirst, TransparentFirst };

// The translucent and transparent modes the texture asks for; true when either changed.
bool SetBlendModes(strefekt* record, const strtexture& t, BlendOrder order);
void SetSpecular(strefekt* record, const strtexture& t);
void SetTextureDensity(strefekt* record, const strtexture& t);

// What differs between the passes in the static-mesh surface parameters.
struct SurfaceOptions {
    bool bumpHeight;               // "g_fBumpHeight" is sent
    bool environmentOfMultitexture; // a multitexture texture binds its environment map too
    BlendOrder blendOrder;
};

// Every surface parameter of a static-mesh texture, once per texture and call; true
// when its blend mode changed.
bool SetMeshTextureParameters(strefekt* record, strtexture* t, const SurfaceOptions& options);

} // namespace lit_pass

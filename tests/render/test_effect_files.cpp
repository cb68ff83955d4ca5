// Every technique and parameter name the renderer quotes resolves in the shipped effect
// files, and every technique of them links and begins under llvmpipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d9/gl_fixture.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "support/TempTree.h"

namespace {

// Builds the 2^digits technique names that end in a run of 0s and 1s, counting upward in binary.
// With digits 2 the result is RenderScene00, RenderScene01, RenderScene10, RenderScene11; the
// caller adds the bare RenderScene itself, as it is not among them.
std::vector<std::string> DigitVariants(int digits) {
    std::vector<std::string> names;
    for (int bits = 0; bits < (1 << digits); ++bits) {
        std::string name = "RenderScene";
        // The highest bit is written first, so the suffix reads as a binary number: digits 3 and
        // bits 6 append 1, 1, 0 and give RenderScene110.
        for (int d = digits - 1; d >= 0; --d) name += char('0' + ((bits >> d) & 1));
        names.push_back(name);
    }
    return names;
}

// The first list is taken by value, so the insert works on a copy and the caller's list stays as
// it was. Order is kept and duplicates are not removed.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The file is a bare name without folder or extension; the test puts "fx\" before it and ".fxc"
// after it.
struct ShippedEffect {
    const char* file;
    std::vector<std::string> techniques;
};

// The expected contents of the effect folder. The static and the skinned file of a pair share one
// list, so a technique added to one of them has to be added to the other as well, or the pair
// needs separate lists.
std::vector<ShippedEffect> ShippedEffects() {
    std::vector<std::string> sky = Join({"RenderScene", "RenderScene1"}, DigitVariants(3));
    // One bare name, sixteen names of four digits and four names of two digits make 21. The two
    // widths cannot collide, since their names differ in length.
    std::vector<std::string> light = Join(Join({"RenderScene"}, DigitVariants(4)), DigitVariants(2));
    std::vector<std::string> projector = Join({"RenderScene"}, DigitVariants(2));
    std::vector<std::string> simple = Join({"RenderScene", "RenderScene1"}, DigitVariants(2));
    return {
        {"ambient", {"RenderSceneBase", "RenderSceneBaseT", "RenderSceneBW", "SceneDepth", "AOSceneDepth",
                     "RenderSkinmeshesBW", "AOSkinmeshRenderDepth", "Stain", "Additive", "RenderSceneAmbientLava",
                     "RenderSceneAmbientWaterReflection", "RenderSceneAmbientWater", "RenderSceneOcclusion",
                     "RenderSceneOcclusionSkinmeshes"}},
        {"skinnedmesh", {"RenderDepth", "Additive", "Stain", "RenderSkinMesh", "RenderSkinMeshSpecular",
                         "RenderSkinMeshT", "RenderSkinMeshSpecularT"}},
        {"skylight", sky},
        {"SkyLightSkinmesh", sky},
        {"light", light},
        {"LightSkinmesh", light},
        {"projector", projector},
        {"ProjectorSkinmesh", projector},
        {"displace", {"RenderScene", "RenderSceneDisplace"}},
        {"SimpleMesh", simple},
        {"SimpleSkinmesh", simple},
        {"SimplestMesh", {"RenderScene", "AutoMap"}},
        {"SimplestSkinmesh", {"RenderScene", "AutoMap"}},
        {"CubeDepth", {"GenShadowMap", "GenShadowMapSkinmesh"}},
        {"SkyDepth", {"RenderShadow", "RenderSkinMeshShadow"}},
        {"strobo", {"Tech", "TechSkinmesh"}},
        {"dof", {"DownFilter", "BloomHorizontal", "BloomVertical", "Combine", "FilterDoF", "MotionBlur", "ToScreen"}},
    };
}

// Parameter names the renderer's passes set; every effect declares all of them, so a pass
// finds the handle whichever effect it looks in.
const char* const kQuotedParameters[] = {
    "g_mWorld", "g_mView", "g_mViewInv", "g_mProj", "g_mWorldView", "g_mWorldViewProjection", "g_CameraModel",
    "g_LightView", "g_mViewToLightProj", "cWorld", "cWorldIT", "cScreenViewProjection",
    "cCubemapViewProjection", "mWorldMatrixArray", "CurNumBones", "g_CameraPosition", "g_AmbientLightDiffuse",
    "g_AmbientLightDirection", "g_FogColor", "g_FogFar", "g_FogNear", "g_fFarClip", "g_fFarZ", "g_WaterColor",
    "g_WaterHeight", "g_WaterFogFar", "g_WaterFogNear", "g_WaterTransparent", "g_SinF", "g_LevelTime",
    "g_FalaX", "g_FalaZ", "g_fLavaSpeedUp", "g_fLavaSpeedDown", "g_fLavaMapCoef", "g_AddWaterParam",
    "g_fAddWaterDensity", "g_bAddWater", "g_SkyLightDir", "g_SkyLightDiffuse", "g_UseSkyLight",
    "g_bUseSkyLight", "g_bUseSkyLightX", "SHADOW_EPSILON", "SMAP_SIZE", "SMAP_SIZE1", "g_vBackLightDirection",
    "g_vBackLightDiffuse", "g_LightPos", "g_LightDiffuse", "g_LightRange", "g_LightPower", "g_bLightOn",
    "g_LightDir", "g_bUseLight", "g_vLightPos", "g_vLightDir", "g_vLightDiffuse", "g_fLightRange",
    "g_fLightPower", "g_fCosTheta", "g_bCastShadows", "g_bLinearScatter", "g_bUseMinusLight",
    "g_vMinusLightPos", "g_fMinusLightRange", "g_fMinusLightPower", "bCastShadow", "g_bUseTexture",
    "g_fTextureDensityX", "g_fTextureDensityY", "cShadowResolution", "cLightPositionWorld", "cZBias",
    "g_fEpsilonStaly", "g_fEpsilonZmienny", "g_fDebugLights", "g_fTextureDensity", "g_fDetailDensity",
    "g_fNormalDensity", "g_SpecularPower", "g_SpecularCone", "g_fBumpHeight", "g_fFresnelCoef",
    "g_fMultitextureDensityR", "g_fMultitextureDensityG", "g_fMultitextureDensityB", "g_fAppearDistance",
    "g_bDrawSpecular", "g_bDrawTransparent", "g_bDrawTranslucent", "g_bBoss1", "g_bFullyBrightINM",
    "g_bDrawDetail", "g_bDetailAsNormal", "g_Normal2", "g_Normal3", "g_NormalMask", "g_txLight", "g_txShadow",
    "g_fOcclusionData", "g_BWColor", "g_fBW", "g_bBW", "g_fRed", "fPoziom0", "fPoziom1", "fWorldSize",
    "g_FocalDist", "g_FocalRange", "g_fBloomPower", "g_fBloomCone", "maxCoC", "fMotionBlurCoef",
    "viewportScale", "viewportBias", "filterTaps", "g_Texture", "g_Normal", "g_Detail", "g_Environmental",
    "g_AddWaterNormal", "g_tMultitextureR", "g_tMultitextureRNormal", "g_tMultitextureG",
    "g_tMultitextureGNormal", "g_tMultitextureB", "g_tMultitextureBNormal", "tSceneColor", "tBloomBlur",
    "tBlurDepth", "tBW",
};

// Adds nothing to GlTest; the test takes its device from there.
class ShippedEffectsTest : public qvtest::GlTest {};

// Loads the effects one after another on the same device. For each it looks up the quoted
// parameters first, then runs every listed technique through a full begin and end, and last checks
// that nothing still holds the effect.
TEST_F(ShippedEffectsTest, EveryQuotedNameResolvesAndEveryTechniqueBegins) {
    qvtest::TempTree tree;
    // The paths below are relative and start with "fx\", so the copy has to stand in the tree
    // under that name before the first load.
    tree.CopyFrom(std::string(QV_DATA_DIR) + "/fx", "fx");
    for (const ShippedEffect& shipped : ShippedEffects()) {
        // Failures further down print only a parameter or technique name; the trace adds the file
        // it belongs to.
        SCOPED_TRACE(shipped.file);
        std::string path = std::string("fx\\") + shipped.file + ".fxc";
        ID3DXEffect* effect = nullptr;
        ID3DXBuffer* errors = nullptr;
        // A failed load ends the test here, because the effect pointer is used right after. The
        // error buffer can still be null then, which is why the message tests it before reading
        // the text.
        ASSERT_EQ(D3DXCreateEffectFromFileA(device, path.c_str(), nullptr, nullptr, 0x8800, nullptr, &effect, &errors),
                  D3D_OK)
            << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        // An expectation instead of an assertion, so one run lists all the names a file lacks.
        for (const char* name : kQuotedParameters) EXPECT_NE(effect->GetParameterByName(nullptr, name), nullptr) << name;
        for (const std::string& name : shipped.techniques) {
            D3DXHANDLE technique = effect->GetTechniqueByName(name.c_str());
            ASSERT_NE(technique, nullptr) << name;
            EXPECT_EQ(effect->SetTechnique(technique), D3D_OK);
            // Begin needs this output argument; the count it returns is not compared with
            // anything.
            UINT passes = 0;
            EXPECT_EQ(effect->Begin(&passes, 0), D3D_OK) << name;
            EXPECT_EQ(effect->BeginPass(0), D3D_OK) << name;
            // The pass is closed before the technique, in the reverse order of opening, so the
            // next round can set another technique on the same effect.
            effect->EndPass();
            effect->End();
        }
        // A null start makes the search begin at the effect's first technique.
        D3DXHANDLE first = nullptr;
        EXPECT_EQ(effect->FindNextValidTechnique(nullptr, &first), D3D_OK);
        // Release returns the references that are left. Zero shows that the techniques begun above
        // kept none of their own.
        EXPECT_EQ(effect->Release(), 0u);
    }
}

} // namespace

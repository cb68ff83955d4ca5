qvfx 1
// Declarations and GLSL shared by every effect file (included, never loaded on its own).
//
// Contracts every effect keeps:
// - Depth maps ("SkyDepth", "CubeDepth") hold in R32F the post-projection depth z / w
//   (0 near, 1 far) of the nearest occluder, seen through the map's own projection.
//   Targets are cleared to 1.0, which therefore means "no occluder"; readers compare the
//   receiver's depth in the same projection (qv_Lit).
// - Fog: far <= near means no fog (records that never set fog keep zeros).
// - The item buffer writes "g_fOcclusionData" unchanged into the red channel.

// Matrices of the frame and the object.
param float4x4 g_mWorld
param float4x4 g_mView
param float4x4 g_mViewInv
param float4x4 g_mProj
param float4x4 g_mWorldView
param float4x4 g_mWorldViewProjection
param float4x4 g_LightView
param float4x4 g_mViewToLightProj[4]
param float4x4 cWorld
param float4x4 cWorldIT
param float4x4 cScreenViewProjection
param float4x4 cCubemapViewProjection
// Skinning: up to 64 bones, CurNumBones = influences - 1.
param float4x4 mWorldMatrixArray[64]
param int CurNumBones

// Camera, environment, fog.
param float4 g_CameraPosition = 0 0 0 1
param float4 g_CameraModel = 0 0 0 1
param float4 g_AmbientLightDiffuse = 1 1 1 1
param float4 g_AmbientLightDirection[3]
param float4 g_FogColor
param float g_FogFar
param float g_FogNear
param float g_fFarClip = 1000
param float g_fFarZ = 1000
param float4 g_WaterColor
param float g_WaterHeight
param float g_WaterFogFar
param float g_WaterFogNear
param float g_WaterTransparent
param float g_SinF
param float g_LevelTime
param float g_FalaX
param float g_FalaZ
param float g_fLavaSpeedUp
param float g_fLavaSpeedDown
param float g_fLavaMapCoef
param float g_AddWaterParam
param float g_fAddWaterDensity
param bool g_bAddWater

// Sky lights and their shadow cascades.
param float4 g_SkyLightDir[4]
param float4 g_SkyLightDiffuse[4]
param bool g_UseSkyLight
param bool g_bUseSkyLight
param bool g_bUseSkyLightX[4]
param float SHADOW_EPSILON[4]
param float SMAP_SIZE[4]
param float SMAP_SIZE1[4]
param float4 g_vBackLightDirection
param float4 g_vBackLightDiffuse

// Point lights, projectors, strobe lights.
param float3 g_LightPos[5]
param float4 g_LightDiffuse = 1 1 1 1
param float g_LightRange
param float g_LightPower
param bool g_bLightOn[5]
param float4 g_LightDir[3]
param bool g_bUseLight[4]
param float4 g_vLightPos[4]
param float4 g_vLightDir
param float4 g_vLightDiffuse[4]
param float4 g_fLightRange
param float4 g_fLightPower
param float g_fCosTheta
param bool g_bCastShadows[4]
param bool g_bLinearScatter[4]
param bool g_bUseMinusLight[4]
param float4 g_vMinusLightPos[4]
param float4 g_fMinusLightRange
param float4 g_fMinusLightPower
param bool bCastShadow[3]
param bool g_bUseTexture[3]
param float g_fTextureDensityX[3]
param float g_fTextureDensityY[3]
param float4 cShadowResolution
param float4 cLightPositionWorld
param float cZBias = 4.5
param float g_fEpsilonStaly
param float g_fEpsilonZmienny
param float g_fDebugLights

// Surface features of the texture.
param float g_fTextureDensity = 1
param float g_fDetailDensity = 1
param float g_fNormalDensity = 1
param float g_SpecularPower
param float g_SpecularCone
param float g_fBumpHeight
param float g_fFresnelCoef
param float g_fMultitextureDensityR = 1
param float g_fMultitextureDensityG = 1
param float g_fMultitextureDensityB = 1
param float g_fAppearDistance
param bool g_bDrawSpecular
param bool g_bDrawTransparent
param bool g_bDrawTranslucent
param bool g_bBoss1
param bool g_bFullyBrightINM
param bool g_bDrawDetail
param bool g_bDetailAsNormal
param texture g_Normal2
param texture g_Normal3
param texture g_NormalMask
param texture g_txLight
param texture g_txShadow

// Item buffer, black and white, automap.
param float g_fOcclusionData
param float4 g_BWColor = 1 1 1 1
param float g_fBW = 1
param bool g_bBW
param float g_fRed
param float fPoziom0
param float fPoziom1
param float fWorldSize = 2000

// Post-processing.
param float g_FocalDist
param float g_FocalRange = 1
param float g_fBloomPower
param float g_fBloomCone
param float maxCoC
param float fMotionBlurCoef
param float2 viewportScale = 1 -1
param float2 viewportBias
param float2 filterTaps[12]

glsl
#ifdef QV_VERTEX
#define QV_VARYING out
#else
#define QV_VARYING in
#endif
QV_VARYING vec2 qv_vTexCoord;
QV_VARYING vec3 qv_vWorldPos;
QV_VARYING vec3 qv_vNormal;
QV_VARYING float qv_vDepth;
QV_VARYING float qv_vViewZ; // distance along the view, for depth of field

// Fog amount 0 (none) .. 1 (fog colour); far <= near means no fog.
float qv_Fog(float distance) {
    if (g_FogFar <= g_FogNear) return 0.0;
    return clamp((distance - g_FogNear) / (g_FogFar - g_FogNear), 0.0, 1.0);
}

// 1 when the receiver at `depth` (z / w in the map's projection) is not behind the
// occluder stored at `uv`; a cleared map (1.0) never shadows.
float qv_Lit(sampler2D map, vec2 uv, float depth, float epsilon) {
    return depth - epsilon <= texture(map, uv).r ? 1.0 : 0.0;
}

#ifdef QV_VERTEX
// Blended world position of a skinned vertex: CurNumBones + 1 influences, the last
// weight being 1 - the sum of the others.
vec4 qv_SkinPosition(vec4 position) {
    vec4 result = vec4(0.0);
    float last = 1.0;
    for (int i = 0; i < 3; ++i) {
        if (i >= CurNumBones) break;
        result += qv_BlendWeight[i] * (mWorldMatrixArray[int(qv_BlendIndices[i])] * position);
        last -= qv_BlendWeight[i];
    }
    int lastBone = int(qv_BlendIndices[clamp(CurNumBones, 0, 3)]);
    return result + last * (mWorldMatrixArray[lastBone] * position);
}

vec3 qv_SkinNormal(vec3 normal) {
    return mat3(mWorldMatrixArray[int(qv_BlendIndices[0])]) * normal;
}

void qv_Output(vec4 world, vec4 clip, vec3 normal) {
    qv_vTexCoord = qv_TexCoord;
    qv_vWorldPos = world.xyz;
    qv_vNormal = normal;
    qv_vDepth = clip.z / clip.w;
    qv_vViewZ = clip.w;
    gl_Position = qv_position(clip);
}

void MeshVS() {
    vec4 position = vec4(qv_Position.xyz, 1.0);
    qv_Output(g_mWorld * position, g_mWorldViewProjection * position, mat3(g_mWorld) * qv_Normal);
}

void SkinVS() {
    vec4 world = qv_SkinPosition(vec4(qv_Position.xyz, 1.0));
    qv_Output(world, g_mProj * (g_mView * world), qv_SkinNormal(qv_Normal));
}

void CubeDepthVS() {
    vec4 world = cWorld * vec4(qv_Position.xyz, 1.0);
    qv_Output(world, cCubemapViewProjection * world, mat3(cWorldIT) * qv_Normal);
}

void CubeDepthSkinVS() {
    vec4 world = qv_SkinPosition(vec4(qv_Position.xyz, 1.0));
    qv_Output(world, cCubemapViewProjection * world, qv_SkinNormal(qv_Normal));
}
#endif

#ifdef QV_FRAGMENT
// Texture x ambient with fog: the shading of passes whose own lighting is not built yet.
void AmbientFS() {
    vec4 colour = texture(g_Texture, qv_vTexCoord * g_fTextureDensity) * g_AmbientLightDiffuse;
    float fog = qv_Fog(distance(qv_vWorldPos, g_CameraPosition.xyz));
    qv_fragment(vec4(mix(colour.rgb, g_FogColor.rgb, fog), colour.a));
}

// The base passes lay down depth and the ambient colour for the lighting passes to
// draw over; the alpha-tested one keeps the texels its alpha test passes.
void BaseFS() {
    qv_fragment(vec4(g_AmbientLightDiffuse.rgb, 1.0));
}

void BaseTFS() {
    qv_fragment(vec4(g_AmbientLightDiffuse.rgb, texture(g_Texture, qv_vTexCoord * g_fTextureDensity).a));
}

// Additive surfaces show within their appear distance (0: at any distance), fading in
// over the last quarter of it.
void AdditiveFS() {
    vec4 texel = texture(g_Texture, qv_vTexCoord * g_fTextureDensity);
    float appear = 1.0;
    if (g_fAppearDistance > 0.0) {
        float d = distance(qv_vWorldPos, g_CameraPosition.xyz);
        appear = clamp((g_fAppearDistance - d) / (0.25 * g_fAppearDistance), 0.0, 1.0);
    }
    qv_fragment(vec4(texel.rgb * appear, texel.a));
}

// Stains multiply the scene; fog fades them towards white, which changes nothing.
void StainFS() {
    vec4 texel = texture(g_Texture, qv_vTexCoord * g_fTextureDensity);
    float fog = qv_Fog(distance(qv_vWorldPos, g_CameraPosition.xyz));
    qv_fragment(vec4(mix(texel.rgb, vec3(1.0), fog), texel.a));
}

// Strobe lights: the five flashes as point lights of linear fall-off, added over the
// scene in the texture's colour.
void StroboFS() {
    vec4 texel = texture(g_Texture, qv_vTexCoord * g_fTextureDensity);
    vec3 normal = normalize(qv_vNormal);
    vec3 light = vec3(0.0);
    for (int i = 0; i < 5; ++i) {
        if (!g_bLightOn[i]) continue;
        vec3 toLight = g_LightPos[i] - qv_vWorldPos;
        float d = length(toLight);
        float fallOff = clamp(1.0 - d / max(g_LightRange, 1.0), 0.0, 1.0);
        float facing = max(dot(normal, toLight / max(d, 0.0001)), 0.0);
        light += g_LightDiffuse.rgb * g_LightPower * fallOff * facing;
    }
    qv_fragment(vec4(texel.rgb * light, 1.0));
}

// The black-and-white mask: white (alpha 1) where an object stays in colour, else the
// mask's tint (alpha 0).
void BWFS() {
    qv_fragment(g_BWColor);
}

void OcclusionFS() {
    qv_fragment(vec4(g_fOcclusionData, 0.0, 0.0, 1.0));
}

void DepthFS() {
    qv_fragment(vec4(qv_vDepth, 0.0, 0.0, 1.0));
}

// Depth of field's blur amount (0 in focus .. 1) and the distance along the view.
void FocusDepthFS() {
    float blur = clamp(abs(qv_vViewZ - g_FocalDist) * g_FocalRange, 0.0, 1.0);
    qv_fragment(vec4(blur, qv_vViewZ, 0.0, 1.0));
}
#endif

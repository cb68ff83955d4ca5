qvfx 1
// Declarations and GLSL shared by every effect file (included, never loaded on its own).
//
// Contracts every effect keeps:
// - "SkyDepth" maps hold in R32F the post-projection depth z / w (0 near, 1 far) of the
//   nearest occluder, seen through the map's own projection; "CubeDepth" maps the
//   occluder's distance from the light over the light's range (CubeDepthFS). Targets
//   are cleared to 1.0, which therefore means "no occluder"; readers compare the
//   receiver's value in the same terms (qv_Lit, qv_CubeLit).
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
// Features of the sky-light techniques' digits: sky maps read, colour layers, environment.
param bool g_bSkyShadows
param bool g_bMultitexture
param bool g_bEnvironmental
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
// The tangent frame and the view-space position, for the lit passes (sky light, point lights, projectors).
QV_VARYING vec3 qv_vTangent;
QV_VARYING vec3 qv_vBinormal;
QV_VARYING vec4 qv_vViewPos;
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

// The cube faces look from the origin: positions are taken relative to the light.
vec4 qv_CubeClip(vec4 world) {
    return cCubemapViewProjection * vec4(world.xyz - cLightPositionWorld.xyz, 1.0);
}

void CubeDepthVS() {
    vec4 world = cWorld * vec4(qv_Position.xyz, 1.0);
    qv_Output(world, qv_CubeClip(world), mat3(cWorldIT) * qv_Normal);
}

void CubeDepthSkinVS() {
    vec4 world = qv_SkinPosition(vec4(qv_Position.xyz, 1.0));
    qv_Output(world, qv_CubeClip(world), qv_SkinNormal(qv_Normal));
}

// Lit meshes: the tangent frame for normal maps and the view-space position that the
// projectors' matrices take.
void LitMeshVS() {
    vec4 position = vec4(qv_Position.xyz, 1.0);
    qv_vTangent = mat3(g_mWorld) * qv_Tangent;
    qv_vBinormal = mat3(g_mWorld) * qv_Binormal;
    qv_vViewPos = g_mWorldView * position;
    qv_Output(g_mWorld * position, g_mWorldViewProjection * position, mat3(g_mWorld) * qv_Normal);
}

void LitSkinVS() {
    vec4 world = qv_SkinPosition(vec4(qv_Position.xyz, 1.0));
    mat3 bone = mat3(mWorldMatrixArray[int(qv_BlendIndices[0])]);
    qv_vTangent = bone * qv_Tangent;
    qv_vBinormal = bone * qv_Binormal;
    qv_vViewPos = g_mView * world;
    qv_Output(world, g_mProj * qv_vViewPos, qv_SkinNormal(qv_Normal));
}
#endif

#ifdef QV_FRAGMENT
// Texture x ambient with fog: the plain shading of the techniques that the handle table
// and the table of effects declare but no pass begins (the "RenderSkinMesh" family of
// skinnedmesh, "AutoMap" of SimplestSkinmesh).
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

// --- Point lights and projectors ---

// The surface normal: the geometric one bent by the normal map (scaled by
// "g_fNormalDensity", so a density of 0 leaves it flat).
vec3 qv_SurfaceNormal(sampler2D normalMap, vec2 uv) {
    vec3 n = normalize(qv_vNormal);
    if (g_fNormalDensity == 0.0 || dot(qv_vTangent, qv_vTangent) < 1e-8 || dot(qv_vBinormal, qv_vBinormal) < 1e-8)
        return n;
    vec3 bump = texture(normalMap, uv).xyz * 2.0 - 1.0;
    bump.xy *= g_fNormalDensity;
    return normalize(normalize(qv_vTangent) * bump.x + normalize(qv_vBinormal) * bump.y + n * max(bump.z, 0.0));
}

// Cube shadow maps hold, per direction from the light, the distance of the nearest
// occluder (pushed back by the tolerances) over the light's range; 1.0 means none.
// Soft shadows average five taps a texel and a half apart.
float qv_CubeLit(samplerCube map, vec3 fromLight, float range, bool soft) {
    float d = length(fromLight) / max(range, 0.001);
    if (d >= 1.0) return 1.0;
    if (!soft) return d <= texture(map, fromLight).r ? 1.0 : 0.0;
    vec3 axis = abs(fromLight.y) < 0.9 * length(fromLight) ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    vec3 u = normalize(cross(fromLight, axis));
    vec3 v = normalize(cross(fromLight, u));
    float step = 3.0 * length(fromLight) * max(cShadowResolution.y, 1.0 / 2048.0);
    float lit = 0.0;
    lit += d <= texture(map, fromLight).r ? 1.0 : 0.0;
    lit += d <= texture(map, fromLight + u * step).r ? 1.0 : 0.0;
    lit += d <= texture(map, fromLight - u * step).r ? 1.0 : 0.0;
    lit += d <= texture(map, fromLight + v * step).r ? 1.0 : 0.0;
    lit += d <= texture(map, fromLight - v * step).r ? 1.0 : 0.0;
    return lit / 5.0;
}

// Fall-off of a light of the range at the distance: linear, or squared without linear
// scatter.
float qv_FallOff(float distance, float range, bool linear) {
    float f = clamp(1.0 - distance / max(range, 0.001), 0.0, 1.0);
    return linear ? f : f * f;
}

// The light of positive light i (without its shadow) on a surface point, specular added.
vec3 qv_PointLight(int i, vec3 position, vec3 normal, vec3 toCamera) {
    vec3 toLight = g_vLightPos[i].xyz - position;
    float d = length(toLight);
    vec3 l = toLight / max(d, 0.0001);
    float strength = g_fLightPower[i] * qv_FallOff(d, g_fLightRange[i], g_bLinearScatter[i]);
    vec3 light = g_vLightDiffuse[i].rgb * strength * max(dot(normal, l), 0.0);
    if (g_bDrawSpecular && dot(normal, l) > 0.0) {
        float shine = pow(max(dot(normal, normalize(l + toCamera)), 0.0), max(g_SpecularPower, 1.0));
        light += g_vLightDiffuse[i].rgb * strength * shine * g_SpecularCone;
    }
    return light;
}

// Negative lights take light away within their range, ambient included.
float qv_MinusLights(vec3 position) {
    float minus = 0.0;
    for (int i = 0; i < 3; ++i) {
        if (!g_bUseMinusLight[i]) continue;
        float d = distance(g_vMinusLightPos[i].xyz, position);
        minus += g_fMinusLightPower[i] * qv_FallOff(d, g_fMinusLightRange[i], true);
    }
    return minus;
}

// Ambient, the three lights with their shadow maps, and the negative lights.
vec3 qv_PointLights(vec3 position, vec3 normal, samplerCube shadow0, samplerCube shadow1, samplerCube shadow2,
                    bool soft) {
    vec3 toCamera = normalize(g_CameraPosition.xyz - position);
    vec3 light = g_AmbientLightDiffuse.rgb;
    if (g_bUseLight[0]) {
        float lit = g_bCastShadows[0] ? qv_CubeLit(shadow0, position - g_vLightPos[0].xyz, g_fLightRange[0], soft) : 1.0;
        light += lit * qv_PointLight(0, position, normal, toCamera);
    }
    if (g_bUseLight[1]) {
        float lit = g_bCastShadows[1] ? qv_CubeLit(shadow1, position - g_vLightPos[1].xyz, g_fLightRange[1], soft) : 1.0;
        light += lit * qv_PointLight(1, position, normal, toCamera);
    }
    if (g_bUseLight[2]) {
        float lit = g_bCastShadows[2] ? qv_CubeLit(shadow2, position - g_vLightPos[2].xyz, g_fLightRange[2], soft) : 1.0;
        light += lit * qv_PointLight(2, position, normal, toCamera);
    }
    return max(light + vec3(qv_MinusLights(position)), vec3(0.0));
}

// The surface colour of the lit passes: texture, detail and fog around the light.
vec4 qv_LitColour(vec4 texel, vec3 light, vec3 extra) {
    vec3 colour = texel.rgb * light + extra;
    float fog = qv_Fog(distance(qv_vWorldPos, g_CameraPosition.xyz));
    return vec4(mix(colour, g_FogColor.rgb, fog), texel.a);
}

// Where projector n's box holds the point: its uv on the projected texture and the
// point's depth in the projector's projection; false outside the box.
bool qv_ProjectorPoint(int n, out vec2 uv, out float depth) {
    vec4 p = g_mViewToLightProj[n] * qv_vViewPos;
    vec3 ndc = p.xyz / p.w;
    uv = vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
    depth = ndc.z;
    return all(lessThanEqual(abs(ndc.xy), vec2(1.0))) && ndc.z >= 0.0 && ndc.z <= 1.0;
}

// Projector n's light on the point: its texture (or white) times its power where the
// surface faces it, cut by its flat shadow map.
vec3 qv_ProjectorLight(int n, vec3 normal, sampler2D projected, sampler2D shadow) {
    vec2 uv;
    float depth;
    if (!g_bUseLight[n] || !qv_ProjectorPoint(n, uv, depth)) return vec3(0.0);
    if (bCastShadow[n] && qv_Lit(shadow, uv, depth, max(SHADOW_EPSILON[n], 0.002)) == 0.0) return vec3(0.0);
    vec3 colour = g_bUseTexture[n] ? texture(projected, uv * vec2(g_fTextureDensityX[n], g_fTextureDensityY[n])).rgb
                                   : vec3(1.0);
    return colour * g_fLightPower[n] * max(dot(normal, -g_LightDir[n].xyz), 0.0);
}

// The projectors' light on the surface, written so that the pass's blending (source
// colour times itself, plus the target) adds exactly that light.
vec4 qv_ProjectedColour(vec4 texel, vec3 light) {
    float fog = qv_Fog(distance(qv_vWorldPos, g_CameraPosition.xyz));
    return vec4(sqrt(clamp(texel.rgb * light * (1.0 - fog), 0.0, 1.0)), texel.a);
}

// The cube shadow pass: the distance from the light over its range, the range read
// back from the face's projection (far = n A / (A - 1), A = f / (f - n)), pushed back
// by the tolerances, more on surfaces seen at a slant.
float qv_CubeFar() {
    float a = length(vec3(cCubemapViewProjection[0][2], cCubemapViewProjection[1][2], cCubemapViewProjection[2][2]));
    return -cCubemapViewProjection[3][2] / max(a - 1.0, 1e-7);
}

void CubeDepthFS() {
    vec3 fromLight = qv_vWorldPos - cLightPositionWorld.xyz;
    float d = length(fromLight);
    float slope = 1.0 - abs(dot(normalize(qv_vNormal), fromLight / max(d, 0.0001)));
    float bias = (cZBias + g_fEpsilonStaly + g_fEpsilonZmienny * slope) * d / 512.0;
    qv_fragment(vec4(min((d + bias) / max(qv_CubeFar(), 0.001), 1.0), 0.0, 0.0, 1.0));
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

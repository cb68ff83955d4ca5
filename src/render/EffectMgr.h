// The effect files "fx\\*.fxc": loaded once at engine start, each kept as a record with
// the handles of a fixed table of parameters and techniques, found by name.
#pragma once

#include "platform/d3dx9/d3dx9effect.h"

// One loaded effect (HEFFECT). Every record holds the whole handle table; a handle is
// null when the effect has no parameter or technique of that name.
struct strefekt {
    // The key for FindEffect, compared without regard to case; for effects loaded by Init it is
    // the file name without its suffix.
    char name[256] = "";
    // The path given to the load that created the record.
    char path[512] = "";
    // The record holds one reference, given up in EEffectMgr::Release. Users borrow the pointer
    // and must not release it.
    ID3DXEffect* pEffect = nullptr;
    // Set from the check in LoadEffect, which rejects an effect without a valid technique, so it
    // is not null in a listed record.
    D3DXHANDLE hFirstValidTechnique = nullptr;
    // Parameters, in table order; the table names "g_vLightPos" twice.
    D3DXHANDLE g_SkyLightDir = nullptr;
    D3DXHANDLE g_SkyLightDiffuse = nullptr;
    D3DXHANDLE g_AmbientLightDiffuse = nullptr;
    D3DXHANDLE g_LightPos = nullptr;
    D3DXHANDLE g_LightDiffuse = nullptr;
    D3DXHANDLE g_LightRange = nullptr;
    D3DXHANDLE g_LightPower = nullptr;
    D3DXHANDLE g_LightView = nullptr;
    D3DXHANDLE g_fFarClip = nullptr;
    D3DXHANDLE g_Texture = nullptr;
    D3DXHANDLE g_Normal = nullptr;
    D3DXHANDLE g_Normal2 = nullptr;
    D3DXHANDLE g_Normal3 = nullptr;
    D3DXHANDLE g_NormalMask = nullptr;
    D3DXHANDLE g_Environmental = nullptr;
    D3DXHANDLE g_Detail = nullptr;
    D3DXHANDLE g_AddWaterNormal = nullptr;
    D3DXHANDLE g_mWorld = nullptr;
    D3DXHANDLE g_mView = nullptr;
    D3DXHANDLE g_mViewInv = nullptr;
    D3DXHANDLE g_mProj = nullptr;
    D3DXHANDLE g_mWorldView = nullptr;
    D3DXHANDLE g_mWorldViewProjection = nullptr;
    D3DXHANDLE g_CameraPosition = nullptr;
    D3DXHANDLE g_CameraModel = nullptr;
    D3DXHANDLE g_fDetailDensity = nullptr;
    D3DXHANDLE g_fNormalDensity = nullptr;
    D3DXHANDLE g_fDebugLights = nullptr;
    D3DXHANDLE g_WaterColor = nullptr;
    D3DXHANDLE g_SpecularPower = nullptr;
    D3DXHANDLE g_SpecularCone = nullptr;
    D3DXHANDLE g_FogColor = nullptr;
    D3DXHANDLE g_FogFar = nullptr;
    D3DXHANDLE g_FogNear = nullptr;
    // Several parameters have near twins under other names, such as g_bUseSkyLight below, or
    // g_bCastShadows and bCastShadow. Each is looked up by its own name, so an effect that
    // declares one of a pair leaves the other null; use the field whose name the effect declares.
    D3DXHANDLE g_UseSkyLight = nullptr;
    D3DXHANDLE g_vLightDir = nullptr;
    D3DXHANDLE g_vLightPos = nullptr;
    D3DXHANDLE g_fCosTheta = nullptr;
    D3DXHANDLE SHADOW_EPSILON = nullptr;
    D3DXHANDLE SMAP_SIZE = nullptr;
    D3DXHANDLE SMAP_SIZE1 = nullptr;
    D3DXHANDLE g_txLight = nullptr;
    D3DXHANDLE g_txShadow = nullptr;
    D3DXHANDLE g_mViewToLightProj = nullptr;
    D3DXHANDLE mWorldMatrixArray = nullptr;
    D3DXHANDLE CurNumBones = nullptr;
    D3DXHANDLE g_bDrawSpecular = nullptr;
    D3DXHANDLE g_fTextureDensity = nullptr;
    D3DXHANDLE g_bDrawTransparent = nullptr;
    D3DXHANDLE g_bDrawTranslucent = nullptr;
    D3DXHANDLE g_bUseSkyLight = nullptr;
    D3DXHANDLE g_bBoss1 = nullptr;
    D3DXHANDLE g_bAddWater = nullptr;
    D3DXHANDLE g_bFullyBrightINM = nullptr;
    D3DXHANDLE g_bDrawDetail = nullptr;
    D3DXHANDLE g_bDetailAsNormal = nullptr;
    D3DXHANDLE g_fBumpHeight = nullptr;
    D3DXHANDLE g_fFresnelCoef = nullptr;
    D3DXHANDLE g_bUseLight = nullptr;
    // Filled from the second "g_vLightPos" row, so it equals g_vLightPos above; setting either one
    // changes the same parameter.
    D3DXHANDLE g_vLightPosSecond = nullptr;
    D3DXHANDLE g_fLightRange = nullptr;
    D3DXHANDLE g_vLightDiffuse = nullptr;
    D3DXHANDLE g_fLightPower = nullptr;
    D3DXHANDLE g_bCastShadows = nullptr;
    D3DXHANDLE g_bUseMinusLight = nullptr;
    D3DXHANDLE g_vMinusLightPos = nullptr;
    D3DXHANDLE g_fMinusLightRange = nullptr;
    D3DXHANDLE g_fMinusLightPower = nullptr;
    D3DXHANDLE g_bLinearScatter = nullptr;
    D3DXHANDLE cShadowResolution = nullptr;
    D3DXHANDLE cWorld = nullptr;
    D3DXHANDLE cWorldIT = nullptr;
    D3DXHANDLE g_fTextureDensityX = nullptr;
    D3DXHANDLE g_fTextureDensityY = nullptr;
    D3DXHANDLE g_bUseTexture = nullptr;
    D3DXHANDLE g_LightDir = nullptr;
    D3DXHANDLE bCastShadow = nullptr;
    D3DXHANDLE g_tMultitextureR = nullptr;
    D3DXHANDLE g_tMultitextureRNormal = nullptr;
    D3DXHANDLE g_fMultitextureDensityR = nullptr;
    D3DXHANDLE g_tMultitextureG = nullptr;
    D3DXHANDLE g_tMultitextureGNormal = nullptr;
    D3DXHANDLE g_fMultitextureDensityG = nullptr;
    D3DXHANDLE g_tMultitextureB = nullptr;
    D3DXHANDLE g_tMultitextureBNormal = nullptr;
    D3DXHANDLE g_fMultitextureDensityB = nullptr;
    // Techniques.
    D3DXHANDLE RenderSkinMesh = nullptr;
    // Technique handles go to SetTechnique, not to the parameter setters. Test for null before
    // choosing one that not every effect declares.
    D3DXHANDLE RenderSkinMeshSpecular = nullptr;
    D3DXHANDLE RenderSkinMeshT = nullptr;
    D3DXHANDLE RenderSkinMeshSpecularT = nullptr;
    D3DXHANDLE RenderScene = nullptr;
    D3DXHANDLE RenderSceneDisplace = nullptr;
    D3DXHANDLE RenderSceneBase = nullptr;
    D3DXHANDLE RenderSceneBaseT = nullptr;
    D3DXHANDLE RenderSceneAmbientWater = nullptr;
    // Toward newer records: null at the head, and set when a later load is linked in front.
    strefekt* prev = nullptr;
    // Toward older records, null at the first one loaded. FindEffect and the device calls walk
    // this way.
    strefekt* next = nullptr;
};
typedef strefekt* HEFFECT;

// Owns the records and their effects. Init needs the device, OnLostDevice and OnResetDevice go
// before and after its reset, and Release must come before the device itself is released.
class EEffectMgr {
public:
    // Frees no records: that is the work of Release, which has to be called explicitly while the
    // device still exists.
    virtual ~EEffectMgr() = default;

    // Names already loaded are kept as they are, so a further call adds only files whose names are
    // new and does not reload changed ones.
    void Init();
    strefekt* FindEffect(const char* name);
    // Returns the existing record when the name is known, and null when the effect can't be
    // created or has no valid technique.
    strefekt* LoadEffect(const char* name, const char* path);
    // Works on the newest effect, m_pFirst, and leaves *out alone when none is loaded.
    void AddEffectParam(D3DXHANDLE* out, const char* name);
    void OnLostDevice();
    void OnResetDevice();
    void Release();
    // Effects live from engine start to shutdown: nothing to do per world.
    void OnExitWorld() {}
    void OnEnterWorld() {}

    // Both the head of the list and the implied target of AddEffectParam, so a record must be
    // linked here before its handles are filled.
    strefekt* m_pFirst = nullptr; // newest first

private:
    // Called once per record, from LoadEffect, after linking and after pEffect is set.
    void FillHandles(strefekt* effect);
};

extern EEffectMgr EffectMgr;

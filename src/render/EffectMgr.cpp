/*
 * Compiles the effect files of the fx directory through D3DX and keeps each as a record in a
 * linked list that the global EffectMgr owns. Init derives a name from each file and passes it to
 * LoadEffect, which creates the effect, checks that the device can run one of its techniques,
 * links the record and fills its handles from the two tables. Drawing code then finds records by
 * name and uses the stored handles instead of looking parameters up by string. The device must
 * exist before Init; the lost and reset calls go around a device reset, and Release ends the life
 * of every record and handle.
 */
#include "render/EffectMgr.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/Helpers.h"
#include "platform/win/paths.h"

EEffectMgr EffectMgr;

namespace {

// The tag under which records are counted; LoadEffect and Release must use the same one for the
// count to return to its start.
constexpr const char* kEffectAllocation = "efekt";

// Pairs a name in the effect file with the record field that receives its handle, so that
// FillHandles can be a plain loop.
struct EffectHandleName {
    const char* name;
    D3DXHANDLE strefekt::*field;
};

// A new parameter needs a field in strefekt and a row here; a field without a row stays null. The
// strings must match the effect source exactly, while the field may be called otherwise:
// "g_vLightPos" fills both g_vLightPos and g_vLightPosSecond with the same handle.
const EffectHandleName kEffectParamHandles[] = {
    {"g_SkyLightDir", &strefekt::g_SkyLightDir},
    {"g_SkyLightDiffuse", &strefekt::g_SkyLightDiffuse},
    {"g_AmbientLightDiffuse", &strefekt::g_AmbientLightDiffuse},
    {"g_LightPos", &strefekt::g_LightPos},
    {"g_LightDiffuse", &strefekt::g_LightDiffuse},
    {"g_LightRange", &strefekt::g_LightRange},
    {"g_LightPower", &strefekt::g_LightPower},
    {"g_LightView", &strefekt::g_LightView},
    {"g_fFarClip", &strefekt::g_fFarClip},
    {"g_Texture", &strefekt::g_Texture},
    {"g_Normal", &strefekt::g_Normal},
    {"g_Normal2", &strefekt::g_Normal2},
    {"g_Normal3", &strefekt::g_Normal3},
    {"g_NormalMask", &strefekt::g_NormalMask},
    {"g_Environmental", &strefekt::g_Environmental},
    {"g_Detail", &strefekt::g_Detail},
    {"g_AddWaterNormal", &strefekt::g_AddWaterNormal},
    {"g_mWorld", &strefekt::g_mWorld},
    {"g_mView", &strefekt::g_mView},
    {"g_mViewInv", &strefekt::g_mViewInv},
    {"g_mProj", &strefekt::g_mProj},
    {"g_mWorldView", &strefekt::g_mWorldView},
    {"g_mWorldViewProjection", &strefekt::g_mWorldViewProjection},
    {"g_CameraPosition", &strefekt::g_CameraPosition},
    {"g_CameraModel", &strefekt::g_CameraModel},
    {"g_fDetailDensity", &strefekt::g_fDetailDensity},
    {"g_fNormalDensity", &strefekt::g_fNormalDensity},
    {"g_fDebugLights", &strefekt::g_fDebugLights},
    {"g_WaterColor", &strefekt::g_WaterColor},
    {"g_SpecularPower", &strefekt::g_SpecularPower},
    {"g_SpecularCone", &strefekt::g_SpecularCone},
    {"g_FogColor", &strefekt::g_FogColor},
    {"g_FogFar", &strefekt::g_FogFar},
    {"g_FogNear", &strefekt::g_FogNear},
    {"g_UseSkyLight", &strefekt::g_UseSkyLight},
    {"g_vLightDir", &strefekt::g_vLightDir},
    {"g_vLightPos", &strefekt::g_vLightPos},
    {"g_fCosTheta", &strefekt::g_fCosTheta},
    {"SHADOW_EPSILON", &strefekt::SHADOW_EPSILON},
    {"SMAP_SIZE", &strefekt::SMAP_SIZE},
    {"SMAP_SIZE1", &strefekt::SMAP_SIZE1},
    {"g_txLight", &strefekt::g_txLight},
    {"g_txShadow", &strefekt::g_txShadow},
    {"g_mViewToLightProj", &strefekt::g_mViewToLightProj},
    {"mWorldMatrixArray", &strefekt::mWorldMatrixArray},
    {"CurNumBones", &strefekt::CurNumBones},
    {"g_bDrawSpecular", &strefekt::g_bDrawSpecular},
    {"g_fTextureDensity", &strefekt::g_fTextureDensity},
    {"g_bDrawTransparent", &strefekt::g_bDrawTransparent},
    {"g_bDrawTranslucent", &strefekt::g_bDrawTranslucent},
    {"g_bUseSkyLight", &strefekt::g_bUseSkyLight},
    {"g_bBoss1", &strefekt::g_bBoss1},
    {"g_bAddWater", &strefekt::g_bAddWater},
    {"g_bFullyBrightINM", &strefekt::g_bFullyBrightINM},
    {"g_bDrawDetail", &strefekt::g_bDrawDetail},
    {"g_bDetailAsNormal", &strefekt::g_bDetailAsNormal},
    {"g_fBumpHeight", &strefekt::g_fBumpHeight},
    {"g_fFresnelCoef", &strefekt::g_fFresnelCoef},
    {"g_bUseLight", &strefekt::g_bUseLight},
    {"g_vLightPos", &strefekt::g_vLightPosSecond},
    {"g_fLightRange", &strefekt::g_fLightRange},
    {"g_vLightDiffuse", &strefekt::g_vLightDiffuse},
    {"g_fLightPower", &strefekt::g_fLightPower},
    {"g_bCastShadows", &strefekt::g_bCastShadows},
    {"g_bUseMinusLight", &strefekt::g_bUseMinusLight},
    {"g_vMinusLightPos", &strefekt::g_vMinusLightPos},
    {"g_fMinusLightRange", &strefekt::g_fMinusLightRange},
    {"g_fMinusLightPower", &strefekt::g_fMinusLightPower},
    {"g_bLinearScatter", &strefekt::g_bLinearScatter},
    {"cShadowResolution", &strefekt::cShadowResolution},
    {"cWorld", &strefekt::cWorld},
    {"cWorldIT", &strefekt::cWorldIT},
    {"g_fTextureDensityX", &strefekt::g_fTextureDensityX},
    {"g_fTextureDensityY", &strefekt::g_fTextureDensityY},
    {"g_bUseTexture", &strefekt::g_bUseTexture},
    {"g_LightDir", &strefekt::g_LightDir},
    {"bCastShadow", &strefekt::bCastShadow},
    {"g_tMultitextureR", &strefekt::g_tMultitextureR},
    {"g_tMultitextureRNormal", &strefekt::g_tMultitextureRNormal},
    {"g_fMultitextureDensityR", &strefekt::g_fMultitextureDensityR},
    {"g_tMultitextureG", &strefekt::g_tMultitextureG},
    {"g_tMultitextureGNormal", &strefekt::g_tMultitextureGNormal},
    {"g_fMultitextureDensityG", &strefekt::g_fMultitextureDensityG},
    {"g_tMultitextureB", &strefekt::g_tMultitextureB},
    {"g_tMultitextureBNormal", &strefekt::g_tMultitextureBNormal},
    {"g_fMultitextureDensityB", &strefekt::g_fMultitextureDensityB}};

// Kept apart from the parameters because these names are looked up with GetTechniqueByName.
const EffectHandleName kEffectTechniqueHandles[] = {
    {"RenderSkinMesh", &strefekt::RenderSkinMesh},
    {"RenderSkinMeshSpecular", &strefekt::RenderSkinMeshSpecular},
    {"RenderSkinMeshT", &strefekt::RenderSkinMeshT},
    {"RenderSkinMeshSpecularT", &strefekt::RenderSkinMeshSpecularT},
    {"RenderScene", &strefekt::RenderScene},
    {"RenderSceneDisplace", &strefekt::RenderSceneDisplace},
    {"RenderSceneBase", &strefekt::RenderSceneBase},
    {"RenderSceneBaseT", &strefekt::RenderSceneBaseT},
    {"RenderSceneAmbientWater", &strefekt::RenderSceneAmbientWater}};

// Other codes give "UNKNOWN"; the caller prints the number beside the name, so they can still be
// told apart.
const char* CreateErrorName(HRESULT hr) {
    if (hr == D3DERR_INVALIDCALL) return "D3DERR_INVALIDCALL";
    if (hr == D3DXERR_INVALIDDATA) return "D3DXERR_INVALIDDATA";
    return "UNKNOWN";
}

// The effect name of a file name: "ambient.fxc" gives "ambient". Null for names of four
// characters or fewer.
bool EffectNameOfFile(const char* file, char* name, size_t size) {
    size_t length = strlen(file);
    if (length <= 4) return false;
    CopyStr(name, size, file);
    // Measured again on the copy, because the suffix is cut there and not in the file name.
    length = strlen(name);
    // Tries a suffix of two letters, then one of three. "water.fx" has its dot at 8 - 3 = 5 and
    // becomes "water"; "ambient.fxc" has it at 11 - 4 = 7. The length is reduced along with the
    // cut so that the second test looks at the shortened name.
    if (length >= 3 && name[length - 3] == '.') name[length -= 3] = '\0';
    if (length >= 4 && name[length - 4] == '.') name[length - 4] = '\0';
    return true;
}

// The first line of a create error's text, printed under the create error line.
void PrintFirstErrorLine(ID3DXBuffer* errors) {
    // D3DX may hand back no buffer at all, for example when the file can't be opened.
    if (!errors || errors->GetBufferSize() == 0) return;
    char line[512];
    CopyStr(line, sizeof line, static_cast<const char*>(errors->GetBufferPointer()));
    // strcspn gives the index of the first line break, or of the end when there is none, so the
    // write stays inside the text.
    line[strcspn(line, "\r\n")] = '\0';
    if (line[0]) Console.Print(line);
}

} // namespace

// Loads what the directory holds. A file that fails is reported by LoadEffect and the loop goes
// on, so one broken effect leaves the others usable; callers find out when FindEffect returns
// null.
void EEffectMgr::Init() {
    for (const qvplat::DirEntry& entry : qvplat::ListDirectory("fx\\*.fxc")) {
        // Skips subdirectories and names that begin with a dot.
        if (entry.isDirectory || entry.name[0] == '.') continue;
        char name[256];
        if (!EffectNameOfFile(entry.name.c_str(), name, sizeof name)) continue;
        char path[512];
        std::snprintf(path, sizeof path, "%s\\%s", "fx", entry.name.c_str());
        LoadEffect(name, path);
    }
}

// A linear search that ignores case. Null means that no effect of that name was loaded, or that
// the name itself was null.
strefekt* EEffectMgr::FindEffect(const char* name) {
    if (!name) return nullptr;
    for (strefekt* effect = m_pFirst; effect; effect = effect->next)
        if (strcasecmp(effect->name, name) == 0) return effect;
    return nullptr;
}

// Returns a record that the manager keeps owning, or null on failure. Nothing is linked until both
// the creation and the technique check have passed, so the list holds only usable effects.
strefekt* EEffectMgr::LoadEffect(const char* name, const char* path) {
    // The name alone decides: a second call with the same name and another path gets the first
    // record, and the new path is not read.
    if (strefekt* loaded = FindEffect(name)) return loaded;
    if (!path || strlen(path) < 4) return nullptr;
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    // The effect is created as not cloneable, so code that uses pEffect can't call CloneEffect on
    // it.
    HRESULT hr = D3DXCreateEffectFromFileA(g_pD3DInterface, path, nullptr, nullptr,
                                           D3DXSHADER_OPTIMIZATION_LEVEL3 | D3DXFX_NOT_CLONEABLE, nullptr, &effect,
                                           &errors);
    if (FAILED(hr)) {
        // The low 16 bits are the code part of the HRESULT: D3DERR_INVALIDCALL, 0x8876086C, prints
        // as 2156.
        Console.Printf("effect %s (%s) create error %s (%i)!", name, path, CreateErrorName(hr), int(hr & 0xFFFF));
        PrintFirstErrorLine(errors);
        if (errors) errors->Release();
        return nullptr;
    }
    // The buffer can also be filled on success, with compiler warnings, so it is released on this
    // path too.
    if (errors) errors->Release();
    D3DXHANDLE technique = nullptr;
    // A null start asks for the first technique that validates on this device. An effect can
    // compile and still have none; no record owns it yet, so it has to be released here.
    if (FAILED(effect->FindNextValidTechnique(nullptr, &technique))) {
        Console.Printf("effect %s - no valid technique!", path);
        effect->Release();
        return nullptr;
    }
    auto* record = new strefekt;
    Debug.AddAllocation(kEffectAllocation);
    // The new record goes to the head of the list. This must come before FillHandles, because
    // AddEffectParam reads the effect of m_pFirst.
    record->next = m_pFirst;
    if (m_pFirst) m_pFirst->prev = record;
    m_pFirst = record;
    CopyStr(record->name, sizeof record->name, name);
    CopyStr(record->path, sizeof record->path, path);
    record->pEffect = effect;
    record->hFirstValidTechnique = technique;
    FillHandles(record);
    return record;
}

// Expects the record to be the head of the list with pEffect already set. The handles belong to
// that effect and end with it, so they must not be used with another record's effect.
void EEffectMgr::FillHandles(strefekt* record) {
    AddEffectParam(&record->g_fFarClip, "g_fFarClip");
    AddEffectParam(&record->g_SkyLightDir, "g_SkyLightDir");
    // A name that the effect lacks gives null, which is normal: the table covers the parameters of
    // all effects together.
    for (const EffectHandleName& entry : kEffectParamHandles)
        record->*entry.field = record->pEffect->GetParameterByName(nullptr, entry.name);
    for (const EffectHandleName& entry : kEffectTechniqueHandles)
        record->*entry.field = record->pEffect->GetTechniqueByName(entry.name);
}

// Looks the name up in the most recently loaded effect, not in one the caller picks, so it suits
// calls made right after a load.
void EEffectMgr::AddEffectParam(D3DXHANDLE* out, const char* name) {
    if (!out || !name) {
        Console.Print("AddEffectParam: one of params is NULL");
        return;
    }
    // With nothing loaded, *out keeps the value it had.
    if (!m_pFirst || !m_pFirst->pEffect) return;
    *out = m_pFirst->pEffect->GetParameterByName(nullptr, name);
}

// Has to run before the device is reset: D3DX effects can hold device state that would make the
// reset fail.
void EEffectMgr::OnLostDevice() {
    for (strefekt* effect = m_pFirst; effect; effect = effect->next)
        if (effect->pEffect) effect->pEffect->OnLostDevice();
}

// Runs after a successful reset. Handles stay valid across it, so they are not fetched again.
void EEffectMgr::OnResetDevice() {
    for (strefekt* effect = m_pFirst; effect; effect = effect->next)
        if (effect->pEffect) effect->pEffect->OnResetDevice();
}

// Each effect is released with its record: effects hold a reference on the device, which
// is released after this at shutdown.
void EEffectMgr::Release() {
    // The head moves on before the record is deleted, since next can't be read afterwards. The
    // list ends empty, so a second call does nothing. Any strefekt pointer or handle kept
    // elsewhere is invalid from here on.
    while (strefekt* effect = m_pFirst) {
        m_pFirst = effect->next;
        if (effect->pEffect) effect->pEffect->Release();
        delete effect;
        Debug.RemoveAllocation(kEffectAllocation);
    }
}

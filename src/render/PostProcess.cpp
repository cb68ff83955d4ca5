// Post-processing resources: creation with the pixel-shader check, the effect's handles
// and converted kernels, the render targets and their release, and the targets the
// renderer's depth and black-and-white passes draw into.
#include "render/PostProcess.h"

#include <memory>
#include <new>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/Settings.h"
#include "game/MainGame.h"
#include "render/DeviceObjects.h"
#include "render/EffectMgr.h"
#include "render/Renderer.h"

// Prepares what the post-processing chain draws with and switches the renderer's depth,
// ambient-occlusion depth and black-and-white passes into its off-screen targets. Create checks
// pixel shader 2.0, makes the vertex declaration and calls CreateResources, which borrows the
// "dof" effect, looks up its handles and creates the targets; the kernels are converted last,
// since they need the effect. Release drops the targets but keeps m_bCreated, so the chain can
// build them again, while Destroy ends the whole state. A Begin call for a pass either redirects
// the device and keeps the old surfaces, or masks colour writes. Its End call must follow, and
// tells the two cases apart by the saved pointer.
EPostProcess PostProcess;

namespace {

constexpr DWORD kVideoMemoryCategory = 1;
constexpr DWORD kClearWhite = 0xFFFFFFFF;
constexpr DWORD kClearBlack = 0x00000000;

// Points of the depth-of-field filter, in pixels of a unit disc.
constexpr float kFilterTapPoints[EPostProcess::kFilterTaps][2] = {
    {-0.326212f, -0.405805f}, {-0.840144f, -0.07358f}, {-0.695914f, 0.457137f}, {-0.203345f, 0.620716f},
    {0.96234f, -0.194983f},   {0.473434f, -0.480026f}, {0.519456f, 0.767022f},  {0.185461f, -0.893124f},
    {0.507431f, 0.064425f},   {0.89642f, 0.412458f},   {-0.32194f, -0.932615f}, {-0.791559f, -0.597705f},
};

// Must match PostVertex: four floats of position fill bytes 0 to 15 and the two texture
// coordinates start at byte 16, giving the 24-byte stride used for drawing.
const D3DVERTEXELEMENT9 kPostDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// One step of the creation sequence: false ends it, with the step's message when the
// call failed and silently when it succeeded without an object.
bool Made(HRESULT result, const void* object, const char* message, int index = -1) {
    // An index of zero or more goes to the console with the message, so two targets that share one
    // text can be told apart, as the two bloom textures do.
    if (FAILED(result)) {
        if (index < 0)
            Console.Print(message);
        else
            Console.PrintIntD(message, index);
        return false;
    }
    return object != nullptr;
}

bool MakeTarget(UINT width, UINT height, D3DFORMAT format, IDirect3DTexture9** texture, IDirect3DSurface9** surface,
                const char* textureMessage, const char* surfaceMessage, int index = -1) {
    // The result is stored before the pointer is tested. Passing the call and *texture to Made in
    // one argument list would leave their evaluation order open, and the pointer could be read
    // before it was filled.
    const HRESULT made =
        g_pD3DInterface->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, texture, nullptr);
    if (!Made(made, *texture, textureMessage, index)) return false;
    // GetSurfaceLevel adds a reference, so texture and surface are released separately. If this
    // step fails the texture stays in its member until Release frees it.
    const HRESULT taken = (*texture)->GetSurfaceLevel(0, surface);
    return Made(taken, *surface, surfaceMessage);
}

bool MakeDepth(UINT width, UINT height, IDirect3DSurface9** surface, const char* message) {
    // No multisampling, to agree with the plain render targets it is paired with. TRUE allows the
    // contents to be discarded when another depth surface is set, so a pass has to clear this one
    // after binding it; both passes that use such a surface do.
    const HRESULT made = g_pD3DInterface->CreateDepthStencilSurface(width, height, TargetDepthFormat(),
                                                                    D3DMULTISAMPLE_NONE, 0, TRUE, surface, nullptr);
    return Made(made, *surface, message);
}

// Saves render target 0 (and the depth-stencil surface when asked) and sets the given.
void Redirect(IDirect3DSurface9* target, IDirect3DSurface9** savedTarget, IDirect3DSurface9* depth = nullptr,
              IDirect3DSurface9** savedDepth = nullptr) {
    // The getters add a reference to the surfaces they return; Restore gives those references
    // back. Calling this twice with the same saved pointer and no Restore between would overwrite
    // the first reference. Setting target 0 also resets the viewport to the whole new target, so a
    // clear that follows covers it fully.
    IDirect3DDevice9* device = g_pD3DInterface;
    device->GetRenderTarget(0, savedTarget);
    if (savedDepth) device->GetDepthStencilSurface(savedDepth);
    device->SetRenderTarget(0, target);
    if (savedDepth) device->SetDepthStencilSurface(depth);
}

void Restore(IDirect3DSurface9** savedTarget, IDirect3DSurface9** savedDepth = nullptr) {
    // Puts back what Redirect saved and drops the references. Without savedDepth the bound depth
    // surface is left alone, which matches a Redirect that did not replace it. A null saved depth
    // is still set, because that means no depth surface was bound before.
    IDirect3DDevice9* device = g_pD3DInterface;
    if (*savedTarget) device->SetRenderTarget(0, *savedTarget);
    ReleaseAndNull(*savedTarget);
    if (!savedDepth) return;
    device->SetDepthStencilSurface(*savedDepth);
    ReleaseAndNull(*savedDepth);
}

void ClearAll(DWORD colour) {
    // Clears whichever depth-stencil surface is bound at the time. For the plain depth pass that
    // is the surface the device already had, since that pass redirects only the colour target.
    g_pD3DInterface->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, colour, 1.0f, 0);
}

// Without its target a pass meant for one draws nowhere, rather than over the scene.
void WriteColour(bool on) {
    // 0xF sets the four channel bits, red 1, green 2, blue 4 and alpha 8; 0 masks them all while
    // depth writes go on as before.
    g_pD3DInterface->SetRenderState(D3DRS_COLORWRITEENABLE, on ? 0xF : 0);
}

DWORD ChannelByte(float c) {
    // Expects 0 to 1 and cuts off the fraction: 0.75 gives 191.25, stored as 191. A value above 1
    // wraps instead of saturating, for example 1.01 gives 257 and keeps 1.
    return DWORD(c * 255.0f) & 0xFF;
}

} // namespace

EPostProcess::EPostProcess() = default;

bool EPostProcess::Live() const {
    // The frame threshold keeps the passes off until the level's frame counter reaches 151. The
    // Begin functions ask this again at each call, so a change of the wire-frame setting takes
    // effect without recreating anything.
    return m_bCreated && MainGame.dwLevelFrameCounter >= kFirstLevelFrame && !g_Settings.WireFrame;
}

void EPostProcess::Create() {
    // With the setting off nothing is touched, and m_bCreated keeps its value.
    if (!g_Settings.bPostProcess) return;
    m_bScriptedMotionBlur = 0;
    m_bMonochrome = 0;
    IDirect3DDevice9* device = g_pD3DInterface;
    if (!device) return;
    D3DCAPS9 caps{};
    device->GetDeviceCaps(&caps);
    if (caps.PixelShaderVersion < D3DPS_VERSION(2, 0)) {
        Console.Print("EPostProcess::Create error - PS 2.0 not supported!");
        return;
    }
    // An existing declaration is reused, so a repeated Create does not lose a reference to it.
    if (!m_pDecl && FAILED(device->CreateVertexDeclaration(kPostDeclaration, &m_pDecl))) return;
    CreateResources();
    // CreateResources reports nothing back, so its outcome is read from the members. MotionBlurTex
    // is the last texture in the creation order; when it exists, the earlier steps succeeded. On
    // this exit, targets already made stay until Release.
    if (!TargetTex || !TargetSurf || !MotionBlurTex) return;
    // The divisor is the scale of the target a kernel samples from: 4 for the two directional
    // kernels and 2 for the other.
    SetPixelToTexel("ConvertPixelsToTexelsH", 4);
    SetPixelToTexel("ConvertPixelsToTexelsV", 4);
    SetPixelToTexel("ConvertPixelsToTexels", 2);
    m_bMainReady = 0;
    m_bDepthCleared = 0;
    m_bCreated = 1;
}

void EPostProcess::SetPixelToTexel(const char* annotation, DWORD divisor) {
    if (!m_pEffect || divisor == 0) return;
    // The division is done in whole numbers before the conversion to float. A 1366-pixel screen
    // with divisor 4 gives 341, not 341.5.
    const float unitX = float(DWORD(g_Settings.screenwidth) / divisor);
    const float unitY = float(DWORD(g_Settings.screenheight) / divisor);
    for (UINT i = 0;; ++i) {
        // Walks the top-level parameters by index; the null handle past the last one ends the
        // loop. Parameters without the annotation, or whose source cannot be found, are skipped.
        D3DXHANDLE parameter = m_pEffect->GetParameter(nullptr, i);
        if (!parameter) return;
        D3DXHANDLE note = m_pEffect->GetAnnotationByName(parameter, annotation);
        LPCSTR sourceName = nullptr;
        if (!note || FAILED(m_pEffect->GetString(note, &sourceName)) || !sourceName) continue;
        D3DXHANDLE source = m_pEffect->GetParameterByName(nullptr, sourceName);
        D3DXPARAMETER_DESC desc{};
        if (!source || FAILED(m_pEffect->GetParameterDesc(source, &desc))) continue;
        // Eight bytes is one element of two floats, so a kernel of 13 such offsets occupies 104
        // bytes and gives 13 here. The D3DX calls widen the elements to four-component vectors,
        // hence the different array type.
        const UINT count = desc.Bytes / 8;
        std::unique_ptr<D3DXVECTOR4[]> kernel(new (std::nothrow) D3DXVECTOR4[count]);
        if (!kernel) return;
        m_pEffect->GetVectorArray(source, kernel.get(), count);
        for (UINT k = 0; k < count; ++k) {
            // Turns a pixel offset into a texture-coordinate offset: on a 1024-pixel-wide screen
            // with divisor 4, an x of 2 becomes 2 / 256 = 0.0078125. The result goes to the
            // annotated parameter, so a separate source keeps its pixel values and the conversion
            // can be repeated.
            kernel[k].x /= unitX;
            kernel[k].y /= unitY;
        }
        m_pEffect->SetVectorArray(parameter, kernel.get(), count);
    }
}

void EPostProcess::LookUpHandles() {
    // Handles belong to the effect they were asked from, so this has to run again whenever
    // m_pEffect is set. A name the effect lacks leaves a null handle.
    ID3DXEffect* e = m_pEffect;
    auto param = [e](const char* name) { return e->GetParameterByName(nullptr, name); };
    auto technique = [e](const char* name) { return e->GetTechniqueByName(name); };
    m_Handles.g_fBloomCone = param("g_fBloomCone");
    m_Handles.g_fBloomPower = param("g_fBloomPower");
    m_Handles.DownFilter = technique("DownFilter");
    m_Handles.tSceneColor = param("tSceneColor");
    m_Handles.tBW = param("tBW");
    m_Handles.BloomHorizontal = technique("BloomHorizontal");
    m_Handles.BloomVertical = technique("BloomVertical");
    m_Handles.Combine = technique("Combine");
    m_Handles.tBloomBlur = param("tBloomBlur");
    m_Handles.MotionBlur = technique("MotionBlur");
    m_Handles.fMotionBlurCoef = param("fMotionBlurCoef");
    m_Handles.ToScreen = technique("ToScreen");
    m_Handles.FilterDoF = technique("FilterDoF");
    m_Handles.tBlurDepth = param("tBlurDepth");
    m_Handles.maxCoC = param("maxCoC");
    m_Handles.viewportScale = param("viewportScale");
    m_Handles.viewportBias = param("viewportBias");
    m_Handles.filterTaps = param("filterTaps");
}

void EPostProcess::FillScreenQuad() {
    // Direct3D 9 places pixel centres on whole coordinates but texel centres on halves. Shifting
    // the quad by half a pixel lines them up, so a same-size pass copies texels without blurring:
    // at 1024 wide it runs from -0.5 to 1023.5. The corners are in strip order: bottom-left,
    // bottom-right, top-left, top-right.
    const float right = float(m_nWidth) - 0.5f, bottom = float(m_nHeight) - 0.5f;
    m_ScreenQuad[0] = {-0.5f, bottom, 0.0f, 1.0f, 0.0f, 1.0f};
    m_ScreenQuad[1] = {right, bottom, 0.0f, 1.0f, 1.0f, 1.0f};
    m_ScreenQuad[2] = {-0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f};
    m_ScreenQuad[3] = {right, -0.5f, 0.0f, 1.0f, 1.0f, 0.0f};
}

void EPostProcess::CreateResources() {
    // Called from Create and again from Render once the targets are gone, so it repeats the
    // setting and device checks itself.
    if (!g_Settings.bPostProcess || !g_pD3DInterface) return;
    m_nWidth = DWORD(g_Settings.screenwidth);
    m_nHeight = DWORD(g_Settings.screenheight);
    m_pNoiseTexture = Renderer.GetTexture(Renderer.CreateTexture(kNoiseTexture, false, 0, false));
    strefekt* record = EffectMgr.FindEffect("dof");
    // Leaves before the video-memory measurement begins, which keeps its begin and end calls
    // paired.
    if (!record || !record->pEffect) return;
    // Borrowed from the record: Destroy forgets this pointer without releasing it.
    m_pEffect = record->pEffect;
    LookUpHandles();
    const float width = float(m_nWidth), height = float(m_nHeight);
    D3DXVECTOR4 taps[kFilterTaps];
    for (int i = 0; i < kFilterTaps; ++i)
        taps[i] = D3DXVECTOR4(kFilterTapPoints[i][0] / width, kFilterTapPoints[i][1] / height, 0.0f, 0.0f);
    m_pEffect->SetVectorArray(m_Handles.filterTaps, taps, kFilterTaps);
    // Applied as position * scale + bias, these turn target pixels into clip space: at 1024 wide,
    // x 0 gives -1 and x 1024 gives 1, while y is flipped because pixel rows grow downwards. The
    // result is relative to the target, so the full-size quad also covers the half-size ones.
    const D3DXVECTOR4 scale(2.0f / width, -2.0f / height, 1.0f, 1.0f), bias(-1.0f, 1.0f, 0.0f, 0.0f);
    m_pEffect->SetVector(m_Handles.viewportScale, &scale);
    m_pEffect->SetVector(m_Handles.viewportBias, &bias);
    FillScreenQuad();
    Debug.BeginVideoMemoryMeasure(kVideoMemoryCategory);
    CreateTargets();
    Debug.EndVideoMemoryMeasure();
}

bool EPostProcess::CreateTargets() {
    const UINT w = m_nWidth, h = m_nHeight, halfW = w / 2, halfH = h / 2;
    // The && chain stops at the first failure and leaves the later members null. Both half-size
    // depth surfaces have the same size as the colour target they serve, because a depth surface
    // may not be smaller than its target. MotionBlurTex stays last, since Create and Render take
    // it as the sign that the set is complete.
    return MakeTarget(w, h, D3DFMT_A8R8G8B8, &MainTex, &MainSurf, "PostProcess: Failed creating MainTex",
                      "PostProcess: Failed creating MainSurf") &&
           MakeTarget(halfW, halfH, D3DFMT_A8R8G8B8, &BWTex, &BWSurf, "PostProcess: Failed creating BWTex",
                      "PostProcess: Failed creating BWSurf") &&
           MakeDepth(halfW, halfH, &m_pBWDepth, "Failed to create BW Depth Stencil") &&
           MakeTarget(w, h, D3DFMT_G16R16F, &DepthTex, &DepthSurf, "PostProcess: Failed creating DepthTex",
                      "PostProcess: Failed creating DepthSurf") &&
           MakeTarget(halfW, halfH, D3DFMT_A16B16G16R16F, &AODepthTex, &AODepthSurf,
                      "PostProcess: Failed creating AODepthTex", "PostProcess: Failed creating AODepthSurf") &&
           MakeDepth(halfW, halfH, &m_pAODepth, "Failed to create AO Depth Stencil") &&
           MakeTarget(w, h, D3DFMT_A8R8G8B8, &TargetTex, &TargetSurf, "PostProcess: Failed creating TargetTex",
                      "PostProcess: Failed creating TargetSurf") &&
           MakeTarget(halfW, halfH, D3DFMT_A8R8G8B8, &BloomTex[0], &BloomSurf[0],
                      "PostProcess: Failed creating BloomTex", "PostProcess: Failed creating BloomSurf", 0) &&
           MakeTarget(halfW, halfH, D3DFMT_A8R8G8B8, &BloomTex[1], &BloomSurf[1],
                      "PostProcess: Failed creating BloomTex", "PostProcess: Failed creating BloomSurf", 1) &&
           MakeTarget(w, h, D3DFMT_A8R8G8B8, &BloomTex2, &BloomSurf2, "PostProcess: Failed creating BloomTex2",
                      "PostProcess: Failed creating BloomSurf2") &&
           MakeTarget(halfW, halfH, D3DFMT_A8R8G8B8, &MotionBlurTex, &MotionBlurSurf,
                      "PostProcess: Failed creating MotionBlurTex", "PostProcess: Failed creating MotionBlurSurf");
}

void EPostProcess::Release() {
    // The targets are in the default pool and must be gone before the device can be reset;
    // surfaces still saved by an unfinished pass count too, so they go first. m_bCreated, the
    // effect and the declaration remain, and the null MainTex later makes Render call
    // CreateResources.
    Debug.BeginVideoMemoryMeasure(kVideoMemoryCategory);
    ReleaseAndNull(m_pSavedTarget);
    ReleaseAndNull(m_pSavedDepthTarget);
    ReleaseAndNull(m_pSavedAOTarget);
    ReleaseAndNull(m_pSavedAODepth);
    ReleaseAndNull(m_pSavedBWTarget);
    ReleaseAndNull(m_pSavedBWDepth);
    ReleaseAndNull(MainSurf);
    ReleaseAndNull(MainTex);
    ReleaseAndNull(DepthSurf);
    ReleaseAndNull(DepthTex);
    ReleaseAndNull(AODepthSurf);
    ReleaseAndNull(AODepthTex);
    ReleaseAndNull(m_pAODepth);
    ReleaseAndNull(TargetSurf);
    ReleaseAndNull(TargetTex);
    for (int i = 0; i < 2; ++i) {
        ReleaseAndNull(BloomSurf[i]);
        ReleaseAndNull(BloomTex[i]);
    }
    ReleaseAndNull(BloomSurf2);
    ReleaseAndNull(BloomTex2);
    ReleaseAndNull(BWSurf);
    ReleaseAndNull(BWTex);
    ReleaseAndNull(m_pBWDepth);
    ReleaseAndNull(MotionBlurSurf);
    ReleaseAndNull(MotionBlurTex);
    Debug.EndVideoMemoryMeasure();
}

void EPostProcess::Destroy() {
    // Does not free the render targets; Release does that. The declaration is owned here, while
    // the effect and noise texture pointers are merely forgotten.
    ReleaseAndNull(m_pDecl);
    m_bCreated = 0;
    m_pEffect = nullptr;
    m_pNoiseTexture = nullptr;
}

// --- Targets of the renderer's passes ---

void EPostProcess::BeginDepthTarget() {
    // The mask set here stays in force until EndDepthTarget, which finds no saved target and lifts
    // it.
    if (!Live() || !DepthSurf) return WriteColour(false);
    Redirect(DepthSurf, &m_pSavedDepthTarget);
    // Once the flag is set, later calls add to what the target already holds. The first clear
    // writes 1.0 to both channels, the value left where nothing is drawn.
    if (m_bDepthCleared) return;
    ClearAll(kClearWhite);
    m_bDepthCleared = 1;
}

void EPostProcess::EndDepthTarget() {
    // A null saved target means Begin masked the colour writes instead of redirecting. Testing the
    // pointer rather than Live keeps the pair matched even if the conditions change between the
    // two calls.
    if (!m_pSavedDepthTarget) return WriteColour(true);
    Restore(&m_pSavedDepthTarget);
}

void EPostProcess::BeginAODepthTarget() {
    // Needs its own depth surface as well, because the target is half size and is drawn with
    // separate depth contents.
    if (!Live() || !AODepthSurf || !m_pAODepth) return WriteColour(false);
    Redirect(AODepthSurf, &m_pSavedAOTarget, m_pAODepth, &m_pSavedAODepth);
    ClearAll(kClearBlack);
    m_bDepthCleared = 1;
}

void EPostProcess::EndAODepthTarget() {
    if (!m_pSavedAOTarget) return WriteColour(true);
    Restore(&m_pSavedAOTarget, &m_pSavedAODepth);
}

void EPostProcess::BeginBWTarget() {
    // Unlike the two depth passes this one also runs in wire-frame mode, so the test is written
    // out instead of calling Live.
    if (!m_bCreated || MainGame.dwLevelFrameCounter < kFirstLevelFrame || !BWSurf || !m_pBWDepth)
        return WriteColour(false);
    Redirect(BWSurf, &m_pSavedBWTarget, m_pBWDepth, &m_pSavedBWDepth);
    // Packs the colour as A8R8G8B8 with w as alpha. The default 0.8, 0.75, 0.6, 0 becomes
    // 0x00CCBF99.
    const DWORD colour = ChannelByte(m_BWColor.w) << 24 | ChannelByte(m_BWColor.x) << 16 |
                         ChannelByte(m_BWColor.y) << 8 | ChannelByte(m_BWColor.z);
    ClearAll(colour);
}

void EPostProcess::EndBWTarget() {
    if (!m_pSavedBWTarget) return WriteColour(true);
    Restore(&m_pSavedBWTarget, &m_pSavedBWDepth);
}

bool EPostProcess::IsBWObject(HOBJECT h) const {
    // An object no longer in use does not match, even while its pointer is still in the list.
    if (!h || !h->bUsed) return false;
    // The second bound keeps the scan inside the array whatever the stored count says.
    for (DWORD i = 0; i < m_nBWObjects && i < kMaxBWObjects; ++i)
        if (m_BWObjects[i] == h) return true;
    return false;
}

void EPostProcess::SetFocusParams(ID3DXEffect* effect) {
    if (!effect || !m_bCreated) return;
    // A zero range would divide by zero below; the member itself is changed, so the replacement
    // lasts.
    if (m_fFocalRange == 0.0f) m_fFocalRange = 1.0f;
    // Passed as a reciprocal: a range of 500 arrives as 0.002. The names are looked up in the
    // given effect because m_Handles is valid for m_pEffect alone.
    effect->SetFloat("g_FocalRange", 1.0f / m_fFocalRange);
    effect->SetFloat("g_FocalDist", m_fFocalDist);
}

// The device: swap chain, scene brackets, Clear, Present, Reset and simulated loss.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/gl_device.h"
#include "platform/win/inputscript.h"
#include "platform/win/window.h"

using qvd3d::Self;

namespace {

// The device built last, held without a reference. It lets the focus and test functions below find
// the device without being passed one.
qvd3d::Device* g_device = nullptr;

// The environment variable forces a window by merely being set; its value is not looked at, so "0"
// works the same as "1".
bool FullScreen(const D3DPRESENT_PARAMETERS& params) {
    return !params.Windowed && !std::getenv("QV_WINDOWED");
}

void IdentityRamp(D3DGAMMARAMP& ramp) {
    // 257 spreads 8 bits over the full 16: 0 stays 0, 128 becomes 32896 and 255 becomes 65535.
    for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD(i * 257);
}

// Render states are stored as DWORDs, so float states go in as their bit pattern: 1.0f becomes
// 0x3F800000. The memcpy avoids the undefined behaviour of a pointer cast.
DWORD FloatBits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

namespace qvd3d {

Device* CurrentDevice() {
    return g_device;
}

Device* AsDevice(IDirect3DDevice9* device) {
    // An unchecked downcast: it relies on the interface pointer really being a Device.
    return static_cast<Device*>(device);
}

// Needs a current GL context, since it creates GL objects straight away. It makes no back buffer
// and sets no default states; those come from CreateSwapChain, which has to succeed before
// drawing.
Device::Device(Direct3D* d3d, HWND window, DWORD behavior, const D3DPRESENT_PARAMETERS& params)
    : IDirect3DDevice9(qvplat::D3DKind::Device), d3d(d3d), window(window), behavior(behavior),
      params(params) {
    d3d->AddRef();
    g_device = this;
    IdentityRamp(gamma);
    glGenVertexArrays(1, &vao);
    // Core GL draws need a vertex array bound.
    glBindVertexArray(vao);
    glGenBuffers(1, &streamBuffer);
    glGenBuffers(1, &streamIndices);
    glGenBuffers(1, &overlayBuffer);
    glGenTextures(1, &gammaTexture);
    glBindTexture(GL_TEXTURE_2D, gammaTexture);
    // The gamma texture has a single level, and GL's default minifying filter expects mipmaps,
    // which would make it incomplete. Nearest filtering also returns exact ramp entries without
    // blending neighbours.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Uploads the identity ramp, so the gamma texture has content from the start.
    SetGammaRamp(0, D3DSGR_CALIBRATE, &gamma);
    BuildPrograms();
}

Device::~Device() {
    // The back buffer and depth surface go first, while the device's other GL objects still exist.
    // The Direct3D reference taken in the constructor is given back last.
    DestroySwapChain();
    for (auto& entry : framebuffers) glDeleteFramebuffers(1, &entry.second);
    for (auto& entry : samplers) glDeleteSamplers(1, &entry.second);
    for (Program* program : {&fixed, &present, &overlay}) glDeleteProgram(program->gl);
    glDeleteTextures(1, &gammaTexture);
    glDeleteBuffers(1, &streamBuffer);
    glDeleteBuffers(1, &streamIndices);
    glDeleteBuffers(1, &overlayBuffer);
    glDeleteVertexArrays(1, &vao);
    // A newer device may have taken the global over, and then it must stay.
    if (g_device == this) g_device = nullptr;
    d3d->Release();
}

// Completes the requested parameters, sizes the window, creates the surfaces and resets the
// states. The params member is overwritten even if the call fails. Defaults are filled in there,
// and a successful Reset copies them back to its caller.
bool Device::CreateSwapChain(const D3DPRESENT_PARAMETERS& requested) {
    params = requested;
    if (params.BackBufferFormat == D3DFMT_UNKNOWN) params.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (params.BackBufferFormat != D3DFMT_X8R8G8B8 && params.BackBufferFormat != D3DFMT_A8R8G8B8)
        return false;
    if (params.BackBufferCount == 0) params.BackBufferCount = 1;
    bool fullScreen = FullScreen(params);
    // If either dimension is 0, both are taken from the window, so a request of 800 by 0 does not
    // keep the 800. The floor of 1 keeps the surfaces from having no area.
    if (params.BackBufferWidth == 0 || params.BackBufferHeight == 0) {
        int w = 0, h = 0;
        qvplat::GetDrawableSize(window, &w, &h);
        params.BackBufferWidth = UINT(w > 0 ? w : 1);
        params.BackBufferHeight = UINT(h > 0 ? h : 1);
    }
    // The format is checked before the window changes or a surface is made, so a refusal here
    // leaves nothing to undo.
    if (params.EnableAutoDepthStencil && !LookupFormat(params.AutoDepthStencilFormat)) return false;

    // Sized to the desktop first, so that a display that refuses full screen (no window
    // manager) still shows the whole picture scaled.
    int desktopW = 0, desktopH = 0;
    if (fullScreen && qvplat::GetDesktopSize(&desktopW, &desktopH))
        qvplat::SetWindowMode(window, desktopW, desktopH, false);
    qvplat::SetWindowMode(window, int(params.BackBufferWidth), int(params.BackBufferHeight), fullScreen);
    ShowWindow(window, SW_SHOW);

    D3DSURFACE_DESC desc{params.BackBufferFormat, D3DRTYPE_SURFACE,       D3DUSAGE_RENDERTARGET,
                         D3DPOOL_DEFAULT,         D3DMULTISAMPLE_NONE,    0,
                         params.BackBufferWidth,  params.BackBufferHeight};
    backBuffer = new Surface(this, SurfaceKind::BackBuffer, desc, true);
    if (params.EnableAutoDepthStencil) {
        // The depth surface reuses the back buffer's description, so the two are always the same
        // size.
        desc.Format = params.AutoDepthStencilFormat;
        desc.Usage = D3DUSAGE_DEPTHSTENCIL;
        autoDepth = new Surface(this, SurfaceKind::DepthStencil, desc, true);
    }
    // Must follow the surfaces, because it binds them as the current targets and takes the
    // viewport from their size.
    ResetStates();
    return true;
}

// Deletes both surfaces outright, whatever references are out, which is why Reset first checks
// Outstanding(). The bound target pointers are cleared beforehand so that none is left dangling,
// and nulling the members makes a second call harmless.
void Device::DestroySwapChain() {
    shadow.renderTarget = nullptr;
    shadow.depthStencil = nullptr;
    for (Surface** part : {&backBuffer, &autoDepth}) {
        delete *part;
        *part = nullptr;
    }
}

// Puts back Direct3D's documented defaults. The zero fill covers states whose default is 0 or
// FALSE, so those are not named; a state with another default needs a line of its own.
void Device::ResetStates() {
    ShadowState& s = shadow;
    s.render.fill(0);
    // Depth testing starts on just when the device made its own depth surface.
    s.render[D3DRS_ZENABLE] = params.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    s.render[D3DRS_FILLMODE] = D3DFILL_SOLID;
    s.render[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    s.render[D3DRS_ZWRITEENABLE] = TRUE;
    s.render[D3DRS_LASTPIXEL] = TRUE;
    s.render[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    s.render[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    s.render[D3DRS_CULLMODE] = D3DCULL_CCW;
    s.render[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    s.render[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    s.render[D3DRS_FOGEND] = FloatBits(1.0f);
    s.render[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    s.render[D3DRS_STENCILFAIL] = s.render[D3DRS_STENCILZFAIL] = s.render[D3DRS_STENCILPASS] =
        D3DSTENCILOP_KEEP;
    s.render[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    s.render[D3DRS_STENCILMASK] = s.render[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    s.render[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    s.render[D3DRS_CLIPPING] = TRUE;
    s.render[D3DRS_LIGHTING] = TRUE;
    s.render[D3DRS_COLORVERTEX] = TRUE;
    s.render[D3DRS_LOCALVIEWER] = TRUE;
    s.render[D3DRS_POINTSIZE] = FloatBits(1.0f);
    s.render[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    s.render[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    s.render[D3DRS_COLORWRITEENABLE] = 0xF;
    s.render[D3DRS_BLENDOP] = s.render[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    s.render[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    s.render[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    for (auto& sampler : s.sampler) {
        sampler.fill(0);
        sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MAXANISOTROPY] = 1;
    }
    for (DWORD i = 0; i < s.stage.size(); ++i) {
        auto& stage = s.stage[i];
        stage.fill(0);
        // Stage 0 multiplies texture by the current colour and takes alpha from the texture; the
        // later stages start disabled, which ends the cascade after stage 0.
        stage[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        stage[D3DTSS_COLORARG1] = stage[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        stage[D3DTSS_COLORARG2] = stage[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        stage[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        // Stage n reads texture coordinate set n by default.
        stage[D3DTSS_TEXCOORDINDEX] = i;
    }
    // The bound objects are dropped without Release because the shadow state holds no references
    // to them; Detach clears a resource's pointers when it dies.
    s.textures.fill(nullptr);
    s.view = s.projection = IdentityMatrix();
    s.world.fill(IdentityMatrix());
    s.viewport = D3DVIEWPORT9{0, 0, params.BackBufferWidth, params.BackBufferHeight, 0.0f, 1.0f};
    s.fvf = 0;
    s.declaration = nullptr;
    s.stream = nullptr;
    s.streamOffset = s.streamStride = 0;
    s.indices = nullptr;
    s.renderTarget = backBuffer;
    s.depthStencil = autoDepth;
    // Both the render states and the GL side must be sent again, as the shadow values changed here
    // without going through the setters.
    renderDirty = true;
    MarkGLDirty();
}

void Device::Attach(IDirect3DResource9*, D3DPOOL pool) {
    // Each attached resource keeps the device alive until its Detach. Default pool resources are
    // counted as well, and Reset is refused while that count is above zero.
    AddRef();
    if (pool == D3DPOOL_DEFAULT) ++defaultPoolObjects;
}

// Called from resource destructors. It clears the places where the device still points at the
// dying object, then gives back the reference from Attach.
void Device::Detach(IDirect3DResource9* resource, D3DPOOL pool) {
    if (pool == D3DPOOL_DEFAULT) --defaultPoolObjects;
    for (IDirect3DBaseTexture9*& bound : shadow.textures)
        if (bound == resource) bound = nullptr;
    if (shadow.stream == resource) shadow.stream = nullptr;
    if (shadow.indices == resource) shadow.indices = nullptr;
    if (shadow.renderTarget == resource ||
        (shadow.renderTarget &&
         (shadow.renderTarget->container == resource || shadow.renderTarget->cube == resource))) {
        shadow.renderTarget = backBuffer;
        // The old viewport was set for the old target and may not fit the back buffer, so it
        // returns to full size.
        shadow.viewport = D3DVIEWPORT9{0, 0, params.BackBufferWidth, params.BackBufferHeight, 0.0f, 1.0f};
    }
    if (shadow.depthStencil == resource) shadow.depthStencil = nullptr;
    MarkGLDirty();
    // Has to be last: this may be the final reference, and the device's members must not be
    // touched after it.
    Release();
}

// Framebuffers are cached by the GL names of their colour and depth textures. Once a name is
// deleted GL can reuse it, and a leftover entry would then match an unrelated texture.
void Device::ForgetTexture(GLuint texture) {
    for (auto it = framebuffers.begin(); it != framebuffers.end();) {
        if (it->first.color == texture || it->first.depth == texture) {
            glDeleteFramebuffers(1, &it->second);
            // erase returns the next entry, so the iterator moves on by hand in the other branch
            // alone.
            it = framebuffers.erase(it);
        } else {
            ++it;
        }
    }
    MarkGLDirty();
}

} // namespace qvd3d

HRESULT IDirect3DDevice9::TestCooperativeLevel() {
    qvd3d::Device* d = Self(this);
    // Counts down a simulated loss. With lostPasses at 2, two calls answer DEVICELOST and the
    // third answers DEVICENOTRESET. A negative value does not count, so the loss lasts until focus
    // returns or a test sets another state.
    if (d->loss == qvd3d::LossState::Lost && d->lostPasses >= 0) {
        if (d->lostPasses == 0) {
            d->loss = qvd3d::LossState::NotReset;
        } else {
            --d->lostPasses;
            return D3DERR_DEVICELOST;
        }
    }
    switch (d->loss) {
    case qvd3d::LossState::Ok:
        return D3D_OK;
    case qvd3d::LossState::Lost:
        return D3DERR_DEVICELOST;
    case qvd3d::LossState::NotReset:
        return D3DERR_DEVICENOTRESET;
    }
    return D3D_OK;
}

UINT IDirect3DDevice9::GetAvailableTextureMem() {
    std::uint64_t free = 0;
    qvplat::QueryVideoMemory(nullptr, &free);
    // Capped, not truncated: 8 GB free reports 0xFFFFFFFF, where a plain cast would give 0.
    return UINT(std::min<std::uint64_t>(free, 0xFFFFFFFFu));
}

HRESULT IDirect3DDevice9::GetDirect3D(IDirect3D9** d3d) {
    if (!d3d) return D3DERR_INVALIDCALL;
    *d3d = Self(this)->d3d;
    (*d3d)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetDeviceCaps(D3DCAPS9* caps) {
    return Self(this)->d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, caps);
}

HRESULT IDirect3DDevice9::GetDisplayMode(UINT, D3DDISPLAYMODE* mode) {
    qvd3d::Device* d = Self(this);
    if (!mode) return D3DERR_INVALIDCALL;
    *mode = D3DDISPLAYMODE{d->params.BackBufferWidth, d->params.BackBufferHeight, 60, D3DFMT_X8R8G8B8};
    return D3D_OK;
}

// Refused while anything of the default pool or a reference to the back buffer lives.
HRESULT IDirect3DDevice9::Reset(D3DPRESENT_PARAMETERS* params) {
    qvd3d::Device* d = Self(this);
    if (!params) return D3DERR_INVALIDCALL;
    HRESULT fault;
    // An injected failure comes before the other checks and leaves the device in need of another
    // Reset.
    if (qvd3d::TakeFault("Reset", fault)) {
        d->loss = qvd3d::LossState::NotReset;
        return fault;
    }
    // A lost device cannot be reset yet; the caller has to poll TestCooperativeLevel until it
    // answers DEVICENOTRESET.
    if (d->loss == qvd3d::LossState::Lost) return D3DERR_DEVICELOST;
    // The surfaces are about to be deleted directly, so a reference the game still holds would
    // point at freed memory.
    bool partsHeld = d->backBuffer->Outstanding() > 0 || (d->autoDepth && d->autoDepth->Outstanding() > 0);
    if (d->defaultPoolObjects > 0 || partsHeld || d->inScene ||
        params->MultiSampleType != D3DMULTISAMPLE_NONE) {
        // Refused before anything is torn down, so the old swap chain survives, but Present fails
        // until a later Reset succeeds.
        d->loss = qvd3d::LossState::NotReset;
        return D3DERR_INVALIDCALL;
    }
    d->DestroySwapChain();
    if (!d->CreateSwapChain(*params)) {
        d->loss = qvd3d::LossState::NotReset;
        return D3DERR_INVALIDCALL;
    }
    *params = d->params;
    d->loss = qvd3d::LossState::Ok;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE,
                                        IDirect3DSurface9** surface) {
    // There is a single back buffer surface, so index 0 is the one accepted even if the parameters
    // ask for more.
    if (!surface || swapChain != 0 || index != 0) return D3DERR_INVALIDCALL;
    *surface = Self(this)->backBuffer;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::BeginScene() {
    qvd3d::Device* d = Self(this);
    // The brackets issue no GL work. They refuse nesting and make Reset fail while a scene is
    // open.
    if (d->inScene) return D3DERR_INVALIDCALL;
    d->inScene = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::EndScene() {
    qvd3d::Device* d = Self(this);
    if (!d->inScene) return D3DERR_INVALIDCALL;
    d->inScene = false;
    return D3D_OK;
}

// Clears the viewport (or the given rectangles inside it) whatever the write masks and
// scissor say, as Direct3D does.
HRESULT IDirect3DDevice9::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                DWORD stencil) {
    qvd3d::Device* d = Self(this);
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !d->shadow.depthStencil) return D3DERR_INVALIDCALL;
    // When the device is not drawing, the call still succeeds but touches no GL state.
    if (!d->Drawing()) return D3D_OK;
    GLuint framebuffer = d->FramebufferFor(d->shadow.renderTarget, d->shadow.depthStencil);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // glClear obeys the write masks, so they are opened first; otherwise a mask left by an earlier
    // draw would hold back part of the clear.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    // The colour is packed as ARGB: 0xFF8000FF gives red 0.502, green 0, blue 1 and alpha 1.
    glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                 (color >> 24) / 255.0f);
    glClearDepth(z);
    glClearStencil(GLint(stencil));
    GLbitfield bits = ((flags & D3DCLEAR_TARGET) && d->shadow.renderTarget ? GL_COLOR_BUFFER_BIT : 0) |
                      (flags & D3DCLEAR_ZBUFFER ? GL_DEPTH_BUFFER_BIT : 0) |
                      (flags & D3DCLEAR_STENCIL ? GL_STENCIL_BUFFER_BIT : 0);
    const D3DVIEWPORT9& vp = d->shadow.viewport;
    // glClear ignores the viewport but respects the scissor box, so the scissor does the limiting
    // here.
    glEnable(GL_SCISSOR_TEST);
    // Clips a rectangle to the viewport. With a 640 by 480 viewport at the origin, (600, 400, 700,
    // 500) becomes a 40 by 80 box at (600, 400). Empty results are dropped because glScissor
    // rejects negative sizes.
    auto clearRect = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
        x1 = std::max<LONG>(x1, LONG(vp.X));
        y1 = std::max<LONG>(y1, LONG(vp.Y));
        x2 = std::min<LONG>(x2, LONG(vp.X + vp.Width));
        y2 = std::min<LONG>(y2, LONG(vp.Y + vp.Height));
        if (x2 <= x1 || y2 <= y1) return;
        glScissor(x1, y1, x2 - x1, y2 - y1);
        glClear(bits);
    };
    if (count == 0 || !rects)
        clearRect(LONG(vp.X), LONG(vp.Y), LONG(vp.X + vp.Width), LONG(vp.Y + vp.Height));
    else
        for (DWORD i = 0; i < count; ++i) clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    // Framebuffer, masks and scissor were changed behind the cached state, so the next draw has to
    // set them again.
    d->MarkGLDirty();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::Present(const RECT*, const RECT*, HWND, const void*) {
    qvd3d::Device* d = Self(this);
    // Any state but Ok answers DEVICELOST, even when the device is just waiting for Reset;
    // TestCooperativeLevel tells the two apart.
    if (d->loss != qvd3d::LossState::Ok) return D3DERR_DEVICELOST;
    d->DrawPresentPass();
    qvplat::SwapWindow(d->window);
    // Counted before the check below, so the first frame asks DeviceLostAt about 1, not 0.
    ++d->presents;
    qvplat::NoteFramePresented();
    int notResetAfter = 0;
    if (qvd3d::DeviceLostAt(d->presents, notResetAfter)) {
        // The frame that triggers the loss has been shown and still returns D3D_OK; the next
        // Present is the first to fail.
        d->loss = qvd3d::LossState::Lost;
        d->lostPasses = notResetAfter;
    }
    return D3D_OK;
}

void IDirect3DDevice9::SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP* ramp) {
    qvd3d::Device* d = Self(this);
    if (!ramp) return;
    // The ramp is kept as given, so GetGammaRamp returns exactly what was set.
    d->gamma = *ramp;
    // Weaves the three separate channel tables into RGBA texels, one for each input level, with
    // alpha at full.
    std::vector<WORD> texels(256 * 4);
    for (int i = 0; i < 256; ++i) {
        texels[i * 4 + 0] = ramp->red[i];
        texels[i * 4 + 1] = ramp->green[i];
        texels[i * 4 + 2] = ramp->blue[i];
        texels[i * 4 + 3] = 0xFFFF;
    }
    glBindTexture(GL_TEXTURE_2D, d->gammaTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Sixteen bits a channel keep the ramp's precision; an 8-bit texture would round its entries.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16, 256, 1, 0, GL_RGBA, GL_UNSIGNED_SHORT, texels.data());
    d->MarkGLDirty();
}

void IDirect3DDevice9::GetGammaRamp(UINT, D3DGAMMARAMP* ramp) {
    if (ramp) *ramp = Self(this)->gamma;
}

namespace qvplat {

void NotifyDeviceFocus(bool focused, bool minimised) {
    qvd3d::Device* d = qvd3d::CurrentDevice();
    if (!d) return;
    // A window loses the device just by being minimised, while a full screen device also loses it
    // when focus goes.
    bool away = minimised || (!focused && FullScreen(d->params));
    if (away && d->loss == qvd3d::LossState::Ok) {
        d->loss = qvd3d::LossState::Lost;
        // No countdown: the loss lasts as long as the window is away, however often the game
        // polls.
        d->lostPasses = -1;
    } else if (!away && d->loss == qvd3d::LossState::Lost) {
        // Coming back does not restore the device by itself: the game must see DEVICENOTRESET and
        // call Reset. A device already waiting for Reset is left as it is.
        d->loss = qvd3d::LossState::NotReset;
    }
}

namespace test {

void SetDeviceState(DeviceState state) {
    qvd3d::Device* d = qvd3d::CurrentDevice();
    if (!d) return;
    // Stops a running countdown, so a Lost state set here is not ended by polling.
    d->lostPasses = -1;
    d->loss = state == DeviceState::Ok     ? qvd3d::LossState::Ok
              : state == DeviceState::Lost ? qvd3d::LossState::Lost
                                           : qvd3d::LossState::NotReset;
}

DeviceState GetDeviceState() {
    qvd3d::Device* d = qvd3d::CurrentDevice();
    // With no device the answer is Ok, the same as for a healthy one.
    if (!d || d->loss == qvd3d::LossState::Ok) return DeviceState::Ok;
    return d->loss == qvd3d::LossState::Lost ? DeviceState::Lost : DeviceState::NotReset;
}

int PresentCount() {
    qvd3d::Device* d = qvd3d::CurrentDevice();
    // Presents refused because of a loss are not counted, as Present returns before it adds to
    // this number.
    return d ? d->presents : 0;
}

} // namespace test
} // namespace qvplat

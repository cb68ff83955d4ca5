// The Direct3D 9 interface: adapter, modes, format checks, caps and device creation.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/gl_device.h"
#include "platform/win/window.h"

namespace {

// Answers the questions a program asks about the display before it starts drawing, from SDL and
// from the main window's GL context, and then creates the one device. There is a single adapter,
// number 0, and its display format is X8R8G8B8. What is read from GL here comes after
// ContextReady, which also makes the context current, so the main window has to exist before
// Direct3DCreate9 can succeed. CreateDevice builds its Device on that same context and hands it
// out only once the swap chain stands.
qvd3d::Direct3D* Self(IDirect3D9* d3d) {
    return static_cast<qvd3d::Direct3D*>(d3d);
}

// The sizes the launcher offers; played in a window when the display lists none of them.
const std::pair<UINT, UINT> kCommonSizes[] = {{640, 480},   {800, 600},   {1024, 768},  {1280, 720},
                                              {1280, 1024}, {1366, 768},  {1440, 900},  {1600, 1200},
                                              {1680, 1050}, {1920, 1080}, {1920, 1200}, {2048, 1536}};

// Text too long for the field is cut and still ends in a zero; a null source gives an empty
// string.
void CopyText(char* dst, size_t size, const char* src) {
    std::snprintf(dst, size, "%s", src ? src : "");
}

// Turns GL's null answer into "", because GetAdapterIdentifier builds a std::string from the
// result.
const char* GLText(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

bool IsCommonSize(UINT w, UINT h) {
    return std::any_of(std::begin(kCommonSizes), std::end(kCommonSizes),
                       [&](const auto& size) { return size.first == w && size.second == h; });
}

// The list is built anew at each call, so an index from GetAdapterModeCount fits EnumAdapterModes
// only while the display and QV_WINDOWED stay as they were.
std::vector<D3DDISPLAYMODE> DisplayModes() {
    std::vector<D3DDISPLAYMODE> modes;
    if (!std::getenv("QV_WINDOWED") && SDL_WasInit(SDL_INIT_VIDEO)) {
        int count = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode mode;
            // Modes below 24 bits per pixel are left out, since each entry is reported as
            // X8R8G8B8.
            if (SDL_GetDisplayMode(0, i, &mode) != 0 || SDL_BITSPERPIXEL(mode.format) < 24) continue;
            D3DDISPLAYMODE d3d{UINT(mode.w), UINT(mode.h), UINT(mode.refresh_rate), D3DFMT_X8R8G8B8};
            // Modes that differ only in their SDL pixel format become the same D3D mode here, so
            // the first one stands for them all.
            bool seen = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& m) {
                return m.Width == d3d.Width && m.Height == d3d.Height && m.RefreshRate == d3d.RefreshRate;
            });
            if (!seen) modes.push_back(d3d);
        }
    }
    bool anyCommon = std::any_of(modes.begin(), modes.end(),
                                 [](const D3DDISPLAYMODE& m) { return IsCommonSize(m.Width, m.Height); });
    // One common size is enough to keep the display's whole list, uncommon sizes included. Without
    // one the list is thrown away and made from kCommonSizes.
    if (anyCommon) return modes;
    modes.clear();
    int desktopW = 0, desktopH = 0;
    if (!qvplat::GetDesktopSize(&desktopW, &desktopH)) return modes;
    // On a 1366x768 desktop this leaves 640x480, 800x600, 1024x768, 1280x720 and 1366x768;
    // 1280x1024 fits in width but not in height.
    for (const auto& size : kCommonSizes)
        if (int(size.first) <= desktopW && int(size.second) <= desktopH)
            modes.push_back(D3DDISPLAYMODE{size.first, size.second, 60, D3DFMT_X8R8G8B8});
    return modes;
}

bool IsDepthFormatSupported(D3DFORMAT format) {
    return format == D3DFMT_D16 || format == D3DFMT_D24X8 || format == D3DFMT_D24S8;
}

bool IsColorFormatSupported(D3DFORMAT format) {
    const qvd3d::FormatInfo* info = qvd3d::LookupFormat(format);
    return info && !info->depth;
}

} // namespace

namespace qvd3d {

// More than a test: on success the main window's context is current and GL calls may follow. The
// order matters, as the epoxy queries need a current context. 33 means GL 3.3, which the "#version
// 330 core" programs require.
bool ContextReady() {
    HWND window = qvplat::MainWindow();
    return window && qvplat::MakeContextCurrent(window) && epoxy_is_desktop_gl() && epoxy_gl_version() >= 33;
}

// Can be called before there is a window: the fixed figure is returned when no context is ready or
// GL gives no positive size.
int MaxTextureSize() {
    constexpr GLint kWithoutContext = 16384;
    if (!ContextReady()) return kWithoutContext;
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size > 0 ? size : kWithoutContext;
}

Direct3D::Direct3D() : IDirect3D9(qvplat::D3DKind::Direct3D) {}
Direct3D::~Direct3D() = default;

} // namespace qvd3d

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    // A null result covers both a different SDK version and a context that is missing or older
    // than GL 3.3.
    if (sdkVersion != D3D_SDK_VERSION || !qvd3d::ContextReady()) return nullptr;
    return new qvd3d::Direct3D();
}

UINT IDirect3D9::GetAdapterCount() {
    return 1;
}

HRESULT IDirect3D9::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) {
    if (adapter != 0 || !identifier || !qvd3d::ContextReady()) return D3DERR_INVALIDCALL;
    *identifier = D3DADAPTER_IDENTIFIER9{};
    std::string driver = std::string(GLText(GL_VENDOR)) + " " + GLText(GL_VERSION);
    CopyText(identifier->Driver, sizeof identifier->Driver, driver.c_str());
    CopyText(identifier->Description, sizeof identifier->Description, GLText(GL_RENDERER));
    CopyText(identifier->DeviceName, sizeof identifier->DeviceName, "\\\\.\\DISPLAY1");
    return D3D_OK;
}

UINT IDirect3D9::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    if (adapter != 0 || format != D3DFMT_X8R8G8B8) return 0;
    return UINT(DisplayModes().size());
}

HRESULT IDirect3D9::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) {
    if (adapter != 0 || format != D3DFMT_X8R8G8B8 || !displayMode) return D3DERR_INVALIDCALL;
    std::vector<D3DDISPLAYMODE> modes = DisplayModes();
    if (mode >= modes.size()) return D3DERR_INVALIDCALL;
    *displayMode = modes[mode];
    return D3D_OK;
}

HRESULT IDirect3D9::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    int w = 0, h = 0;
    if (adapter != 0 || !mode || !qvplat::GetDesktopSize(&w, &h)) return D3DERR_INVALIDCALL;
    *mode = D3DDISPLAYMODE{UINT(w), UINT(h), 60, D3DFMT_X8R8G8B8};
    return D3D_OK;
}

HRESULT IDirect3D9::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, BOOL) {
    // The back buffer may carry alpha although the display format may not, so A8R8G8B8 passes only
    // as the back buffer format.
    bool ok = adapter == 0 && type == D3DDEVTYPE_HAL && displayFormat == D3DFMT_X8R8G8B8 &&
              (backBufferFormat == D3DFMT_X8R8G8B8 || backBufferFormat == D3DFMT_A8R8G8B8);
    return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT IDirect3D9::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE, D3DFORMAT checkFormat) {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    if (adapterFormat != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
    // The usage bit alone chooses which formats count: D24S8 asked about without
    // D3DUSAGE_DEPTHSTENCIL is not available, and neither is A8R8G8B8 asked about with it. The
    // resource type plays no part.
    bool ok = (usage & D3DUSAGE_DEPTHSTENCIL) ? IsDepthFormatSupported(checkFormat)
                                              : IsColorFormatSupported(checkFormat);
    return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// No multisampling: the scene texture shares the back buffer's depth, which a
// multisampled depth buffer cannot serve.
HRESULT IDirect3D9::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE, D3DFORMAT, BOOL,
                                               D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels) {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (qualityLevels) *qualityLevels = multiSample == D3DMULTISAMPLE_NONE ? 1 : 0;
    return multiSample == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT IDirect3D9::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    HRESULT fault;
    // Asked after the adapter check, so a call refused for its arguments does not use up an
    // injected failure.
    if (qvd3d::TakeFault("CheckDepthStencilMatch", fault)) return fault;
    bool ok = adapterFormat == D3DFMT_X8R8G8B8 && IsColorFormatSupported(renderTargetFormat) &&
              IsDepthFormatSupported(depthStencilFormat);
    return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT IDirect3D9::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    if (adapter != 0 || !caps || !qvd3d::ContextReady()) return D3DERR_INVALIDCALL;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Stays at 1, meaning no anisotropy, when the extension is absent.
    GLfloat anisotropy = 1.0f;
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    *caps = D3DCAPS9{};
    caps->DeviceType = type;
    caps->MaxTextureWidth = caps->MaxTextureHeight = DWORD(maxSize);
    caps->MaxAnisotropy = DWORD(std::max(1.0f, anisotropy));
    caps->MaxSimultaneousTextures = 8;
    caps->MaxStreams = 1;
    caps->VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps->PixelShaderVersion = D3DPS_VERSION(3, 0);
    caps->NumSimultaneousRTs = 1;
    return D3D_OK;
}

// Each attempt maps to the window's one GL context: it is checked, never a second one made.
HRESULT IDirect3D9::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !params) return D3DERR_INVALIDCALL;
    HRESULT fault;
    // The argument checks come first, so a malformed call uses up no fault. The caller's pointer
    // is already null by now, and stays null on each failure below.
    if (qvd3d::TakeFault("CreateDevice", fault)) return fault;
    // The window in the parameters wins over the focus window. Whichever is taken must be the main
    // window, because that is the one ContextReady makes current.
    HWND window = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
    if (!window || window != qvplat::MainWindow() || !qvd3d::ContextReady()) return D3DERR_NOTAVAILABLE;
    if (qvd3d::CurrentDevice()) return D3DERR_NOTAVAILABLE; // one device, as the one context allows
    if (params->MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
    auto* created = new qvd3d::Device(Self(this), window, behaviorFlags, *params);
    // A device whose swap chain failed is given up through its reference count and never reaches
    // the caller. On success the device's own params are copied back, so the caller sees the
    // values it really runs with.
    if (!created->CreateSwapChain(*params)) {
        created->Release();
        return D3DERR_NOTAVAILABLE;
    }
    *params = created->params;
    *device = created;
    return D3D_OK;
}

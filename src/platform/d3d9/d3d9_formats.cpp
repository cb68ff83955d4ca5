// Formats as GL stores them, and the video-memory account.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/d3d9/gl_device.h"
#include "platform/win/window.h"

namespace {

const qvd3d::FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false},
    {D3DFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, true},
    {D3DFMT_R32F, GL_R32F, GL_RED, GL_FLOAT, 4, false, false},
    {D3DFMT_G16R16F, GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, false, false},
    {D3DFMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false, false},
    {D3DFMT_D16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, true, false},
    {D3DFMT_D24X8, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, true, false},
    {D3DFMT_D24S8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, true, false},
};

std::int64_t g_videoBytes = 0;

// GLX_MESA_query_renderer through the GL loader, so that no X11 header is needed: the
// current GLX context's renderer tells its video memory in megabytes (llvmpipe answers
// with the host's memory). Null pointers or no GLX context give 0, and so does any video
// driver but X11's: its contexts are EGL ones, which the GLX entry points cannot read.
std::uint64_t MesaRendererVideoMemory() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return 0;
    using GetCurrentDisplay = void* (*)();
    using QueryExtensions = const char* (*)(void* display, int screen);
    using QueryRenderer = int (*)(int attribute, unsigned int* value);
    constexpr int kRendererVideoMemoryMesa = 0x8187;
    auto currentDisplay = reinterpret_cast<GetCurrentDisplay>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
    auto extensions = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
    void* display = currentDisplay ? currentDisplay() : nullptr;
    const char* names = display && extensions ? extensions(display, 0) : nullptr;
    if (!names || !std::strstr(names, "GLX_MESA_query_renderer")) return 0;
    auto query = reinterpret_cast<QueryRenderer>(SDL_GL_GetProcAddress("glXQueryCurrentRendererIntegerMESA"));
    unsigned int megabytes[3] = {};
    if (!query || !query(kRendererVideoMemoryMesa, megabytes)) return 0;
    return std::uint64_t(megabytes[0]) << 20;
}

// Run with a context current: the first of NVX, ATI and Mesa's renderer query that answers.
std::uint64_t GLVideoMemory() {
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
        GLint kb = 0;
        glGetIntegerv(0x9048 /* GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX */, &kb);
        if (kb > 0) return std::uint64_t(kb) << 10;
    }
    if (epoxy_has_gl_extension("GL_ATI_meminfo")) {
        GLint kb[4] = {};
        glGetIntegerv(0x87FC /* TEXTURE_FREE_MEMORY_ATI */, kb);
        if (kb[0] > 0) return std::uint64_t(kb[0]) << 10;
    }
    return MesaRendererVideoMemory();
}

// What the GL adapter tells of itself; the machine's answer does not change, so it is
// asked once, before or after the device exists.
struct AdapterFacts {
    std::uint64_t videoMemory = 0;
    bool software = false;
};
AdapterFacts g_adapter;

// Run with a context current. A software rasteriser draws in the host's memory: it has
// no video memory of its own, whatever the renderer query answers.
std::uint64_t ReadAdapterFacts() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    g_adapter.software = renderer && qvplat::NamesSoftwareRasteriser(renderer);
    g_adapter.videoMemory = g_adapter.software ? 0 : GLVideoMemory();
    return 1;
}

const AdapterFacts& Adapter() {
    static const bool asked = qvplat::QueryWithGLContext(ReadAdapterFacts) != 0;
    (void)asked;
    return g_adapter;
}

// QV_VIDEO_MEMORY_MB describes the card in its place (tests).
const char* StatedVideoMemory() {
    return std::getenv("QV_VIDEO_MEMORY_MB");
}

std::uint64_t TotalVideoMemory() {
    if (const char* mb = StatedVideoMemory()) return std::uint64_t(std::atoll(mb)) << 20;
    return Adapter().videoMemory;
}

} // namespace

namespace qvd3d {

const FormatInfo* LookupFormat(D3DFORMAT format) {
    for (const FormatInfo& info : kFormats)
        if (info.format == format) return &info;
    return nullptr;
}

void CountVideoBytes(std::int64_t delta) {
    g_videoBytes += delta;
}

} // namespace qvd3d

namespace qvplat {

bool NamesSoftwareRasteriser(const char* renderer) {
    for (const char* name : {"llvmpipe", "softpipe", "swrast"})
        if (std::strstr(renderer, name)) return true;
    return false;
}

bool SoftwareRenderer() {
    return !StatedVideoMemory() && Adapter().software;
}

void QueryVideoMemory(std::uint64_t* total, std::uint64_t* free) {
    std::uint64_t all = TotalVideoMemory();
    std::uint64_t used = g_videoBytes > 0 ? std::uint64_t(g_videoBytes) : 0;
    if (total) *total = all;
    if (free) *free = all > used ? all - used : 0;
}

} // namespace qvplat

// A window, the Direct3D interface and a windowed device for GL tests, and read-back
// of the back buffer as 0xAARRGGBB pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/win/window.h"

namespace qvtest {

// Gives each derived test a real window, interface and device, and reads rendered pixels back for
// comparison. SetUp creates window, interface and device in that order, since each needs the one
// before; TearDown releases in reverse and then expects no live Direct3D object of any kind, so a
// test must release what it creates. ReadBackBuffer passes the back buffer to ReadSurface, and Rgb
// picks one pixel from the result.
inline LRESULT GlTestProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

inline HWND MakeTestWindow() {
    WNDCLASSEXA cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = GlTestProc;
    cls.lpszClassName = "qv gl test";
    RegisterClassExA(&cls);
    return CreateWindowExA(0, "qv gl test", "qv gl test", WS_POPUP | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                           1, 1, nullptr, nullptr, nullptr, nullptr);
}

inline D3DPRESENT_PARAMETERS WindowedParams(HWND window, UINT width, UINT height) {
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = width;
    params.BackBufferHeight = height;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return params;
}

// Pixels of a render-target surface, rows top first, as 0xAARRGGBB.
inline std::vector<std::uint32_t> ReadSurface(IDirect3DDevice9* device, IDirect3DSurface9* target) {
    // The copy takes its size and format from the target, because GetRenderTargetData needs both
    // to match.
    D3DSURFACE_DESC desc{};
    target->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    std::vector<std::uint32_t> pixels;
    if (FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                   &copy, nullptr)))
        return pixels;
    if (SUCCEEDED(device->GetRenderTargetData(target, copy))) {
        D3DLOCKED_RECT locked{};
        copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        pixels.resize(size_t(desc.Width) * desc.Height);
        // Rows are copied one by one because the pitch may exceed the row's own bytes. Four bytes
        // per pixel are assumed, so only 32-bit formats fit.
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(&pixels[size_t(y) * desc.Width], static_cast<char*>(locked.pBits) + y * locked.Pitch,
                        desc.Width * 4);
        copy->UnlockRect();
    }
    copy->Release();
    return pixels;
}

class GlTest : public ::testing::Test {
protected:
    static constexpr UINT kWidth = 320, kHeight = 240;

    void SetUp() override {
        window = MakeTestWindow();
        ASSERT_NE(window, nullptr);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        params = WindowedParams(window, kWidth, kHeight);
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
                  D3D_OK);
    }

    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, hence the null checks.
        if (device) {
            // A count above 0 means that the test still holds a resource or a back buffer
            // reference.
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        for (int kind = 0; kind < int(qvplat::D3DKind::Count); ++kind)
            EXPECT_EQ(qvplat::LiveD3DObjects(qvplat::D3DKind(kind)), 0) << "kind " << kind;
        if (window) DestroyWindow(window);
    }

    std::vector<std::uint32_t> ReadBackBuffer() {
        IDirect3DSurface9* back = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        std::vector<std::uint32_t> pixels = ReadSurface(device, back);
        back->Release();
        return pixels;
    }

    // Works only on images kWidth wide: (10, 20) is index 20 * 320 + 10 = 6410. The top byte is
    // masked off because X8R8G8B8 gives it no meaning.
    static std::uint32_t Rgb(const std::vector<std::uint32_t>& pixels, int x, int y) {
        return pixels[size_t(y) * kWidth + x] & 0xFFFFFF;
    }

    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    // Kept after creation because tests pass it to Reset to return to the windowed setup.
    D3DPRESENT_PARAMETERS params{};
};

} // namespace qvtest

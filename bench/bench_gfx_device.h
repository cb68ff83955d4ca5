// One window and windowed device shared by the graphics benchmarks (run under Xvfb).
#pragma once

#include <string>

#include "platform/d3d9/d3d9.h"
#include "platform/win/window.h"

namespace qvbench {

// A 4 x 4 white 32-bit TGA.
inline std::string WhiteTga() {
    // The 18 zero bytes are the TGA header, so fields not set below stay zero: no ID text, no
    // colour map, and high bytes of width and height that keep both at 4.
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = bytes[14] = 4;
    bytes[16] = 32;
    bytes[17] = 0x28;
    // 16 pixels of 4 bytes, 82 bytes with the header; all are 0xFF, so channel order does not
    // matter.
    bytes.append(16 * 4, char(0xFF));
    return bytes;
}

inline LRESULT BenchProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

// Null when there is no display.
inline IDirect3DDevice9* BenchDevice() {
    // The initialiser runs on the first call only; later calls get the same pointer, and a null
    // result is kept, not retried.
    static IDirect3DDevice9* device = [] {
        WNDCLASSEXA cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = BenchProc;
        cls.lpszClassName = "qv bench";
        RegisterClassExA(&cls);
        HWND window = CreateWindowExA(0, "qv bench", "qv bench", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                      nullptr, nullptr);
        IDirect3D9* d3d = window ? Direct3DCreate9(D3D_SDK_VERSION) : nullptr;
        // The cast gives both returns one type, which the lambda's deduced return type requires.
        if (!d3d) return static_cast<IDirect3DDevice9*>(nullptr);
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = 640;
        params.BackBufferHeight = 480;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.Windowed = TRUE;
        params.EnableAutoDepthStencil = TRUE;
        params.AutoDepthStencilFormat = D3DFMT_D24S8;
        params.hDeviceWindow = window;
        // Starts null because the result of CreateDevice is not checked: callers learn of a
        // failure from the pointer alone.
        IDirect3DDevice9* created = nullptr;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &created);
        return created;
    }();
    return device;
}

} // namespace qvbench

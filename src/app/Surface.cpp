/*
 * Keeps one picture in system memory and copies it onto the Direct3D back buffer. Loading asks the
 * back buffer for its format and creates the surface in that format, because UpdateSurface neither
 * converts nor stretches; the resizing is therefore done once, while the file is read. The object
 * owns its surface until Release, which a later load also calls before it creates the new one.
 */
#include "app/Surface.h"

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Helpers.h"

namespace {

// GetBackBuffer adds a reference, so a caller that gets a surface must release it.
IDirect3DSurface9* TakeBackBuffer() {
    IDirect3DSurface9* back = nullptr;
    if (!g_pD3DInterface || FAILED(g_pD3DInterface->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
        return nullptr;
    return back;
}

} // namespace

int ESurface::LoadFromFileSized(const char* file, int width, int height) {
    if (!file || !IsValidFileName(file)) {
        LogToFile(file ? file : "");
        return -1;
    }
    IDirect3DSurface9* back = TakeBackBuffer();
    if (!back) return -1;
    D3DSURFACE_DESC desc{};
    HRESULT described = back->GetDesc(&desc);
    back->Release();
    if (FAILED(described) || width <= 0 || height <= 0) return -1;
    Release();
    if (FAILED(g_pD3DInterface->CreateOffscreenPlainSurface(UINT(width), UINT(height), desc.Format,
                                                            D3DPOOL_SYSTEMMEM, &m_pSurface, nullptr)))
        return -1;
    if (FAILED(D3DXLoadSurfaceFromFileA(m_pSurface, nullptr, nullptr, file, nullptr, D3DX_DEFAULT, 0xFF000000,
                                        &m_Info))) {
        Release();
        return -1;
    }
    // Replaces a narrower rectangle set for the previous picture: a 640 x 480 load selects 0, 0,
    // 640, 480.
    SetSourceRect(0, 0, width, height);
    return 0;
}

void ESurface::SetSourceRect(int left, int top, int right, int bottom) {
    m_SourceRect = RECT{left, top, right, bottom};
}

void ESurface::DrawAt(int x, int y) {
    m_Dest = POINT{x, y};
    if (!m_pSurface) return;
    IDirect3DSurface9* back = TakeBackBuffer();
    if (!back) return;
    g_pD3DInterface->UpdateSurface(m_pSurface, &m_SourceRect, back, &m_Dest);
    back->Release();
}

void ESurface::SaveToFile(const char* file) {
    if (!m_pSurface) return;
    bool saved = SUCCEEDED(D3DXSaveSurfaceToFileA(file, D3DXIFF_BMP, m_pSurface, nullptr, nullptr));
    Console.Print(saved ? "Save OK" : "Save failed");
}

void ESurface::Release() {
    if (m_pSurface) m_pSurface->Release();
    m_pSurface = nullptr;
}

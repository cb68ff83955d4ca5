// A picture held in system memory in the back buffer's format and copied 1:1 onto the
// back buffer: loading screens, menu pictures, save thumbnails.
#pragma once

#include "platform/d3dx9/d3dx9image.h"

class ESurface {
public:
    ESurface() = default;
    ~ESurface() { Release(); }
    ESurface(const ESurface&) = delete;
    ESurface& operator=(const ESurface&) = delete;

    // Loads the picture resized to width x height: 0, or -1 on failure (holder empty).
    int LoadFromFileSized(const char* file, int width, int height);
    void SetSourceRect(int left, int top, int right, int bottom);
    // Copies the source rectangle to the back buffer at (x, y).
    void DrawAt(int x, int y);
    void SaveToFile(const char* file);
    void Release();

    IDirect3DSurface9* m_pSurface = nullptr;
    D3DXIMAGE_INFO m_Info{};
    RECT m_SourceRect{0, 0, 256, 256};
    POINT m_Dest{0, 0};
};

// D3DX pictures: surfaces loaded from image files, surfaces saved as image files.
#pragma once

#include "platform/d3d9/d3d9.h"

#ifndef D3DX_DEFAULT
#define D3DX_DEFAULT ((UINT)-1)
#endif
#ifndef D3DXERR_INVALIDDATA
#define D3DXERR_INVALIDDATA MAKE_D3DHRESULT(2905)
#endif

#define D3DX_FILTER_NONE 1
#define D3DX_FILTER_POINT 2
#define D3DX_FILTER_LINEAR 3
#define D3DX_FILTER_TRIANGLE 4
#define D3DX_FILTER_BOX 5

enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
};

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct PALETTEENTRY;

// Fills `destRect` (null: the whole surface) of an A8R8G8B8 or X8R8G8B8 surface from a
// BMP, TGA or PNG file, resized to fit. Pixels equal to `colorKey` (when not 0) become
// transparent black. The file name goes through the path resolver.
HRESULT D3DXLoadSurfaceFromFileA(IDirect3DSurface9* dest, const PALETTEENTRY* palette, const RECT* destRect,
                                 LPCSTR file, const RECT* srcRect, DWORD filter, D3DCOLOR colorKey,
                                 D3DXIMAGE_INFO* info);

// Size, levels and format of a BMP, TGA, PNG or DDS file, without loading its pixels
// (d3dx9texture.cpp).
HRESULT D3DXGetImageInfoFromFileA(LPCSTR file, D3DXIMAGE_INFO* info);

// Writes the surface (or `srcRect` of it) as a 24-bit BMP, or a TGA or PNG.
HRESULT D3DXSaveSurfaceToFileA(LPCSTR file, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* src,
                               const PALETTEENTRY* palette, const RECT* srcRect);

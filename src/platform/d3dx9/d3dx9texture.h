// D3DX textures from files: TGA, BMP and PNG through stb, DDS by the layer's own reader
// (DXT1/3/5 and 24/32-bit RGB, mip chains, cubes). File names go through the path
// resolver.
//
// Sizes and formats come from the file: width, height and format arguments other than
// 0, D3DX_DEFAULT and D3DFMT_UNKNOWN are not honoured (the game passes none). Mip levels
// 0 or D3DX_DEFAULT give a full chain, the file's own levels first and the rest made by
// filtering; 1 gives the top level only. A mip filter carrying
// D3DX_SKIP_DDS_MIP_LEVELS(n, ...) drops the n largest levels a DDS file stores (never
// its last); other files ignore it. Block-compressed files are decoded to A8R8G8B8.
#pragma once

#include "platform/d3dx9/d3dx9image.h"

#define D3DX_SKIP_DDS_MIP_LEVELS_MASK 0x1F
#define D3DX_SKIP_DDS_MIP_LEVELS_SHIFT 26
#define D3DX_SKIP_DDS_MIP_LEVELS(levels, filter)                                                             \
    ((((levels)&D3DX_SKIP_DDS_MIP_LEVELS_MASK) << D3DX_SKIP_DDS_MIP_LEVELS_SHIFT) |                          \
     ((filter) == D3DX_DEFAULT ? D3DX_FILTER_BOX : (filter)))

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* device, LPCSTR file, IDirect3DTexture9** texture);
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, LPCSTR file, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                     IDirect3DTexture9** texture);

// Cube textures come from cube DDS files only: any other picture gives
// D3DXERR_INVALIDDATA.
HRESULT D3DXCreateCubeTextureFromFileA(IDirect3DDevice9* device, LPCSTR file,
                                       IDirect3DCubeTexture9** texture);
HRESULT D3DXCreateCubeTextureFromFileExA(IDirect3DDevice9* device, LPCSTR file, UINT size, UINT mipLevels,
                                         DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                         DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                         PALETTEENTRY* palette, IDirect3DCubeTexture9** texture);

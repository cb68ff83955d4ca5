// Layer-internal: picture files of the data tree decoded to RGBA (stb), for the D3DX
// surface loader and the start-up dialogs.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3dx9/d3dx9image.h"

namespace qvplat {

struct ImageFile {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba; // rows top first
    D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_BMP;
};

// Reads a BMP, TGA or PNG file through the path resolver: D3D_OK, D3DERR_NOTFOUND or
// D3DXERR_INVALIDDATA.
HRESULT LoadImageFile(const char* name, ImageFile& image);
// The same from a file's bytes already read; `name` labels the refusal message.
HRESULT DecodeImageFile(const char* name, const std::vector<std::uint8_t>& bytes, ImageFile& image);

} // namespace qvplat

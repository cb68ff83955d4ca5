/*
 * Hands callers new zero-filled byte blocks of the requested size, which they must then release.
 */
#include "platform/d3dx9/d3dx9buffer.h"

ID3DXBuffer::ID3DXBuffer(std::size_t size) : IUnknown(qvplat::D3DKind::Buffer), bytes_(size) {}

HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = new ID3DXBuffer(size);
    return D3D_OK;
}

// ID3DXBuffer: a block of bytes handed out by D3DX (materials, adjacency, remaps, the
// error text of an effect that did not compile).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"

class ID3DXBuffer : public IUnknown {
public:
    explicit ID3DXBuffer(std::size_t size);
    void* GetBufferPointer() { return bytes_.data(); }
    DWORD GetBufferSize() const { return DWORD(bytes_.size()); }

private:
    std::vector<std::uint8_t> bytes_;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer);

// BMP pictures through the texture loader's reader.
#include "FuzzSupport.h"
#include "platform/d3dx9/d3dx9texture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string name = qvfuzz::WriteInput("misc\\fuzz.bmp", data, size);
    D3DXIMAGE_INFO info{};
    D3DXGetImageInfoFromFileA(name.c_str(), &info);
    return 0;
}

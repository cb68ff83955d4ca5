// DDS pictures: the header read through the image-information call (a file in the
// scratch tree), then every level decoded from the bytes.
#include "FuzzSupport.h"
#include "platform/d3dx9/d3dx9texture.h"
#include "platform/d3dx9/dds_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string name = qvfuzz::WriteInput("textures\\fuzz.dds", data, size);
    D3DXIMAGE_INFO info{};
    D3DXGetImageInfoFromFileA(name.c_str(), &info);
    qvplat::DdsFile dds;
    qvplat::ReadDds(data, size, true, dds);
    return 0;
}

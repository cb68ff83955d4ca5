// A picture file (BMP, TGA or PNG by its first bytes) decoded by the one picture loader.
#include "FuzzSupport.h"
#include "platform/d3dx9/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = qvfuzz::WriteInput("textures\\fuzz.tga", data, size);
    qvplat::ImageFile image;
    qvplat::LoadImageFile(name.c_str(), image);
    qvfuzz::ClearLogs();
    return 0;
}

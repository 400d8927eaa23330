// DDS reader: any bytes either fail cleanly or give levels of the sizes the
// header promises.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../platform/d3d8_format.h"
#include "../platform/dds_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vrn_d3dx::DdsImage img;
    std::string err;
    if (!vrn_d3dx::ReadDds(data, size, &img, &err))
        return 0;
    for (size_t i = 0; i < img.levels.size(); ++i) {
        const UINT w = img.width >> i ? img.width >> i : 1, h = img.height >> i ? img.height >> i : 1;
        if (img.levels[i].size() != vrn_d3d::LevelBytes(img.fmt, w, h))
            abort();
    }
    return 0;
}

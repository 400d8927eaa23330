// Image decoder of the texture loader (BMP, TGA, PNG, JPEG, DDS): any bytes
// either fail cleanly or give width x height pixels.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../platform/image_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vrn_d3dx::Image img;
    std::string err;
    if (!vrn_d3dx::DecodeImage(data, size, &img, &err))
        return 0;
    if (img.argb.size() != static_cast<size_t>(img.width) * img.height)
        abort();
    return 0;
}

// kit_png_decode on arbitrary bytes: a bitmap or null, never a read outside the input.
#include "kit/kit.h"

#include <cstddef>
#include <cstdint>

using namespace vex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bitmap* bmp = kit_png_decode(data, data + size);
    kit_free(bmp);
    return 0;
}

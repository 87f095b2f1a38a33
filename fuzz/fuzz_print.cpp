// kit_print with arbitrary UTF-8 at arbitrary positions on a small bitmap: every glyph must be
// clipped to the bitmap, and no sequence may make the decoder read past the text.
//
// Input: bitmap width and height (1 byte each, 0..63), x and y (signed 16-bit each, far enough
// outside the bitmap to exercise the clipping), a colour (4 bytes), then the text.
#include "kit/kit.h"

#include <cstdint>
#include <cstring>
#include <string>

using namespace vex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t HEAD = 10;
    if (size < HEAD) return 0;
    const int w = data[0] & 63, h = data[1] & 63;
    const int x = static_cast<int16_t>(data[2] | data[3] << 8);
    const int y = static_cast<int16_t>(data[4] | data[5] << 8);
    const KitColour colour = kit_rgba(data[6], data[7], data[8], data[9]);
    // Up to the first zero byte, as a C string would be; the rest of the input is ignored.
    const std::string text(reinterpret_cast<const char*>(data + HEAD),
                           strnlen(reinterpret_cast<const char*>(data + HEAD), size - HEAD));

    Bitmap* bmp = kit_bitmap(w, h);
    kit_print(bmp, kit_font(), x, y, colour, "%s", text.c_str());
    kit_free(bmp);
    return 0;
}

// Plain bitmaps; a window's framebuffer is released by its backend's kit_free.
#include "kit/bitmap_internal.h"

#include <cstddef>

namespace vex {

static_assert(sizeof(KitColour) == 4, "pixels are packed r, g, b, a bytes");

Bitmap* kit_bitmap(int w, int h) {
    if (w < 0 || h < 0) return nullptr;
    auto* bmp = new Bitmap;
    bmp->w = w;
    bmp->h = h;
    bmp->pix = new KitColour[size_t(w) * size_t(h)]();
    return bmp;
}

void kit_bitmap_delete(Bitmap* bmp) {
    if (!bmp) return;
    delete[] bmp->pix;
    delete bmp;
}

} // namespace vex

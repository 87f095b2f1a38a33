// Plain bitmaps, and the close flag every backend keeps alike; a window's framebuffer is
// released by its backend's kit_free.
#include "kit/bitmap_internal.h"

#include <cstddef>
#include <utility>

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

bool kit_closed(Bitmap* window) {
    return std::exchange(kit_window_of<KitWindowBase>(window)->close_flag, false);
}

} // namespace vex

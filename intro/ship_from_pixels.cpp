/*
 * Builds the ship sprite by copying ready-made RGBA pixels into a new bitmap, without decoding.
 */
#include "intro/assets/assets.h"
#include "intro/intro.h"

#include <cstring>

namespace vex {

Bitmap* intro_ship_sprite() {
    Bitmap* bmp = kit_bitmap(asset_ship_png_w, asset_ship_png_h);
    std::memcpy(bmp->pix, asset_ship_png_rgba, size_t(bmp->w) * size_t(bmp->h) * 4);
    return bmp;
}

} // namespace vex

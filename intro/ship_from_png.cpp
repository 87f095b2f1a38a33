/*
 * Decodes the ship sprite from PNG bytes held in memory.
 */
#include "intro/assets/assets.h"
#include "intro/intro.h"

namespace vex {

Bitmap* intro_ship_sprite() {
    return kit_png_decode(asset_ship_png, asset_ship_png + asset_ship_png_bytes);
}

} // namespace vex

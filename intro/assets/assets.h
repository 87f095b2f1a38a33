// The embedded assets, compiled into the program as data; nothing is read at run time.
#ifndef VEXOMARIN_INTRO_ASSETS_H
#define VEXOMARIN_INTRO_ASSETS_H

#include <cstdint>

namespace vex {

// The 16 x 16 RGBA ship, a PNG file made at build time from ship.txt.
extern const uint8_t asset_ship_png[];
extern const uint32_t asset_ship_png_bytes;
// The same ship as its pixels (r, g, b, a bytes, rows top first), for the program, which then
// carries no PNG decoder.
extern const uint8_t asset_ship_png_rgba[];
extern const int asset_ship_png_w, asset_ship_png_h;

} // namespace vex

#endif

// Software drawing on Bitmaps. Each operation clips once, then its loops run without checks.
#include "kit/bitmap_internal.h"

#include <algorithm>

namespace vex {
namespace {

// x' of the blending rules: x + 1 for x > 0, 0 for x = 0.
constexpr int primed(int x) {
    return x > 0 ? x + 1 : 0;
}

// dst + ((src - dst) * w >> 16), the arithmetic shift rounding down.
inline uint8_t blend(uint8_t dst, int src, int w) {
    return uint8_t(dst + (((src - dst) * w) >> 16));
}

} // namespace

void kit_clear(Bitmap* bmp, KitColour colour) {
    std::fill(bmp->pix, bmp->pix + size_t(bmp->w) * size_t(bmp->h), colour);
}

void kit_plot(Bitmap* bmp, int x, int y, KitColour colour) {
    if (x < 0 || y < 0 || x >= bmp->w || y >= bmp->h) return;
    const int a = primed(colour.a);
    const int w = a * a;
    KitColour& d = bmp->pix[size_t(y) * size_t(bmp->w) + size_t(x)];
    d.r = blend(d.r, colour.r, w);
    d.g = blend(d.g, colour.g, w);
    d.b = blend(d.b, colour.b, w);
}

void kit_blit_tint_wide(Bitmap* dst, const Bitmap* src, int64_t dx, int64_t dy, int64_t sx,
                        int64_t sy, int64_t w, int64_t h, KitColour tint) {
    // Clip the source rectangle to the source first so no pixel outside it is ever read. Every
    // term stays far inside 64 bits for any int inputs, and so does the glyph walk of print.
    if (sx < 0) w += sx, dx -= sx, sx = 0;
    if (sy < 0) h += sy, dy -= sy, sy = 0;
    w = std::min<int64_t>(w, src->w - sx);
    h = std::min<int64_t>(h, src->h - sy);
    // Then to the destination.
    if (dx < 0) w += dx, sx -= dx, dx = 0;
    if (dy < 0) h += dy, sy -= dy, dy = 0;
    w = std::min<int64_t>(w, dst->w - dx);
    h = std::min<int64_t>(h, dst->h - dy);
    if (w <= 0 || h <= 0) return;

    const int tr = primed(tint.r), tg = primed(tint.g), tb = primed(tint.b);
    const int ta = primed(tint.a);
    for (int64_t row = 0; row < h; ++row) {
        const KitColour* s = src->pix + size_t(sy + row) * size_t(src->w) + size_t(sx);
        KitColour* d = dst->pix + size_t(dy + row) * size_t(dst->w) + size_t(dx);
        for (int64_t col = 0; col < w; ++col, ++s, ++d) {
            const int weight = primed(s->a) * ta;
            d->r = blend(d->r, (s->r * tr) >> 8, weight);
            d->g = blend(d->g, (s->g * tg) >> 8, weight);
            d->b = blend(d->b, (s->b * tb) >> 8, weight);
        }
    }
}

void kit_blit_tint(Bitmap* dst, const Bitmap* src, int dx, int dy, int sx, int sy, int w, int h,
                   KitColour tint) {
    kit_blit_tint_wide(dst, src, dx, dy, sx, sy, w, h, tint);
}

void kit_blit_alpha(Bitmap* dst, const Bitmap* src, int dx, int dy, int sx, int sy, int w, int h,
                    float alpha) {
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    kit_blit_tint(dst, src, dx, dy, sx, sy, w, h, kit_rgba(255, 255, 255, uint8_t(alpha * 255)));
}

} // namespace vex

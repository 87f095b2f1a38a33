// Owned bitmaps and pixel comparison for the kit's tests (no backend is linked).
#ifndef VEXOMARIN_TESTS_KIT_BITMAP_UTIL_H
#define VEXOMARIN_TESTS_KIT_BITMAP_UTIL_H

#include "kit/bitmap_internal.h"
#include "kit/kit.h"

#include <memory>
#include <ostream>

namespace vex {

// Ties a kit bitmap's lifetime to a unique_ptr that ends in kit_bitmap_delete, and gives KitColour
// the equality and stream output that EXPECT_EQ uses to compare pixels and print mismatches.
struct BitmapDeleter {
    void operator()(Bitmap* b) const { kit_bitmap_delete(b); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

inline BitmapPtr make_bitmap(int w, int h, KitColour fill) {
    BitmapPtr b(kit_bitmap(w, h));
    kit_clear(b.get(), fill);
    return b;
}

inline bool operator==(KitColour a, KitColour b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
// Without the casts the byte-sized channels would print as characters, not numbers.
inline std::ostream& operator<<(std::ostream& os, KitColour c) {
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

inline bool same_pixels(const Bitmap& a, const Bitmap& b) {
    // Sizes come first: 2 x 3 and 3 x 2 both hold six pixels, and the loop's bound comes from a
    // alone.
    if (a.w != b.w || a.h != b.h) return false;
    for (int i = 0; i < a.w * a.h; ++i)
        if (!(a.pix[i] == b.pix[i])) return false;
    return true;
}

inline bool all_pixels(const Bitmap& a, KitColour c) {
    for (int i = 0; i < a.w * a.h; ++i)
        if (!(a.pix[i] == c)) return false;
    return true;
}

} // namespace vex

#endif

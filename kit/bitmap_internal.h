// Shared inside the kit: the plain-bitmap release behind kit_free and the close flag that
// kit_closed reads (for the backends), and the tinted blit on 64-bit coordinates that print walks
// its glyphs with.
#ifndef VEXOMARIN_KIT_BITMAP_INTERNAL_H
#define VEXOMARIN_KIT_BITMAP_INTERNAL_H

#include "kit/kit.h"

namespace vex {

void kit_bitmap_delete(Bitmap* bmp);
void kit_blit_tint_wide(Bitmap* dst, const Bitmap* src, int64_t dx, int64_t dy, int64_t sx,
                        int64_t sy, int64_t w, int64_t h, KitColour tint);

// Every backend's window state derives from this; Bitmap::window points at this base.
struct KitWindowBase {
    bool close_flag = false;
};

inline void* kit_window_handle(KitWindowBase* win) {
    return win;
}
template <class Window> Window* kit_window_of(const Bitmap* bmp) {
    return static_cast<Window*>(static_cast<KitWindowBase*>(bmp->window));
}

} // namespace vex

#endif

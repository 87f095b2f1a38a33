// Shared by the backends: the plain-bitmap release behind kit_free and the close flag that
// kit_closed reads.
#ifndef VEXOMARIN_KIT_BITMAP_INTERNAL_H
#define VEXOMARIN_KIT_BITMAP_INTERNAL_H

#include "kit/kit.h"

namespace vex {

void kit_bitmap_delete(Bitmap* bmp);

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

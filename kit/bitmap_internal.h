// Shared by the backends: the plain-bitmap release behind kit_free.
#ifndef VEXOMARIN_KIT_BITMAP_INTERNAL_H
#define VEXOMARIN_KIT_BITMAP_INTERNAL_H

#include "kit/kit.h"

namespace vex {

void kit_bitmap_delete(Bitmap* bmp);

} // namespace vex

#endif

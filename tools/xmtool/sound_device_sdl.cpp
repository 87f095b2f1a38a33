// SDL tells a lost device as an event in its queue, which its audio start set going; nothing
// here starts or pumps it. SDL is the copy the player loaded (it is never loaded from here).
#include "tools/xmtool/sound_device.h"

#include <SDL.h>
#include <dlfcn.h>

namespace vex::xmtool {

bool sound_device_lost() {
    static const auto peep = []() -> decltype(&SDL_PeepEvents) {
        void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        return lib ? reinterpret_cast<decltype(&SDL_PeepEvents)>(dlsym(lib, "SDL_PeepEvents"))
                   : nullptr;
    }();
    SDL_Event event;
    while (peep &&
           peep(&event, 1, SDL_GETEVENT, SDL_AUDIODEVICEREMOVED, SDL_AUDIODEVICEREMOVED) > 0)
        if (!event.adevice.iscapture) return true;
    return false;
}

} // namespace vex::xmtool

// Program entry, set-up and the frame loop.
#include "intro/assets/assets.h"
#include "intro/assets/song/song.h"
#include "intro/assets/texts.h"
#include "intro/intro.h"
#include "intro/random.h"

#include <vexomarin/music.h>

#include <cstdlib>

namespace vex {

IntroState intro_state;

namespace {

constexpr int SCREEN_W = 320, SCREEN_H = 240;
constexpr KitColour OPAQUE_BLACK = kit_colour_word(0xFF000000);

void intro_setup() {
    IntroState& s = intro_state;
    s.last_time = kit_time(); // the first reading is 0 and starts the timer
    s.last_whole_seconds = int32_t(s.last_time);
    s.frame_budget_ms = 16;
    s.ship_sprite = intro_ship_sprite();
    s.ship_x = s.ship_y = 0;
    s.scroll_x = s.screen->w;
    intro_srand(intro_seed());
    for (int i = 0; i < SPARKLE_COUNT; ++i) {
        s.sparkle_x[i] = intro_rand() % s.screen->w;
        s.sparkle_y[i] = intro_rand() % s.screen->h;
    }
    // Without sound the intro runs on as it is, so the result is not needed.
    const IntroSongBytes song = intro_song_bytes();
    music_start(song.bytes, song.size, SOURCE_MEMORY);
}

} // namespace

void intro_run() {
    IntroState& s = intro_state;
    intro_setup();
    if (!kit_closed(s.screen)) {
        do {
            s.last_whole_seconds = int32_t(s.last_time);
            kit_clear(s.screen, OPAQUE_BLACK);
            intro_frame();
            kit_present(s.screen);
        } while (!kit_closed(s.screen));
    }
    kit_free(s.ship_sprite);
    s.ship_sprite = nullptr;
    kit_free(s.screen);
    s.screen = nullptr;
}

int intro_main() {
    intro_state.screen = kit_window(SCREEN_W, SCREEN_H, ASSET_TITLE, KIT_SCALE_3X);
    intro_run();
    return 0;
}

} // namespace vex

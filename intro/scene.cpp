// What each frame draws, and when: the scene clock, scroll text, captions, sparkles, ship.
#include "intro/assets/texts.h"
#include "intro/intro.h"
#include "intro/random.h"

#include <cmath>
#include <cstdlib>

namespace vex {
namespace {

constexpr float SCENE_END = 100000;
constexpr float SPARKLES_START = 26, SHIP_START = 26, SCROLL_START = 28;
constexpr KitColour SCROLL_COLOUR = kit_colour_word(0xFF4422AA);
constexpr uint8_t SPARKLE_ALPHA = 0xAA;

// Caption offsets left of the screen's middle: they centre each word in the built-in font.
constexpr int MORVANTIS_OFFSET = 25, PRESENTS_OFFSET = 22, VEXOMARIN_OFFSET = 25;
constexpr int CAPTION_RAISE = 10;

bool active(float start, float end) {
    const float clock = intro_state.clock;
    return start <= clock && clock <= end;
}

void clock_step() {
    IntroState& s = intro_state;
    s.last_time = kit_time();
    // cos in double of the reading, rounded to float, then scaled and added in float.
    s.clock += 0.125f * float(std::cos(double(s.last_time)));
}

void scroll_text() {
    IntroState& s = intro_state;
    if (!active(SCROLL_START, SCENE_END)) return;
    s.scroll_phase += 0.1;
    s.scroll_x -= 1;
    const int y = 24 - int(-15.0 * std::sin(0.5 * s.scroll_phase));
    kit_print(s.screen, kit_font(), s.scroll_x, y, SCROLL_COLOUR, ASSET_SCROLL_FORMAT,
              ASSET_SCROLL_TEXT);
}

// Sleeps the rest of the frame budget; only a reading of a second or more shortens it.
void pace() {
    IntroState& s = intro_state;
    const int k = int(s.last_time - float(s.last_whole_seconds));
    if (k < s.frame_budget_ms) {
        kit_sleep_ms(s.frame_budget_ms - k);
        s.last_time = kit_time();
    }
}

void captions() {
    const int cx = intro_state.screen->w / 2, cy = intro_state.screen->h / 2 - CAPTION_RAISE;
    const KitColour outer = kit_colour_word(0x77662222), inner = kit_colour_word(0x88666666);
    const KitColour outer_last = kit_colour_word(0x77662266);
    const KitColour inner_last = kit_colour_word(0x88222266);
    intro_caption(2, 8, cx - MORVANTIS_OFFSET, cy, outer, ASSET_CAPTION_1);
    intro_caption(3, 7, cx - MORVANTIS_OFFSET, cy, inner, ASSET_CAPTION_1);
    intro_caption(8, 14, cx - PRESENTS_OFFSET, cy, outer, ASSET_CAPTION_2);
    intro_caption(9, 13, cx - PRESENTS_OFFSET, cy, inner, ASSET_CAPTION_2);
    intro_caption(14, 22, cx - VEXOMARIN_OFFSET, cy, outer_last, ASSET_CAPTION_3);
    intro_caption(15, 21, cx - VEXOMARIN_OFFSET, cy, inner_last, ASSET_CAPTION_3);
}

void ship() {
    IntroState& s = intro_state;
    if (active(SHIP_START, SCENE_END))
        kit_blit_alpha(s.screen, s.ship_sprite, s.ship_x, s.ship_y, 0, 0, 16, 16, 1.0f);
    // The motion runs from the first frame on, so the first drawn position depends on the
    // frame count rather than the clock. 160 and 120 are fixed, not the screen's middle.
    s.ship_angle += 0.05;
    s.ship_x = int32_t(10 * std::cos(s.ship_angle) + 160);
    s.ship_y = int32_t(10 * std::sin(s.ship_angle) + 120);
}

} // namespace

void intro_caption(float start, float end, int x, int y, KitColour colour, const char* text) {
    if (active(start, end)) kit_print(intro_state.screen, kit_font(), x, y, colour, "%s", text);
}

void intro_sparkles(float start, float end) {
    IntroState& s = intro_state;
    if (!active(start, end)) return;
    for (int i = 0; i < SPARKLE_COUNT; ++i) {
        // Three separate calls, in this order: the colour sequence depends on it.
        const int c1 = intro_rand();
        const int c2 = intro_rand();
        const int c3 = intro_rand();
        kit_plot(s.screen, s.sparkle_x[i], s.sparkle_y[i],
                 kit_rgba(uint8_t(c3 & 255), uint8_t(c2 & 255), uint8_t(c1 & 255), SPARKLE_ALPHA));
    }
    const int w = s.screen->w, h = s.screen->h;
    for (int i = 0; i < SPARKLE_COUNT; ++i) {
        if (++s.sparkle_y[i] > h) {
            s.sparkle_x[i] = intro_rand() % w;
            s.sparkle_y[i] = intro_rand() % h;
        }
    }
}

void intro_frame() {
    clock_step();
    scroll_text();
    pace();
    captions();
    intro_sparkles(SPARKLES_START, SCENE_END);
    ship();
}

} // namespace vex

/* The window kit: a 32-bit framebuffer in a window, a timer, a sleep, in-memory PNG decoding and
 * software drawing with the blending rules the intro's look depends on.
 *
 * Drawing (clear, plot, blits, print) is plain software on a Bitmap and the same for every
 * backend. A backend opens the window, presents it, pumps its events, times and sleeps; it is
 * chosen at link time (vex_kit_sdl for the real program, vex_kit_headless for tests and tools).
 *
 * Everything is called from one thread. A window that cannot be created ends the process with
 * exit code 1; so does a renderer that cannot be set up, after an error box. The PNG decoder
 * returns null on bad data. Nothing else fails.
 */
#ifndef VEXOMARIN_KIT_H
#define VEXOMARIN_KIT_H

#include <cstddef>
#include <cstdint>

namespace vex {

// One pixel, bytes in memory order r, g, b, a (alpha 255 opaque); as a word 0xAABBGGRR.
struct KitColour {
    uint8_t r, g, b, a;
};

constexpr KitColour kit_rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return {r, g, b, a};
}
constexpr KitColour kit_colour_word(uint32_t aabbggrr) {
    return {uint8_t(aabbggrr), uint8_t(aabbggrr >> 8), uint8_t(aabbggrr >> 16),
            uint8_t(aabbggrr >> 24)};
}

struct Bitmap {
    int w = 0, h = 0;         // pixels
    KitColour* pix = nullptr; // w * h pixels, row after row, top row first
    void* window = nullptr;   // the backend's window when this is a window's framebuffer
};

// Window flags. With KIT_SCALE_3X the whole-number scale is at least 3.
constexpr int KIT_SCALE_3X = 4;

// A zero-filled (transparent black) bitmap of w x h; kit_free releases it.
Bitmap* kit_bitmap(int w, int h);

// --- backend ---------------------------------------------------------------------------------
// Opens a window with a w x h framebuffer. Hidden until the first kit_present.
Bitmap* kit_window(int w, int h, const char* title, int flags);
// Shows the framebuffer (whole-number scale, nearest neighbour), then processes pending events.
void kit_present(Bitmap* window);
// The window's close flag, reset by reading. Set by a close request, never by a key.
bool kit_closed(Bitmap* window);
// Releases a bitmap; a window's framebuffer takes its window with it. Null is ignored.
void kit_free(Bitmap* bitmap);
// Seconds since the previous call, from a high-resolution clock; the first call returns 0.
float kit_time();
void kit_sleep_ms(int ms);

// --- decoding --------------------------------------------------------------------------------
// Decodes the PNG in [begin, end) into an r, g, b, a bitmap; null when the bytes are not one, a
// chunk claims more bytes than there are, or the image is wider or taller than KIT_PNG_MAX_SIDE.
constexpr int KIT_PNG_MAX_SIDE = 8192;
Bitmap* kit_png_decode(const uint8_t* begin, const uint8_t* end);
// Inflates the zlib stream in [begin, end) into exactly out_bytes bytes at out; false when the
// stream is malformed or does not hold exactly that many. Its checksum is not verified: this is
// for data the program carries, not for input.
bool kit_inflate(const uint8_t* begin, const uint8_t* end, uint8_t* out, size_t out_bytes);

// --- drawing (clipped to the destination bitmap) ---------------------------------------------
// In the rules below x' means x + 1 for x > 0 and 0 for x = 0; blends shift right arithmetically.
// Blending changes r, g, b only: the destination keeps its own alpha.

// Every pixel becomes the colour, no blending.
void kit_clear(Bitmap* bmp, KitColour colour);
// w = a' * a'; each of r, g, b becomes dst + ((src - dst) * w >> 16).
void kit_plot(Bitmap* bmp, int x, int y, KitColour colour);
// For source pixel s: w = s.a' * tint.a'; each of r, g, b becomes
// dst + ((((s.c * tint.c') >> 8) - dst) * w >> 16).
void kit_blit_tint(Bitmap* dst, const Bitmap* src, int dx, int dy, int sx, int sy, int w, int h,
                   KitColour tint);
// alpha is clamped to [0, 1]; a tinted blit with tint (255, 255, 255, trunc(alpha * 255)).
void kit_blit_alpha(Bitmap* dst, const Bitmap* src, int dx, int dy, int sx, int sy, int w, int h,
                    float alpha);

// --- text ------------------------------------------------------------------------------------
struct KitGlyph {
    int x, y, w; // cell in the font bitmap; w is also the advance
};

struct KitFont {
    const Bitmap* bitmap = nullptr; // white glyphs with alpha, so a tint colours them
    int height = 0;                 // cell height, also the line step
    KitGlyph glyphs[128] = {};      // by code point; w == 0 means missing
};

// The built-in proportional pixel font.
const KitFont* kit_font();
// Formats printf-style into at most 1023 characters and draws them as UTF-8 from (x, y), the
// first glyph's top-left corner. '\r' is skipped; '\n' returns to x one line lower; a character
// the font lacks is drawn as '?'. Each glyph is a tinted blit of its cell with the colour as tint.
void kit_print(Bitmap* bmp, const KitFont* font, int x, int y, KitColour colour, const char* fmt,
               ...) __attribute__((format(printf, 6, 7)));

} // namespace vex

#endif

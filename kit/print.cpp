// Text drawing: printf-style formatting, UTF-8 decoding, one tinted blit per glyph.
#include "kit/bitmap_internal.h"

#include <cstdarg>
#include <cstdio>

namespace vex {
namespace {

constexpr int PRINT_MAX_CHARS = 1023;
constexpr char32_t INVALID = 0xFFFD; // never in the font, so drawn as '?'

// Decodes one UTF-8 sequence at p and moves past it. Never steps over the terminating zero: a
// sequence cut short (as the 1023-character limit may do) or malformed decodes as INVALID.
char32_t utf8_next(const unsigned char*& p) {
    const unsigned char lead = *p++;
    if (lead < 0x80) return lead;
    int extra;
    char32_t cp;
    if ((lead & 0xE0) == 0xC0)
        extra = 1, cp = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0)
        extra = 2, cp = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0)
        extra = 3, cp = lead & 0x07;
    else
        return INVALID;
    for (; extra > 0; --extra) {
        if ((*p & 0xC0) != 0x80) return INVALID; // includes the terminator
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp;
}

const KitGlyph& glyph_for(const KitFont* font, char32_t cp) {
    if (cp < 128 && font->glyphs[cp].w > 0) return font->glyphs[cp];
    return font->glyphs[int('?')];
}

} // namespace

void kit_print(Bitmap* bmp, const KitFont* font, int x, int y, KitColour colour, const char* fmt,
               ...) {
    char text[PRINT_MAX_CHARS + 1];
    va_list args;
    va_start(args, fmt);
#if defined(_WIN32) && defined(VEX_KIT_RUNTIME_FORMAT)
    // The C runtime's own formatter, for a program built for size: mingw-w64's portable one,
    // which std::vsnprintf is there, takes 20 KiB. It leaves a text cut short unterminated.
    _vsnprintf(text, sizeof text - 1, fmt, args);
    text[sizeof text - 1] = 0;
#else
    std::vsnprintf(text, sizeof text, fmt, args);
#endif
    va_end(args);

    // A glyph may be drawn at any int position: advancing past INT_MAX must not wrap.
    int64_t pen_x = x, pen_y = y;
    for (auto p = reinterpret_cast<const unsigned char*>(text); *p;) {
        const char32_t cp = utf8_next(p);
        if (cp == '\r') continue;
        if (cp == '\n') {
            pen_x = x;
            pen_y += font->height;
            continue;
        }
        const KitGlyph& g = glyph_for(font, cp);
        kit_blit_tint_wide(bmp, font->bitmap, pen_x, pen_y, g.x, g.y, g.w, font->height, colour);
        pen_x += g.w;
    }
}

} // namespace vex

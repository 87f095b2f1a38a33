// The intro's texts. The scroll text is the author's closing note: one line of printable ASCII,
// printed whole every frame it is on.
#ifndef VEXOMARIN_INTRO_TEXTS_H
#define VEXOMARIN_INTRO_TEXTS_H

namespace vex {

inline constexpr char ASSET_TITLE[] = "Tandel :: Vexomarin";
inline constexpr char ASSET_CAPTION_1[] = "MORVANTIS";
inline constexpr char ASSET_CAPTION_2[] = "PRESENTS";
inline constexpr char ASSET_CAPTION_3[] = "VEXOMARIN";
// The scroll text is printed through this format, so it is never read as one itself.
inline constexpr char ASSET_SCROLL_FORMAT[] = "%s";

inline constexpr char ASSET_SCROLL_TEXT[] =
    "Hello and thank you for watching Vexomarin, a little intro by Tandel for the Morvantis "
    "crew. It began on a grey winter weekend, when an old joystick turned up in a drawer "
    "and begged to be used again. The ship came first, drawn pixel by pixel on squared "
    "paper, then the sparkles, then a short tune that would not leave my head. Everything "
    "you see and hear lives inside this one small program, nothing is loaded and nothing is "
    "wasted. Thanks to everyone who kept the scene alive all these years, to the friends "
    "who tried the early builds and said kind things, and to you for staying this long. "
    "Code, pixels and music by Tandel. Greetings to all groups, old and new. See you at the "
    "next party! (2026)";

namespace texts_detail {
constexpr bool scroll_text_ok() {
    for (char c : ASSET_SCROLL_TEXT) {
        if (c == 0) break;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        const bool mark =
            c == ' ' || c == '!' || c == '\'' || c == '(' || c == ')' || c == ',' || c == '.';
        if (!letter && !digit && !mark) return false;
    }
    return true;
}
} // namespace texts_detail
static_assert(texts_detail::scroll_text_ok(),
              "the scroll text keeps to letters, digits, space, !'(),.");
// It must stay shorter than the 1023 characters print formats, or its end would be cut off.
static_assert(sizeof ASSET_SCROLL_TEXT - 1 < 1023);

} // namespace vex

#endif

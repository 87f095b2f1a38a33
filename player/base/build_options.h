// What a program tuned for size (the intro) may leave out of the player, by defining:
//   VEX_PLAYER_NO_FAILURE_TEXTS  failures keep their VexError code and their words are "", so
//                                neither the words nor their formatting are linked in
//   VEX_PLAYER_NO_OXM            OXM samples (Ogg Vorbis) are refused instead of decoded
//   VEX_PLAYER_NO_NAMES          instrument, sample and tracker names read as "" (the title stays)
//   VEX_PLAYER_NO_FAST_PATHS     the shortcuts that give the same results faster are left out:
//                                the voice-step cache, the division-free span length
//   VEX_PLAYER_MEMORY_ONLY       songs load from memory only: the file and resource sources are
//                                left out, and a start from either fails as one from a missing
//                                resource does
#pragma once

#if defined(VEX_PLAYER_NO_FAILURE_TEXTS)
#define VEX_FAILURE_TEXT(text) ""
#else
#define VEX_FAILURE_TEXT(text) text
#endif

namespace vex {

#if defined(VEX_PLAYER_NO_FAILURE_TEXTS)
constexpr bool FAILURE_TEXTS = false;
#else
constexpr bool FAILURE_TEXTS = true;
#endif

#if defined(VEX_PLAYER_NO_OXM)
constexpr bool OXM_SAMPLES = false;
#else
constexpr bool OXM_SAMPLES = true;
#endif

#if defined(VEX_PLAYER_NO_FAST_PATHS)
constexpr bool FAST_PATHS = false;
#else
constexpr bool FAST_PATHS = true;
#endif

#if defined(VEX_PLAYER_NO_NAMES)
constexpr bool NAMES = false;
#else
constexpr bool NAMES = true;
#endif

#if defined(VEX_PLAYER_MEMORY_ONLY)
constexpr bool FILE_AND_RESOURCE_SOURCES = false;
#else
constexpr bool FILE_AND_RESOURCE_SOURCES = true;
#endif

} // namespace vex
